// USB selective suspend in fixture device keys under HKLM Enum\USB (Wine keeps no access lists on
// them). Each test makes device keys of its own product ID and removes them afterwards.
#include "device/audio/CSetupAudio.h"

#include "testbed/RawRegistry.h"
#include "testbed/RunLog.h"
#include "testbed/TestBed.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

// Checks which registry keys belong to a USB device, and that the selective suspend value is
// written or deleted in that device's instances and not in another product's. The first test
// covers the name comparison alone. The others run SetUSBSelectiveSuspendEnabled, the larger one
// on a key tree that USBKeys builds in its constructor and deletes in its destructor. Each row
// there gets a new tree, so it does not depend on what an earlier row wrote.
TEST(USBDeviceKeyMatch, KeyNameAgainstDeviceID)
{
    // An interface part such as &MI_02 is left out on both sides before the whole texts are
    // compared without regard to case. VID_7E2D&PID_0101&MI_02 and VID_7E2D&PID_0101&MI_00 both
    // come down to VID_7E2D&PID_0101 and match, while PID_01011 stays different. A suffix such as
    // &REV_0100 is not left out, and an ID with nothing left does not match.
    struct Row {
        const char* pszName;
        const char* pszKey;
        const char* pszDeviceID;
        BOOL bMatch;
    } rows[] = {
        {"same ID", "VID_7E2D&PID_0101", "VID_7E2D&PID_0101", TRUE},
        {"case differs", "vid_7e2d&pid_0101", "VID_7E2D&PID_0101", TRUE},
        {"interface key of the ID", "VID_7E2D&PID_0101&MI_01", "VID_7E2D&PID_0101", TRUE},
        {"ID of one interface, key of another", "VID_7E2D&PID_0101&MI_02", "VID_7E2D&PID_0101&MI_00", TRUE},
        {"ID of one interface, device key", "VID_7E2D&PID_0101", "VID_7E2D&PID_0101&MI_00", TRUE},
        {"longer product ID", "VID_7E2D&PID_01011", "VID_7E2D&PID_0101", FALSE},
        {"longer product ID with interface", "VID_7E2D&PID_01011&MI_00", "VID_7E2D&PID_0101", FALSE},
        {"ID inside the key", "X_VID_7E2D&PID_0101", "VID_7E2D&PID_0101", FALSE},
        {"other suffix", "VID_7E2D&PID_0101&REV_0100", "VID_7E2D&PID_0101", FALSE},
        {"empty ID", "VID_7E2D&PID_0101", "", FALSE},
        {"ID that is only an interface", "&MI_00", "&MI_00", FALSE},
    };
    for (const Row& row : rows)
        EXPECT_EQ(IsUSBDeviceKeyOf(row.pszKey, row.pszDeviceID), row.bMatch) << row.pszName;
}

// Device keys of one invented product: the device, two of its interfaces, and a device whose
// product ID begins with the same text. Every instance has "Device Parameters" except one.
class USBKeys {
public:
    USBKeys()
        : m_product("VID_7E2D&PID_" + Upper(testbed::UniqueName("SS")))
    {
        for (const std::string& instance : AllInstances())
            testbed::RawCreateKey(HKEY_LOCAL_MACHINE, instance, 0);
        for (const std::string& instance : InstancesWithParameters())
            testbed::RawCreateKey(HKEY_LOCAL_MACHINE, instance + "\\Device Parameters", 0);
    }
    ~USBKeys()
    {
        // Deletes whole device trees, so values and subkeys that the code under test added go too.
        for (const std::string& device : Devices())
            testbed::RawDeleteTree(HKEY_LOCAL_MACHINE, device, 0);
    }

    const std::string& Product() const { return m_product; }
    std::string Device(const std::string& suffix) const { return std::string(USB_ENUM_KEY "\\") + m_product + suffix; }
    // The last suffix, 1, turns the product ID into a longer one that begins with the same text. A
    // search by prefix would wrongly take it for this device.
    std::vector<std::string> Devices() const { return {Device(""), Device("&MI_00"), Device("&MI_01"), Device("1")}; }
    // The instances of the product itself (its device key and its interfaces).
    std::vector<std::string> OwnInstances() const
    {
        return {Device("\\5&1A2B&0&1"), Device("\\5&1A2B&0&2"), Device("&MI_00\\6&3C&0&0000"),
                Device("&MI_01\\6&3C&0&0001")};
    }
    std::string OtherInstance() const { return Device("1\\5&9F&0&1"); }
    // Lies under the product's own device key, so it belongs to the device, yet it must be passed
    // over without its missing subkey being created.
    std::string InstanceWithoutParameters() const { return Device("\\5&1A2B&0&3"); }
    std::vector<std::string> InstancesWithParameters() const
    {
        std::vector<std::string> all = OwnInstances();
        all.push_back(OtherInstance());
        return all;
    }
    std::vector<std::string> AllInstances() const
    {
        std::vector<std::string> all = InstancesWithParameters();
        all.push_back(InstanceWithoutParameters());
        return all;
    }

    static bool HasValue(const std::string& instance, DWORD& dwValue)
    {
        return testbed::RawGetDword(HKEY_LOCAL_MACHINE, instance + "\\Device Parameters", 0,
                                    USB_SELECTIVE_SUSPEND_VALUE, dwValue);
    }
    static std::string Upper(std::string text)
    {
        std::transform(text.begin(), text.end(), text.begin(), ::toupper);
        return text;
    }

private:
    std::string m_product;
};

TEST(SelectiveSuspend, WrittenOrDeletedInEveryInstanceOfTheDevice)
{
    struct Row {
        const char* pszName;
        const char* pszBusType;
        const char* pszIDSuffix; // after the product ID; NULL for an empty ID
        BOOL bEnable;
        BOOL bPreset;            // every instance starts with the value 1
        BOOL bResult;
        BOOL bOwnChanged;        // the product's instances end with the value (enable) or without
    } rows[] = {
        {"enable, interface ID", "USB", "&MI_00", TRUE, FALSE, TRUE, TRUE},
        {"enable, device ID, bus in lower case", "usb", "", TRUE, FALSE, TRUE, TRUE},
        {"enable over a value of 0", "USB", "", TRUE, TRUE, TRUE, TRUE},
        {"disable deletes the value", "USB", "&MI_01", FALSE, TRUE, TRUE, TRUE},
        {"disable without values changes nothing", "USB", "", FALSE, FALSE, FALSE, FALSE},
        {"not a USB device", "HDAUDIO", "", TRUE, FALSE, FALSE, FALSE},
        {"empty device ID", "USB", NULL, TRUE, FALSE, FALSE, FALSE},
        {"empty device ID, disable", "USB", NULL, FALSE, TRUE, FALSE, FALSE},
    };
    for (const Row& row : rows) {
        USBKeys keys;
        // The preset is the opposite of what the row asks for: 0 before enabling, 1 before
        // disabling. A call that does nothing can then not pass for one that worked.
        if (row.bPreset)
            for (const std::string& instance : keys.InstancesWithParameters())
                testbed::RawSetDword(HKEY_LOCAL_MACHINE, instance + "\\Device Parameters", 0,
                                     USB_SELECTIVE_SUSPEND_VALUE, row.bEnable ? 0 : 1);
        _DEVICE_DATA device;
        device.csBusType = row.pszBusType;
        // A null suffix leaves the device ID empty, which must be refused: without an ID there is
        // nothing to tell this device's keys from the others.
        device.csDeviceID = row.pszIDSuffix ? (keys.Product() + row.pszIDSuffix).c_str() : "";

        CSetupAudio audio;
        // For disabling, the result tells whether a value was deleted, so a device without values
        // gives FALSE although nothing went wrong.
        EXPECT_EQ(audio.SetUSBSelectiveSuspendEnabled(&device, row.bEnable), row.bResult) << row.pszName;

        for (const std::string& instance : keys.OwnInstances()) {
            // Neither 0 nor 1, so a value that was never read cannot match an expected one.
            DWORD dwValue = 99;
            bool bHas = USBKeys::HasValue(instance, dwValue);
            // A refused or ineffective call must leave each instance as it was: no value without a
            // preset, and the preset value otherwise.
            if (!row.bOwnChanged) {
                EXPECT_EQ(bHas, (bool)row.bPreset) << row.pszName << ": " << instance;
                if (bHas)
                    EXPECT_EQ(dwValue, row.bEnable ? 0u : 1u) << row.pszName << ": " << instance;
            } else if (row.bEnable) {
                EXPECT_TRUE(bHas && dwValue == 1) << row.pszName << ": " << instance;
            } else {
                EXPECT_FALSE(bHas) << row.pszName << ": " << instance;
                // The emptied parameters key belongs to the device and stays.
                EXPECT_TRUE(testbed::RawKeyExists(HKEY_LOCAL_MACHINE, instance + "\\Device Parameters", 0))
                    << row.pszName << ": " << instance;
            }
        }
        // The other product is never touched, and a missing parameters key is never created.
        DWORD dwOther = 99;
        // With a preset the other product still has its value, even in rows that delete it from
        // this device.
        EXPECT_EQ(USBKeys::HasValue(keys.OtherInstance(), dwOther), (bool)row.bPreset) << row.pszName;
        EXPECT_FALSE(testbed::RawKeyExists(HKEY_LOCAL_MACHINE,
                                           keys.InstanceWithoutParameters() + "\\Device Parameters", 0))
            << row.pszName;
    }
}

TEST(SelectiveSuspend, EmptyDeviceIDIsRefusedInTheLog)
{
    testbed::ScopedRunLog log;
    _DEVICE_DATA device;
    device.csBusType = "USB";
    CSetupAudio audio;
    // The bus type is USB and the ID is left unset, so the refusal is due to the ID and not to the
    // bus type.
    EXPECT_FALSE(audio.SetUSBSelectiveSuspendEnabled(&device, TRUE));
    EXPECT_TRUE(log.Contains("no device ID, nothing changed"));
    EXPECT_TRUE(log.Contains("CSetupAudio::SetUSBSelectiveSuspendEnabled : bRetVal = 0"));
}

} // namespace
