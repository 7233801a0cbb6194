// The main install run's test bed, shared by the run's tests: present devices carrying a driver
// of a version of the test's choosing, and the package INF the engine's device records point at.
#pragma once

#include "tests/install/engine/EngineFixture.h"

#include "foundation/registry/RegistryViews.h"
#include "foundation/setup/UninstallerRecords.h"
#include "testbed/DeviceFixture.h"
#include "testbed/FakeClock.h"
#include "testbed/FakeDeviceApi.h"
#include "testbed/RawRegistry.h"
#include "testbed/SharedStateLock.h"
#include "testbed/TestBed.h"

#include <string>
#include <vector>

namespace installtest {

inline constexpr char kPackageVersion[] = "6.0.2.100";
inline constexpr char kOldVersion[] = "6.0.1.8855";

// Present devices carrying a driver of a version of the test's choosing, and their records as the
// collection would give them, pointing at the package INF.
struct RunBed {
    explicit RunBed(int nDevices, const char* pszInstalledVersion)
    {
        lstrcpynA(f.sp.szSetupSrcDir, (folder.Path() + "\\").c_str(), SETUP_PARMS_PATH_SIZE);
        for (int n = 0; n < nDevices; ++n) {
            const std::string id = "TLVRBUS\\VEN_7E2D&DEV_" + testbed::UniqueName("R").substr(0, 10) + std::to_string(n);
            ids.push_back(id);
            EXPECT_FALSE(devices.Add({id}).empty());
        }
        packageInf = testbed::WriteDriverInf(folder / "tlvr.inf", ids, {{"DriverVersion", kPackageVersion}});
        // The older driver lies in a folder of its own, so that its INF is not the package's.
        if (std::string(pszInstalledVersion) != kPackageVersion)
            EXPECT_TRUE(CreateDirectoryA((folder / "old").c_str(), nullptr));
        const std::string installed =
            std::string(pszInstalledVersion) == kPackageVersion
                ? packageInf
                : testbed::WriteDriverInf(folder / "old\\tlvrold.inf", ids, {{"DriverVersion", pszInstalledVersion}});
        // Wine's update call answers success for a file that is not there.
        EXPECT_FALSE(installed.empty());
        for (const std::string& id : ids) {
            EXPECT_TRUE(testbed::InstallDriver(id, installed));
            _DEVICE_DATA d = PackageDevice("R", id, packageInf);
            d.csInstallPath = folder.Path().c_str();
            d.csBusType = "TLVRBUS";
            d.csDeviceID = id.substr(id.find('\\') + 1).c_str();
            d.csWaveFileName.Empty();
            d.dwDeviceSetupMode = 0;
            f.install.m_kDeviceDataList.AddTail(d);
        }
    }
    // What a successful run leaves for a later uninstall (the devices' own Add/Remove entries and
    // program copies, where the machine names a Program Files folder for them) goes with the bed.
    ~RunBed()
    {
        std::string programFiles;
        testbed::RawGetString(HKEY_LOCAL_MACHINE, "Software\\Microsoft\\Windows\\CurrentVersion", GetProgramOwnView(),
                              "ProgramFilesDir", programFiles);
        for (const std::string& id : ids) {
            const std::string deviceId = id.substr(id.find('\\') + 1);
            testbed::RawDeleteTree(HKEY_LOCAL_MACHINE, UNINSTALL_ENTRIES_ROOT "\\" + deviceId, GetAddRemoveEntriesView());
            if (!programFiles.empty())
                testbed::RemoveTree(programFiles + "\\" MAKER_PROGRAM_FOLDER "\\" + deviceId);
        }
    }
    RunBed(const RunBed&) = delete;
    RunBed& operator=(const RunBed&) = delete;
    std::vector<DWORD> Statuses()
    {
        std::vector<DWORD> statuses;
        for (POSITION pos = f.install.m_kDeviceDataList.GetHeadPosition(); pos != nullptr;)
            statuses.push_back(f.install.m_kDeviceDataList.GetNext(pos).SetupStatus);
        return statuses;
    }

    testbed::SharedStateLock infFolder{"InfFolder"};
    testbed::SharedStateLock task{"YORTask"};
    testbed::SharedStateLock deferStart{"DeferStartAnApp"};
    installtest::InstallationSourcesState sources;
    testbed::DeviceFixture devices;
    testbed::FakeDeviceApi api;
    testbed::FakeClock clock;
    testbed::ScratchFolder folder{"run"};
    installtest::EngineFixture f;
    std::vector<std::string> ids;
    std::string packageInf;
};

} // namespace installtest
