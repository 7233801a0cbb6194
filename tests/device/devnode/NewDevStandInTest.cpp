// The test bed's stand-in device-install library, as the runs that remove a device load it
// ("newdev=n"): the new-device library's uninstall of the device layer removes a device with its
// driver for real, and the driver update it also serves still applies an INF as Wine's does.
// Without the override these tests skip themselves: Wine's own DiUninstallDevice ends the process.
#include "device/devnode/CDevNode.h"

#include "testbed/DeviceFixture.h"
#include "testbed/NewDevStandIn.h"
#include "testbed/RawRegistry.h"
#include "testbed/TestBed.h"

#include "DevNodeTestBed.h"

#include <gtest/gtest.h>

#include <newdev.h>
#include <setupapi.h>

using devnodetest::Tag;

namespace {

#define REQUIRE_NEWDEV_STAND_IN()                                                                  \
    if (!testbed::NewDevStandIn::Available())                                                      \
    GTEST_SKIP() << "needs WINEDLLOVERRIDES with newdev=n (the registered device-removal run)"

// The device's driver key below HKLM ("SYSTEM\...\Class\{GUID}\nnnn"); empty without a driver.
std::string DriverKey(const std::string& instanceId)
{
    HDEVINFO hSet = SetupDiCreateDeviceInfoList(nullptr, nullptr);
    SP_DEVINFO_DATA device = {};
    device.cbSize = sizeof device;
    char driver[256] = {};
    std::string key;
    if (SetupDiOpenDeviceInfoA(hSet, instanceId.c_str(), nullptr, 0, &device) &&
        SetupDiGetDeviceRegistryPropertyA(hSet, &device, SPDRP_DRIVER, nullptr, reinterpret_cast<BYTE*>(driver),
                                          sizeof driver - 1, nullptr))
        key = std::string("SYSTEM\\CurrentControlSet\\Control\\Class\\") + driver;
    SetupDiDestroyDeviceInfoList(hSet);
    return key;
}

} // namespace

TEST(NewDevStandIn, TheDeviceLayersLibraryUninstallRemovesADeviceWithItsDriver)
{
    REQUIRE_NEWDEV_STAND_IN();
    testbed::NewDevStandIn standIn;
    ASSERT_TRUE(testbed::NewDevStandIn::Loaded()) << "Wine's own library would end this process";
    const std::string tag = Tag("ND1");
    const std::string hardwareId = "ROOT\\VEN_7E2D&DEV_" + tag;
    testbed::ScratchFolder package("newdev");
    const std::string inf = testbed::WriteDriverInf(package / "tlvrnd.inf", {hardwareId}, {{"DriverVersion", "6.0.1.5"}});
    testbed::DeviceFixture fixture;
    const std::string gone = fixture.Add({hardwareId});
    const std::string kept = fixture.Add({hardwareId + "&SUBSYS_2"});
    ASSERT_FALSE(gone.empty());
    ASSERT_FALSE(kept.empty());

    // The driver update through the stand-in, as the fixture's own install makes it.
    ASSERT_TRUE(testbed::InstallDriver(hardwareId, inf));
    const std::string driverKey = DriverKey(gone);
    ASSERT_FALSE(driverKey.empty()) << "the INF became the device's driver";
    std::string version;
    EXPECT_TRUE(testbed::RawGetString(HKEY_LOCAL_MACHINE, driverKey, 0, "DriverVersion", version));
    EXPECT_EQ("6.0.1.5", version);
    EXPECT_TRUE(DriverKey(kept).empty()) << "only the device of that exact ID";

    CDevNode node(("DEV_" + tag).c_str(), FALSE, TRUE, nullptr);
    ASSERT_TRUE(node.IsValid());
    BOOL bReboot = TRUE;
    EXPECT_TRUE(node.RemoveDeviceMethod2(&bReboot));
    EXPECT_FALSE(bReboot);
    EXPECT_FALSE(testbed::IsDevicePresent(gone));
    EXPECT_FALSE(testbed::RawKeyExists(HKEY_LOCAL_MACHINE, "SYSTEM\\CurrentControlSet\\Enum\\" + gone, 0));
    EXPECT_FALSE(testbed::RawKeyExists(HKEY_LOCAL_MACHINE, driverKey, 0)) << "the driver goes with the device";
    EXPECT_TRUE(testbed::IsDevicePresent(kept));
}

TEST(NewDevStandIn, TheDriverUpdateAnswersAsWinesOwn)
{
    REQUIRE_NEWDEV_STAND_IN();
    testbed::NewDevStandIn standIn;
    ASSERT_TRUE(testbed::NewDevStandIn::Loaded());
    const std::string tag = Tag("ND2");
    testbed::ScratchFolder package("newdev");
    const std::string compatibleId = "ROOT\\VEN_7E2D&CC_" + tag;
    const std::string inf = testbed::WriteDriverInf(package / "tlvrcc.inf", {compatibleId}, {{"DriverVersion", "6.0.2.1"}});
    testbed::DeviceFixture fixture;
    const std::string device = fixture.Add({"ROOT\\VEN_7E2D&DEV_" + tag}, {compatibleId});
    ASSERT_FALSE(device.empty());

    HMODULE hNewDev = LoadLibraryA("newdev.dll");
    ASSERT_NE(hNewDev, nullptr);
    auto pfnUpdate = reinterpret_cast<decltype(&UpdateDriverForPlugAndPlayDevicesA)>(
        GetProcAddress(hNewDev, "UpdateDriverForPlugAndPlayDevicesA"));
    ASSERT_NE(pfnUpdate, nullptr);
    BOOL bReboot = TRUE;
    // A compatible ID counts; no restart is ever reported; an ID no device has still succeeds.
    EXPECT_TRUE(pfnUpdate(nullptr, compatibleId.c_str(), inf.c_str(), INSTALLFLAG_FORCE, &bReboot));
    EXPECT_FALSE(bReboot);
    std::string version;
    EXPECT_TRUE(testbed::RawGetString(HKEY_LOCAL_MACHINE, DriverKey(device), 0, "DriverVersion", version));
    EXPECT_EQ("6.0.2.1", version);
    EXPECT_TRUE(pfnUpdate(nullptr, ("ROOT\\VEN_7E2D&NONE_" + tag).c_str(), inf.c_str(), 0, &bReboot));
    FreeLibrary(hNewDev);
}
