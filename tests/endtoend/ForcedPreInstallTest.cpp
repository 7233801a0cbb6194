// A forced pre-install across its stages, each a run of the program as Windows starts it: the
// continued stage ("-PRE_CONT_FLAG=force") without the device leaves the Run value; the runs after
// a restart come from that value's command through the package's launcher (our stand-in, which
// reads the value's layout and marker from the writer's own header): without the device the value
// stays, once the device is there its install succeeds and the value goes. The package is a real
// one: on 64-bit Windows its first program hands each stage over to its 64-bit build.
#include "tests/endtoend/EndToEnd.h"
#include "tests/endtoend/RealPackage.h"

#include "foundation/registry/RegistryViews.h"
#include "foundation/setup/UninstallerRecords.h"
#include "install/handover/PreInstallRunFormat.h"
#include "testbed/DeviceFixture.h"
#include "testbed/MachineSnapshot.h"
#include "testbed/NewDevStandIn.h"
#include "testbed/OwnViewProgramFiles.h"
#include "testbed/RawRegistry.h"
#include "testbed/SharedStateLock.h"
#include "testbed/TestBed.h"
#include "testbed/TestPrograms.h"
#include "testbed/WindowShots.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <memory>
#include <string>
#include <vector>

namespace {

const GUID kForcedMediaClass = {0x4d36e96c, 0xe325, 0x11ce, {0xbf, 0xc1, 0x08, 0x00, 0x2b, 0xe1, 0x03, 0x18}};
const char kForcedDeviceDesc[] = "Telvoric Forced Pre-install Device";
const char kForcedRunKey[] = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Run";
const char kForcedRunValue[] = "PreInstall" PREINSTALL_RUN_ID;
// What the launcher stand-in answers for a text it does not take.
const long kLauncherRefused = 0x7E2D0001;

// The Run value is the program's own view: the 32-bit view in either build.
const REGSAM kForcedRunView = KEY_WOW64_32KEY;

std::string ForcedRunText()
{
    std::string text;
    testbed::RawGetString(HKEY_LOCAL_MACHINE, kForcedRunKey, kForcedRunView, kForcedRunValue, text);
    return text;
}

std::string ForcedProgramFiles()
{
    std::string folder;
    testbed::RawGetString(HKEY_LOCAL_MACHINE, "SOFTWARE\\Microsoft\\Windows\\CurrentVersion", 0, "ProgramFilesDir",
                          folder);
    return folder;
}

// The package below Program Files: its two programs, the launcher, one driver for the test's
// hardware ID.
struct ForcedPackage {
    ForcedPackage()
    {
        tag = testbed::UniqueName("FPI").substr(0, 12);
        id = "TLVRBUS\\VEN_7E2D&DEV_" + tag;
        CreateDirectoryA((ForcedProgramFiles() + "\\Telvoric").c_str(), nullptr);
        folder = ForcedProgramFiles() + "\\Telvoric\\" + tag;
        infName = "tlvrfpi" + tag + ".inf";
        const std::string models = "%Desc%=Fpi_Install," + id + "\r\n";
        const std::string inf = std::string("[Version]\r\nSignature=\"$Windows NT$\"\r\nClass=MEDIA\r\n"
                                            "ClassGuid={4d36e96c-e325-11ce-bfc1-08002be10318}\r\nProvider=%Telvoric%\r\n"
                                            "DriverVer=05/01/2026,7.240.3.12\r\n\r\n"
                                            "[Manufacturer]\r\n%Telvoric%=Telvoric,NTx86,NTamd64\r\n\r\n[Telvoric.NTx86]\r\n") +
                                models + "\r\n[Telvoric.NTamd64]\r\n" + models +
                                "\r\n[Fpi_Install]\r\nAddReg=Fpi_AddReg\r\n\r\n[Fpi_Install.Services]\r\n"
                                "AddService=,0x00000002\r\n\r\n[Fpi_AddReg]\r\nHKR,,FixtureBuild,,\"" + tag +
                                "\"\r\n\r\n[Strings]\r\nTelvoric=\"Telvoric\"\r\nDesc=\"" + kForcedDeviceDesc + "\"\r\n";
        const std::string setupIni = std::string("[Version]\r\nSignature=\"$Windows NT$\"\r\nDEVTYPE_YOR_INI_FILE=1\r\n\r\n"
                                                 "[YORSetupCfg]\r\nFriendlyName=\"") +
                                     kForcedDeviceDesc + "\"\r\nYORNAME=\"Telvoric Forced\"\r\nDisplayEULA=0\r\n";
        bReady = !ForcedProgramFiles().empty() && CreateDirectoryA(folder.c_str(), nullptr) &&
                 endtoend::PlaceSetupPrograms(folder) &&
                 testbed::CopyTestProgram(PREINSTALL_LAUNCHER_FILE, folder + "\\" PREINSTALL_LAUNCHER_FILE) &&
                 testbed::WriteTextFile(folder + "\\" + infName, inf) &&
                 testbed::WriteTextFile(folder + "\\setup.ini", setupIni);
    }
    ~ForcedPackage()
    {
        testbed::RawDeleteValue(HKEY_LOCAL_MACHINE, kForcedRunKey, kForcedRunView, kForcedRunValue);
        const std::string inf = testbed::WindowsFolder() + "\\inf\\" + infName;
        DeleteFileA(inf.c_str());
        DeleteFileA((inf.substr(0, inf.size() - 4) + ".pnf").c_str());
        for (const char* pszFile : {"Setup.exe", "SETUP64.EXE", PREINSTALL_LAUNCHER_FILE, "setup.ini"})
            DeleteFileA((folder + "\\" + pszFile).c_str());
        DeleteFileA((folder + "\\" + infName).c_str());
        RemoveDirectoryA(folder.c_str());
    }
    std::string tag;
    std::string id;
    std::string folder;
    std::string infName;
    bool bReady = false;
};

TEST(ForcedPreInstallRuns, TheRunValueStaysUntilTheDeviceIsInstalled)
{
    endtoend::SetupRunLocks locks;
    testbed::SharedStateLock runValue{"PreInstallRunValue"};
    testbed::SharedStateLock infFolder{"InfFolder"};
    testbed::RawDeleteValue(HKEY_LOCAL_MACHINE, kForcedRunKey, kForcedRunView, kForcedRunValue);
    ForcedPackage package;
    ASSERT_TRUE(package.bReady) << package.folder;

    // The continued stage, as the root hands it on: no device, so the install fails and the value
    // is left for the log-ons after the restart.
    const long rcContinued =
        testbed::RunProgram("\"" + package.folder + "\\Setup.exe\" -S -PRE_CONT_FLAG=force", 180000, package.folder);
    EXPECT_NE(rcContinued, 0);
    const std::string text = ForcedRunText();
    // On 64-bit Windows the value names the 64-bit build in the package copy the hand-over made.
    const endtoend::InstallingProgram installer = endtoend::InstallingProgramOf(package.folder);
    if (text.empty()) {
        std::string log;
        testbed::ReadTextFile(installer.LogPath(), log);
        ADD_FAILURE() << "no Run value; the log of " << installer.Path() << ":\n"
                      << log.substr(log.size() > 20000 ? log.size() - 20000 : 0);
    }
    std::string upper = text;
    for (char& c : upper)
        c = (char)toupper((unsigned char)c);
    // Paths as Windows compares them: the copy keeps the package's spelling of the 64-bit build.
    std::string head = "\"" + installer.folder + "\\" PREINSTALL_LAUNCHER_FILE "\" " + installer.Path() + "#";
    for (char& c : head)
        c = (char)toupper((unsigned char)c);
    ASSERT_EQ(upper.compare(0, head.size(), head), 0) << text;
    const std::string tail = " -" PREINSTALL_RUN_MARKER;
    ASSERT_GT(text.size(), head.size() + tail.size()) << text;
    EXPECT_EQ(text.substr(text.size() - tail.size()), tail) << text;
    EXPECT_NE(upper.find("-PREINSTALL_FORCE_POST_REGRUN=FORCE"), std::string::npos) << text;
    EXPECT_EQ(upper.find("PRE_CONT_FLAG"), std::string::npos) << text;
    // The package's friendly name goes on to the run the value starts, once.
    EXPECT_NE(upper.find("-FNAME="), std::string::npos) << text;
    EXPECT_EQ(upper.find("-FNAME="), upper.rfind("-FNAME=")) << text;

    // A launcher text without the marker starts nothing.
    EXPECT_EQ(testbed::RunProgram(text.substr(0, text.size() - tail.size()) + " -NOTTHEMARKER1", 60000),
              kLauncherRefused);

    // After a restart, still without the device: the run fails and the value stays as it was.
    const long rcWithout = testbed::RunProgram(text, 240000);
    EXPECT_NE(rcWithout, kLauncherRefused);
    EXPECT_NE(rcWithout, -2);
    EXPECT_EQ(ForcedRunText(), text);

    // The device is plugged in: the next log-on's run installs it and takes the value away.
    testbed::DeviceFixture devices;
    const std::string instance = devices.Add({package.id}, {}, kForcedMediaClass, kForcedDeviceDesc);
    ASSERT_FALSE(instance.empty());
    const long rcWith = testbed::RunProgram(text, 240000);
    EXPECT_EQ(rcWith, 0);
    EXPECT_EQ(endtoend::DeviceDriverValue(instance, "FixtureBuild"), package.tag);
    std::string left;
    EXPECT_FALSE(testbed::RawGetString(HKEY_LOCAL_MACHINE, kForcedRunKey, kForcedRunView, kForcedRunValue, left)) << left;
}

// The whole forced pre-install against the machine, judged by a comparison of the machine before
// its continued stage and after its uninstall. Machine-wide: these run in the solo prefix, with the
// stand-in device-install library that removes the device.
class ForcedPreInstallRoundTrip : public ::testing::Test {
protected:
    void SetUp() override
    {
        const std::string whyNot = endtoend::WhyNoRoundTripHere();
        if (!whyNot.empty())
            GTEST_SKIP() << whyNot;
        ASSERT_TRUE(testbed::NewDevStandIn::Available()) << "the run that removes the device needs \"newdev=n\"";
        m_locks.reset(new Locks);
        // What every 64-bit Windows has and a new prefix may lack, and the Run key of the program's
        // own view.
        endtoend::GiveThePrefixWhatWindowsHas();
        testbed::RawCreateKey(HKEY_LOCAL_MACHINE, kForcedRunKey, kForcedRunView);
        testbed::RawDeleteValue(HKEY_LOCAL_MACHINE, kForcedRunKey, kForcedRunView, kForcedRunValue);
        endtoend::ForgetProductKeys();
        m_package.reset(new ForcedPackage);
        ASSERT_TRUE(m_package->bReady) << m_package->folder;
        // Left out besides what every round trip leaves out: the copy Wine's driver install makes of
        // the INF in the INF folder under the package INF's own name, where Windows names it
        // oemNN.inf (the package's clean-up takes it).
        const std::string& inf = m_package->infName;
        m_notCompared = endtoend::RoundTripNotCompared();
        m_notCompared.push_back("FILE " + testbed::WindowsFolder() + "\\INF\\" + inf.substr(0, inf.size() - 3));
        m_before = testbed::MachineSnapshot::Take(m_notCompared);
    }

    // The continued stage without the device, as the root hands it on: the Run value and the
    // forced pre-install's entry; its text and the entry's command.
    void RunContinuedStage(std::string& text, std::string& command)
    {
        const long rc = testbed::RunProgram("\"" + m_package->folder + "\\Setup.exe\" -S -PRE_CONT_FLAG=force", 180000,
                                            m_package->folder);
        EXPECT_NE(rc, 0);
        text = ForcedRunText();
        const endtoend::InstallingProgram installer = endtoend::InstallingProgramOf(m_package->folder);
        std::string log;
        testbed::ReadTextFile(installer.LogPath(), log);
        ASSERT_FALSE(text.empty()) << "no Run value; the log of " << installer.Path() << ":\n"
                                   << log.substr(log.size() > 20000 ? log.size() - 20000 : 0);
        ASSERT_TRUE(testbed::RawGetString(HKEY_LOCAL_MACHINE, EntryKey(), GetAddRemoveEntriesView(),
                                          ENTRY_UNINSTALL_STRING, command))
            << "no forced pre-install entry " << EntryKey();
        EXPECT_NE(command.find(" -U -IFORCEPREINSTALL"), std::string::npos) << command;
    }

    // An entry's command as the Programs panel starts it, made silent; until its program's copy,
    // which goes by a copy of it that waits for the uninstall to end, is gone.
    void RunUninstall(const std::string& command)
    {
        ASSERT_EQ(command.compare(0, 1, "\""), 0) << command;
        const std::string uninstaller = command.substr(1, command.find('"', 1) - 1);
        EXPECT_EQ(testbed::RunProgram(command + " -S", 240000, testbed::SystemFolderName()), 0);
        EXPECT_TRUE(testbed::WaitUntil([&] { return !testbed::FileExists(uninstaller); }, 120000)) << uninstaller;
        EXPECT_TRUE(endtoend::NoSelfDeletingCopyRunsWithin(120000)) << "the self-deleting copy has not ended";
    }

    void ExpectTheMachineAsBefore()
    {
        EXPECT_EQ(ForcedRunText(), "");
        EXPECT_FALSE(testbed::RawKeyExists(HKEY_LOCAL_MACHINE, EntryKey(), GetAddRemoveEntriesView())) << EntryKey();
        const std::vector<std::string> differences =
            testbed::MachineSnapshot::Take(m_notCompared).DifferencesFrom(m_before);
        EXPECT_TRUE(differences.empty()) << testbed::DescribeDifferences(differences);
    }

    std::string EntryKey() const
    {
        return std::string(UNINSTALL_ENTRIES_ROOT "\\") + m_package->id.substr(m_package->id.find('\\') + 1);
    }

    struct Locks {
        endtoend::SetupRunLocks run;
        testbed::SharedStateLock runValue{"PreInstallRunValue"};
        testbed::SharedStateLock infFolder{"InfFolder"};
        testbed::NewDevStandIn newDev;
        const testbed::OwnViewProgramFiles ownProgramFiles;
    };
    std::unique_ptr<Locks> m_locks;
    std::unique_ptr<ForcedPackage> m_package;
    std::vector<std::string> m_notCompared;
    testbed::MachineSnapshot m_before;
};

// Its stages as above; once the device is installed the entry is the device's own, and its
// command takes the driver, the entry and the program's copy away.
TEST_F(ForcedPreInstallRoundTrip, AfterTheDeviceCameTheEntrysCommandPutsTheMachineBack)
{
    std::string text, command;
    RunContinuedStage(text, command);
    if (HasFatalFailure())
        return;

    // A log-on after the restart, still without the device: the value stays.
    testbed::RunProgram(text, 240000);
    EXPECT_EQ(ForcedRunText(), text);

    // The device is plugged in: the next log-on's run installs it and takes the value away.
    testbed::DeviceFixture devices;
    const std::string instance = devices.Add({m_package->id}, {}, kForcedMediaClass, kForcedDeviceDesc);
    ASSERT_FALSE(instance.empty());
    EXPECT_EQ(testbed::RunProgram(text, 240000), 0);
    EXPECT_EQ(endtoend::DeviceDriverValue(instance, "FixtureBuild"), m_package->tag);
    EXPECT_EQ(ForcedRunText(), "");

    // The entry the machine now holds (the installed device's own took the forced pre-install's
    // place).
    std::string uninstall;
    ASSERT_TRUE(testbed::RawGetString(HKEY_LOCAL_MACHINE, EntryKey(), GetAddRemoveEntriesView(), ENTRY_UNINSTALL_STRING,
                                      uninstall))
        << "no entry after the device's install: " << EntryKey();
    RunUninstall(uninstall);

    EXPECT_EQ(endtoend::DeviceDriverValue(instance, "FixtureBuild"), "");
    ExpectTheMachineAsBefore();
}

// The device never comes: the forced pre-install's own command ("-IFORCEPREINSTALL") finds no
// device, yet takes the Run value, the entry and the program's copy away.
TEST_F(ForcedPreInstallRoundTrip, WithoutTheDeviceTheForcedEntrysCommandPutsTheMachineBack)
{
    std::string text, command;
    RunContinuedStage(text, command);
    if (HasFatalFailure())
        return;

    RunUninstall(command);

    ExpectTheMachineAsBefore();
}

} // namespace
