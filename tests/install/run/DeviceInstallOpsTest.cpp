// The device operations the setup-file engine and the install run call directly: the INF
// directive's install (driver store, present devices, pnputil), the child devices and the file
// pre-install without INF files; and the nested uninstall with no uninstall engine registered.
#include "tests/install/engine/EngineFixture.h"

#include "device/devnode/CDevNode.h"
#include "foundation/setup/NestedUninstall.h"
#include "testbed/DeviceFixture.h"
#include "testbed/DifxStandIn.h"
#include "testbed/FakeClock.h"
#include "testbed/FakeDeviceApi.h"
#include "testbed/RunLog.h"
#include "testbed/ToolStandIns.h"

#include <gtest/gtest.h>

#include <deque>
#include <string>
#include <vector>

namespace {

using installtest::EngineFixture;
using installtest::SampleDevice;

struct PnPUtilRow {
    const char* pszName;
    const char* pszExit;
    BOOL bResult;
    bool bReboot;
};

TEST(DoInstallInfDirectiveInstall, AnotherClassGoesToPnPUtilWhoseAnswerCounts)
{
    ASSERT_TRUE(testbed::InstallToolStandIn("pnputil.exe"));
    const PnPUtilRow rows[] = {
        {"installed", "0", TRUE, false},
        {"installed, restart to come", "3010", TRUE, true},
        {"refused", "5", FALSE, false},
    };
    testbed::ScratchFolder folder("pnp");
    // The space in the file name makes the quoting matter: an unquoted path would reach pnputil as
    // two arguments.
    const std::string inf = folder / "Tlvr Ext.inf";
    testbed::WriteTextFile(inf, "[Version]\r\nSignature=\"$Windows NT$\"\r\nClass=Extension\r\n");
    for (const PnPUtilRow& row : rows) {
        // A record file per row keeps the count below to this row's own calls, since the rows
        // share one folder.
        testbed::ToolRecord record(folder / (std::string(row.pszExit) + ".txt"));
        testbed::ScopedToolExit exitCode(row.pszExit);
        EngineFixture f;
        f.sp.csInstallInfDirective = inf.c_str();
        f.sp.csUninstallClassType = "Extension";
        // Exit code 3010 is Windows' success with a restart still due, so it gives TRUE and sets
        // REBOOT_REQUIRED; 0 gives TRUE without the flag, and 5, access denied, gives FALSE
        // without it.
        EXPECT_EQ(f.install.DoInstallInfDirectiveInstall(&f.sp), row.bResult) << row.pszName;
        const std::vector<std::string> lines = record.Lines();
        ASSERT_EQ(lines.size(), 1u) << row.pszName;
        EXPECT_NE(lines[0].find("-i -a \"" + inf + "\""), std::string::npos) << row.pszName << ": " << lines[0];
        EXPECT_EQ((f.sp.dwSetupConfig & REBOOT_REQUIRED) != 0, row.bReboot) << row.pszName;
    }
}

struct MediaRow {
    const char* pszName;
    DWORD dwDifxStatus;
    size_t nUpdateCalls;
};

// The driver store first (the stand-in of the driver-install framework answers), then each present
// device of the INF's models; pnputil only when both failed.
TEST(DoInstallInfDirectiveInstall, AMediaInfGoesToTheStoreThenToEachPresentDevice)
{
    if (!testbed::DifxStandIn::Available())
        GTEST_SKIP() << "runs where the stand-in of the driver-install framework is loaded";
    ASSERT_TRUE(testbed::InstallToolStandIn("pnputil.exe"));
    const MediaRow rows[] = {
        {"the store takes it", 0, 0},
        {"the store refuses: the present device is updated", ERROR_FILE_NOT_FOUND, 1},
    };
    for (const MediaRow& row : rows) {
        testbed::DifxStandIn difx;
        difx.SetStatus(row.dwDifxStatus);
        testbed::DeviceFixture devices;
        testbed::FakeDeviceApi api;
        testbed::ScratchFolder folder("media");
        const std::string present = "TLVRBUS\\VEN_7E2D&DEV_" + testbed::UniqueName("M").substr(0, 10);
        const std::string absent = "TLVRBUS\\VEN_7E2D&DEV_ABSENT01";
        ASSERT_FALSE(devices.Add({present}).empty()) << row.pszName;
        // The absent model is listed first, so a loop that gave up at the first model without a
        // device would not reach the present one.
        const std::string inf = testbed::WriteDriverInf(folder / "tlvr.inf", {absent, present}, {});
        testbed::ToolRecord record(folder / "rec.txt");
        EngineFixture f;
        f.sp.csInstallInfDirective = inf.c_str();
        f.sp.csUninstallClassType = "MEDIA";
        EXPECT_TRUE(f.install.DoInstallInfDirectiveInstall(&f.sp)) << row.pszName;
        // With the store refusing, two models give one call: the absent ID is passed over. With
        // the store accepting, even the present device gets no update call.
        ASSERT_EQ(api.updateDriverCalls.size(), row.nUpdateCalls) << row.pszName << ": only the present device";
        if (row.nUpdateCalls != 0)
            EXPECT_EQ(api.updateDriverCalls[0].hardwareId, present) << row.pszName;
        EXPECT_TRUE(record.Lines().empty()) << row.pszName << ": pnputil is not needed";
    }
}

struct ChildRow {
    const char* pszName;
    // One Windows error code per call, 0 for success: {ERROR_FILE_NOT_FOUND, 0} fails the first
    // child and installs the second.
    std::deque<DWORD> answers; // the update calls of the children, in order
    bool bRebootAnswer;
    BOOL bResult;
    DWORD dwReboot;
    const char* pszLogged;
};

// When the driver-install framework refuses, each child goes to a forced driver update of its own.
TEST(InstallChildDevices, EachChildIsTriedAndOneSuccessCounts)
{
    if (!testbed::DifxStandIn::Available())
        GTEST_SKIP() << "runs where the stand-in of the driver-install framework is loaded";
    const ChildRow rows[] = {
        {"both installed, restart asked", {0, 0}, true, TRUE, TRUE, "Succedded in installing child device"},
        {"the first fails, the second installs", {ERROR_FILE_NOT_FOUND, 0}, false, TRUE, FALSE,
         "Failed to install child device : GetLastError() = 2"},
        {"both fail", {ERROR_FILE_NOT_FOUND, ERROR_ACCESS_DENIED}, false, FALSE, FALSE,
         "Failed to install child device : GetLastError() = 5"},
    };
    for (const ChildRow& row : rows) {
        testbed::DifxStandIn difx;
        difx.SetStatus(ERROR_FILE_NOT_FOUND);
        testbed::FakeDeviceApi api;
        api.updateDriverAnswers = row.answers;
        api.bUpdateDriverNeedsReboot = row.bRebootAnswer;
        EngineFixture f;
        _DEVICE_DATA d = SampleDevice("K");
        // Slots 0 and 2 are filled and slot 1 stays empty, so the walk has to pass over a gap
        // instead of ending at it.
        d.ChildDevice[0] = {"C:\\Pkg\\child0.inf", "TLVRBUS\\VEN_7E2D&DEV_C0"};
        d.ChildDevice[2] = {"C:\\Pkg\\child2.inf", "TLVRBUS\\VEN_7E2D&DEV_C2"};
        DWORD dwReboot = FALSE;
        testbed::ScopedRunLog log;
        // Answers {2, 0} log error 2 for the first child, yet the second one's success makes the
        // result TRUE; answers {2, 5} make it FALSE, and the logged 5 is the second child's error.
        EXPECT_EQ(f.install.InstallChildDevices(d, &dwReboot), row.bResult) << row.pszName;
        EXPECT_EQ(dwReboot, row.dwReboot) << row.pszName;
        EXPECT_TRUE(log.Contains(row.pszLogged)) << row.pszName;
        // Two calls are required in every row: neither a success nor a failure of the first child
        // may end the loop.
        ASSERT_EQ(api.updateDriverCalls.size(), 2u) << row.pszName;
        EXPECT_EQ(api.updateDriverCalls[1].hardwareId, "TLVRBUS\\VEN_7E2D&DEV_C2") << row.pszName;
        EXPECT_EQ(api.updateDriverCalls[1].infPath, "C:\\Pkg\\child2.inf") << row.pszName;
    }
}

TEST(DeviceInstallOps, NothingToDoIsNoSuccess)
{
    EngineFixture f;
    _DEVICE_DATA d = SampleDevice("C");
    DWORD dwReboot = 0;
    EXPECT_FALSE(f.install.InstallChildDevices(d, &dwReboot)) << "no child pairs";
    EXPECT_EQ(dwReboot, 0u);
    EXPECT_FALSE(f.install.RunSetupCopyOEMInf()) << "no INF files to copy";
    EXPECT_TRUE(f.install.m_cslOEMINFFiles.IsEmpty());
}

TEST(DeviceInstallOps, WithoutAnUninstallEngineNothingIsRemoved)
{
    // The engine is registered through a free function, not on the fixture, so the test clears it
    // itself rather than rely on what ran before.
    RegisterNestedUninstaller(nullptr);
    EngineFixture f;
    _DEVICE_DATA d = SampleDevice("U");
    d.SetupStatus = DEVICE_INSTALLED_UPGRADE;
    // A device marked as installed gives the uninstall something to do; with an empty list, the
    // checks on the parameters below would prove nothing.
    f.install.m_kDeviceDataList.AddTail(d);
    testbed::ScopedRunLog log;
    f.install.UninstallInstalledDevices();
    EXPECT_TRUE(log.Contains("no uninstall engine is registered for an outer run"));
    EXPECT_TRUE(f.sp.csUninstallDeviceID.IsEmpty()) << "no target was set up";
    EXPECT_EQ(f.sp.dwSetupConfig & UNINSTALLING_OLD_DRIVERS, 0ull);
}

// An uninstall engine that records what it was asked.
class RecordingUninstaller : public INestedUninstaller {
public:
    BOOL UninstallForOuterRun(SETUP_PARMS* sp) override
    {
        // The flag has to be noted during the call, because it is expected to be cleared again
        // once UninstallInstalledDevices returns. An ID with " last" behind it was asked for while
        // UNINSTALLING_OLD_DRIVERS was set.
        calls.push_back(std::string(sp->csUninstallDeviceID.GetString()) + ((sp->dwSetupConfig & UNINSTALLING_OLD_DRIVERS) ? " last" : ""));
        return TRUE;
    }
    BOOL UninstallUnpluggedDeviceForOuterRun(SETUP_PARMS*, const _DEVICE_DATA&) override { return FALSE; }
    std::vector<std::string> calls;
};

TEST(DeviceInstallOps, OnlyInstalledDevicesAreUninstalledTheLastMarked)
{
    RecordingUninstaller uninstaller;
    RegisterNestedUninstaller(&uninstaller);
    EngineFixture f;
    // The new device B stands between two installed ones: the expected calls are A without the
    // mark and C with it, in list order.
    for (const auto& device : {std::make_pair("A", DEVICE_INSTALLED_UPGRADE), std::make_pair("B", DEVICE_NEW_INSTALL),
                               std::make_pair("C", DEVICE_INSTALLED_UPGRADE)}) {
        _DEVICE_DATA d = SampleDevice(device.first);
        d.SetupStatus = device.second;
        f.install.m_kDeviceDataList.AddTail(d);
    }
    f.install.UninstallInstalledDevices();
    // Unregistered before the local engine goes out of scope, since the registration took its
    // address.
    RegisterNestedUninstaller(nullptr);
    EXPECT_EQ(uninstaller.calls,
              (std::vector<std::string>{"FUNC_01&VEN_7E2D&DEV_A", "FUNC_01&VEN_7E2D&DEV_C last"}));
    EXPECT_EQ(f.sp.dwSetupConfig & UNINSTALLING_OLD_DRIVERS, 0ull) << "cleared afterwards";
}

// A package device that Windows does not enumerate by itself is made as a root-enumerated device
// of the INF's setup class, and the driver update then finds it and gives it the driver.
TEST(DeviceInstallOps, ARootEnumeratedDeviceIsMadeForTheINFAndGetsItsDriver)
{
    // The INF variants differ in how the setup class can be found: by class name and GUID, by the
    // name alone, not at all, or with no file on disk.
    enum class Inf { WithClassGuid, ClassNameOnly, NoClass, Missing };
    const struct {
        const char* pszName;
        Inf inf;
        BOOL bResult;
        const GUID* pClass; // of the device made
    } rows[] = {
        {"class and class GUID", Inf::WithClassGuid, TRUE, &testbed::TESTBED_DEVICE_CLASS},
        {"class by name only", Inf::ClassNameOnly, TRUE, &testbed::SYSTEM_DEVICE_CLASS},
        {"no class line", Inf::NoClass, FALSE, nullptr},
        {"no INF at all", Inf::Missing, FALSE, nullptr},
    };
    for (const auto& row : rows) {
        testbed::DeviceFixture devices;
        testbed::FakeDeviceApi api;
        // The FixtureBuild value is read back from the device at the end, so the update must
        // really be carried out instead of being answered by the fake.
        api.bRealUpdateDriver = true;
        testbed::ScratchFolder folder("rootenum");
        const std::string id = "TLVRSW\\VEN_7E2D&DEV_" + testbed::UniqueName("RE").substr(0, 14);
        std::string inf = folder / "tlvrroot.inf";
        if (row.inf != Inf::Missing) {
            testbed::WriteDriverInf(inf, {id}, {{"FixtureBuild", "root"}}, "Telvoric test device",
                                    row.inf == Inf::WithClassGuid ? testbed::TESTBED_DEVICE_CLASS
                                                                   : testbed::SYSTEM_DEVICE_CLASS);
            std::string text;
            testbed::ReadTextFile(inf, text);
            const size_t guid = text.find("ClassGuid=");
            // The length runs from the start of the line through its CRLF: with the line at 40 and
            // the CRLF at 90, 90 + 2 - 40 = 52 characters go, and the next line moves up intact.
            if (row.inf != Inf::WithClassGuid)
                text.erase(guid, text.find("\r\n", guid) + 2 - guid);
            if (row.inf == Inf::NoClass) {
                // This search cannot hit "ClassGuid=", where a G follows "Class"; that line has
                // been cut by now in any case.
                const size_t cls = text.find("Class=");
                text.erase(cls, text.find("\r\n", cls) + 2 - cls);
            }
            testbed::WriteTextFile(inf, text);
        }
        EngineFixture f;
        EXPECT_EQ(f.install.InstallRootEnumeratedDriver(id.c_str(), inf.c_str()), row.bResult) << row.pszName;
        const auto made = testbed::PresentDevicesWithHardwareId(id);
        // The install made these devices, not the fixture, so they are handed to it here, before
        // the result is looked at: a device made by mistake in a refused row is handed over too.
        for (const auto& device : made)
            devices.Adopt(device.first);
        if (!row.bResult) {
            EXPECT_TRUE(made.empty()) << row.pszName << ": nothing is made";
            continue;
        }
        ASSERT_EQ(made.size(), 1u) << row.pszName;
        EXPECT_TRUE(IsEqualGUID(made[0].second, *row.pClass)) << row.pszName;
        BOOL bReboot = FALSE;
        // Making the device gave it its class; the driver comes with this second step, which finds
        // the device by the same hardware ID and returns 0 on success.
        EXPECT_EQ(f.install.UpdateDriver(id.c_str(), inf.c_str(), &bReboot), 0u) << row.pszName;
        CDevNode node;
        ASSERT_TRUE(node.FindDevice(id.c_str(), FALSE, TRUE, NULL)) << row.pszName;
        CString csBuild;
        EXPECT_TRUE(node.GetDevRegValueString("FixtureBuild", csBuild)) << row.pszName;
        EXPECT_STREQ(csBuild.GetString(), "root") << row.pszName << ": the INF's driver landed";
    }
}

} // namespace
