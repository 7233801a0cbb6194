/*
 * Asks CFileUtils whether programs run and to terminate them, and reads the account a process runs
 * under, all against copies of the victim program. Run copies the victim to a path and starts it,
 * and the test then asks by name, by path or by handle. Names are looked up anywhere on the
 * machine, so the tests give their copies unique names; paths must single out one copy among
 * several of the same name.
 */
#include "foundation/files/CFileUtils.h"

#include "foundation/process/ProcessQueries.h"
#include "testbed/FakeClock.h"
#include "testbed/TestBed.h"
#include "testbed/TestPrograms.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// The programs are local variables of the tests, so they are gone before the fixture removes the
// folder they were started from.
class ProcessQueriesTest : public ::testing::Test {
protected:
    // Starts a copy of the victim under this path; it runs until the test ends.
    void Run(testbed::RunningProgram& program, const std::string& path)
    {
        ASSERT_TRUE(testbed::CopyTestProgram("Victim.exe", path));
        // The victim sleeps for a minute, far longer than a test takes, so it cannot end on its
        // own in between.
        ASSERT_TRUE(program.Start(path, "-sleep 60000"));
    }

    testbed::RealToolhelp m_toolhelp;
    testbed::ScratchFolder m_scratch{"procq"};
    CFileUtils m_fileUtils;
};

} // namespace

TEST_F(ProcessQueriesTest, IsProcessRunningMatchesNamesEitherWayAndPathsWithAColon)
{
    // Names of this test alone, so that no other test's processes answer.
    std::string unique = testbed::UniqueName("q");
    // The X in front lets the query starting with SETUP be a real part of the process name without
    // being equal to it.
    std::string base = "XSETUP" + unique + ".EXE";
    std::string path = m_scratch / base;
    testbed::RunningProgram program;
    Run(program, path);

    struct Row { const char* name; std::string query; BOOL running; };
    // A query with a colon is compared as a whole path, so the right file name in C:\Elsewhere
    // does not count. Without one, part of the name in any case is enough, but an empty query
    // matches nothing.
    const Row rows[] = {
        {"the exact name", base, TRUE},
        {"a name that the process name contains", "SETUP" + unique + ".EXE", TRUE},
        {"lower case", "xsetup" + unique + ".exe", TRUE},
        {"the full path", path, TRUE},
        {"a full path in another folder", "C:\\Elsewhere\\" + base, FALSE},
        {"another name", "OTHER" + unique + ".EXE", FALSE},
        {"an empty name", "", FALSE},
    };
    for (const Row& row : rows)
        EXPECT_EQ(m_fileUtils.IsProcessRunning(row.query.c_str()), row.running) << row.name;
}

TEST_F(ProcessQueriesTest, IsAppRunningWantsTheExactPathOfAProcessOfThisUser)
{
    std::string path = m_scratch / (testbed::UniqueName("app") + ".exe");
    testbed::RunningProgram program;
    Run(program, path);

    EXPECT_TRUE(m_fileUtils.IsAppRunning(path.c_str()));
    // Windows paths ignore case, so the upper-case form must find the same process.
    std::string upper = path;
    for (char& ch : upper)
        ch = static_cast<char>(toupper(static_cast<unsigned char>(ch)));
    EXPECT_TRUE(m_fileUtils.IsAppRunning(upper.c_str()));
    EXPECT_FALSE(m_fileUtils.IsAppRunning((m_scratch / "other.exe").c_str()));
}

TEST_F(ProcessQueriesTest, TerminateAppAsksOnlyForTheAccessItNeeds)
{
    std::string name = testbed::UniqueName("NARROWQ") + ".exe";
    testbed::RunningProgram program;
    Run(program, m_scratch / name);
    // Leaves out rights that TerminateApp has no need for; a request for full access would be
    // refused and the program would keep running.
    ASSERT_TRUE(testbed::RestrictProcessAccess(program.Process(), PROCESS_QUERY_INFORMATION |
                                                                      PROCESS_QUERY_LIMITED_INFORMATION |
                                                                      PROCESS_VM_READ | PROCESS_TERMINATE | SYNCHRONIZE));
    EXPECT_TRUE(m_fileUtils.TerminateApp((m_scratch / name).c_str()));
    // WaitForExit answers -2 for a program that has not ended, so any other value means that it is
    // gone.
    EXPECT_NE(program.WaitForExit(5000), -2) << "the program still runs";
}

TEST_F(ProcessQueriesTest, TerminateAppEndsOnlyTheCopyThatRunsFromThatPath)
{
    std::string name = testbed::UniqueName("term") + ".exe";
    testbed::ScratchFolder otherFolder("procq2");
    testbed::RunningProgram here;
    testbed::RunningProgram there;
    Run(here, m_scratch / name);
    Run(there, otherFolder / name);

    EXPECT_TRUE(m_fileUtils.TerminateApp((m_scratch / name).c_str()));
    // Cast to long this is -1, the exit code TerminateApp leaves, and so it differs from the -2 of
    // a program still running.
    EXPECT_EQ(here.WaitForExit(10000), static_cast<long>(0xFFFFFFFF));
    // The second copy has the same file name in another folder, so a search by name alone would
    // have ended it too.
    EXPECT_TRUE(there.IsRunning());

    EXPECT_FALSE(m_fileUtils.TerminateApp((m_scratch / name).c_str())) << "nothing left to end";
}

TEST_F(ProcessQueriesTest, TheAccountOfAProcessIsTheUserWhoStartedIt)
{
    char szUser[256];
    DWORD cchUser = sizeof szUser;
    ASSERT_TRUE(GetUserNameA(szUser, &cchUser));
    LPCSTR pszOwn = GetProcessAccountName();
    ASSERT_NE(pszOwn, nullptr);
    // This answer is compared before the next call, so the test does not rely on the two results
    // having separate storage.
    EXPECT_STREQ(pszOwn, szUser);

    std::string path = m_scratch / "account.exe";
    testbed::RunningProgram program;
    Run(program, path);
    LPCSTR pszChild = GetProcessAccountName(program.Process());
    ASSERT_NE(pszChild, nullptr);
    EXPECT_STREQ(pszChild, szUser);
}
