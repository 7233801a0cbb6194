// Devices for tests: root-enumerated devices with hardware IDs of the test's choosing, made
// through the system's own SetupAPI (SetupDiCreateDeviceInfo, the hardware-ID property,
// DIF_REGISTERDEVICE) so that the system lists them as present, and removed again (DIF_REMOVE)
// when the object goes. Each device gets a device name no other test uses. The object holds the
// "Devices" lock for its lifetime.
#pragma once

#include "testbed/SharedStateLock.h"

#include <windows.h>

#include <string>
#include <vector>

namespace testbed {

// The setup class of the fixture's devices unless a test names another (an invented class).
extern const GUID TESTBED_DEVICE_CLASS;
// The system's "System" setup class, the class of software devices and of Wine's own bus devices.
extern const GUID SYSTEM_DEVICE_CLASS;

class DeviceFixture {
public:
    DeviceFixture() = default;
    ~DeviceFixture();
    DeviceFixture(const DeviceFixture&) = delete;
    DeviceFixture& operator=(const DeviceFixture&) = delete;

    // Creates a present device with these hardware IDs (in this order) and, when given,
    // compatible IDs; returns its device instance ID ("ROOT\<NAME>\0000"), empty on failure.
    // The device name is one no other test uses unless the test gives one.
    std::string Add(const std::vector<std::string>& hardwareIds,
                    const std::vector<std::string>& compatibleIds = {},
                    const GUID& classGuid = TESTBED_DEVICE_CLASS,
                    const std::string& description = "Telvoric test device",
                    const std::string& deviceName = std::string());
    // Removes one device made by this object; true when it is gone.
    bool Remove(const std::string& instanceId);
    // Takes over a device that something else made (such as the code under test), so that it
    // goes with the object; a device that is already gone is simply forgotten then.
    void Adopt(const std::string& instanceId) { m_instanceIds.push_back(instanceId); }
    // Leaves the devices made so far on the system when the object goes (the main job's device).
    void Keep() { m_instanceIds.clear(); }
    // Sets a text property (SPDRP_MFG, SPDRP_CLASS, ...) of any present device.
    static bool SetTextProperty(const std::string& instanceId, DWORD property, const std::string& text);
    // Writes a value of any present device's driver key (made when it has none yet) with exactly
    // these bytes (a multi-string's terminators included by the caller).
    static bool SetDriverValue(const std::string& instanceId, const std::string& name, DWORD type,
                               const std::string& data);
    const std::vector<std::string>& InstanceIds() const { return m_instanceIds; }

private:
    // Wine walks its device keys by index: a device removed by another process while a list is
    // built can hide one that is there. Tests that make devices therefore take turns.
    SharedStateLock m_lock{"Devices"};
    std::vector<std::string> m_instanceIds;
};

// Applies an INF's driver to the present devices with this hardware ID through the system's
// new-device library (UpdateDriverForPlugAndPlayDevicesA, forced); true when it reports success.
// Wine's driver key then holds InfPath, InfSection and the INF's HKR values.
bool InstallDriver(const std::string& hardwareId, const std::string& infPath);

// Writes a driver INF of the fixture's class (or the System class) for these hardware IDs (one models line each, all
// with the description given) whose install section writes the HKR values given as name and text
// pairs (for example DriverVersion, CompanyName, ProductName); returns its path.
std::string WriteDriverInf(const std::string& path, const std::vector<std::string>& hardwareIds,
                           const std::vector<std::pair<std::string, std::string>>& hkrValues,
                           const std::string& description = "Telvoric test device",
                           const GUID& classGuid = TESTBED_DEVICE_CLASS);

// True when the system lists the device instance among the present devices of all classes.
bool IsDevicePresent(const std::string& instanceId);
// The device's hardware IDs as the system reports them; empty when it has none or is not found.
std::vector<std::string> DeviceHardwareIds(const std::string& instanceId);
// The present devices that carry this hardware ID (any case): instance ID and setup class of each.
std::vector<std::pair<std::string, GUID>> PresentDevicesWithHardwareId(const std::string& hardwareId);

} // namespace testbed
