// A child started tied to this process: it runs and ends as it would while the job's handle is
// kept, and the system ends it when the last handle goes (as when this process is ended), while
// what the child started runs on.
#include "foundation/launch/TiedChildStart.h"

#include "testbed/StartedProcesses.h"
#include "testbed/TestBed.h"
#include "testbed/TestPrograms.h"
#include "testbed/WaitScale.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <tlhelp32.h>

namespace {

// Owns what StartTiedChild hands back. The destructor's body ends the process first; hJob is
// released after it, as a member, so a test that stops early leaves no child behind.
struct TiedStarted {
    PROCESS_INFORMATION pi = {};
    CKernelHandle hJob;
    ~TiedStarted()
    {
        // pi starts zeroed, so a start that failed leaves nothing to close. Ending a process that
        // has already finished does not change its exit code.
        if (pi.hProcess != nullptr) {
            TerminateProcess(pi.hProcess, 9);
            CloseHandle(pi.hProcess);
            CloseHandle(pi.hThread);
        }
    }
};

} // namespace

TEST(TiedChildStart, TheChildRunsItsCourseWhileTheJobIsKept)
{
    testbed::ScratchFolder scratch("tied");
    const std::string program = scratch / "Tied.exe";
    ASSERT_TRUE(testbed::CopyTestProgram("Victim.exe", program));
    std::string line = "\"" + program + "\" -sleep 200 -exit 5";
    TiedStarted child;
    // The program is given twice: as a path, and quoted at the head of the writable command line,
    // where the child finds its own name.
    ASSERT_TRUE(StartTiedChild(program.c_str(), &line[0], scratch.Path().c_str(), &child.pi, &child.hJob));
    EXPECT_TRUE(child.hJob.IsValid()) << "the child is tied";
    ASSERT_EQ(WaitForSingleObject(child.pi.hProcess, testbed::ScaledWait(30000)), WAIT_OBJECT_0);
    DWORD dwExitCode = 0;
    EXPECT_TRUE(GetExitCodeProcess(child.pi.hProcess, &dwExitCode));
    // A child ended from outside would show another code, such as the 9 used by the destructor
    // above; 5 means it reached its own end.
    EXPECT_EQ(dwExitCode, 5u) << "the child's own exit code";
}

TEST(TiedChildStart, TheChildEndsWithTheJobButWhatItStartedRunsOn)
{
    testbed::ScratchFolder scratch("tied");
    const std::string program = scratch / "Tied.exe";
    const std::string grandchild = scratch / "Untied.exe";
    ASSERT_TRUE(testbed::CopyTestProgram("Victim.exe", program));
    ASSERT_TRUE(testbed::CopyTestProgram("Victim.exe", grandchild));
    const std::string ready = testbed::UniqueName("tiedready");
    // A manual-reset event, created unset before the child starts, so the child can find it by
    // name and the signal is not lost if it comes before the wait.
    HANDLE hReady = CreateEventA(nullptr, TRUE, FALSE, ready.c_str());
    ASSERT_NE(hReady, (HANDLE)nullptr);
    // The grandchild's command line is one quoted argument of -child, so its inner quotes are
    // escaped with backslashes and reach the child as plain quotes.
    std::string line = "\"" + program + "\" -sleep 60000 -child \"\\\"" + grandchild + "\\\" -sleep 60000\" -ready " + ready;
    TiedStarted child;
    ASSERT_TRUE(StartTiedChild(program.c_str(), &line[0], scratch.Path().c_str(), &child.pi, &child.hJob));
    // Listing the children before this signal could find none yet.
    ASSERT_EQ(WaitForSingleObject(hReady, testbed::ScaledWait(30000)), WAIT_OBJECT_0);
    CloseHandle(hReady);
    const std::vector<DWORD> started = testbed::ChildProcessesOf(child.pi.dwProcessId);
    ASSERT_EQ(started.size(), 1u) << "the child started its own";
    // Opened while the child still lives: the handle keeps pointing to this process, whatever
    // becomes of its id or its parent.
    HANDLE hGrandchild = OpenProcess(SYNCHRONIZE | PROCESS_TERMINATE, FALSE, started.front());
    ASSERT_NE(hGrandchild, (HANDLE)nullptr);
    // A wait of 0 ms just asks for the state. The child must still run here, or its end below
    // would prove nothing about the job.
    EXPECT_EQ(WaitForSingleObject(child.pi.hProcess, 0), static_cast<DWORD>(WAIT_TIMEOUT));
    child.hJob.Reset();
    EXPECT_EQ(WaitForSingleObject(child.pi.hProcess, testbed::ScaledWait(10000)), WAIT_OBJECT_0)
        << "the child outlives its job";
    // The pause of 500 ms gives an end that spreads to the grandchild time to show.
    EXPECT_EQ(WaitForSingleObject(hGrandchild, 500), static_cast<DWORD>(WAIT_TIMEOUT))
        << "what the child started ended with it";
    // Nothing ties this process to the test, and it would sleep on for a minute with its program
    // file in use.
    TerminateProcess(hGrandchild, 9);
    CloseHandle(hGrandchild);
}
