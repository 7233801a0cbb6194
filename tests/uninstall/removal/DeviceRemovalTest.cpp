// The removal of a device's nodes: its wave device and children through the class installer, the
// device itself through Windows 10's device uninstall (the device layer's seam: Wine's ends the
// process) or, when that fails, the class installer; a store package that cannot be removed turns
// on the run's own file deletion. And the test whether a device is gone, as a table.
#include "device/devnode/CDevNode.h"
#include "foundation/system/OSVersion.h"
#include "testbed/DeviceFixture.h"
#include "testbed/FakeDeviceApi.h"
#include "testbed/RunLog.h"
#include "testbed/TestBed.h"
#include "uninstall/run/CUninstall.h"

#include <gtest/gtest.h>

#include <string>

namespace {

std::string NewId(const char* pszStem)
{
    static int counter = 0;
    return std::string("ROOT\\") + pszStem + std::to_string(GetCurrentProcessId()) + "X" + std::to_string(++counter) +
           "T" + std::to_string(GetTickCount() % 100000);
}

TEST(UninstallDeviceRemoval, NodesGoByTheirOwnRoads)
{
    struct Row {
        const char* pszName;
        DWORD dwUninstallError;
        BOOL bNeedsReboot;
        bool bDeviceGone; // the class installer removed it (the seam's uninstall leaves it listed)
    } rows[] = {
        {"device uninstall works", 0, TRUE, false},
        {"device uninstall fails", ERROR_ACCESS_DENIED, FALSE, true},
    };
    for (const Row& row : rows) {
        testbed::ScopedRunLog log;
        testbed::DeviceFixture devices;
        const std::string id = NewId("TLVRM"), child = id + "C", wave = id + "W";
        const std::string inst = devices.Add({id}), childInst = devices.Add({child}), waveInst = devices.Add({wave});
        ASSERT_FALSE(inst.empty() || childInst.empty() || waveInst.empty()) << row.pszName;
        testbed::FakeDeviceApi fake;
        fake.dwUninstallError = row.dwUninstallError;
        fake.bUninstallNeedsReboot = row.bNeedsReboot;
        _DEVICE_DATA d;
        d.csBusTypeAndDeviceID = id.c_str();
        d.csEnumFileName = "C:\\nowhere\\tlvr.inf";
        d.ChildDevice[0].csChildFileName = "C:\\nowhere\\child.inf";
        d.ChildDevice[0].csChildBusTypeAndDeviceID = child.c_str();
        d.csWaveBusTypeAndDeviceID = wave.c_str();
        SETUP_PARMS sp;
        CUninstall uninstall(&sp);
        BOOL bReboot = FALSE;
        uninstall.RemoveDevice(&d, &bReboot);
        EXPECT_FALSE(testbed::IsDevicePresent(childInst)) << row.pszName;
        EXPECT_FALSE(testbed::IsDevicePresent(waveInst)) << row.pszName;
        EXPECT_EQ(fake.uninstallCalls.size(), 1u) << row.pszName;
        EXPECT_EQ(!testbed::IsDevicePresent(inst), row.bDeviceGone) << row.pszName;
        EXPECT_EQ(bReboot, row.bNeedsReboot) << row.pszName;
        // No store package could be removed: the run deletes the listed files itself.
        EXPECT_TRUE(sp.dwSetupConfig & CFG_UDF) << row.pszName;
        EXPECT_TRUE(log.Contains("Didnt Find Difxapi.dll. Will do alternate uninstall")) << row.pszName;
        EXPECT_TRUE(log.Contains("SUCCESS RemoveChildDevice : ID = " + child)) << row.pszName;
    }
}

// Windows 10 removes the device through its device uninstall (here the seam's, which leaves the
// node listed); an earlier Windows through the class installer alone, which Wine runs for real.
// Run in the default prefix and in a Windows 8.1 one.
TEST(UninstallDeviceRemovalOnPrefix, TheDeviceGoesByTheRoadOfTheWindowsVersion)
{
    testbed::ScopedRunLog log;
    testbed::DeviceFixture devices;
    const std::string id = NewId("TLVRV");
    const std::string inst = devices.Add({id});
    ASSERT_FALSE(inst.empty());
    testbed::FakeDeviceApi fake;
    _DEVICE_DATA d;
    d.csBusTypeAndDeviceID = id.c_str();
    d.csEnumFileName = "C:\\nowhere\\tlvr.inf";
    SETUP_PARMS sp;
    CUninstall uninstall(&sp);
    BOOL bReboot = FALSE;

    EXPECT_TRUE(uninstall.RemoveDevice(&d, &bReboot));

    const bool bWindows10 = IsWindows10() != FALSE;
    EXPECT_EQ(fake.uninstallCalls.size(), bWindows10 ? 1u : 0u);
    EXPECT_EQ(testbed::IsDevicePresent(inst), bWindows10) << "the class installer's removal is real";
}

TEST(UninstallDeviceRemoval, GoneTestTable)
{
    testbed::ScopedRunLog log;
    testbed::DeviceFixture devices;
    testbed::ScratchFolder folder("ungone");
    const std::string installed = NewId("TLVRG"), bare = NewId("TLVRB"), absent = NewId("TLVRA");
    const std::string inst = devices.Add({installed});
    ASSERT_FALSE(inst.empty());
    ASSERT_FALSE(devices.Add({bare}).empty());
    ASSERT_TRUE(testbed::InstallDriver(installed, testbed::WriteDriverInf(folder / "g.inf", {installed},
                                                                          {{"DriverVersion", "6.0.1.5"}})));
    ASSERT_TRUE(testbed::DeviceFixture::SetTextProperty(inst, SPDRP_MFG, "Telvoric"));
    testbed::FakeDeviceApi fake;
    CString csDesc;
    {
        CDevNode node(installed.c_str(), TRUE, TRUE, NULL);
        ASSERT_TRUE(node.GetDeviceDesc(csDesc));
    }
    struct Row {
        const char* pszName;
        std::string id;
        CString csDesc;
        DWORD dwSetupMode;
        ULONGLONG ullConfig;
        BOOL bGone;
    } rows[] = {
        {"installed, same description", installed, csDesc, 0, 0, FALSE},
        {"description differs", installed, "Another device", 0, 0, TRUE},
        {"a restart is pending", installed, csDesc, 0, REBOOT_REQUIRED, TRUE},
        {"application pseudo device", installed, csDesc, DEVICE_SETUP_MODE_NOT_FROM_ENUM_INF, 0, TRUE},
        {"no driver", bare, "Telvoric test device", 0, 0, TRUE},
        {"not present", absent, csDesc, 0, 0, TRUE},
    };
    for (const Row& row : rows) {
        SETUP_PARMS sp;
        sp.dwSetupConfig = row.ullConfig;
        CUninstall uninstall(&sp);
        _DEVICE_DATA d;
        d.csBusTypeAndDeviceID = row.id.c_str();
        d.csDeviceDesc = row.csDesc;
        d.dwDeviceSetupMode = row.dwSetupMode;
        EXPECT_EQ(uninstall.TestIfUninstalledSuccessfull(&d), row.bGone) << row.pszName;
    }
}

} // namespace
