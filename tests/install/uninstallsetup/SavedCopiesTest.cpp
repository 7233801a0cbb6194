// The saved copy of the setup folder a later reinstall starts from, and the uninstall command for
// the devices before an install. The copies go below "ProgramFilesDir" of the program's own view,
// which the tests point at a scratch folder: they run in the solo prefix.
#include "foundation/registry/RegistryViews.h"
#include "foundation/setup/UninstallerRecords.h"
#include "testbed/RawRegistry.h"
#include "testbed/RunLog.h"
#include "testbed/TestBed.h"
#include "testbed/TestPrograms.h"
#include "tests/install/engine/EngineFixture.h"
#include "tests/install/uninstallsetup/RecordsBed.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Runs the engine's copy of a setup folder and its builder of the uninstall command on made-up
// device lists, and compares the outcome with fixed expectations. A copy row first builds scratch
// folders and a small package, then a fixture whose setup parameters name that package. After the
// copy, the path the engine stored in the registry is read back through this helper, and the
// copied files are looked for below it. The other two tests need no files: they look only at
// return values and output parameters.
std::string SavedInstallPath(const installtest::EngineFixture& f)
{
    std::string text;
    testbed::RawGetString(HKEY_LOCAL_MACHINE, f.Key(), GetSavedInstallRecordView(), SAVED_INSTALL_PATH_VALUE, text);
    return text;
}

struct CopyRow {
    const char* pszName;
    DWORD dwStatus;              // of the one listed device
    std::string deviceId;
    // When set, the source must come from the parent path list, because the setup folder itself
    // then names a folder that is never made.
    bool bParentPaths;           // "PPATH" names the package folder (last of two)
    bool bSourceExists;
    BOOL bRetVal;
    std::string destination;     // relative to the Program Files folder; "Telvoric\\MUP" for the time-stamped one
    // Last and with a default, so that only the row that needs it has to give a value.
    bool bMakerFolderIsAFile = false;  // the copy cannot make its destination
};

TEST(SavedSetupCopy, DestinationRulesTable)
{
    if (!testbed::RunsInPrefix(testbed::SOLO_PREFIX))
        GTEST_SKIP() << "machine-wide ProgramFilesDir: runs in " << testbed::SOLO_PREFIX << " only";
    // The ID doubles as a folder name in the expected paths. With "..\\..\\" in front it would
    // climb out of the "Telvoric" folder, so that row expects the "MUP" folder instead.
    const std::string id = "FUNC_01&VEN_7E2D&DEV_" + testbed::UniqueName("SC");
    const CopyRow rows[] = {
        {"an installed device", DEVICE_INSTALLED_BY_RUN, id, false, true, TRUE, "Telvoric\\" + id + "\\REINSTALL"},
        {"a device installed from a new install", DEVICE_NEW_INSTALLED, id, false, true, TRUE,
         "Telvoric\\" + id + "\\REINSTALL"},
        {"no installed device", DEVICE_NEW_INSTALL, id, false, true, TRUE, "Telvoric\\MUP"},
        {"a device ID that is no folder name", DEVICE_INSTALLED_BY_RUN, "..\\..\\" + id, false, true, TRUE, "Telvoric\\MUP"},
        {"\"PPATH\" names the source", DEVICE_INSTALLED_BY_RUN, id, true, true, TRUE, "Telvoric\\" + id + "\\REINSTALL"},
        {"a source that is missing", DEVICE_INSTALLED_BY_RUN, id, false, false, FALSE, ""},
        {"a destination that cannot be made", DEVICE_INSTALLED_BY_RUN, id, false, true, FALSE, "", true},
    };
    for (const CopyRow& row : rows) {
        // Objects go in reverse order: "ProgramFilesDir" is put back before the scratch folder it
        // points at is removed.
        testbed::ScopedRunLog log;
        testbed::ScratchFolder programFiles("scpf");
        testbed::OwnViewProgramFiles programFilesDir(programFiles.Path());
        testbed::ScratchFolder work("scwork");
        const std::string package = work / "Pkg Folder";
        if (row.bSourceExists) {
            ASSERT_TRUE(CreateDirectoryA(package.c_str(), NULL));
            ASSERT_TRUE(CreateDirectoryA((package + "\\sub").c_str(), NULL));
            ASSERT_TRUE(testbed::WriteTextFile(package + "\\a.inf", "a"));
            ASSERT_TRUE(testbed::WriteTextFile(package + "\\sub\\b.txt", "b"));
        }
        // A file named "Telvoric" stands where the copy needs a folder, so no folder can be made
        // below it.
        if (row.bMakerFolderIsAFile) {
            ASSERT_TRUE(testbed::WriteTextFile(programFiles / "Telvoric", "in the way"));
        }
        installtest::EngineFixture f;
        _DEVICE_DATA d = installtest::SampleDevice("SC");
        d.csDeviceID = row.deviceId.c_str();
        d.SetupStatus = row.dwStatus;
        f.install.m_kDeviceDataList.AddTail(d);
        // The list reads "<work>\\Other\\,<work>\\Pkg Folder\\,". "Other" does not exist, so
        // finding a.inf in the copy proves that the last entry was the source.
        if (row.bParentPaths) {
            f.sp.csParentFilePath = (work.Path() + "\\Other\\," + package + "\\,").c_str();
            lstrcpyA(f.sp.szSetupSrcDir, (work.Path() + "\\Other\\").c_str());
        } else {
            lstrcpyA(f.sp.szSetupSrcDir, (package + "\\").c_str());
        }
        EXPECT_EQ(f.install.CopyToSavedInstallPath(), row.bRetVal) << row.pszName;
        const std::string saved = SavedInstallPath(f);
        // Deleted before the checks, since a failed ASSERT or the "continue" below would leave the
        // value behind for later rows.
        testbed::RawDeleteTree(HKEY_LOCAL_MACHINE, f.Key(), GetSavedInstallRecordView());
        if (!row.bRetVal) {
            EXPECT_EQ(saved, "") << row.pszName << ": a failed copy writes nothing";
            // Holds in the blocked row too: "Telvoric" exists there, but as a file.
            EXPECT_FALSE(testbed::FolderExists(programFiles / "Telvoric")) << row.pszName;
            continue;
        }
        const std::string prefix = programFiles / row.destination;
        // Must be fatal: it proves that the path is at least as long as the prefix, which the
        // subtraction in the next check needs to stay above zero.
        ASSERT_EQ(saved.substr(0, prefix.size()), prefix) << row.pszName;
        EXPECT_EQ(saved.substr(saved.size() - std::string("\\Pkg Folder").size()), "\\Pkg Folder") << row.pszName;
        // The first backslash after "Telvoric\\MUP" must be the one before "Pkg Folder". The time
        // stamp may lengthen the folder's name, as in "MUP<stamp>\\Pkg Folder", but may not add
        // another folder level.
        if (row.destination == "Telvoric\\MUP")
            EXPECT_EQ(saved.find('\\', prefix.size()), saved.size() - std::string("\\Pkg Folder").size()) << row.pszName;
        EXPECT_TRUE(testbed::FileExists(saved + "\\a.inf")) << row.pszName;
        EXPECT_TRUE(testbed::FileExists(saved + "\\sub\\b.txt")) << row.pszName;
    }
}

// An upgraded device that is still to be handled does not count as installed here: the call must
// fail and leave the caller's buffer as it was.
TEST(SavedSetupCopy, DeviceBasedPathNeedsAnInstalledDevice)
{
    testbed::ScopedRunLog log;
    installtest::EngineFixture f;
    char szPath[MAX_PATH] = "untouched";
    _DEVICE_DATA d = installtest::SampleDevice("SCP");
    d.SetupStatus = DEVICE_INSTALLED_UPGRADE;
    f.install.m_kDeviceDataList.AddTail(d);
    EXPECT_FALSE(f.install.GetCopyToSavedInstallPath(szPath));
    EXPECT_STREQ(szPath, "untouched");
}

TEST(UninstallDeviceArgs, UpgradedDevicesOnly)
{
    // The device at index 1 is left out, the IDs keep list order with a comma after each, and the
    // program is that of the last device taken, number 2. With no match the switches "-U -I" are
    // still written, so callers must go by the return value.
    struct Row {
        const char* pszName;
        std::vector<DWORD> statuses;
        BOOL bRetVal;
        std::string args;
        std::string exe;
    } rows[] = {
        {"unplugged and present upgrades", {DEVICE_UNPLUGGED_UPGRADE, DEVICE_INSTALLED_BY_RUN, DEVICE_INSTALLED_UPGRADE},
         TRUE, "-U -IDEV_0,DEV_2,", "C:\\Pkg\\2\\Setup.exe"},
        {"installed by this run only", {DEVICE_INSTALLED_BY_RUN}, FALSE, "-U -I", ""},
    };
    for (const Row& row : rows) {
        testbed::ScopedRunLog log;
        installtest::EngineFixture f;
        // The index goes into both the ID and the program path, so the expected text shows which
        // devices were taken.
        for (size_t n = 0; n < row.statuses.size(); ++n) {
            _DEVICE_DATA d = installtest::SampleDevice(std::to_string(n));
            d.csDeviceID = ("DEV_" + std::to_string(n)).c_str();
            d.csInstallPathExe = ("C:\\Pkg\\" + std::to_string(n) + "\\Setup.exe").c_str();
            d.SetupStatus = row.statuses[n];
            f.install.m_kDeviceDataList.AddTail(d);
        }
        CString csExe;
        CString csArgs;
        EXPECT_EQ(f.install.BuildUninstallDeviceArgs(csExe, csArgs), row.bRetVal) << row.pszName;
        EXPECT_EQ(std::string(csArgs.GetString()), row.args) << row.pszName;
        EXPECT_EQ(std::string(csExe.GetString()), row.exe) << row.pszName;
    }
}

} // namespace
