// The application round trip as a user makes it: a package installed silently in application mode
// (its setup INI file copies the program into its own folder below Program Files, writes its
// Add/Remove entry and the install section the uninstall replays, and runs a recorder as its
// application's installer; a list file of the package describes a registry operation the uninstall
// runs), then the installed program's "-UA" with the application's identifier: once the
// self-deleting copy has ended, the machine is as it was before the install. Machine-wide: it runs
// in the solo prefix.
#include "foundation/registry/RegistryViews.h"
#include "testbed/IniFolder.h"
#include "testbed/MachineSnapshot.h"
#include "testbed/OwnViewProgramFiles.h"
#include "testbed/RawRegistry.h"
#include "testbed/RunLog.h"
#include "testbed/SharedStateLock.h"
#include "testbed/TestBed.h"
#include "testbed/TestPrograms.h"
#include "testbed/ToolStandIns.h"
#include "testbed/WindowShots.h"
#include "tests/endtoend/EndToEnd.h"
#include "tests/endtoend/RealPackage.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <tlhelp32.h>

#include <string>
#include <vector>

namespace {


const char kAddRemoveRoot[] = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall";

std::string Tail(const std::string& text)
{
    return text.substr(text.size() > 20000 ? text.size() - 20000 : 0);
}

// The application package: the program, its setup INI file (the application's section, named by
// the install tag, copies the program and the file into the application's folder, writes the
// Add/Remove entry, the recorded install section and a value kept on uninstall, and runs the
// recorder as the application's installer and uninstaller) and a list file naming a registry root
// whose description deletes the kept value before the uninstall.
struct AppPackage {
    AppPackage(const std::string& programFiles)
    {
        // Letters and digits only: a "-" would end the identifier's switch value.
        char szTag[16];
        wsprintfA(szTag, "%lX", GetCurrentProcessId() & 0xFFFFF);
        tag = szTag;
        id = "TLVAPPRT" + tag;
        appFolder = programFiles + "\\Telvoric\\TlvrAppRT" + tag;
        entryKey = std::string(kAddRemoveRoot) + "\\TlvrAppRT" + tag;
        dataKey = "SOFTWARE\\TelvoricAppRT" + tag;
        const std::string recorder = testbed::TestProgramPath("OwnRecorder7.exe");
        const std::string command = "\"\"\"" + appFolder + "\\Setup.exe\"\" -UA -I" + id + "\"";
        ini.Add("setup.ini", {{"YORSetupCfg", {"FriendlyName = \"Telvoric App Round Trip\"", "DisplayEULA = 0"}}});
        ini.Add("app.ini",
                {{"Version", {"INI_ORDER = 1"}},
                 {"SourceDisksNames", {"1 = \"Disk\",,,"}},
                 {"SourceDisksFiles", {"Setup.exe = 1", "TlvrApp.txt = 1"}},
                 {"DestinationDirs", {"DefaultDestDir = -1," + appFolder}},
                 {"TLVAPP.MAIN", {"CopyFiles = App.Files", "AddReg = App.Reg", "InstallApp = App.Apps"}},
                 {"App.Files", {"Setup.exe", "TlvrApp.txt"}},
                 {"App.Reg",
                  {"HKLM,\"" + entryKey + "\",DisplayName,,\"Telvoric App Round Trip\"",
                   "HKLM,\"" + entryKey + "\",UninstallString,," + command,
                   "HKLM,\"Software\\YOR\\" + id + "\\IniParms\",InstallSection,,\"TLVAPP.MAIN\"",
                   "HKLM,\"" + dataKey + "\",Installed,,\"yes\"",
                   "HKLM,\"" + dataKey + "\",Kept,0x10000000,\"stays\""}},
                 {"App.Apps", {"InstallApp = " + recorder + ", /install", "UninstallApp = " + recorder + ", /remove"}}});
        ini.Add("ops.ini", {{"Version", {"REG_OPS_PATH = TelvoricAppRT" + tag + "\\Ops"}},
                            {"TASKS", {"AddReg = Ops.Reg"}},
                            {"Ops.Reg",
                             {"HKLM, \"" + dataKey + "\\Ops\\IDeleteRegValues\", \"HKLM\\" + dataKey +
                              "\\Kept\",, \"0x4\""}}});
        bReady = endtoend::PlaceSetupPrograms(ini.Path()) &&
                 testbed::WriteTextFile(ini / "TlvrApp.txt", "Telvoric application file " + tag + "\r\n");
    }
    // What a run that failed half-way leaves, so that the next one starts from the same machine.
    ~AppPackage()
    {
        for (const REGSAM view : {KEY_WOW64_32KEY, KEY_WOW64_64KEY}) {
            testbed::RawDeleteTree(HKEY_LOCAL_MACHINE, entryKey, view);
            testbed::RawDeleteTree(HKEY_LOCAL_MACHINE, dataKey, view);
            testbed::RawDeleteTree(HKEY_LOCAL_MACHINE, "Software\\YOR\\" + id, view);
        }
        testbed::RemoveTreeWhenFree(appFolder);
        // The maker's folder and the product's key, when this run left them empty.
        RemoveDirectoryA(appFolder.substr(0, appFolder.rfind('\\')).c_str());
        for (const REGSAM view : {KEY_WOW64_32KEY, KEY_WOW64_64KEY}) {
            HKEY hKey = NULL;
            if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, "Software", 0, KEY_ALL_ACCESS | view, &hKey) == ERROR_SUCCESS) {
                RegDeleteKeyExA(hKey, "YOR", view, 0);  // only an empty key goes
                RegCloseKey(hKey);
            }
        }
    }
    std::string tag;
    std::string id;
    std::string appFolder;
    std::string entryKey;
    std::string dataKey;
    testbed::IniFolder ini{"e2eapp"};
    bool bReady = false;
};

bool HasValue(const std::string& key, const std::string& name)
{
    std::string data;
    for (const REGSAM view : {KEY_WOW64_32KEY, KEY_WOW64_64KEY})
        if (testbed::RawGetString(HKEY_LOCAL_MACHINE, key, view, name, data))
            return true;
    return false;
}

// The machine as a round trip starts from it: the prefix given what Windows has (the entry's
// emptied parents go on uninstall, never the Add/Remove key itself), no key of the product.
testbed::MachineSnapshot MachineBefore(const std::vector<std::string>& notCompared)
{
    endtoend::GiveThePrefixWhatWindowsHas();
    endtoend::ForgetProductKeys();
    return testbed::MachineSnapshot::Take(notCompared);
}

// What each round trip starts from: the runs' locks, the package installing below the program's
// own view of Program Files, the application's recorder, and the machine before the install.
struct RoundTripBed {
    explicit RoundTripBed(const char* scratchHint) : scratch(scratchHint) {}
    endtoend::SetupRunLocks runLocks;
    testbed::OwnViewProgramFiles programFilesDir;
    AppPackage package{programFilesDir.Path()};
    testbed::ScratchFolder scratch;
    testbed::ToolRecord record{scratch / "app.txt"};
    const std::vector<std::string> notCompared = endtoend::RoundTripNotCompared();
    const testbed::MachineSnapshot before = MachineBefore(notCompared);
};

} // namespace

TEST(AppRoundTrip, TheApplicationsUninstallByItsIdentifierPutsTheMachineBack)
{
    const std::string whyNot = endtoend::WhyNoRoundTripHere();
    if (!whyNot.empty())
        GTEST_SKIP() << whyNot;
    RoundTripBed bed("e2eapprec");
    ASSERT_TRUE(bed.package.bReady);
    AppPackage& package = bed.package;
    testbed::ToolRecord& record = bed.record;
    const std::vector<std::string>& notCompared = bed.notCompared;
    const testbed::MachineSnapshot& before = bed.before;
    const std::string installLog = endtoend::RunLogPath(endtoend::kInstallLogName);

    // ---- The silent application install, its section named by the install tag ----
    const long rcInstall = testbed::RunProgram("\"" + (package.ini / "Setup.exe") + "\" -APP_MODE -S -INI=app.ini," +
                                                   package.id + " -IT=TLVAPP.MAIN",
                                               240000, package.ini.Path());
    std::string log;
    testbed::ReadTextFile(installLog, log);
    EXPECT_EQ(rcInstall, 0) << Tail(log);
    const std::string installed = package.appFolder + "\\Setup.exe";
    ASSERT_TRUE(testbed::FileExists(installed)) << Tail(log);
    EXPECT_TRUE(testbed::FileExists(package.appFolder + "\\TlvrApp.txt"));
    EXPECT_TRUE(HasValue(package.entryKey, "UninstallString"));
    EXPECT_TRUE(HasValue("Software\\YOR\\" + package.id + "\\IniParms", "InstallSection"));
    EXPECT_TRUE(HasValue(package.dataKey, "Kept"));
    EXPECT_TRUE(testbed::RawKeyExists(HKEY_LOCAL_MACHINE, "Software\\YOR\\" + package.id + "\\RegOpsPaths",
                                      GetRegOpsPathsRecordView()))
        << "the list root is recorded for the application";
    std::vector<std::string> lines = record.Lines();
    ASSERT_EQ(lines.size(), 1u) << "the application's installer ran once";
    EXPECT_NE(lines[0].find("/install"), std::string::npos) << lines[0];

    // ---- The installed program's application uninstall, by its identifier ----
    const long rcUninstall = testbed::RunProgram("\"" + installed + "\" -UA -I" + package.id + " -S", 240000,
                                                 package.appFolder);
    EXPECT_TRUE(endtoend::NoSelfDeletingCopyRunsWithin(120000)) << "the self-deleting copy has not ended";
    std::string uninstallLog;
    // An uninstall writes its run log beside the install logs' folder, in "UninstallerLogs".
    std::string uninstallLogPath = endtoend::RunLogPath("YOR_UNINSTALL.LOG");
    uninstallLogPath.replace(uninstallLogPath.find("\\InstallerLogs\\"), 15, "\\UninstallerLogs\\");
    testbed::ReadTextFile(uninstallLogPath, uninstallLog);
    EXPECT_EQ(rcUninstall, 0) << Tail(uninstallLog);
    lines = record.Lines();
    ASSERT_EQ(lines.size(), 2u) << "the application's uninstaller ran once";
    EXPECT_NE(lines[1].find("/remove"), std::string::npos) << lines[1];
    EXPECT_FALSE(testbed::FileExists(installed));
    EXPECT_FALSE(testbed::FolderExists(package.appFolder));
    const std::vector<std::string> differences = testbed::MachineSnapshot::Take(notCompared).DifferencesFrom(before);
    EXPECT_TRUE(differences.empty()) << testbed::DescribeDifferences(differences) << "\n" << Tail(uninstallLog);
}

// The installed program's "-UA" typed for the package's program in its folder, one a user can
// write: the run is the program's copy in an administrators-only folder, which reads nothing of
// the package folder and holds no setup INI file of its own. It takes nothing back - the machine
// is as the install left it, the application's uninstaller did not run - and fails; the installed
// program's own "-UA" then puts the machine back.
TEST(AppRoundTrip, TypedInAFolderAUserCanWriteTheApplicationsUninstallChangesNothing)
{
    const std::string whyNot = endtoend::WhyNoRoundTripHere();
    if (!whyNot.empty())
        GTEST_SKIP() << whyNot;
    RoundTripBed bed("e2eappstand");
    ASSERT_TRUE(bed.package.bReady);
    AppPackage& package = bed.package;
    testbed::ToolRecord& record = bed.record;
    const std::vector<std::string>& notCompared = bed.notCompared;
    const testbed::MachineSnapshot& before = bed.before;
    const std::string typed = package.ini / "Setup.exe";
    const long rcInstall = testbed::RunProgram("\"" + typed + "\" -APP_MODE -S -INI=app.ini," + package.id +
                                                   " -IT=TLVAPP.MAIN",
                                               240000, package.ini.Path());
    ASSERT_EQ(rcInstall, 0);
    const std::string installed = package.appFolder + "\\Setup.exe";
    ASSERT_TRUE(testbed::FileExists(installed));
    const testbed::MachineSnapshot installedState = testbed::MachineSnapshot::Take(notCompared);

    // ---- The uninstall typed for the package's own program ----
    std::string uninstallLogPath = endtoend::RunLogPath("YOR_UNINSTALL.LOG");
    uninstallLogPath.replace(uninstallLogPath.find("\\InstallerLogs\\"), 15, "\\UninstallerLogs\\");
    DeleteFileA(uninstallLogPath.c_str());
    const long rcTyped = testbed::RunProgram("\"" + typed + "\" -UA -I" + package.id + " -S", 240000, package.ini.Path());
    EXPECT_TRUE(endtoend::NoSelfDeletingCopyRunsWithin(120000)) << "the self-deleting copy has not ended";
    std::string uninstallLog;
    testbed::ReadTextFile(uninstallLogPath, uninstallLog);
    EXPECT_EQ(rcTyped, 1) << Tail(uninstallLog);
    EXPECT_NE(uninstallLog.find("this run stands in for"), std::string::npos) << Tail(uninstallLog);
    EXPECT_EQ(record.Lines().size(), 1u) << "the application's uninstaller did not run";
    EXPECT_TRUE(testbed::FileExists(installed));
    EXPECT_TRUE(HasValue("Software\\YOR\\" + package.id + "\\IniParms", "InstallSection"));
    EXPECT_TRUE(HasValue(package.dataKey, "Kept")) << "the list root's operation did not run";
    const std::vector<std::string> unchanged = testbed::MachineSnapshot::Take(notCompared).DifferencesFrom(installedState);
    EXPECT_TRUE(unchanged.empty()) << testbed::DescribeDifferences(unchanged) << "\n" << Tail(uninstallLog);

    // ---- The installed program's own uninstall takes the application back ----
    testbed::RunProgram("\"" + installed + "\" -UA -I" + package.id + " -S", 240000, package.appFolder);
    EXPECT_TRUE(endtoend::NoSelfDeletingCopyRunsWithin(120000)) << "the self-deleting copy has not ended";
    EXPECT_EQ(record.Lines().size(), 2u) << "the application's uninstaller ran once";
    const std::vector<std::string> differences = testbed::MachineSnapshot::Take(notCompared).DifferencesFrom(before);
    EXPECT_TRUE(differences.empty()) << testbed::DescribeDifferences(differences);
}
