// The uninstall-restart-install set-up: the installed driver removed through the uninstall engine,
// the package's INF files copied into the INF folder, and the elevated continuation scheduled from
// an administrators-only copy of the program, quoted.
#include "tests/install/engine/EngineFixture.h"

#include "foundation/setup/NestedUninstall.h"
#include "testbed/DeviceFixture.h"
#include "testbed/FileSecurity.h"
#include "testbed/RawRegistry.h"
#include "testbed/SharedStateLock.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using installtest::EngineFixture;
using installtest::SampleDevice;

const char kRunOnce[] = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\RunOnce";

// Stands in for the uninstall engine. It notes the ID it is handed and answers TRUE, so the set-up
// carries on to copying the INF files.
class RecordingUninstaller : public INestedUninstaller {
public:
    BOOL UninstallForOuterRun(SETUP_PARMS* sp) override
    {
        ids.push_back(sp->csUninstallDeviceID.GetString());
        return TRUE;
    }
    BOOL UninstallUnpluggedDeviceForOuterRun(SETUP_PARMS*, const _DEVICE_DATA&) override { return FALSE; }
    std::vector<std::string> ids;
};

struct UriRow {
    const char* pszName;
    DWORD dwStatus;
    bool bInf; // the device's INF exists
    BOOL bResult;
    // Stays 1 in the row whose files cannot be copied: the uninstall comes before the copy, so a
    // failed copy does not undo the call.
    size_t nUninstalls;
};

TEST(SetupInstallUninstallRebootInstall, TheContinuationIsScheduledOnlyAfterTheFilesAreIn)
{
    const UriRow rows[] = {
        {"no device to uninstall", DEVICE_NEW_INSTALL, true, FALSE, 0},
        {"the files cannot be copied", DEVICE_INSTALLED_UPGRADE, false, FALSE, 1},
        {"scheduled", DEVICE_INSTALLED_UPGRADE, true, TRUE, 1},
    };
    testbed::SharedStateLock run{"SetupRun"};
    testbed::SharedStateLock infFolder{"InfFolder"};
    char szWindows[MAX_PATH] = {};
    GetWindowsDirectoryA(szWindows, MAX_PATH);
    for (const UriRow& row : rows) {
        // A value left by an earlier run would make the two rows that expect no continuation fail.
        testbed::RawDeleteValue(HKEY_LOCAL_MACHINE, kRunOnce, GetProgramOwnView(), "URITEMP");
        testbed::ScratchFolder folder("uri");
        const std::string infName = testbed::UniqueName("uri").substr(0, 12) + ".inf";
        const std::string inf = folder / infName;
        // Without the file the device record still names this path, so the copy step finds no
        // source and the set-up returns FALSE.
        if (row.bInf)
            testbed::WriteDriverInf(inf, {"TLVRBUS\\VEN_7E2D&DEV_0U01"}, {});
        RecordingUninstaller uninstaller;
        // The registered object is a local of this pass. It is unregistered straight after the
        // call, before an ASSERT can leave the test and a dangling pointer with it.
        RegisterNestedUninstaller(&uninstaller);
        EngineFixture f;
        _DEVICE_DATA d = SampleDevice("U");
        d.csEnumFileName = inf.c_str();
        d.csInstallPath = folder.Path().c_str();
        d.csWaveFileName.Empty();
        d.SetupStatus = row.dwStatus;
        f.install.m_kDeviceDataList.AddTail(d);
        EXPECT_EQ(f.install.SetupInstallUninstallRebootInstall(), row.bResult) << row.pszName;
        RegisterNestedUninstaller(nullptr);
        EXPECT_EQ(uninstaller.ids.size(), row.nUninstalls) << row.pszName;
        std::string value;
        const bool bScheduled = testbed::RawGetString(HKEY_LOCAL_MACHINE, kRunOnce, GetProgramOwnView(), "URITEMP", value);
        EXPECT_EQ(bScheduled, row.bResult == TRUE) << row.pszName;
        EXPECT_EQ((f.sp.dwSetupConfig & URI_SET_UP) != 0, row.bResult == TRUE) << row.pszName;
        if (!bScheduled)
            continue;
        // "<folder>\YORTEMP.EXE" -G -FROM_URI, the folder a fresh one of the Windows temporary folder.
        ASSERT_EQ(value.front(), '"') << value;
        // The search starts at 1 to pass the opening quote. For "C:\T\YORTEMP.EXE" with its quotes
        // the closing one is at 17, and substr(1, 16) gives the bare path.
        const size_t nClose = value.find('"', 1);
        ASSERT_NE(nClose, std::string::npos) << value;
        const std::string copy = value.substr(1, nClose - 1);
        EXPECT_EQ(value.substr(nClose + 1), " -G -FROM_URI");
        // 12 is the length of "\YORTEMP.EXE" with its backslash; the same 12 characters are cut
        // off below to get the folder.
        EXPECT_EQ(copy.substr(copy.size() - 12), "\\YORTEMP.EXE") << copy;
        const std::string copyFolder = copy.substr(0, copy.size() - 12);
        // The 6 counts "\TEMP\". With "C:\windows" 16 characters are compared, without regard to
        // case, and the closing backslash demands a folder below TEMP rather than TEMP itself.
        EXPECT_EQ(_strnicmp(copyFolder.c_str(), (std::string(szWindows) + "\\TEMP\\").c_str(), lstrlenA(szWindows) + 6), 0)
            << copy;
        EXPECT_TRUE(testbed::FileExists(copy));
        std::vector<std::pair<std::string, DWORD>> entries;
        bool bProtected = false;
        // The two SIDs accepted are the Administrators group and Local System. Where the platform
        // keeps no file access lists there is nothing to compare, so the check is passed over.
        if (testbed::PlatformKeepsFileAccessLists() && testbed::GetFileDacl(copyFolder, entries, bProtected)) {
            for (const auto& entry : entries)
                EXPECT_TRUE(entry.first == "S-1-5-32-544" || entry.first == "S-1-5-18") << entry.first;
        }
        std::string oemFile;
        EXPECT_TRUE(testbed::RawGetString(HKEY_LOCAL_MACHINE, f.Key(), GetProgramOwnView(), "OEMFile", oemFile));
        EXPECT_EQ(f.install.m_cslOEMINFFiles.GetCount(), 1) << "each INF once";
        EXPECT_TRUE(testbed::RawKeyExists(HKEY_LOCAL_MACHINE, f.Key(SAVED_ALL_POS_DEVICE_DATA_KEY), GetParmsHandOverView()));
        // A value left in RunOnce would start the copy at a later logon. The copy is deleted
        // before its folder, since RemoveDirectoryA takes only an empty one, and "OEMFile" goes
        // last because it named the INF to delete.
        testbed::RawDeleteValue(HKEY_LOCAL_MACHINE, kRunOnce, GetProgramOwnView(), "URITEMP");
        DeleteFileA(copy.c_str());
        RemoveDirectoryA(copyFolder.c_str());
        DeleteFileA((std::string(szWindows) + "\\INF\\" + oemFile).c_str());
        testbed::RawDeleteValue(HKEY_LOCAL_MACHINE, f.Key(), GetProgramOwnView(), "OEMFile");
    }
}

} // namespace
