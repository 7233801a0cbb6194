// A normal pre-install as a user starts it, without the device, and then the command of the
// Add/Remove entry it leaves, started as the Programs panel starts it (with its dialogs, which the
// test answers): the registry and file trees are as before (testbed/MachineSnapshot.h). Each test
// of this program has a prefix of its own, so nothing else changes the machine meanwhile.
#include "tests/endtoend/EndToEnd.h"
#include "tests/endtoend/RealPackage.h"

#include "foundation/registry/RegistryViews.h"
#include "testbed/MachineSnapshot.h"
#include "testbed/OwnViewProgramFiles.h"
#include "testbed/RawRegistry.h"
#include "testbed/SharedStateLock.h"
#include "testbed/TestBed.h"
#include "testbed/WindowShots.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <string>
#include <vector>

namespace {

const char kPreDeviceDesc[] = "Telvoric Pre-install Device";
const char kPreUninstallRoot[] = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall";

// The package in a folder of its own: its two programs, a driver INF for a device nobody plugs in,
// the setup INI.
struct PreInstallPackage {
    PreInstallPackage()
    {
        tag = testbed::UniqueName("NPI").substr(0, 12);
        id = "TLVRBUS\\VEN_7E2D&DEV_" + tag;
        infName = "tlvrnpi" + tag + ".inf";
        const std::string models = "%Desc%=Npi_Install," + id + "\r\n";
        const std::string inf =
            std::string("[Version]\r\nSignature=\"$Windows NT$\"\r\nClass=MEDIA\r\n"
                        "ClassGuid={4d36e96c-e325-11ce-bfc1-08002be10318}\r\nProvider=%Telvoric%\r\n"
                        "DriverVer=05/01/2026,7.240.3.12\r\n\r\n"
                        "[Manufacturer]\r\n%Telvoric%=Telvoric,NTx86,NTamd64\r\n\r\n[Telvoric.NTx86]\r\n") +
            models + "\r\n[Telvoric.NTamd64]\r\n" + models +
            "\r\n[Npi_Install]\r\nAddReg=Npi_AddReg\r\n\r\n[Npi_Install.Services]\r\n"
            "AddService=,0x00000002\r\n\r\n[Npi_AddReg]\r\nHKR,,FixtureBuild,,\"" + tag +
            "\"\r\n\r\n[Strings]\r\nTelvoric=\"Telvoric\"\r\nDesc=\"" + kPreDeviceDesc + "\"\r\n";
        const std::string setupIni = std::string("[Version]\r\nSignature=\"$Windows NT$\"\r\nDEVTYPE_YOR_INI_FILE=1\r\n\r\n"
                                                 "[YORSetupCfg]\r\nFriendlyName=\"") +
                                     kPreDeviceDesc + "\"\r\nYORNAME=\"Telvoric Pre-install\"\r\nDisplayEULA=0\r\n";
        bReady = endtoend::PlaceSetupPrograms(folder.Path()) &&
                 testbed::WriteTextFile(folder / infName, inf) && testbed::WriteTextFile(folder / "setup.ini", setupIni);
    }
    // What a run that failed half-way leaves, so that the next one starts from the same machine.
    ~PreInstallPackage()
    {
        const std::string deviceId = id.substr(id.find('\\') + 1);
        testbed::RawDeleteTree(HKEY_LOCAL_MACHINE, std::string(kPreUninstallRoot) + "\\" + deviceId,
                               GetAddRemoveEntriesView());
        std::string programFiles;
        if (testbed::RawGetString(HKEY_LOCAL_MACHINE, testbed::OwnViewProgramFiles::Key(), GetProgramOwnView(),
                                  "ProgramFilesDir", programFiles) &&
            !programFiles.empty())
            testbed::RemoveTreeWhenFree(programFiles + "\\Telvoric\\" + deviceId);
        const std::string inf = testbed::WindowsFolder() + "\\inf\\" + infName;
        DeleteFileA(inf.c_str());
        DeleteFileA((inf.substr(0, inf.size() - 4) + ".pnf").c_str());
    }
    std::string tag;
    std::string id;
    std::string infName;
    testbed::ScratchFolder folder{"e2epre"};
    bool bReady = false;
};

// The package's own Add/Remove entry, named after its device, when its command names the normal
// pre-install: its key and command.
bool FindPreInstallEntry(const PreInstallPackage& package, std::string& key, std::string& command)
{
    key = std::string(kPreUninstallRoot) + "\\" + package.id.substr(package.id.find('\\') + 1);
    return testbed::RawGetString(HKEY_LOCAL_MACHINE, key, GetAddRemoveEntriesView(), "UninstallString", command) &&
           command.find("-INORMALPREINSTALL") != std::string::npos;
}

// The run log of an uninstall that runs as the root.
std::string UninstallLogPath()
{
    std::string path = endtoend::RunLogPath("YOR_UNINSTALL.LOG");
    path.replace(path.find("\\InstallerLogs\\"), 15, "\\UninstallerLogs\\");
    return path;
}

// The machine as a pre-install test finds it, the package ready: what every 64-bit Windows has and
// a new prefix may lack, and no product keys of earlier tests.
void PrepareThePrefix()
{
    endtoend::GiveThePrefixWhatWindowsHas();
    endtoend::ForgetProductKeys();
}

// The package's pre-install, typed in its folder (the device is not there), and its entry's key
// and command; the run's log tail tells why when either fails.
testing::AssertionResult RunPreInstall(const PreInstallPackage& package, std::string& key, std::string& command)
{
    const long rcInstall =
        testbed::RunProgram("\"" + (package.folder / "Setup.exe") + "\" -S -PRE", 240000, package.folder.Path());
    std::string log;
    testbed::ReadTextFile(endtoend::RunLogPath(endtoend::kInstallLogName), log);
    const std::string tail = log.substr(log.size() > 20000 ? log.size() - 20000 : 0);
    if (rcInstall != 0)
        return testing::AssertionFailure() << "the pre-install exited " << rcInstall << "; its log:\n" << tail;
    if (!FindPreInstallEntry(package, key, command))
        return testing::AssertionFailure() << "no pre-install entry; the run's log:\n" << tail;
    return testing::AssertionSuccess();
}

} // namespace

TEST(NormalPreInstallRun, ThePreInstallEntrysCommandPutsTheMachineBack)
{
    endtoend::SetupRunLocks locks;
    testbed::SharedStateLock infFolder{"InfFolder"};
    // What every 64-bit Windows has and a new prefix may lack: the 32-bit view's Program Files
    // values (held past the package's clean-up, which finds the program folder through them) and
    // the keys every round trip gives.
    const testbed::OwnViewProgramFiles ownProgramFiles;
    PreInstallPackage package;
    ASSERT_TRUE(package.bReady) << package.folder.Path();
    PrepareThePrefix();
    // Left out as in the main job: the runs' logs, the program's compatibility marks, Windows' list
    // of installation sources (the pre-install puts the package folder first; the next install
    // tidies it) and the co-installer's flag setting.
    const std::string sources = "Microsoft\\Windows\\CurrentVersion\\Setup : Installation Sources";
    const std::vector<std::string> notCompared = {
        "FILE C:\\ProgramData\\YOR\\InstallerLogs", "DIR C:\\ProgramData\\YOR", "FILE C:\\ProgramData\\YOR\\UninstallerLogs",
        "REG HKCU\\Software\\Microsoft\\Windows NT\\CurrentVersion\\AppCompatFlags",
        "REG HKLM64\\SOFTWARE\\" + sources, "REG HKLM32\\SOFTWARE\\" + sources,
        "REG HKLM64\\SOFTWARE\\Wow6432Node\\" + sources, "REG HKLM32\\SOFTWARE\\YORRQIFlags",
        "REG HKLM64\\SOFTWARE\\Wow6432Node\\YORRQIFlags"};
    const testbed::MachineSnapshot before = testbed::MachineSnapshot::Take(notCompared);

    std::string key, command;
    ASSERT_TRUE(RunPreInstall(package, key, command));
    EXPECT_FALSE(testbed::MachineSnapshot::Take(notCompared).DifferencesFrom(before).empty());

    // The entry's command, as the Programs panel starts it.
    {
        endtoend::StartedProgram program;
        ASSERT_TRUE(program.Start(command)) << command;
        const std::vector<std::string> seen =
            endtoend::AnswerAsAUser(program, 120000, "preinstall-entry");
        const std::string answered = endtoend::Lines(seen);
        ASSERT_TRUE(program.Ended(0)) << command << "\nanswered:\n" << answered;
        const std::vector<std::string> expectedPages = {
            "page: Welcome to the device driver uninstallation wizard.",
            "page: Device driver uninstallation complete.",
        };
        EXPECT_EQ(seen, expectedPages);
        DWORD dwExitCode = 999;
        GetExitCodeProcess(program.pi.hProcess, &dwExitCode);
        EXPECT_EQ(dwExitCode, 0u) << command << "\nanswered:\n" << answered;
    }
    // The program's installed copy goes by a copy of it that waits for the uninstall to end.
    const std::string uninstaller = command.substr(1, command.find('"', 1) - 1);
    EXPECT_TRUE(testbed::WaitUntil([&] { return !testbed::FileExists(uninstaller); }, 60000)) << uninstaller;

    const std::vector<std::string> differences = testbed::MachineSnapshot::Take(notCompared).DifferencesFrom(before);
    EXPECT_TRUE(differences.empty()) << testbed::DescribeDifferences(differences);
    EXPECT_FALSE(testbed::RawKeyExists(HKEY_LOCAL_MACHINE, key, GetAddRemoveEntriesView())) << key;
}

// The entry's switches typed for the package's own program in its folder, one a user can write,
// while the installed copy the entry names is not there to take the uninstall over: the run is the
// program's copy in an administrators-only folder, which reads nothing of the package folder and
// so finds none of the pre-install's packages. None of them goes, the run fails, and its log says
// why and names the entry's command.
TEST(NormalPreInstallRun, TypedInAFolderAUserCanWriteItNamesTheEntrysCommandAndRemovesNoPackage)
{
    endtoend::SetupRunLocks locks;
    testbed::SharedStateLock infFolder{"InfFolder"};
    const testbed::OwnViewProgramFiles ownProgramFiles;
    PreInstallPackage package;
    ASSERT_TRUE(package.bReady) << package.folder.Path();
    PrepareThePrefix();
    const std::string typed = package.folder / "Setup.exe";
    std::string key, command;
    ASSERT_TRUE(RunPreInstall(package, key, command));
    const std::string installed = command.substr(1, command.find('"', 1) - 1);
    const std::string copyFolder = installed.substr(0, installed.rfind('\\'));
    const std::string makerFolder = copyFolder.substr(0, copyFolder.rfind('\\'));
    const std::string installedInf = installed.substr(0, installed.rfind('\\') + 1) + package.infName;
    const std::string infFolderCopy = testbed::WindowsFolder() + "\\inf\\" + package.infName;
    ASSERT_TRUE(testbed::FileExists(installedInf)) << installedInf;
    ASSERT_TRUE(testbed::FileExists(infFolderCopy)) << infFolderCopy;

    ASSERT_TRUE(MoveFileA(installed.c_str(), (installed + ".aside").c_str())) << installed;
    const std::string typedLog = UninstallLogPath();
    DeleteFileA(typedLog.c_str());
    const long rcTyped =
        testbed::RunProgram("\"" + typed + "\" -S -U -G -INORMALPREINSTALL", 240000, package.folder.Path());
    EXPECT_TRUE(endtoend::NoSelfDeletingCopyRunsWithin(120000)) << "the self-deleting copy has not ended";
    ASSERT_TRUE(MoveFileA((installed + ".aside").c_str(), installed.c_str())) << installed;

    const std::vector<std::string> lines = testbed::ReadLogLines(typedLog);
    const std::string seen = endtoend::Lines(lines);
    EXPECT_EQ(rcTyped, 1) << seen;
    EXPECT_TRUE(endtoend::HasText(lines, "started as " + typed + ", which lies in a folder a user can write")) << seen;
    EXPECT_TRUE(endtoend::HasText(lines, "the folder this run was started from is not read (a user can write to it)"))
        << seen;
    EXPECT_TRUE(endtoend::HasText(
        lines, "to take the pre-install back, run the command of its Add/Remove entry " + key + ": " + command))
        << seen;
    EXPECT_TRUE(endtoend::HasText(lines, "found none of its packages here and removed nothing: the run fails")) << seen;
    // The pre-install's packages and entry stay for the entry's own command.
    std::string left;
    EXPECT_TRUE(FindPreInstallEntry(package, key, left));
    EXPECT_EQ(left, command);
    EXPECT_TRUE(testbed::FileExists(installedInf)) << installedInf;
    EXPECT_TRUE(testbed::FileExists(infFolderCopy)) << infFolderCopy;

    // The entry's own command takes the pre-install back; what it leaves goes with the package.
    testbed::RunProgram(command + " -S", 240000, testbed::NativeSystemFolder());
    endtoend::NoSelfDeletingCopyRunsWithin(120000);
    // The maker's folder goes as well when nothing else is in it: the next test's machine is as before.
    testbed::RemoveTreeWhenFree(copyFolder);
    RemoveDirectoryA(makerFolder.c_str());
}
