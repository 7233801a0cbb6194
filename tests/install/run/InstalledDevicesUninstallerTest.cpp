// The uninstall-INI folder of the devices a run installed: only devices this run installed count,
// each gets its own folder, and the last one decides what the caller gets.
#include "tests/install/engine/EngineFixture.h"

#include "testbed/OwnViewProgramFiles.h"
#include "testbed/RunLog.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

using installtest::EngineFixture;
using installtest::SampleDevice;

TEST(InstalledDevicesUninstaller, OnlyDevicesThisRunInstalledCountAndTheLastDecides)
{
    // The makers' folder lies where the program keeps its own copy.
    testbed::OwnViewProgramFiles ownProgramFiles;
    const std::string programFiles = ownProgramFiles.Path();
    // A package folder without driver INFs: every device gets the maker's folder for its ID.
    testbed::ScratchFolder package("pkg");
    CStringList folders;
    folders.AddTail((package.Path() + "\\").c_str());
    const std::string tag = testbed::UniqueName("U");
    auto fallback = [&](const std::string& device) {
        return programFiles + "\\Telvoric\\FUNC_01&VEN_7E2D&DEV_" + tag + device;
    };

    struct Row {
        const char* pszRow;
        std::vector<std::pair<std::string, DWORD>> devices; // tag suffix, SetupStatus
        BOOL bResult;
        std::string folder;                                  // what the caller gets
        std::vector<std::string> made;                       // folders created
    } rows[] = {
        {"installed and newly installed after a failed one",
         {{"A", DEVICE_INSTALL_FAILED}, {"B", DEVICE_INSTALLED_BY_RUN}, {"C", DEVICE_NEW_INSTALLED}},
         TRUE, fallback("C"), {"B", "C"}},
        {"the last installed device decides, a later failed one does not",
         {{"D", DEVICE_NEW_INSTALLED}, {"E", DEVICE_INSTALL_FAILED}}, TRUE, fallback("D"), {"D"}},
        {"no device installed by the run", {{"F", DEVICE_INSTALL_FAILED}, {"G", DEVICE_INSTALLED_IGNORE},
                                            {"H", DEVICE_NEW_INSTALL}},
         FALSE, "untouched", {}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.pszRow);
        EngineFixture f;
        for (const auto& device : row.devices) {
            _DEVICE_DATA d = SampleDevice(tag + device.first);
            d.SetupStatus = device.second;
            f.install.m_kDeviceDataList.AddTail(d);
        }
        testbed::ScopedRunLog log;
        CString csFolder = "untouched";

        EXPECT_EQ(f.install.GetUninstallerFolderOfInstalledDevices(folders, csFolder), row.bResult);

        EXPECT_EQ(_stricmp(csFolder.GetString(), row.folder.c_str()), 0) << csFolder.GetString();
        for (const auto& device : row.devices) {
            const bool bMade = std::find(row.made.begin(), row.made.end(), device.first) != row.made.end();
            EXPECT_EQ(testbed::FolderExists(fallback(device.first)), bMade) << device.first;
            testbed::RemoveTree(fallback(device.first));
        }
    }
    RemoveDirectoryA((programFiles + "\\Telvoric").c_str());
}

} // namespace
