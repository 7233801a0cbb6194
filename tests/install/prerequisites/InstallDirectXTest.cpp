// The DirectX requirement: the version Windows carries, the redistributable's "Version" value, and
// the redistributable's extraction and set-up; a missing package in silent, dialog and
// co-installer runs. The DirectX key is machine-wide: the tests hold its lock and restore it.
#include "install/prerequisites/CInstallDirectX.h"

#include "foundation/files/FileOperationCodes.h"
#include "foundation/setup/SetupBits.h"
#include "foundation/system/OSPlatform.h"
#include "install/prerequisites/PrerequisitePackage.h"
#include "testbed/FakeClock.h"
#include "testbed/FakeEnginePlatform.h"
#include "testbed/PendingRenamesValue.h"
#include "testbed/PlantedName.h"
#include "testbed/PrerequisiteRecord.h"
#include "testbed/RawRegistry.h"
#include "testbed/RestartPrefix.h"
#include "testbed/RunLog.h"
#include "testbed/SharedStateLock.h"
#include "testbed/TestBed.h"
#include "testbed/TestPrograms.h"
#include "testbed/WaitScale.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <ctime>
#include <memory>
#include <string>
#include <vector>

namespace {

const char kDirectX[] = DIRECTX_KEY;

// The "Version" value of both views, as the test sets it; what was there comes back afterwards.
class DirectXVersionValue {
public:
    // Saves both views with their raw type and bytes and then deletes both values, so a test
    // starts without a version whatever the machine has installed.
    DirectXVersionValue()
    {
        for (int i = 0; i < 2; ++i)
            m_saved[i].bHad = testbed::RawGetValue(HKEY_LOCAL_MACHINE, kDirectX, kViews[i], DIRECTX_VERSION_VALUE,
                                                   m_saved[i].dwType, m_saved[i].data);
        Set("", "");
    }
    // Writes back the saved type too, which need not be REG_SZ. The lock is a member and is
    // released after this body.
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
            // Deleted first in either case, so an empty text leaves the view without a value and
            // nothing of an earlier row remains.
            testbed::RawDeleteValue(HKEY_LOCAL_MACHINE, kDirectX, kViews[i], DIRECTX_VERSION_VALUE);
            if (!texts[i].empty())
                testbed::RawSetValue(HKEY_LOCAL_MACHINE, kDirectX, kViews[i], DIRECTX_VERSION_VALUE, REG_SZ,
                                     texts[i] + std::string(1, '\0'));
        }
    }

private:
    // The order is shared with "texts" in Set and with m_saved: index 0 is the 64-bit view, index
    // 1 the 32-bit one.
    static constexpr REGSAM kViews[2] = {KEY_WOW64_64KEY, KEY_WOW64_32KEY};
    // Built before the constructor's body reads the registry and released after the destructor's
    // body has restored it.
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
        // The output is compared just for texts that parse; after a failure its content is left
        // open.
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
    // Text for the 64-bit view, with the 32-bit view's text in the next field. An empty string
    // leaves that view without a value.
    const char* pszNative;
    const char* pszWow32;
    int nExpected;
};

// What Windows carries is compared first, then the registry value. Vista carries 10, so 10 is met
// with no value at all. For 11 the value decides: "4.09.00.0904" gives 9, which is lower. Without
// a readable value the answer is unknown and not lower, as in the Windows 10 row that asks for 13.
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
        // Built anew for each row, which clears both views before the row's own texts are set.
        DirectXVersionValue value;
        value.Set(row.pszNative, row.pszWow32);
        testbed::FakeEnginePlatform platform(row.dwPlatform, row.b64Bit);
        SETUP_PARMS sp;
        sp.bVerifyDirectX = 1;
        sp.dwDirectXVersion = row.dwRequired;
        EXPECT_EQ(CInstallDirectX(&sp).IsDirectXAlreadyInstalled(), row.nExpected);
    }
}

// What the set-up leaves behind: nothing, or a process that holds its folder and its file for a
// while. The longest bound here is far inside the program's tries (ten, 200 ms apart), which pass
// in real time as long as the run's scale on waits makes them.
struct RedistributableRow {
    const char* name;
    bool bSetUpWritesVersion;
    DWORD dwHeldMs; // 0: nothing left behind
};

// A run of the redistributable on the test's own stand-in; the extraction folder it was given.
std::string RunRedistributable(const RedistributableRow& row, testbed::FakeClock& clock)
{
    // The fake clock really sleeps here, by the scaled time. A process left behind holds the
    // folder in real time, and without real pauses the removal tries would be over before it could
    // end.
    clock.onSleep = [](int, DWORD ms) { Sleep(testbed::ScaledWait(ms)); };
    testbed::ScratchFolder setup("dx");
    EXPECT_TRUE(testbed::CopyTestProgram(testbed::PREREQUISITE_STAND_IN, setup / "dxredist.exe"));
    // Tells the test program what to do when it is started as DXSETUP.EXE: write 9.0c as the
    // Version value, or nothing for an empty text. The check after the set-up then finds the
    // version or does not.
    testbed::PrerequisiteRecord record(
        row.bSetUpWritesVersion ? std::string("DXSETUP.EXE|") + kDirectX + "|" DIRECTX_VERSION_VALUE "|SZ:4.09.00.0904"
                                : std::string());
    // The time is scaled just like the sleeps above, so the relation between the holding time and
    // the tries stays the same on a slow run.
    if (row.dwHeldMs != 0)
        record.LeaveProcessBehind("DXSETUP.EXE", testbed::ScaledWait(row.dwHeldMs));
    SETUP_PARMS sp;
    lstrcpynA(sp.szSetupSrcDir, (setup.Path() + "\\").c_str(), sizeof sp.szSetupSrcDir);
    sp.FileCfgParms.csDirectXInstallFileName = "dxredist.exe";
    sp.bVerifyDirectX = 1;
    sp.dwDirectXVersion = 9;
    // Success depends on the version found afterwards: with the same two programs run, a set-up
    // that writes no version gives FALSE.
    EXPECT_EQ(CInstallDirectX(&sp).InstallDirectX(), row.bSetUpWritesVersion ? TRUE : FALSE);
    const std::vector<std::string> lines = record.Lines();
    EXPECT_EQ(lines.size(), 2u) << "the extraction and the set-up, and nothing the set-up left";
    const std::string kExtract = "dxredist.exe " DIRECTX_EXTRACT_ARGUMENTS "\"";
    // An ASSERT cannot be used in a function that returns a value, so a failure is added by hand
    // and an empty folder returned. Callers have to check for it.
    if (lines.size() != 2u || lines[0].compare(0, kExtract.size(), kExtract) != 0) {
        ADD_FAILURE() << (lines.empty() ? std::string("no run") : lines[0]);
        return std::string();
    }
    EXPECT_EQ(lines[1], "DXSETUP.EXE " DIRECTX_SETUP_ARGUMENTS);
    // Cuts the folder out of the logged command line. The prefix already ends with the opening
    // quote, and the final 1 drops the closing one.
    const std::string folder = lines[0].substr(kExtract.size(), lines[0].size() - kExtract.size() - 1);
    EXPECT_NE(folder.find("\\TEMP\\DX"), std::string::npos) << folder;
    return folder;
}

// A holding time of 300 ms is outlasted by the second pause of 200 ms, so the folder can still be
// removed within the tries. It has to go whether or not the set-up installed anything.
TEST(InstallDirectX, TheRedistributableIsExtractedFreshAndItsSetUpRun)
{
    const RedistributableRow rows[] = {
        {"the set-up installs 9.0c", true, 0},
        {"the set-up installs nothing", false, 0},
        {"the set-up leaves a process holding its folder a moment", true, 300},
        {"the set-up installs nothing and leaves a process a moment", false, 300},
    };
    for (const RedistributableRow& row : rows) {
        SCOPED_TRACE(row.name);
        DirectXVersionValue value;
        testbed::FakeEnginePlatform platform(OS_WINXP, false);
        testbed::FakeClock clock;
        const std::string folder = RunRedistributable(row, clock);
        // The failure is already recorded in RunRedistributable; the checks below would be made on
        // an empty path.
        if (folder.empty())
            continue;
        // Listed before the check, so that a failure message can name the files that kept the
        // folder.
        std::string left;
        for (const std::string& name : testbed::FilesIn(folder))
            left += name + " ";
        EXPECT_FALSE(testbed::FolderExists(folder)) << "the extraction folder goes afterwards; left: " << left;
        // A folder that went within the tries must not also be put on the list for the restart.
        EXPECT_FALSE(testbed::PendingRenamesName(folder)) << "nothing is left for the restart";
        testbed::RemoveTreeWhenFree(folder);
    }
}

// What the set-up left still holds its folder and file after the program's tries: both are left
// for the restart, which takes them. The restart-time list is the machine's: this runs in the
// restart tests' prefix, skipping itself elsewhere.
TEST(InstallDirectXRestart, AFolderStillHeldAfterTheTriesGoesAtTheRestart)
{
    if (!testbed::RunsInPrefix(testbed::RESTART_PREFIX))
        GTEST_SKIP() << "runs only in the prefix " << testbed::RESTART_PREFIX;
    // Clears the machine's list first, so the names found later come from this run.
    testbed::RawDeleteValue(HKEY_LOCAL_MACHINE, PENDING_RENAMES_KEY, 0, PENDING_RENAMES_VALUE);
    DirectXVersionValue value;
    testbed::FakeEnginePlatform platform(OS_WINXP, false);
    testbed::FakeClock clock;
    testbed::ScopedRunLog log;
    // The tries end after 9 x 200 ms; the process holds on five times as long.
    const RedistributableRow row = {"the set-up leaves a process holding its folder", true,
                                    DIRECTX_FOLDER_REMOVE_TRIES * DIRECTX_FOLDER_REMOVE_STEP_MS * 5};
    const std::string folder = RunRedistributable(row, clock);
    ASSERT_FALSE(folder.empty());
    const std::string setUp = folder + "\\" DIRECTX_SETUP_PROGRAM;
    EXPECT_TRUE(testbed::FileExists(setUp)) << "held by the process left behind";
    // The program and its folder both have to be listed, because at the restart Windows removes a
    // folder only if it is empty by then.
    EXPECT_TRUE(testbed::PendingRenamesName(setUp)) << testbed::GetPendingRenames();
    EXPECT_TRUE(testbed::PendingRenamesName(folder)) << testbed::GetPendingRenames();
    EXPECT_TRUE(log.Contains("Set for Delete on Reboot = " + folder));
    // The process ends; the restart carries out the list.
    const DWORD dwStart = GetTickCount();
    // Waits for the process to let go of the file. Opening it with DELETE access fails as long as
    // another handle does not share deletion, so a successful open shows that the file can be
    // removed.
    for (;;) {
        HANDLE h = CreateFileA(setUp.c_str(), DELETE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                               nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (h != INVALID_HANDLE_VALUE) {
            // Closed at once, or this test's own handle would keep the file from going away.
            CloseHandle(h);
            break;
        }
        // The unsigned difference stays right even if the tick count wraps to zero during the
        // wait. The bound stops the loop if the file can never be opened.
        ASSERT_LT(GetTickCount() - dwStart, testbed::ScaledWait(60000)) << "the process left behind never ended";
        Sleep(100);
    }
    ASSERT_TRUE(testbed::RestartPrefix());
    EXPECT_FALSE(testbed::FolderExists(folder)) << "the restart removed the extraction folder";
    testbed::RemoveTreeWhenFree(folder);
    // Leaves no entries behind for the tests that follow.
    testbed::RawDeleteValue(HKEY_LOCAL_MACHINE, PENDING_RENAMES_KEY, 0, PENDING_RENAMES_VALUE);
}

// The extraction folder's name is random, the folder new: whatever another user planted beforehand
// under every name the clock's next seconds once gave it in the shared temporary folder (files,
// folders, links to a folder of theirs) is neither used nor changed, and the set-up runs all the same.
TEST(InstallDirectX, TheExtractionFolderIsTheRunsOwnWhateverIsPlanted)
{
    char szWindows[MAX_PATH] = {};
    ASSERT_NE(GetWindowsDirectoryA(szWindows, MAX_PATH), 0u);
    // Runs the whole installation once for each kind of planted object, with a fresh set of names
    // every time.
    for (testbed::PlantKind kind : testbed::kPlantKinds) {
        SCOPED_TRACE(testbed::PlantKindName(kind));
        DirectXVersionValue value;
        testbed::FakeEnginePlatform platform(OS_WINXP, false);
        testbed::FakeClock clock;
        std::vector<std::unique_ptr<testbed::PlantedName>> planted;
        const ULONGLONG ullNow = static_cast<ULONGLONG>(time(nullptr));
        // Covers 30 seconds from now, so that a name formed from the clock during the run would
        // meet a planted one.
        for (ULONGLONG t = ullNow; t < ullNow + 30; ++t) {
            char szName[64];
            // Lower 32 bits in hex, then the upper 32 bits. A time of 0x65000000 has an upper half
            // of 0 and gives "DX650000000".
            snprintf(szName, sizeof szName, "DX%lx%lx", static_cast<unsigned long>(t & 0xFFFFFFFF),
                     static_cast<unsigned long>(t >> 32));
            // Held through pointers until the end of the pass, because the objects are asked again
            // after the installation whether they were touched.
            planted.emplace_back(new testbed::PlantedName(std::string(szWindows) + "\\TEMP\\" + szName, kind));
            // A name that could not be planted would prove nothing, so the test stops here.
            ASSERT_TRUE(planted.back()->IsPlanted()) << szName;
        }
        const std::string folder = RunRedistributable({"the set-up installs 9.0c", true, 0}, clock);
        EXPECT_TRUE(testbed::IsRandomWorkFolder(folder, DIRECTX_EXTRACT_FOLDER_PREFIX)) << folder;
        EXPECT_FALSE(testbed::FolderExists(folder));
        for (const auto& name : planted)
            EXPECT_TRUE(name->IsUntouched()) << name->Path();
    }
}

// Kept at file level, because the message box hook is a plain function pointer and has no object
// to write to.
int s_boxes = 0;
std::string s_boxText;
// Returns IDOK at once, so no real box waits for a click. The flags are checked with a mask, which
// leaves other bits, such as the buttons, open.
int RecordBox(HWND, LPCSTR pszText, LPCSTR, UINT uType)
{
    ++s_boxes;
    s_boxText = pszText;
    EXPECT_EQ(uType & (MB_TOPMOST | MB_ICONERROR), static_cast<UINT>(MB_TOPMOST | MB_ICONERROR));
    return IDOK;
}

// A missing package fails the installation in all three runs and is logged in all three. The box
// appears in the dialog run alone: the silent run is marked in dwMode, the co-installer's in
// dwSetupConfig.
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
        // The folder stays empty: dxredist.exe is named below but not copied into it, and that
        // makes the package missing.
        testbed::ScratchFolder setup("dx");
        testbed::ScopedRunLog log;
        // A copy of the table, written back right after the call and before the checks, so the
        // hook does not outlive this row.
        PREREQUISITE_UI_TABLE saved = GetPrerequisiteUI();
        GetPrerequisiteUI().pfnMessageBox = RecordBox;
        // Reset for each row, since the counters are shared by the whole program.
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
        // In the other two runs no box is shown and the text stays empty, so there is nothing to
        // compare.
        if (row.nBoxes == 1) {
            EXPECT_EQ(s_boxText, kText);
        }
        EXPECT_TRUE(log.Contains(kText));
    }
}

} // namespace
