// The forced pre-install's continued stage in the engine: the Run value it leaves for the log-ons
// after a restart (only for a launcher and program in trusted folders), the pre-install entry, the
// list narrowed to one kind of device; and the install that takes the value away once it succeeds.
#include "tests/install/run/RunBed.h"

#include "foundation/registry/RegistryViews.h"
#include "install/engine/InstallAppServices.h"
#include "install/handover/PreInstallRunValue.h"
#include "tests/install/engine/SwitchReaderDouble.h"
#include "testbed/DeviceFixture.h"
#include "testbed/FakeClock.h"
#include "testbed/FakeDeviceApi.h"
#include "testbed/ProgramFilesStandIn.h"
#include "testbed/RawRegistry.h"
#include "testbed/RunLog.h"
#include "testbed/SharedStateLock.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using installtest::EngineFixture;
using installtest::SampleDevice;

// Calls the engine's two entry points for the forced pre-install and then looks at the machine's
// Run key, the run log and the engine's device list. The first test saves a device list in the
// registry, lets SetupInstallForcePreInstall load it and compares what is left of it and which
// value was written. The second writes the value by hand and lets InstallForcePreInstall succeed
// or fail. As the value exists once per machine, both hold a ForceRunValueState for the length of
// a row.
const char kRunKeyPath[] = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Run";

// Gives an empty text when the value is missing, so a caller that must tell missing from empty
// asks ForceRunValueExists.
std::string ForceRunValue()
{
    std::string text;
    testbed::RawGetString(HKEY_LOCAL_MACHINE, kRunKeyPath, GetProgramOwnView(), GetPreInstallRunValueName().GetString(),
                          text);
    return text;
}

bool ForceRunValueExists()
{
    std::string text;
    return testbed::RawGetString(HKEY_LOCAL_MACHINE, kRunKeyPath, GetProgramOwnView(),
                                 GetPreInstallRunValueName().GetString(), text);
}

std::string OwnProgramPath()
{
    char sz[MAX_PATH] = {};
    GetModuleFileNameA(NULL, sz, MAX_PATH);
    return sz;
}

// The folder above the test program's own folder, which the product is to take as a Program Files
// folder: the test program is the running program the value names.
std::string TestProgramParentFolder()
{
    // Two cuts at the last backslash: "C:\Build\bin\tests.exe" becomes "C:\Build\bin" and then
    // "C:\Build".
    std::string path = OwnProgramPath();
    path = path.substr(0, path.find_last_of('\\'));
    return path.substr(0, path.find_last_of('\\'));
}

// The Run value is one for the whole machine: tests that write or read it take turns, and each
// finds it absent and leaves it so.
struct ForceRunValueState {
    ForceRunValueState() { DeletePreInstallRunValue(); }
    ~ForceRunValueState() { DeletePreInstallRunValue(); }
    // As a member with an initializer the lock is taken before the constructor's body runs and
    // released after the destructor's body, so both deletions happen while it is held.
    testbed::SharedStateLock lock{"PreInstallRunValue"};
};

// Puts the switch reader double into the services table for its lifetime. The copy is taken before
// the body changes the table, and the destructor puts the whole table back, also when an assertion
// leaves the test early.
struct ForceSwitchReader {
    ForceSwitchReader() : saved(GetInstallAppServices())
    {
        GetInstallAppServices().pfnTakeOptionalSwitch = installtest::TakeSwitchDouble;
    }
    ~ForceSwitchReader() { GetInstallAppServices() = saved; }
    INSTALL_APP_SERVICES_TABLE saved;
};

struct ForceRow {
    const char* pszName;
    DWORD ePreInstallMode;
    bool bTrustedSetupFolder; // the setup folder lies below a Program Files folder
    bool bLauncher;           // the launcher is there
    bool bNoEntry;            // "DUNINSTALLER"
    bool bFirstPresent;       // the first saved device is plugged in
    bool bValue;
};

TEST(ForcePreInstall, TheContinuedStageLeavesTheRunValueAndKeepsOneKindOfDevice)
{
    // The value needs all three: the continued stage, a setup folder below Program Files and the
    // launcher in it. A missing Add/Remove entry or a plugged-in device makes no difference to it.
    const ForceRow rows[] = {
        {"continued stage, neither device present", PREINSTALL_FORCED_CONTINUED, true, true, false, false, true},
        {"continued stage without an Add/Remove entry", PREINSTALL_FORCED_CONTINUED, true, true, true, false, true},
        {"the first device is present", PREINSTALL_FORCED_CONTINUED, true, true, false, true, true},
        {"a launcher in a folder users can write", PREINSTALL_FORCED_CONTINUED, false, true, false, false, false},
        {"no launcher in the package", PREINSTALL_FORCED_CONTINUED, true, false, false, false, false},
        {"a post-restart run writes nothing again", PREINSTALL_FORCED_POST_REGRUN, true, true, false, false, false},
    };
    ForceSwitchReader reader;
    for (const ForceRow& row : rows) {
        // Declared first and so destroyed last: the other objects of the row are torn down while
        // the lock is still held.
        ForceRunValueState runValue;
        testbed::DeviceFixture devices;
        testbed::FakeDeviceApi api;
        testbed::FakeClock clock;
        testbed::ScratchFolder programFiles("pf");
        testbed::ScratchFolder userFolder("dl");
        // The value names two files, the launcher and the running program, so both the setup
        // folder's parent and the test program's must count as Program Files. The "dl" folder is
        // left out and plays the folder users can write.
        testbed::ScratchProgramFiles standIn(programFiles.Path(), TestProgramParentFolder());
        const std::string setupFolder = row.bTrustedSetupFolder ? programFiles / "Telvoric" : userFolder / "Telvoric";
        ASSERT_TRUE(CreateDirectoryA(setupFolder.c_str(), nullptr));
        if (row.bLauncher)
            ASSERT_TRUE(testbed::WriteTextFile(setupFolder + "\\" PREINSTALL_LAUNCHER_FILE, "MZ"));

        EngineFixture f;
        lstrcpynA(f.sp.szSetupSrcDir, (setupFolder + "\\").c_str(), SETUP_PARMS_PATH_SIZE);
        f.sp.ePreInstallMode = row.ePreInstallMode;
        f.sp.csCmdLine = "-S -PRE_CONT_FLAG=FORCE,1 -PPATH=C:\\PKG\\WIN10-64";
        if (row.bNoEntry)
            f.sp.dwSetupConfig |= DUNINSTALLER;
        DEVICE_DATA_LIST saved;
        _DEVICE_DATA first = SampleDevice("F1");
        _DEVICE_DATA second = SampleDevice("F2");
        first.csBusTypeAndDeviceID = ("TLVRBUS\\VEN_7E2D&DEV_" + testbed::UniqueName("FA").substr(0, 10)).c_str();
        second.csBusTypeAndDeviceID = ("TLVRBUS\\VEN_7E2D&DEV_" + testbed::UniqueName("FB").substr(0, 10)).c_str();
        if (row.bFirstPresent)
            ASSERT_FALSE(devices.Add({first.csBusTypeAndDeviceID.GetString()}).empty());
        saved.AddTail(first);
        saved.AddTail(second);
        // The second device is saved twice so that the count shows which kind was kept: one record
        // for the first device, two for the second.
        saved.AddTail(second);
        // The test never fills m_kDeviceDataList itself; what the engine holds afterwards comes
        // from this saved list.
        ASSERT_TRUE(f.install.SaveDeviceDataListToRegistry(saved, f.Key(SAVED_DEVICE_DATA_KEY).c_str()));

        testbed::ScopedRunLog log;
        f.install.SetupInstallForcePreInstall(&f.sp);

        // The launcher is quoted, the program follows after a blank, and "#" parts it from its
        // arguments. Of the command line above, "-S" stays, "-PRE_CONT_FLAG=FORCE,1" comes back as
        // "-PREINSTALL_FORCE_POST_REGRUN=FORCE,1", "-PPATH" is dropped and the marker is added at
        // the end.
        const std::string expected = "\"" + setupFolder + "\\YORMini.exe\" " + OwnProgramPath() +
                                     "#-S -PREINSTALL_FORCE_POST_REGRUN=FORCE,1 -" PREINSTALL_RUN_MARKER;
        EXPECT_EQ(ForceRunValueExists(), row.bValue) << row.pszName;
        if (row.bValue) {
            EXPECT_EQ(ForceRunValue(), expected) << row.pszName;
            EXPECT_TRUE(log.Contains("Run Registry : csRegValueName = PreInstallDURIRIVID32, csArg = " + expected))
                << row.pszName;
        }
        // A refusal is logged only in the continued stage; the post-restart run has nothing to
        // refuse, so nothing is asked of its log.
        if (row.ePreInstallMode == PREINSTALL_FORCED_CONTINUED && !row.bValue)
            EXPECT_TRUE(log.Contains("no Run value")) << row.pszName;
        // The uninstall entry does not depend on the Run value: the rows with an untrusted folder
        // or no launcher still get it, and only DUNINSTALLER or another stage leaves it out.
        const bool bEntry = row.ePreInstallMode == PREINSTALL_FORCED_CONTINUED && !row.bNoEntry;
        EXPECT_EQ(log.Contains("CInstall::SetupPreInstallUninstallString"), bEntry) << row.pszName;

        // A plugged-in first device decides the kind; with neither present the second one's
        // records are what remains.
        const CString& chosen = row.bFirstPresent ? first.csBusTypeAndDeviceID : second.csBusTypeAndDeviceID;
        ASSERT_EQ(f.install.m_kDeviceDataList.GetCount(), row.bFirstPresent ? 1 : 2) << row.pszName;
        for (POSITION pos = f.install.m_kDeviceDataList.GetHeadPosition(); pos != nullptr;)
            EXPECT_STREQ(f.install.m_kDeviceDataList.GetNext(pos).csBusTypeAndDeviceID.GetString(), chosen.GetString())
                << row.pszName;
    }
}

TEST(ForcePreInstall, OnlyASuccessfulInstallTakesTheRunValueAway)
{
    struct Row {
        const char* pszName;
        const char* pszInstalledVersion;
        BOOL bResult;
    };
    const Row rows[] = {
        {"the device took the package's driver", installtest::kPackageVersion, TRUE},
        {"the device kept its old driver", installtest::kOldVersion, FALSE},
    };
    for (const Row& row : rows) {
        ForceRunValueState runValue;
        installtest::RunBed bed(1, row.pszInstalledVersion);
        // Both rows give the driver update the same answer, so the version found on the device is
        // what separates success from failure.
        bed.api.updateDriverAnswers = {0};
        bed.f.sp.ePreInstallMode = PREINSTALL_FORCED_POST_REGRUN;
        const std::string name = GetPreInstallRunValueName().GetString();
        const std::string data = "\"C:\\P\\YORMini.exe\" C:\\P\\Setup.exe#-S -" PREINSTALL_RUN_MARKER;
        // The added null is part of the data, as a REG_SZ value is stored with its end mark.
        ASSERT_TRUE(testbed::RawSetValue(HKEY_LOCAL_MACHINE, kRunKeyPath, GetProgramOwnView(), name, REG_SZ,
                                         data + '\0'));
        EXPECT_EQ(bed.f.install.InstallForcePreInstall(&bed.f.sp), row.bResult) << row.pszName;
        // After a failure the value must stay, so that a later log-on can start the install again.
        EXPECT_EQ(ForceRunValueExists(), row.bResult == FALSE) << row.pszName;
    }
}

} // namespace
