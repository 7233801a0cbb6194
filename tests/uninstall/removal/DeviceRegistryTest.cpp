// The device registry of a removed device: the Enum keys whose name is the ID or the ID and "&"
// (every interface of a composite device), and the Class keys their "Driver" values name as a
// device class key; a longer ID's keys, other class keys and an empty ID are left alone.
#include "testbed/RawRegistry.h"
#include "testbed/RunLog.h"
#include "testbed/TestBed.h"
#include "uninstall/run/CUninstall.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

const std::string kEnum = "SYSTEM\\CurrentControlSet\\Enum\\";
const std::string kClass = "SYSTEM\\CurrentControlSet\\Control\\Class\\";
// An invented class of the test's own.
const std::string kGuid = "{7E2D0000-5EED-4C0D-9A11-0000000047A1}";

class DeviceKeys {
public:
    DeviceKeys() : m_bus("TLVRT" + std::to_string(GetCurrentProcessId()) + "_" + std::to_string(GetTickCount() % 100000))
    {
    }
    ~DeviceKeys()
    {
        testbed::RawDeleteTree(HKEY_LOCAL_MACHINE, kEnum + m_bus, 0);
        for (const std::string& key : m_classKeys)
            testbed::RawDeleteTree(HKEY_LOCAL_MACHINE, key, 0);
        testbed::RawDeleteTree(HKEY_LOCAL_MACHINE, kClass + kGuid, 0);
    }
    const std::string& Bus() const { return m_bus; }
    // An Enum key with one instance whose "Driver" names driver; the class key of a well-formed
    // driver text is made too.
    void Device(const std::string& name, const std::string& driver)
    {
        const std::string instance = kEnum + m_bus + "\\" + name + "\\0000";
        testbed::RawSetValue(HKEY_LOCAL_MACHINE, instance, 0, "Driver", REG_SZ, driver);
        if (driver.rfind(kGuid + "\\", 0) == 0) {
            m_classKeys.push_back(kClass + driver);
            testbed::RawSetValue(HKEY_LOCAL_MACHINE, kClass + driver, 0, "DriverVersion", REG_SZ, "1.0.0.0");
        }
    }
    bool EnumKey(const std::string& name) const
    {
        return testbed::RawKeyExists(HKEY_LOCAL_MACHINE, kEnum + m_bus + "\\" + name, 0);
    }
    static bool ClassKey(const std::string& number)
    {
        return testbed::RawKeyExists(HKEY_LOCAL_MACHINE, kClass + kGuid + "\\" + number, 0);
    }

private:
    std::string m_bus;
    std::vector<std::string> m_classKeys;
};

TEST(UninstallDeviceRegistry, CompositeIdTakesEveryInterfaceNeverALongerId)
{
    testbed::ScopedRunLog log;
    DeviceKeys keys;
    keys.Device("VID_7E2D&PID_0001&MI_00", kGuid + "\\0000");
    keys.Device("VID_7E2D&PID_0001&MI_01", kGuid + "\\0001");
    keys.Device("VID_7E2D&PID_0001", kGuid + "\\0002");
    keys.Device("VID_7E2D&PID_00011", kGuid + "\\0003");
    keys.Device("VID_7E2D&PID_0001X", kGuid + "\\0004");
    SETUP_PARMS sp;
    CUninstall uninstall(&sp);
    CString csBus = keys.Bus().c_str();
    CString csID = "VID_7E2D&PID_0001&MI_01";
    EXPECT_TRUE(uninstall.ForceDeleteDeviceRegistry(csBus, csID));
    for (const char* pszGone : {"VID_7E2D&PID_0001&MI_00", "VID_7E2D&PID_0001&MI_01", "VID_7E2D&PID_0001"})
        EXPECT_FALSE(keys.EnumKey(pszGone)) << pszGone;
    for (const char* pszKept : {"VID_7E2D&PID_00011", "VID_7E2D&PID_0001X"})
        EXPECT_TRUE(keys.EnumKey(pszKept)) << pszKept;
    for (const char* pszGone : {"0000", "0001", "0002"})
        EXPECT_FALSE(DeviceKeys::ClassKey(pszGone)) << pszGone;
    for (const char* pszKept : {"0003", "0004"})
        EXPECT_TRUE(DeviceKeys::ClassKey(pszKept)) << pszKept;
}

TEST(UninstallDeviceRegistry, BadInputDeletesNothingForIt)
{
    testbed::ScopedRunLog log;
    DeviceKeys keys;
    keys.Device("DEV_1", kGuid + "\\0010");
    keys.Device("DEV_2", kGuid);                           // the class key itself
    keys.Device("DEV_3", kGuid + "\\..\\" + kGuid);        // a path out of the class key
    SETUP_PARMS sp;
    CUninstall uninstall(&sp);
    CString csBus = keys.Bus().c_str();
    struct Row {
        const char* pszBus;
        const char* pszID;
    } rows[] = {{nullptr, ""}, {nullptr, "  "}, {nullptr, "DEV_1\\X"}, {"", "DEV_1"}, {"..\\ROOT", "DEV_1"}};
    for (const Row& row : rows) {
        CString csRowBus = row.pszBus != nullptr ? CString(row.pszBus) : csBus;
        CString csID = row.pszID;
        EXPECT_FALSE(uninstall.ForceDeleteDeviceRegistry(csRowBus, csID)) << row.pszID;
        EXPECT_TRUE(keys.EnumKey("DEV_1")) << row.pszID;
        EXPECT_TRUE(DeviceKeys::ClassKey("0010")) << row.pszID;
    }
    // Odd "Driver" values: the Enum key goes, no class key is touched for them, a line tells.
    for (const char* pszID : {"DEV_2", "DEV_3"}) {
        CString csID = pszID;
        EXPECT_TRUE(uninstall.ForceDeleteDeviceRegistry(csBus, csID)) << pszID;
        EXPECT_FALSE(keys.EnumKey(pszID)) << pszID;
    }
    EXPECT_TRUE(testbed::RawKeyExists(HKEY_LOCAL_MACHINE, kClass + kGuid, 0));
    EXPECT_TRUE(DeviceKeys::ClassKey("0010"));
    EXPECT_EQ(log.CountContaining("names no device class key, kept"), 2);
}

} // namespace
