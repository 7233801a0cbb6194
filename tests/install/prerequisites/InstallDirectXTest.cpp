// The DirectX requirement: the version Windows carries, the redistributable's "Version" value, and
// the redistributable's extraction and set-up; a missing package in silent, dialog and
// co-installer runs. The DirectX key is machine-wide: the tests hold its lock and restore it.
#include "install/prerequisites/CInstallDirectX.h"

#include "foundation/setup/SetupBits.h"
#include "foundation/system/OSPlatform.h"
#include "install/prerequisites/PrerequisitePackage.h"
#include "testbed/FakeClock.h"
#include "testbed/FakeEnginePlatform.h"
#include "testbed/PrerequisiteRecord.h"
#include "testbed/RawRegistry.h"
#include "testbed/RunLog.h"
#include "testbed/SharedStateLock.h"
#include "testbed/TestBed.h"
#include "testbed/TestPrograms.h"
#include "testbed/WaitScale.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <ctime>
#include <string>
#include <vector>

namespace {

const char kDirectX[] = DIRECTX_KEY;

// The "Version" value of both views, as the test sets it; what was there comes back afterwards.
class DirectXVersionValue {
public:
    DirectXVersionValue()
    {
        for (int i = 0; i < 2; ++i)
            m_saved[i].bHad = testbed::RawGetValue(HKEY_LOCAL_MACHINE, kDirectX, kViews[i], DIRECTX_VERSION_VALUE,
                                                   m_saved[i].dwType, m_saved[i].data);
        Set("", "");
    }
    ~DirectXVersionValue()
    {
        for (int i = 0; i < 2; ++i) {
            if (m_saved[i].bHad)
                testbed::RawSetValue(HKEY_LOCAL_MACHINE, kDirectX, kViews[i], DIRECTX_VERSION_VALUE, m_saved[i].dwType,
                                     m_saved[i].data);
            else
                testbed::RawDeleteValue(HKEY_LOCAL_MACHINE, kDirectX, kViews[i], DIRECTX_VERSION_VALUE);
        }
    }
    // Empty: no value in that view.
    void Set(const std::string& native, const std::string& wow32)
    {
        const std::string texts[2] = {native, wow32};
        for (int i = 0; i < 2; ++i) {
            testbed::RawDeleteValue(HKEY_LOCAL_MACHINE, kDirectX, kViews[i], DIRECTX_VERSION_VALUE);
            if (!texts[i].empty())
                testbed::RawSetValue(HKEY_LOCAL_MACHINE, kDirectX, kViews[i], DIRECTX_VERSION_VALUE, REG_SZ,
                                     texts[i] + std::string(1, '\0'));
        }
    }

private:
    static constexpr REGSAM kViews[2] = {KEY_WOW64_64KEY, KEY_WOW64_32KEY};
    testbed::SharedStateLock m_lock{"DirectXVersion"};
    struct Saved {
        bool bHad = false;
        DWORD dwType = 0;
        std::string data;
    } m_saved[2];
};

TEST(InstallDirectX, MajorVersionOfTheVersionText)
{
    const struct {
        const char* pszText;
        BOOL bParsed;
        DWORD dwMajor;
    } rows[] = {
        {"4.09.00.0904", TRUE, 9}, {"4.10.0.0", TRUE, 10}, {"4.08.1", TRUE, 8}, {"4.09", FALSE, 0},
        {"4", FALSE, 0},           {"4..0.1", FALSE, 0},   {"4.x9.0", FALSE, 0}, {"4.99999999999.0", FALSE, 0},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.pszText);
        DWORD dwMajor = 0;
        EXPECT_EQ(ParseDirectXMajorVersion(row.pszText, dwMajor), row.bParsed);
        if (row.bParsed) {
            EXPECT_EQ(dwMajor, row.dwMajor);
        }
    }
}

struct DirectXDetectRow {
    const char* pszName;
    DWORD dwPlatform;
    bool b64Bit;
    DWORD dwRequired;
    const char* pszNative;
    const char* pszWow32;
    int nExpected;
};

TEST(InstallDirectX, WindowsOwnVersionThenTheVersionValue)
{
    const DirectXDetectRow rows[] = {
        {"XP: 9.0c installed, 9 asked", OS_WINXP, false, 9, "4.09.00.0904", "", DIRECTX_INSTALLED},
        {"XP: 9.0c installed, 10 asked", OS_WINXP, false, 10, "4.09.00.0904", "", DIRECTX_LOWER},
        {"XP: no value", OS_WINXP, false, 9, "", "", DIRECTX_UNKNOWN},
        {"XP: a value of one dot", OS_WINXP, false, 9, "4.09", "", DIRECTX_UNKNOWN},
        {"XP 64-bit: the 32-bit view's value", OS_WINXP64, true, 9, "", "4.09.00.0904", DIRECTX_INSTALLED},
        {"Vista carries 10", OS_WINVISTA64, true, 10, "", "", DIRECTX_INSTALLED},
        {"Vista: 11 needs the value", OS_WINVISTA64, true, 11, "4.09.00.0904", "", DIRECTX_LOWER},
        {"Windows 7 carries 11", OS_WIN7_64, true, 11, "", "", DIRECTX_INSTALLED},
        {"Windows 10 carries 12", OS_WIN10_64, true, 12, "", "", DIRECTX_INSTALLED},
        {"Windows 10: 13 needs the value", OS_WIN10_64, true, 13, "", "", DIRECTX_UNKNOWN},
    };
    for (const DirectXDetectRow& row : rows) {
        SCOPED_TRACE(row.pszName);
        DirectXVersionValue value;
        value.Set(row.pszNative, row.pszWow32);
        testbed::FakeEnginePlatform platform(row.dwPlatform, row.b64Bit);
        SETUP_PARMS sp;
        sp.bVerifyDirectX = 1;
        sp.dwDirectXVersion = row.dwRequired;
        EXPECT_EQ(CInstallDirectX(&sp).IsDirectXAlreadyInstalled(), row.nExpected);
    }
}

TEST(InstallDirectX, TheRedistributableIsExtractedFreshAndItsSetUpRun)
{
    for (const bool bSetUpWritesVersion : {true, false}) {
        SCOPED_TRACE(bSetUpWritesVersion ? "the set-up installs 9.0c" : "the set-up installs nothing");
        DirectXVersionValue value;
        testbed::FakeEnginePlatform platform(OS_WINXP, false);
        // What the set-up program leaves running may hold its folder a moment after its end: the
        // program's pauses between its tries to remove the folder pass in real time, as long as the
        // run's scale on waits makes them (an emulated machine takes that much longer to let go).
        testbed::FakeClock clock;
        clock.onSleep = [](int, DWORD ms) { Sleep(testbed::ScaledWait(ms)); };
        testbed::ScratchFolder setup("dx");
        ASSERT_TRUE(testbed::CopyTestProgram(testbed::PREREQUISITE_STAND_IN, setup / "dxredist.exe"));
        testbed::PrerequisiteRecord record(
            bSetUpWritesVersion ? std::string("DXSETUP.EXE|") + kDirectX + "|" DIRECTX_VERSION_VALUE "|SZ:4.09.00.0904"
                                : std::string());
        SETUP_PARMS sp;
        lstrcpynA(sp.szSetupSrcDir, (setup.Path() + "\\").c_str(), sizeof sp.szSetupSrcDir);
        sp.FileCfgParms.csDirectXInstallFileName = "dxredist.exe";
        sp.bVerifyDirectX = 1;
        sp.dwDirectXVersion = 9;
        EXPECT_EQ(CInstallDirectX(&sp).InstallDirectX(), bSetUpWritesVersion ? TRUE : FALSE);
        const std::vector<std::string> lines = record.Lines();
        ASSERT_EQ(lines.size(), 2u);
        const std::string kExtract = "dxredist.exe " DIRECTX_EXTRACT_ARGUMENTS "\"";
        ASSERT_EQ(lines[0].compare(0, kExtract.size(), kExtract), 0) << lines[0];
        const std::string folder = lines[0].substr(kExtract.size(), lines[0].size() - kExtract.size() - 1);
        EXPECT_NE(folder.find("\\TEMP\\DX"), std::string::npos) << folder;
        EXPECT_EQ(lines[1], "DXSETUP.EXE " DIRECTX_SETUP_ARGUMENTS);
        std::string left;
        for (const std::string& name : testbed::FilesIn(folder))
            left += name + " ";
        EXPECT_FALSE(testbed::FolderExists(folder)) << "the extraction folder goes afterwards; left: " << left;
        testbed::RemoveTree(folder);
    }
}

TEST(InstallDirectX, AnExtractionFolderThatExistsAlreadyIsNotUsed)
{
    DirectXVersionValue value;
    testbed::FakeEnginePlatform platform(OS_WINXP, false);
    testbed::ScratchFolder setup("dx");
    ASSERT_TRUE(testbed::CopyTestProgram(testbed::PREREQUISITE_STAND_IN, setup / "dxredist.exe"));
    testbed::PrerequisiteRecord record;
    // Squat every name the next seconds could give.
    char szWindows[MAX_PATH] = {};
    ASSERT_NE(GetWindowsDirectoryA(szWindows, MAX_PATH), 0u);
    std::vector<std::string> squatted;
    const ULONGLONG ullNow = static_cast<ULONGLONG>(time(nullptr));
    for (ULONGLONG t = ullNow; t < ullNow + 30; ++t) {
        char szName[64];
        snprintf(szName, sizeof szName, "DX%lx%lx", static_cast<unsigned long>(t & 0xFFFFFFFF),
                 static_cast<unsigned long>(t >> 32));
        squatted.push_back(std::string(szWindows) + "\\TEMP\\" + szName);
        CreateDirectoryA(squatted.back().c_str(), nullptr);
    }
    SETUP_PARMS sp;
    lstrcpynA(sp.szSetupSrcDir, (setup.Path() + "\\").c_str(), sizeof sp.szSetupSrcDir);
    sp.FileCfgParms.csDirectXInstallFileName = "dxredist.exe";
    sp.bVerifyDirectX = 1;
    sp.dwDirectXVersion = 9;
    EXPECT_FALSE(CInstallDirectX(&sp).InstallDirectX());
    EXPECT_TRUE(record.Lines().empty()) << "nothing ran";
    for (const std::string& folder : squatted)
        RemoveDirectoryA(folder.c_str());
}

int s_boxes = 0;
std::string s_boxText;
int RecordBox(HWND, LPCSTR pszText, LPCSTR, UINT uType)
{
    ++s_boxes;
    s_boxText = pszText;
    EXPECT_EQ(uType & (MB_TOPMOST | MB_ICONERROR), static_cast<UINT>(MB_TOPMOST | MB_ICONERROR));
    return IDOK;
}

TEST(InstallDirectX, AMissingPackageShowsABoxOnlyInADialogRun)
{
    const struct {
        const char* pszName;
        DWORD dwMode;
        ULONGLONG ullConfig;
        int nBoxes;
    } rows[] = {
        {"a dialog run", 0, 0, 1},
        {"a silent run", SILENT_MODE, 0, 0},
        {"a run of the co-installer", 0, FROM_RQI, 0},
    };
    const std::string kText =
        "Installation of application is aborted. Please install.DIRECTX 9 or higher prior to installing application.";
    for (const auto& row : rows) {
        SCOPED_TRACE(row.pszName);
        DirectXVersionValue value;
        testbed::FakeEnginePlatform platform(OS_WINXP, false);
        testbed::ScratchFolder setup("dx");
        testbed::ScopedRunLog log;
        PREREQUISITE_UI_TABLE saved = GetPrerequisiteUI();
        GetPrerequisiteUI().pfnMessageBox = RecordBox;
        s_boxes = 0;
        s_boxText.clear();
        SETUP_PARMS sp;
        lstrcpynA(sp.szSetupSrcDir, (setup.Path() + "\\").c_str(), sizeof sp.szSetupSrcDir);
        sp.FileCfgParms.csDirectXInstallFileName = "dxredist.exe";
        sp.bVerifyDirectX = 1;
        sp.dwDirectXVersion = 9;
        sp.dwMode = row.dwMode;
        sp.dwSetupConfig = row.ullConfig;
        EXPECT_FALSE(CInstallDirectX(&sp).InstallDirectX());
        GetPrerequisiteUI() = saved;
        EXPECT_EQ(s_boxes, row.nBoxes);
        if (row.nBoxes == 1) {
            EXPECT_EQ(s_boxText, kText);
        }
        EXPECT_TRUE(log.Contains(kText));
    }
}

} // namespace
