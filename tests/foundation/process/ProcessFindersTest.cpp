// Finding and terminating processes by executable name, against copies of the victim program
// under names that no other process of the test run carries.
#include "foundation/process/ProcessControl.h"
#include "foundation/process/ToolhelpApi.h"
#include "testbed/FakeClock.h"
#include "testbed/TestBed.h"
#include "testbed/TestPrograms.h"

#include <gtest/gtest.h>
#include <cstdlib>
#include <map>
#include <memory>
#include <string>

namespace {

// WaitForExit answers with a long, so the unsigned exit code is cast once here for the comparisons
// below.
const long KILLED = static_cast<long>(KILLED_PROCESS_EXIT_CODE);
// EndAndGetExitCode's answer for a program that nothing else ended.
const long SURVIVED = static_cast<long>(testbed::RunningProgram::STILL_RUNNING_AT_TEARDOWN);

// Tests start as many victims as they need, and the fixture owns them all. m_running is declared
// last and so is destroyed first, before the folder that holds the executables.
class ProcessFinders : public testing::Test {
protected:
    // Starts a victim copy scratch\<folder>\<fileName>.
    testbed::RunningProgram& Start(const std::string& fileName, const std::string& folder = "p")
    {
        const std::string path = m_scratch / (folder + "\\" + fileName);
        // Two victims may share one file, as the TWIN pair does. The second start must not copy
        // again, because Windows refuses to overwrite the file of a running program.
        if (!testbed::FileExists(path)) {
            EXPECT_TRUE(testbed::CopyTestProgram("Victim.exe", path)) << path;
        }
        // The vector holds pointers so that references returned earlier stay valid when it grows.
        m_running.push_back(std::make_unique<testbed::RunningProgram>());
        // EXPECT is used because ASSERT cannot stand in a function that returns a value.
        EXPECT_TRUE(m_running.back()->Start(path)) << path;
        return *m_running.back();
    }

    testbed::ScratchFolder m_scratch{"finders"};
    testbed::RealToolhelp m_toolhelp;
    std::vector<std::unique_ptr<testbed::RunningProgram>> m_running;
};

// Works on its own copy, so a test can search with the lower-case form and still compare with the
// original name.
std::string Lower(std::string text)
{
    for (char& ch : text)
        ch = static_cast<char>(tolower(static_cast<unsigned char>(ch)));
    return text;
}

} // namespace

// The token stands at the end of one name, at the start of another and in two processes of the
// same name; all four must go. The unrelated victim shows that the search does not reach further
// than the token.
TEST_F(ProcessFinders, KillThisGuyMatchesEitherWayAndTerminatesEveryMatch)
{
    const std::string token = testbed::UniqueProgramName("KTG");
    const std::string other = testbed::UniqueProgramName("KEEP");
    testbed::RunningProgram& prefixed = Start("MY" + token + ".exe");
    testbed::RunningProgram& suffixed = Start(token + "X.exe");
    testbed::RunningProgram& twin1 = Start(token + "TWIN.exe");
    testbed::RunningProgram& twin2 = Start(token + "TWIN.exe");
    testbed::RunningProgram& unrelated = Start(other + ".exe");

    EXPECT_TRUE(KillThisGuy(Lower(token).c_str())) << "the request is compared in upper case";
    EXPECT_EQ(prefixed.WaitForExit(), KILLED);
    EXPECT_EQ(suffixed.WaitForExit(), KILLED);
    EXPECT_EQ(twin1.WaitForExit(), KILLED) << "every process of a name";
    EXPECT_EQ(twin2.WaitForExit(), KILLED);
    // EndAndGetExitCode ends the victim itself when it still runs, so SURVIVED proves that the
    // finder left it alone.
    EXPECT_EQ(unrelated.EndAndGetExitCode(), SURVIVED);
}

TEST_F(ProcessFinders, FindersAskOnlyForTheAccessTheyNeed)
{
    // Processes that grant reading their name and terminating, but not every right.
    const DWORD granted = PROCESS_QUERY_INFORMATION | PROCESS_QUERY_LIMITED_INFORMATION | PROCESS_VM_READ |
                          PROCESS_TERMINATE | SYNCHRONIZE;
    // Both finders have the same signature, which lets one loop call them through a pointer.
    struct Row {
        const char* name;
        BOOL (*pfnKill)(CString);
    } rows[] = {{"KillThisGuy", KillThisGuy}, {"KillThisGuyAlt", KillThisGuyAlt}};
    for (const Row& row : rows) {
        const std::string name = testbed::UniqueProgramName("NARROW");
        testbed::RunningProgram& victim = Start(name + ".exe");
        // Windows checks access when a process is opened. A finder that asked for
        // PROCESS_ALL_ACCESS would now be refused and the victim would live on.
        ASSERT_TRUE(testbed::RestrictProcessAccess(victim.Process(), granted)) << row.name;
        EXPECT_TRUE(row.pfnKill(name.c_str())) << row.name;
        // The limit of five seconds turns a victim that was not terminated into a failure instead
        // of a long wait.
        EXPECT_EQ(victim.WaitForExit(5000), KILLED) << row.name << " asked for more than it needs";
    }
}

// The folder in the request is not the one the victim runs from, so a match proves that only the
// part after the last backslash is compared.
TEST_F(ProcessFinders, KillThisGuyTakesAFullPathWhoseLastPartIsTheProgram)
{
    const std::string name = testbed::UniqueProgramName("FULL");
    testbed::RunningProgram& victim = Start(name + ".exe");
    EXPECT_TRUE(KillThisGuy(("C:\\Program Files\\Vendor\\" + Lower(name) + ".exe").c_str()));
    EXPECT_EQ(victim.WaitForExit(), KILLED);
}

// An empty text is contained in every name, so without a special case the first request would
// match every process it could open.
TEST_F(ProcessFinders, KillThisGuyWithEmptyOrUnknownNameTerminatesNothing)
{
    testbed::RunningProgram& victim = Start(testbed::UniqueProgramName("STAY") + ".exe");
    EXPECT_FALSE(KillThisGuy(""));
    EXPECT_FALSE(KillThisGuy(testbed::UniqueProgramName("NOBODY").c_str()));
    EXPECT_EQ(victim.EndAndGetExitCode(), SURVIVED);
}

TEST_F(ProcessFinders, KillThisGuyAltTerminatesOnlyTheFirstMatch)
{
    const std::string name = testbed::UniqueProgramName("ALT");
    testbed::RunningProgram& first = Start(name + ".exe");
    testbed::RunningProgram& second = Start(name + ".exe");
    // This finder does not change the case of the request, so the lower-case name finds nothing
    // and both victims are still there for the next call.
    EXPECT_FALSE(KillThisGuyAlt(Lower(name).c_str())) << "the request is used as given";
    EXPECT_TRUE(KillThisGuyAlt(name.c_str()));
    long firstCode = first.EndAndGetExitCode(), secondCode = second.EndAndGetExitCode();
    // Which twin comes first depends on the order of the process list, so either may be the
    // terminated one, but exactly one must be.
    EXPECT_TRUE((firstCode == KILLED && secondCode == SURVIVED) || (firstCode == SURVIVED && secondCode == KILLED))
        << firstCode << " " << secondCode;
    EXPECT_FALSE(KillThisGuyAlt(""));
}

// The name is passed as a CString that the function changes for the caller: it goes in as lower
// case and must come back in upper case. The prefix "the" shows that part of the process name is
// enough.
TEST_F(ProcessFinders, FindProcessIDUpperCasesTheNameAndAnswersTheProcess)
{
    const std::string name = testbed::UniqueProgramName("FIND");
    testbed::RunningProgram& victim = Start("the" + name + ".exe");
    CString csName(Lower(name).c_str());
    DWORD dwProcessId = 0;
    EXPECT_TRUE(FindProcessID(csName, &dwProcessId));
    EXPECT_EQ(dwProcessId, victim.Pid());
    EXPECT_STREQ(csName, name.c_str());

    CString csAbsent(testbed::UniqueProgramName("NOBODY").c_str());
    // A recognisable number shows that a failed search leaves the caller's variable as it was.
    dwProcessId = 12345;
    EXPECT_FALSE(FindProcessID(csAbsent, &dwProcessId));
    EXPECT_EQ(dwProcessId, 12345u);
}

TEST_F(ProcessFinders, WithoutAProcessSnapshotNothingIsFound)
{
    const std::string name = testbed::UniqueProgramName("NOSNAP");
    testbed::RunningProgram& victim = Start(name + ".exe");
    // This has to be a copy: GetToolhelpApi gives access to the table in use, and the next line
    // overwrites it.
    TOOLHELP_API_TABLE saved = GetToolhelpApi();
    GetToolhelpApi() = GetMissingToolhelpApi();
    CString csName(name.c_str());
    DWORD dwProcessId = 0;
    EXPECT_FALSE(FindProcessID(csName, &dwProcessId));
    EXPECT_FALSE(KillThisGuyAlt(name.c_str()));
    // Only EXPECT checks stand between the swap and this line, so a failed check cannot skip the
    // restore and leave later tests without snapshots.
    GetToolhelpApi() = saved;
    EXPECT_EQ(victim.EndAndGetExitCode(), SURVIVED);
}

// The program itself can match a request (a setup program named SETUP.EXE asked to stop
// "C:\...\SETUP.EXE"): a copy of this test program, under a name of its own, runs the finders on
// its own name and must live to report the result.
TEST_F(ProcessFinders, NeverTerminateTheCallingProcess)
{
    // The same test body runs in both processes. This variable, inherited from the parent, tells
    // the copy to take the child branch.
    const char* const CHILD_MARK = "TESTBED_OWN_PROCESS_CHILD";
    char self[MAX_PATH];
    GetModuleFileNameA(nullptr, self, MAX_PATH);
    if (std::getenv(CHILD_MARK) != nullptr) {
        testbed::FakeClock clock;
        std::string ownName = self;
        // Keeps what follows the last backslash: C:\T\SELF1.exe becomes SELF1.exe. Without a
        // backslash npos + 1 is 0 and the whole text stays.
        ownName = ownName.substr(ownName.find_last_of('\\') + 1);
        EXPECT_FALSE(KillThisGuy(self));
        // KillThisGuyAlt uses the request as given, so the name is put in upper case here;
        // otherwise a difference in case could explain the FALSE.
        EXPECT_FALSE(KillThisGuyAlt(CString(ownName.c_str()).MakeUpper()));
        CString csName(ownName.c_str());
        DWORD dwProcessId = 0;
        EXPECT_FALSE(FindProcessID(csName, &dwProcessId));
        _CLOSE_APP_WINDOW_DATA data;
        data.csAppName = ownName.c_str();
        EXPECT_FALSE(SendExitMsgToApp(&data));
        // The child must stop here, or each copy would start another one.
        return;
    }
    const std::string copy = m_scratch / (testbed::UniqueProgramName("SELF") + ".exe");
    ASSERT_TRUE(CopyFileA(self, copy.c_str(), FALSE));
    SetEnvironmentVariableA(CHILD_MARK, "1");
    std::string output;
    long code = testbed::RunCapture("\"" + copy + "\" --gtest_filter=ProcessFinders.NeverTerminateTheCallingProcess",
                                    output);
    // Removes the mark again, so that programs started by later tests do not inherit it.
    SetEnvironmentVariableA(CHILD_MARK, nullptr);
    EXPECT_EQ(code, 0) << output;
    // Google Test also exits with 0 when its filter matches no test, so the output has to show
    // that the one test ran and passed.
    EXPECT_NE(output.find("[  PASSED  ] 1 test"), std::string::npos) << output;
}
