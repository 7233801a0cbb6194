// The application install: its result rules (the prerequisites, the setup INI files' status bits
// and the application lines' result code), what it hands to a parent instance the co-installer
// started, and the abort word that stops the loop and the after-install phase. The runs look for
// the maker's device, write the parent's key and end services machine-wide: solo prefix only.
#include "foundation/registry/RegistryViews.h"
#include "install/engine/CInstall.h"
#include "setupfile/files/FileDirectiveCodes.h"
#include "testbed/IniFolder.h"
#include "testbed/RawRegistry.h"
#include "testbed/RunLog.h"
#include "testbed/TestBed.h"
#include "testbed/TestPrograms.h"
#include "testbed/ToolStandIns.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

const char* const kParentKey = "Software\\Tlvr_Yor_Parms2";

// An application package: a setup INI file whose task section writes a value and, when asked,
// starts a recorder that passes for this product's program as an application line (only such a
// program's exit code is the lines' result and may ask to abort).
// A package may also carry an application section of its own, run instead of "TASKS" when the
// run's install tag names it; it writes "Installed" as "own".
struct AppPackage {
    explicit AppPackage(bool bAppLine, const char* pszOwnSection = nullptr)
    {
        std::vector<std::string> tasks = {"AddReg = Tasks.Reg"};
        if (bAppLine)
            tasks.push_back("InstallApp = Tasks.Apps");
        std::vector<testbed::IniSection> sections = {
            {"Version", {"INI_ORDER = 1"}},
            {"TASKS", tasks},
            {"Tasks.Reg", {"HKLM,\"" + key.SubKey() + "\",Installed,,\"yes\""}},
            {"Tasks.Apps", {"InstallApp = " + testbed::TestProgramPath("OwnRecorder7.exe") + ","}}};
        if (pszOwnSection != nullptr) {
            sections.push_back({pszOwnSection, {"AddReg = Own.Reg"}});
            sections.push_back({"Own.Reg", {"HKLM,\"" + key.SubKey() + "\",Installed,,\"own\""}});
        }
        folder.Add("app.ini", sections);
        lstrcpyA(sp.szSetupSrcDir, folder.PathWithBackslash().c_str());
        sp.dwMode = INSTALL_MODE | INSTALL_INI_FILE_MODE | APP_MODE | SILENT_MODE;
        lstrcpynA(sp.szParmsRegKey, parms.SubKey().c_str(), SETUP_PARMS_PATH_SIZE);
        install.Initialize(&sp);
        install.SetupAppModeDeviceData();
        testbed::RawDeleteTree(HKEY_LOCAL_MACHINE, kParentKey, GetParmsHandOverView());
    }
    ~AppPackage() { testbed::RawDeleteTree(HKEY_LOCAL_MACHINE, kParentKey, GetParmsHandOverView()); }
    bool Installed() { return InstalledBy() == "yes"; }
    // The "Installed" value the section that ran wrote; empty when none ran.
    std::string InstalledBy()
    {
        std::string value;
        return testbed::RawGetString(HKEY_LOCAL_MACHINE, key.SubKey(), 0, "Installed", value) ? value : std::string();
    }
    testbed::IniFolder folder;
    testbed::ScratchRegKey key;
    testbed::ScratchRegKey parms{GetParmsHandOverView()};
    SETUP_PARMS sp;
    CInstall install;
};

struct PrerequisiteRow {
    const char* pszName;
    bool bDotNetMissing;
    bool bDirectXMissing;
    bool bFromRQI;
    BOOL bRetVal;
    DWORD nRetVal;
    bool bDirectXReported;   // DirectX was tried and its failure logged
    const char* pszParentVersion; // nullptr: nothing handed to the parent
};

TEST(AppInstall, PrerequisitesDecideBeforeAnySetupFileRuns)
{
    if (!testbed::RunsInPrefix(testbed::SOLO_PREFIX))
        GTEST_SKIP() << "machine-wide: runs in " << testbed::SOLO_PREFIX << " only";
    const PrerequisiteRow rows[] = {
        {"both there", false, false, true, TRUE, 0, false, nullptr},
        {".NET missing: DirectX is not tried", true, true, false, FALSE, APP_RESULT_DOTNET_FAILED, false, nullptr},
        {"DirectX missing", false, true, false, FALSE, APP_RESULT_DIRECTX_FAILED, true, nullptr},
        {".NET missing, started by the co-installer", true, false, true, FALSE, APP_RESULT_DOTNET_FAILED, false, "v9.9 SP2"},
        {"DirectX missing, started by the co-installer", false, true, true, FALSE, APP_RESULT_DIRECTX_FAILED, true,
         "v9.9 SP2"},
    };
    for (const PrerequisiteRow& row : rows) {
        AppPackage package(false);
        testbed::ScopedRunLog log;
        package.sp.VerifyDotNetData.csVersion = "v9.9";
        package.sp.VerifyDotNetData.nServicePack = 2;
        package.sp.VerifyDotNetData.bVerify = row.bDotNetMissing ? 1 : 0;
        package.sp.bVerifyDirectX = row.bDirectXMissing ? 1 : 0;
        package.sp.dwDirectXVersion = 99;
        if (row.bFromRQI)
            package.sp.dwSetupConfig |= FROM_RQI;
        EXPECT_EQ(package.install.InstallApp(&package.sp), row.bRetVal) << row.pszName;
        EXPECT_EQ(package.sp.nRetVal, row.nRetVal) << row.pszName;
        EXPECT_EQ(package.Installed(), row.bRetVal != FALSE) << row.pszName << ": the setup INI files ran";
        // The prerequisites' own files write no log lines: a DirectX that was tried shows in its
        // failure line only.
        EXPECT_EQ(log.Contains("Please install.DIRECTX 99 or higher"), row.bDirectXReported) << row.pszName;
        DWORD dwStatus = 0;
        std::string version;
        const bool bHanded = testbed::RawGetDword(HKEY_LOCAL_MACHINE, kParentKey, GetParmsHandOverView(),
                                                  "InstallAppStatus", dwStatus);
        EXPECT_EQ(bHanded, row.pszParentVersion != nullptr) << row.pszName;
        if (row.pszParentVersion != nullptr) {
            EXPECT_EQ(dwStatus, row.nRetVal) << row.pszName;
            EXPECT_TRUE(testbed::RawGetString(HKEY_LOCAL_MACHINE, kParentKey, GetParmsHandOverView(), "RequiredDotNetVer",
                                              version))
                << row.pszName;
            EXPECT_EQ(version, row.pszParentVersion) << row.pszName;
        }
        if (row.bRetVal) {
            ASSERT_FALSE(package.install.m_kDeviceDataList.IsEmpty());
            EXPECT_EQ(package.install.m_kDeviceDataList.GetHead().SetupStatus, DEVICE_NEW_INSTALLED) << row.pszName;
        }
    }
}

struct AppLineRow {
    const char* pszName;
    const char* pszExit;
    BOOL bRetVal;
    DWORD nRetVal;
    bool bAbort;
};

TEST(AppInstall, TheApplicationLinesResultAndTheAbortWord)
{
    if (!testbed::RunsInPrefix(testbed::SOLO_PREFIX))
        GTEST_SKIP() << "machine-wide: runs in " << testbed::SOLO_PREFIX << " only";
    const AppLineRow rows[] = {
        {"the line succeeded", "0", TRUE, 0, false},
        // The setup INI file installed (status bit 0x1), yet the line's failure decides.
        {"the line answered 1", "1", FALSE, 1, false},
        {"the line answered 2", "2", FALSE, 2, false},
        {"the line asked to stop", "32", FALSE, 0, true},
    };
    for (const AppLineRow& row : rows) {
        AppPackage package(true);
        testbed::ScratchFolder scratch("apprec");
        testbed::ToolRecord record(scratch / "app.txt");
        testbed::ScopedToolExit exit(row.pszExit);
        testbed::ScopedRunLog log;
        const BOOL bRetVal = package.install.InstallApp(&package.sp);
        EXPECT_EQ(record.Lines().size(), 1u) << row.pszName;
        EXPECT_EQ(package.sp.dwAppInstallState == 1, row.bAbort) << row.pszName;
        EXPECT_EQ(log.Contains("ENTRY: CInstall::DoInstallCaseSKLtoKBL"), row.bAbort) << row.pszName;
        EXPECT_EQ(log.Contains("ENTRY: CINIFile::ProcessFlagsOpsINIFile : dwCoinstStatus = " +
                               std::to_string(COINST_STATUS_POST_INSTALL)),
                  !row.bAbort)
            << row.pszName << ": the after-install phase";
        if (!row.bAbort) {
            EXPECT_EQ(bRetVal, row.bRetVal) << row.pszName;
            EXPECT_EQ(package.sp.nRetVal, row.nRetVal) << row.pszName;
        }
    }
}

// The run's install tag names the application section the setup INI files run; without one they
// run "TASKS".
TEST(AppInstall, TheInstallTagChoosesTheApplicationSection)
{
    if (!testbed::RunsInPrefix(testbed::SOLO_PREFIX))
        GTEST_SKIP() << "machine-wide: runs in " << testbed::SOLO_PREFIX << " only";
    const struct {
        const char* pszName;
        const char* pszTag;
        const char* pszOwnSection;
        const char* pszInstalledBy;  // "": no section ran
        BOOL bRetVal;
    } rows[] = {
        {"no tag: TASKS", "", "TLVAPP.OWN", "yes", TRUE},
        {"the tag names the application's section", "TLVAPP.OWN", "TLVAPP.OWN", "own", TRUE},
        {"the tag's section is missing: nothing of TASKS runs", "TLVAPP.OWN", nullptr, "", TRUE},
    };
    for (const auto& row : rows) {
        AppPackage package(false, row.pszOwnSection);
        testbed::ScopedRunLog log;
        package.sp.csInstallTag = row.pszTag;
        EXPECT_EQ(package.install.InstallApp(&package.sp), row.bRetVal) << row.pszName;
        EXPECT_EQ(package.InstalledBy(), row.pszInstalledBy) << row.pszName;
    }
}

} // namespace

namespace {

// The companion application's record that ends every application install: the program folder
// chooses the row, the files below the row's folder are counted, recursively.
TEST(AppInstall, TheCompanionsFileCountByTheProgramFolder)
{
    if (!testbed::RunsInPrefix(testbed::SOLO_PREFIX))
        GTEST_SKIP() << "machine-wide: runs in " << testbed::SOLO_PREFIX << " only";
    std::string programFiles;
    const bool bHadProgramFiles = testbed::RawGetString(HKEY_LOCAL_MACHINE, "Software\\Microsoft\\Windows\\CurrentVersion",
                                                        GetProgramFilesDirView(), "ProgramFilesDir", programFiles);
    if (!bHadProgramFiles) {
        programFiles = "C:\\Program Files (x86)";
        ASSERT_TRUE(testbed::RawSetValue(HKEY_LOCAL_MACHINE, "Software\\Microsoft\\Windows\\CurrentVersion",
                                         GetProgramFilesDirView(), "ProgramFilesDir", REG_SZ, programFiles));
    }
    const std::string maker = programFiles + "\\TELVORIC";
    const std::string al3 = maker + "\\AL3\\RI-ZE-ZUR";
    for (const std::string& folder : {maker, maker + "\\AL3", al3, al3 + "\\Sub", maker + "\\EDDY"})
        CreateDirectoryA(folder.c_str(), NULL);
    for (const std::string& file : {al3 + "\\a.dll", al3 + "\\b.exe", al3 + "\\Sub\\c.dat", maker + "\\EDDY\\e.exe"})
        ASSERT_TRUE(testbed::WriteTextFile(file, "x"));
    const char* const kAL3Key = "SOFTWARE\\Telvoric\\InstallInfo\\AL3";
    const char* const kEddyKey = "SOFTWARE\\Telvoric\\InstallInfo\\EDDY";
    const struct {
        const char* pszName;
        const char* pszSubFolder;
        long lAL3;  // -1: no record
        long lEddy;
    } rows[] = {
        {"an AL3 folder", "Pkg\\AL3\\", 3, -1},
        {"both: AL3 wins", "Eddy\\AL3\\", 3, -1},
        {"an Eddy folder", "Pkg\\EDDY\\", -1, 1},
        {"neither", "Pkg\\Other\\", -1, -1},
    };
    for (const auto& row : rows) {
        testbed::RawDeleteTree(HKEY_LOCAL_MACHINE, "SOFTWARE\\Telvoric\\InstallInfo", GetProgramOwnView());
        testbed::ScratchFolder scratch("qvwa");
        SETUP_PARMS sp;
        const std::string folder = scratch.Path() + "\\" + row.pszSubFolder;
        lstrcpyA(sp.szSetupSrcDir, folder.c_str());
        CInstall install;
        install.Initialize(&sp);
        install.SetupQvAudioSvcInstallWA();
        DWORD dwCount = 0;
        EXPECT_EQ(testbed::RawGetDword(HKEY_LOCAL_MACHINE, kAL3Key, GetProgramOwnView(), "FileCount", dwCount) ? (long)dwCount : -1,
                  row.lAL3)
            << row.pszName;
        // The Eddy row counts its whole folder: the AL3 tree lies beside it, not in it.
        EXPECT_EQ(testbed::RawGetDword(HKEY_LOCAL_MACHINE, kEddyKey, GetProgramOwnView(), "FileCount", dwCount) ? (long)dwCount : -1,
                  row.lEddy)
            << row.pszName;
    }
    testbed::RawDeleteTree(HKEY_LOCAL_MACHINE, "SOFTWARE\\Telvoric\\InstallInfo", GetProgramOwnView());
    testbed::RemoveTree(maker);
    if (!bHadProgramFiles)
        testbed::RawDeleteValue(HKEY_LOCAL_MACHINE, "Software\\Microsoft\\Windows\\CurrentVersion", GetProgramFilesDirView(),
                                "ProgramFilesDir");
}

} // namespace
