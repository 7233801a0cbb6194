// The self-deleting copy's pieces: its folder name, its command line read back whole, and what its
// deletion may and may not remove.
#include "foundation/registry/RegistryViews.h"
#include "app/restart/SelfDeleteCopy.h"
#include "foundation/core/SystemClock.h"
#include "foundation/setup/SetupBits.h"
#include "testbed/FakeClock.h"
#include "testbed/FileLinks.h"
#include "testbed/ProgramFilesStandIn.h"
#include "testbed/RawRegistry.h"
#include "testbed/RunLog.h"
#include "testbed/SharedStateLock.h"
#include "testbed/SystemFolders.h"
#include "testbed/TestBed.h"
#include "testbed/TestPrograms.h"

#include <gtest/gtest.h>

#include <string>

TEST(SelfDeleteCopy, ProgramFolderNameIsTheFoldersLastPartOrTheOneAboveIn32To64Mode)
{
    struct Case {
        const char* path;
        DWORD mode;
        const char* name;
    } cases[] = {
        {"C:\\Program Files\\F\\Setup.exe", 0, "F"},
        {"C:\\Program Files\\F\\Sub\\Setup.exe", INSTALL_32TO64_MODE, "F"},
        {"C:\\Setup.exe", 0, ""},
        {"Setup.exe", 0, ""},
        {"C:\\Setup.exe", INSTALL_32TO64_MODE, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        CString name("stale");
        GetProgramFolderName(c.mode, c.path, name);
        EXPECT_STREQ(name.GetString(), c.name);
    }
}

// Only the folder an uninstall makes for its copy marks a ZOZE.EXE as that copy: the copy of a
// package run from an administrators-only folder keeps the package's file name, ZOZE.EXE too, in
// a folder named after the package's folder, whatever that folder is called.
TEST(SelfDeleteCopy, OnlyTheUninstallsOwnFolderMakesAZozeExeTheCopy)
{
    const std::string temp = testbed::WindowsTempFolder() + "\\";
    const struct {
        const char* name;
        std::string path;
        bool bCopy;
    } rows[] = {
        {"the uninstall's copy", temp + "Audio.ZOZE-1a2b3c\\ZOZE.EXE", true},
        {"the uninstall's copy, lower case", temp + "audio.zoze-1a2b3c\\zoze.exe", true},
        {"the uninstall's copy of a program in a root folder", temp + "YOR.ZOZE-9\\ZOZE.EXE", true},
        {"a package's copy named ZOZE.EXE", temp + "zz.1a2b3c\\ZOZE.EXE", false},
        {"a package's copy from a folder named like the mark", temp + "ZOZE-1.1a2b3c\\ZOZE.EXE", false},
        {"a package's copy from a folder with the mark inside", temp + "a.ZOZE-b.1a2b3c\\ZOZE.EXE", false},
        {"the marked folder below a copy's place", temp + "zz.1a\\Audio.ZOZE-1\\ZOZE.EXE", false},
        {"the marked folder outside the temporary folder", "C:\\Downloads\\Audio.ZOZE-1\\ZOZE.EXE", false},
        {"another program in the marked folder", temp + "Audio.ZOZE-1a2b3c\\Setup.exe", false},
    };
    for (const auto& row : rows)
        EXPECT_EQ(IsSelfDeleteCopyPath(row.path.c_str()) != FALSE, row.bCopy) << row.name << ": " << row.path;
}

TEST(SelfDeleteCopy, CommandLineReadsBackWholeWithBlanksInThePaths)
{
    const ULONGLONG config = REBOOT_REQUIRED | CLOSE_ARP_WINDOW_AT_EXIT | SELF_DELETE_AT_EXIT | CALLED_BY_INSTALLSHIELD |
                             ROOT_INSTANCE | FROM_RQI;
    const CString line = BuildSelfDeletionCmdLine("C:\\Temp Dir\\F.1\\ZOZE.EXE", 0x1A2B, SILENT_MODE | NO_REBOOT | 0x2,
                                                  config, TRUE, "PCI\\VEN_7E2D&DEV_0001 A", "C:\\Program Files\\F\\Setup.exe");
    CString pieces[SELF_DELETE_PIECE_COUNT + 1];
    ASSERT_EQ(SplitSelfDeletionCmdLine(pieces, SELF_DELETE_PIECE_COUNT + 1, line), SELF_DELETE_PIECE_COUNT + 1)
        << line.GetString();
    const char* expected[] = {"C:\\Temp Dir\\F.1\\ZOZE.EXE", "0x1A2B", "3221225472", "4352", "35651584", "1",
                              "PCI\\VEN_7E2D&DEV_0001 A", "C:\\Program Files\\F\\Setup.exe"};
    for (int i = 0; i <= SELF_DELETE_PIECE_COUNT; ++i)
        EXPECT_STREQ(pieces[i].GetString(), expected[i]) << "piece " << i;
    EXPECT_EQ(SplitSelfDeletionCmdLine(nullptr, 3, "a b"), 0);
    EXPECT_EQ(SplitSelfDeletionCmdLine(pieces, 2, "a  b c"), 2) << "no more than the capacity";
}

TEST(SelfDeleteCopy, LineWithoutEveryPieceDeletesNothing)
{
    testbed::ScratchFolder folder("sdel");
    const std::string own = folder / "Setup.exe";
    ASSERT_TRUE(testbed::CopyTestProgram("OwnX86Hw.exe", own));
    testbed::ScopedRunLog log;
    DWORD mode = 1;
    ULONGLONG config = 1;
    RunSelfDeletion(("0x1 0 0 0 \"" + own + "\"").c_str(), &mode, &config);
    EXPECT_TRUE(testbed::FileExists(own));
    EXPECT_EQ(mode, 0u);
    EXPECT_EQ(config, 0u);
    EXPECT_TRUE(log.Contains("nothing done"));
}

TEST(SelfDeleteCopy, DeletionRemovesTheProgramOnlyFromItsRecordedFolderInTheMakersFolder)
{
    struct Case {
        const char* name;
        const char* folder;     // below the scratch folder
        const char* program;    // the test program copied in as the uninstaller
        BOOL recorded;
        bool alone;             // the uninstaller is the folder's only file
        bool fileGone, folderGone;
    } cases[] = {
        {"recorded install folder", "PF\\Telvoric\\Audio", "OwnX86Hw.exe", TRUE, false, true, true},
        {"not the recorded folder", "PF\\Telvoric\\Audio", "OwnX86Hw.exe", FALSE, false, false, false},
        {"a download folder", "Downloads", "OwnX86Hw.exe", TRUE, false, false, false},
        {"the maker's folder itself", "PF\\Telvoric", "OwnX86Hw.exe", TRUE, false, false, false},
        {"another maker's folder", "PF\\Other\\Audio", "OwnX86Hw.exe", TRUE, false, false, false},
        {"not this program", "PF\\Telvoric\\Audio", "Victim.exe", TRUE, false, false, false},
        // An uninstall that took everything else away leaves nothing the folder could still hold.
        {"not recorded, left empty", "PF\\Telvoric\\App", "OwnX86Hw.exe", FALSE, true, true, true},
        {"a download folder left empty", "Downloads", "OwnX86Hw.exe", FALSE, true, false, false},
        {"the maker's folder itself left empty", "PF\\Telvoric", "OwnX86Hw.exe", FALSE, true, false, false},
        {"another maker's folder left empty", "PF\\Other\\App", "OwnX86Hw.exe", FALSE, true, false, false},
    };
    testbed::FakeClock clock;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        testbed::ScratchFolder scratch("sdel");
        testbed::ScratchProgramFiles programFiles(scratch / "PF");
        const std::string folder = scratch / c.folder;
        const std::string uninstaller = folder + "\\Setup.exe";
        ASSERT_TRUE(testbed::CopyTestProgram(c.program, uninstaller));
        // Another file of the folder: only a folder deleted as a whole loses it.
        if (!c.alone) {
            ASSERT_TRUE(testbed::WriteTextFile(folder + "\\Driver.inf", "x"));
        }
        EXPECT_FALSE(DeleteFileAndDirectory(uninstaller.c_str(), 0, 0, c.recorded)) << "no restart needed";
        EXPECT_EQ(!testbed::FileExists(uninstaller), c.fileGone);
        EXPECT_EQ(!testbed::FolderExists(folder), c.folderGone);
        EXPECT_TRUE(testbed::FolderExists(scratch.Path()));
    }
}

// The recorded install folder made a link to another folder: the program of that name there stays.
TEST(SelfDeleteCopy, ALinkAtTheRecordedFolderLeadsTheDeletionNowhere)
{
    testbed::FakeClock clock;
    testbed::ScratchFolder scratch("sdel");
    testbed::ScratchFolder victim("sdelvictim");
    testbed::ScratchProgramFiles programFiles(scratch / "PF");
    ASSERT_TRUE(CreateDirectoryA((scratch / "PF").c_str(), nullptr));
    ASSERT_TRUE(CreateDirectoryA((scratch / "PF\\Telvoric").c_str(), nullptr));
    ASSERT_TRUE(testbed::CopyTestProgram("OwnX86Hw.exe", victim / "Setup.exe"));
    ASSERT_TRUE(testbed::MakeLink(scratch / "PF\\Telvoric\\Audio", victim.Path()));
    testbed::ScopedRunLog log;
    EXPECT_FALSE(DeleteFileAndDirectory((scratch / "PF\\Telvoric\\Audio\\Setup.exe").c_str(), 0, 0, TRUE));
    EXPECT_TRUE(testbed::FileExists(victim / "Setup.exe"));
    EXPECT_TRUE(log.Contains("nothing deleted"));
    EXPECT_TRUE(testbed::RemoveLink(scratch / "PF\\Telvoric\\Audio"));
}

TEST(SelfDeleteCopy, UninstallerWaitsNoLongerThanTheCopyLivesAndTrustsNoForeignEvent)
{
    testbed::ScratchFolder folder("sdel");
    // A copy that ends at once without signalling (it refuses the line as unknown switches).
    const std::string copy = folder / "ZOZE.EXE";
    ASSERT_TRUE(testbed::CopyTestProgram("Victim.exe", copy));
    const std::string uninstaller = folder / "Setup.exe";

    DWORD start = GetTickCount();
    EXPECT_FALSE(ScheduleSelfDeletionTask(copy.c_str(), uninstaller.c_str(), "ALL", 0, 0, FALSE));
    EXPECT_LT(GetTickCount() - start, SELF_DELETE_SIGNAL_WAIT_MS / 2) << "the copy's end ends the wait";

    // An event of the name that someone else made could be set by anyone: nothing is started.
    char szEvent[32];
    wsprintfA(szEvent, SELF_DELETE_EVENT_FORMAT, GetCurrentProcessId());
    HANDLE hForeign = CreateEventA(nullptr, TRUE, TRUE, szEvent);
    ASSERT_NE(hForeign, (HANDLE)NULL);
    EXPECT_FALSE(ScheduleSelfDeletionTask(copy.c_str(), uninstaller.c_str(), "ALL", 0, 0, FALSE));
    CloseHandle(hForeign);

    // A filter that would shift the copy's reading of its line.
    EXPECT_FALSE(ScheduleSelfDeletionTask(copy.c_str(), uninstaller.c_str(), "A\" \"C:\\", 0, 0, FALSE));
}

TEST(SelfDeleteCopy, RecordedInstallFolderIsTheFolderOfTheRecordedUninstaller)
{
    struct Case {
        const char* name;
        const char* recorded;   // "UninstallPath", nullptr: none
        BOOL expected;
    } cases[] = {
        {"same folder", "C:\\Program Files\\Telvoric\\Audio\\Setup.exe", TRUE},
        {"quoted, other case, other file", "\"c:\\program files\\telvoric\\AUDIO\\Uninst.exe\"", TRUE},
        {"the folder above", "C:\\Program Files\\Telvoric\\Setup.exe", FALSE},
        {"another folder", "C:\\Users\\Someone\\Downloads\\Setup.exe", FALSE},
        {"no record", nullptr, FALSE},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        testbed::ScratchRegKey parms(GetStoredUninstallerView());
        if (c.recorded != nullptr) {
            ASSERT_TRUE(testbed::RawSetValue(HKEY_LOCAL_MACHINE, parms.SubKey(), GetStoredUninstallerView(), "UninstallPath",
                                             REG_SZ, c.recorded));
        }
        EXPECT_EQ(IsRecordedInstallFolder("C:\\Program Files\\Telvoric\\Audio\\Setup.exe", parms.SubKey().c_str()),
                  c.expected);
    }
}

namespace {

const char kChildCopyVariable[] = "SELF_DELETE_CHILD_COPY";
const char kChildUninstallerVariable[] = "SELF_DELETE_CHILD_UNINSTALLER";

std::string ReadVariable(const char* pszName)
{
    char szValue[MAX_PATH] = "";
    GetEnvironmentVariableA(pszName, szValue, MAX_PATH);
    return szValue;
}

} // namespace

// The uninstaller's end: run by the test below in a process of its own, whose current folder is
// the uninstaller's, as an uninstaller started from its own folder has it.
TEST(SelfDeleteCopyChild, DISABLED_StartsTheCopyAtItsEnd)
{
    const std::string copy = ReadVariable(kChildCopyVariable);
    const std::string uninstaller = ReadVariable(kChildUninstallerVariable);
    ASSERT_FALSE(copy.empty() || uninstaller.empty());
    ASSERT_TRUE(ScheduleSelfDeletionTask(copy.c_str(), uninstaller.c_str(), "ALL", 0, 0, TRUE));
}

TEST(SelfDeleteCopy, TheCopyOfAnUninstallerRunningInItsOwnFolderDeletesThatFolder)
{
    // The maker's folder below Program Files is shared with the uninstaller and update clean-ups.
    testbed::SharedStateLock isdel("ISDel");
    testbed::SharedStateLock makerFolders("MUPCleanUp");
    testbed::ScratchFolder scratch("sdel");
    char szProgramFiles[MAX_PATH] = {};
    ASSERT_NE(0u, ExpandEnvironmentStringsA("%ProgramFiles%", szProgramFiles, MAX_PATH));
    const std::string folder = std::string(szProgramFiles) + "\\Telvoric\\" + testbed::UniqueName("Audio");
    const std::string uninstaller = folder + "\\Setup.exe";
    ASSERT_TRUE(testbed::CopyTestProgram("OwnX86Hw.exe", uninstaller));
    // Where the uninstall makes the copy (its folder's name marked after the last dot): a file of
    // the copy's name elsewhere is none.
    testbed::ScratchFolder copyFolder("Audio.ZOZE", testbed::WindowsTempFolder());
    const std::string copy = copyFolder / "ZOZE.EXE";
    std::string setupExe = "Z:" SETUP_EXE_PATH;
    for (char& c : setupExe)
        if (c == '/')
            c = '\\';
    ASSERT_TRUE(CopyFileA(setupExe.c_str(), copy.c_str(), FALSE));

    char szExe[MAX_PATH];
    ASSERT_NE(0u, GetModuleFileNameA(nullptr, szExe, MAX_PATH));
    SetEnvironmentVariableA(kChildCopyVariable, copy.c_str());
    SetEnvironmentVariableA(kChildUninstallerVariable, uninstaller.c_str());
    const long exitCode = testbed::RunProgram(std::string("\"") + szExe +
                                                  "\" --gtest_filter=SelfDeleteCopyChild.DISABLED_StartsTheCopyAtItsEnd"
                                                  " --gtest_also_run_disabled_tests",
                                              60000, folder);
    SetEnvironmentVariableA(kChildCopyVariable, nullptr);
    SetEnvironmentVariableA(kChildUninstallerVariable, nullptr);
    ASSERT_EQ(exitCode, 0);
    // The copy has ended once its file can go.
    bool bCopyEnded = false;
    for (int i = 0; i < 120 && !bCopyEnded; ++i) {
        bCopyEnded = DeleteFileA(copy.c_str()) != FALSE;
        if (!bCopyEnded)
            Sleep(500);
    }
    EXPECT_TRUE(bCopyEnded) << "the copy still runs after a minute";
    EXPECT_FALSE(testbed::FileExists(uninstaller));
    EXPECT_FALSE(testbed::FolderExists(folder)) << "the copy held the folder it was to delete";
    testbed::RemoveTree(folder);
    RemoveDirectoryA((std::string(szProgramFiles) + "\\Telvoric").c_str());
}
