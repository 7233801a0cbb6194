// What the per-INI pipeline tests share: an absent device, the run parameters as the program's
// start leaves them, a stand-in device with a driver key of its own, and an HKLM value test.
#pragma once

#include "device/devnode/CDevNode.h"
#include "foundation/setup/SetupParms.h"
#include "testbed/DeviceFixture.h"
#include "testbed/RawRegistry.h"
#include "testbed/TestBed.h"

#include <string>

namespace pipeline_test {

constexpr char kClassKey[] = "SYSTEM\\CurrentControlSet\\Control\\Class\\";
constexpr char kNoDevice[] = "PCI\\VEN_7E2D&DEV_NONE";

// Run parameters as the program's start leaves them, for a setup folder.
struct Parms {
    explicit Parms(const std::string& setupFolder = "C:\\")
    {
        ApplySetupParmsDefaults(&parms, "C:\\windows", setupFolder.c_str(), TRUE);
    }
    SETUP_PARMS parms;
};

inline std::string DriverKeyOf(const std::string& hardwareId)
{
    CDevNode node;
    CString csKey;
    return node.FindDevice(hardwareId.c_str(), TRUE, TRUE, NULL) && node.GetDriverKey(csKey) ? csKey.GetString() : "";
}

// A present stand-in device with a driver key of its own.
struct StandInDevice {
    StandInDevice()
    {
        hardwareId = testbed::UniqueName("PCI\\VEN_7E2D&DEV_4D28");
        ok = !devices.Add({hardwareId}).empty() &&
             testbed::InstallDriver(hardwareId, testbed::WriteDriverInf(driverFolder / "t.inf", {hardwareId}, {}));
        driverKey = ok ? kClassKey + DriverKeyOf(hardwareId) : "";
        ok = ok && driverKey != kClassKey;
    }
    testbed::ScratchFolder driverFolder;
    testbed::DeviceFixture devices;
    std::string hardwareId;
    std::string driverKey;
    bool ok = false;
};

inline bool HasValue(const std::string& subKey, const std::string& name)
{
    std::string text;
    return testbed::RawGetString(HKEY_LOCAL_MACHINE, subKey, 0, name, text);
}

} // namespace pipeline_test
