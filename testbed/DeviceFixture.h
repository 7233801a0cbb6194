// Devices for tests: root-enumerated devices with hardware IDs of the test's choosing, made
// through the system's own SetupAPI (SetupDiCreateDeviceInfo, the hardware-ID property,
// DIF_REGISTERDEVICE) so that the system lists them as present, and removed again (DIF_REMOVE)
// when the object goes. Each device gets a device name no other test uses.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

namespace testbed {

// The setup class of the fixture's devices unless a test names another (an invented class).
extern const GUID TESTBED_DEVICE_CLASS;

class DeviceFixture {
public:
    DeviceFixture() = default;
    ~DeviceFixture();
    DeviceFixture(const DeviceFixture&) = delete;
    DeviceFixture& operator=(const DeviceFixture&) = delete;

    // Creates a present device with these hardware IDs (in this order) and, when given,
    // compatible IDs; returns its device instance ID ("ROOT\<NAME>\0000"), empty on failure.
    std::string Add(const std::vector<std::string>& hardwareIds,
                    const std::vector<std::string>& compatibleIds = {},
                    const GUID& classGuid = TESTBED_DEVICE_CLASS,
                    const std::string& description = "Telvoric test device");
    // Removes one device made by this object; true when it is gone.
    bool Remove(const std::string& instanceId);
    const std::vector<std::string>& InstanceIds() const { return m_instanceIds; }

private:
    std::vector<std::string> m_instanceIds;
};

// True when the system lists the device instance among the present devices of all classes.
bool IsDevicePresent(const std::string& instanceId);
// The device's hardware IDs as the system reports them; empty when it has none or is not found.
std::vector<std::string> DeviceHardwareIds(const std::string& instanceId);

} // namespace testbed
