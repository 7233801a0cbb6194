// The program started from a folder a user can write runs from its copy in an administrators-only
// folder while the program started (its launcher) waits: to everyone the two are one run. The
// copy stops, counts and waits for no launcher; the caller gets the copy's exit code; a caller
// that ends the launcher ends the copy with it, and the next run is a root again.
#include "tests/endtoend/EndToEnd.h"
#include "foundation/registry/RegistryViews.h"
#include "testbed/MachineSnapshot.h"
#include "testbed/RawRegistry.h"
#include "testbed/RunLog.h"
#include "testbed/StartedProcesses.h"
#include "testbed/TestBed.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <string>
#include <vector>

#include <windows.h>

#include <tlhelp32.h>

namespace {

using endtoend::BuiltSetupExe;
using endtoend::HasText;

// The built program alone in a folder a user can write: an unpacked package of no files.
struct UserFolderProgram {
    testbed::ScratchFolder folder{"copyrun"};
    const std::string program = folder / "Setup.exe";
    const bool bReady = CopyFileA(BuiltSetupExe().c_str(), program.c_str(), FALSE) != FALSE;
};

// The lines of the root's run log of the run just made (the log goes before the run).
std::vector<std::string> CopyRunRootLog(const std::string& line, long& rc, const std::string& folder)
{
    const std::string log = endtoend::RunLogPath(endtoend::kInstallLogName);
    DeleteFileA(log.c_str());
    rc = testbed::RunProgram(line, 120000, folder);
    return testbed::ReadLogLines(log);
}

// Where Windows' compatibility assistant is told that a program it watched was an installer that
// ran its course.
const char kCompatPersisted[] =
    "Software\\Microsoft\\Windows NT\\CurrentVersion\\AppCompatFlags\\Compatibility Assistant\\Persisted";

std::string Lower(std::string text)
{
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

// The machine's changes since the snapshot that name a folder of a copy of the program in the
// folder given: the copies' folders are named after it, a dot and a unique part after the name.
std::vector<std::string> ChangesNamingACopy(const testbed::MachineSnapshot& before, const std::string& folder)
{
    const std::string copyName = Lower(folder.substr(folder.find_last_of('\\') + 1)) + ".";
    std::vector<std::string> naming;
    for (const std::string& change :
         testbed::MachineSnapshot::Take({}, testbed::SnapshotScope::WholeRun).DifferencesFrom(before))
        if (Lower(change).find(copyName) != std::string::npos)
            naming.push_back(change);
    return naming;
}

} // namespace

// Each row twice in a row: every run is the root, the copy's exit code (no device: 1) is the
// caller's, no run waits for a last instance (its launcher is none), and a stop list naming the
// program's own file leaves the waiting launcher alone. What a run leaves goes with it: nothing on
// the machine names the first run's copy (its folder, a record of its program) when the second
// starts, and Windows' compatibility assistant is told of the program the user started.
TEST(CopyRunAsOneRun, TheLauncherIsNeitherStoppedNorCountedAndTheCallerGetsTheCopysExitCode)
{
    const std::string whyNot = endtoend::WhyNoRoundTripHere();
    if (!whyNot.empty())
        GTEST_SKIP() << whyNot;
    UserFolderProgram package;
    ASSERT_TRUE(package.bReady);
    const testbed::MachineSnapshot before = testbed::MachineSnapshot::Take({}, testbed::SnapshotScope::WholeRun);
    const struct {
        const char* what;
        const char* switches;
    } rows[] = {
        {"a silent run", "-S"},
        {"a stop list naming the program's own file", "-S -K SETUP.EXE"},
        {"a stop list naming the program's own file in lower case", "-S -Ksetup.exe"},
    };
    for (const auto& row : rows) {
        for (const char* run : {"first run", "second run"}) {
            SCOPED_TRACE(std::string(row.what) + ", " + run);
            long rc = -1;
            std::vector<std::string> lines;
            {
                endtoend::SetupRunLocks lock;
                lines = CopyRunRootLog("\"" + package.program + "\" " + row.switches, rc, package.folder.Path());
            }
            EXPECT_EQ(rc, 1) << "the caller gets the copy's exit code";
            ASSERT_FALSE(lines.empty());
            EXPECT_TRUE(HasText(lines, "this run is the program's copy in an administrators-only folder"));
            // The copy carries the unpacked package's files: the log does not say their folder goes unread.
            EXPECT_TRUE(HasText(lines, "their data (the INI and INF files) is taken as found there"));
            EXPECT_FALSE(HasText(lines, "the folder it was started from is not read"));
            EXPECT_TRUE(HasText(lines, "CreateMutex - I_AM_THE_ROOT_YOR")) << "the run is the root";
            EXPECT_TRUE(HasText(lines, "CSetupApp::SetupRetVal : m_SetupParms.nRetVal = 1"));
            EXPECT_FALSE(HasText(lines, "Waiting IsLastYORRunning")) << "the copy waited for its launcher";
            EXPECT_FALSE(HasText(lines, "Found App Running")) << "the stop list found the launcher";
            const std::vector<std::string> left = ChangesNamingACopy(before, package.folder.Path());
            EXPECT_TRUE(left.empty()) << "left by the run's copy:\n" << testbed::DescribeDifferences(left);
            DWORD dwHandled = 0;
            EXPECT_TRUE(testbed::RawGetDword(HKEY_CURRENT_USER, kCompatPersisted, GetSystemKeyView(), package.program,
                                             dwHandled))
                << "the program the user started is not told handled";
        }
    }
}

// A caller that ends the launcher (a time-out) ends the copy with it: the copy's dialog goes, and
// the next run is the root, not a child of a copy left running. The copy's folder, which the ended
// launcher could not remove, goes with the next run.
TEST(CopyRunAsOneRun, ACallerThatEndsTheLauncherEndsTheCopy)
{
    const std::string whyNot = endtoend::WhyNoRoundTripHere();
    if (!whyNot.empty())
        GTEST_SKIP() << whyNot;
    UserFolderProgram package;
    ASSERT_TRUE(package.bReady);
    endtoend::SetupRunLocks lock;
    HANDLE hCopy = nullptr;
    std::string copyFolder;
    {
        endtoend::StartedProgram launcher;
        ASSERT_TRUE(launcher.Start("\"" + package.program + "\"", package.folder.Path()));
        // The interactive run shows its window and waits for the user.
        const DWORD dwStart = GetTickCount();
        while (endtoend::RunDialogs(launcher.pi.dwProcessId).empty() &&
               GetTickCount() - dwStart < testbed::ScaledWait(60000) && !launcher.Ended(100)) {
        }
        ASSERT_FALSE(endtoend::RunDialogs(launcher.pi.dwProcessId).empty()) << "the copy shows no window";
        const std::vector<DWORD> children = testbed::ChildProcessesOf(launcher.pi.dwProcessId);
        ASSERT_EQ(children.size(), 1u) << "the launcher runs its copy";
        hCopy = OpenProcess(SYNCHRONIZE | PROCESS_TERMINATE | PROCESS_QUERY_LIMITED_INFORMATION, FALSE,
                            children.front());
        ASSERT_NE(hCopy, (HANDLE)nullptr);
        char szImage[MAX_PATH] = {};
        DWORD cchImage = MAX_PATH;
        ASSERT_TRUE(QueryFullProcessImageNameA(hCopy, 0, szImage, &cchImage));
        const std::string image(szImage, cchImage);
        copyFolder = image.substr(0, image.find_last_of('\\'));
        ASSERT_TRUE(TerminateProcess(launcher.pi.hProcess, 7));
        ASSERT_TRUE(launcher.Ended(10000));
    }
    const bool bCopyEnded = WaitForSingleObject(hCopy, testbed::ScaledWait(10000)) == WAIT_OBJECT_0;
    EXPECT_TRUE(bCopyEnded) << "the copy outlives its launcher";
    if (!bCopyEnded)
        TerminateProcess(hCopy, 9);
    WaitForSingleObject(hCopy, testbed::ScaledWait(10000));
    CloseHandle(hCopy);
    EXPECT_TRUE(testbed::FolderExists(copyFolder)) << "the ended run's copy is not where it ran: " << copyFolder;
    long rc = -1;
    const std::vector<std::string> lines =
        CopyRunRootLog("\"" + package.program + "\" -S", rc, package.folder.Path());
    EXPECT_EQ(rc, 1);
    EXPECT_TRUE(HasText(lines, "CreateMutex - I_AM_THE_ROOT_YOR")) << "the next run is the root";
    EXPECT_FALSE(testbed::FolderExists(copyFolder)) << "the ended run's copy stays: " << copyFolder;
    EXPECT_TRUE(HasText(lines, "the copy's folder of a run that ended without removing it"));
    testbed::RemoveTree(copyFolder);
}
