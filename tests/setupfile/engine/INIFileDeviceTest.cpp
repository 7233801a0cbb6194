// The engine's start for a stand-in device made through Wine's SetupAPI, with a test INF's driver
// installed: its driver key and class read back into the engine; the application mode's fall-back
// when no device is found.
#include "setupfile/engine/KINIFile.h"
#include "testbed/DeviceFixture.h"
#include "testbed/TestBed.h"

#include <gtest/gtest.h>

#include <string>

namespace {

std::string DriverKeyOf(const std::string& hardwareId)
{
    CDevNode node;
    CString csKey;
    return node.FindDevice(hardwareId.c_str(), TRUE, TRUE, NULL) && node.GetDriverKey(csKey) ? csKey.GetString() : "";
}

} // namespace

TEST(INIFileDevice, TheDeviceGivesItsDriverKeyAndClass)
{
    struct Row {
        const char* pszRow;
        const char* pszClass;  // the class name the device reports after its driver is installed
        DWORD dwClassType;
    } rows[] = {{"a modem", "Modem", INI_CLASS_MODEM}, {"another class", "TelvoricTest", INI_CLASS_OTHER}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.pszRow);
        testbed::ScratchFolder folder;
        testbed::DeviceFixture devices;
        const std::string hardwareId = testbed::UniqueName("PCI\\VEN_7E2D&DEV_3C03");
        const std::string instanceId = devices.Add({hardwareId});
        ASSERT_FALSE(instanceId.empty());
        ASSERT_TRUE(testbed::InstallDriver(hardwareId, testbed::WriteDriverInf(folder / "t.inf", {hardwareId}, {})));
        ASSERT_TRUE(testbed::DeviceFixture::SetTextProperty(instanceId, SPDRP_CLASS, row.pszClass));
        const std::string driverKey = DriverKeyOf(hardwareId);
        ASSERT_FALSE(driverKey.empty());
        KINIFile engine;
        engine.Initialize(NULL, hardwareId.c_str(), 0, NULL);
        EXPECT_EQ(std::string(engine.m_szDriverPath), driverKey);
        EXPECT_EQ(engine.m_ClassType, row.dwClassType);
        EXPECT_TRUE(engine.m_bInitialized);
        // A later start for a device that is not there keeps what was read.
        engine.Initialize(NULL, "PCI\\VEN_7E2D&DEV_NONE", 0, NULL);
        EXPECT_EQ(std::string(engine.m_szDriverPath), driverKey);
        EXPECT_EQ(engine.m_ClassType, row.dwClassType);
    }
}

TEST(INIFileDevice, WithoutADeviceTheApplicationModeTakesTheDeviceIDAsDriverKey)
{
    SETUP_PARMS parms;
    ApplySetupParmsDefaults(&parms, "C:\\windows", "C:\\", TRUE);
    parms.dwMode |= APP_MODE;
    parms.csPNPIDFromRQI = "PCI\\VEN_7E2D&DEV_NONE";
    KINIFile engine;
    engine.Initialize(&parms, "APP\\DEVICE", 0, NULL);
    EXPECT_STREQ(engine.m_szDriverPath, "APP\\DEVICE");
    KINIFile plain;
    parms.dwMode &= ~APP_MODE;
    plain.Initialize(&parms, "APP\\DEVICE", 0, NULL);
    EXPECT_STREQ(plain.m_szDriverPath, "MYDEFAULT");
}
