// What the machine-state promise tests share: their prefix, a fresh stand-in device with a driver,
// and where the install keeps the device's uninstall records.
#pragma once

#include "setupfile/engine/KINIFile.h"
#include "testbed/DeviceFixture.h"
#include "testbed/TestBed.h"
#include "testbed/TestPrograms.h"

#include <string>
#include <vector>

#define SKIP_OUTSIDE_SOLO_PREFIX()                                                  \
    if (!testbed::RunsInPrefix(testbed::SOLO_PREFIX))                               \
        GTEST_SKIP() << "machine-wide: runs in " << testbed::SOLO_PREFIX << " only"

namespace machine_state {

// A present stand-in device of the hint's ID made unique, with a driver installed; takes the
// test bed's device lock first.
struct PromiseDevice {
    explicit PromiseDevice(const std::string& hint) : hardwareId(testbed::UniqueName(hint))
    {
        ok = !devices.Add({hardwareId}).empty() &&
             testbed::InstallDriver(hardwareId, testbed::WriteDriverInf(driverFolder / "t.inf", {hardwareId}, {}));
    }
    testbed::ScratchFolder driverFolder;
    testbed::DeviceFixture devices;
    std::string hardwareId;
    bool ok = false;
};

// The folder the install keeps the device's uninstall records in, for a setup INI file.
inline std::string RecordsFolderOf(const std::string& hardwareId, const std::string& ini)
{
    KINIFile engine;
    engine.Initialize(NULL, hardwareId.c_str(), 0, NULL);
    engine.GetUninstallerFolder(ini.c_str(), "TASKS", FALSE);
    return engine.GetUninstallINIFolder();
}

// The records stay where the install put them: a test program does not run from the installed
// folder, so the replay keeps them for the installed program's own uninstall. The maker's folder
// that holds them is left out of the snapshots.
inline std::vector<std::string> RecordsExclusions(const std::string& recordsFolder)
{
    const std::string makerFolder = recordsFolder.substr(0, recordsFolder.find("\\Telvoric\\") + 9);
    return {"DIR " + makerFolder, "FILE " + makerFolder};
}

} // namespace machine_state
