/*
 * Checks the lookup of user names for the current thread, for another process and for a token. The
 * expected name comes from GetUserNameA, so no account name is fixed here.
 */
#include "foundation/system/UserAccounts.h"
#include "testbed/TestBed.h"
#include "testbed/TestPrograms.h"

#include <gtest/gtest.h>
#include <cstring>

namespace {
std::string ThreadUserName()
{
    char name[256];
    DWORD size = sizeof name;
    return GetUserNameA(name, &size) ? name : "";
}
} // namespace

TEST(UserAccounts, GetCurrentUserNameNamesTheThreadsUser)
{
    char buffer[USER_NAME_BUFFER_SIZE];
    strcpy(buffer, "untouched");
    ASSERT_TRUE(GetCurrentUserName(buffer));
    EXPECT_EQ(ThreadUserName(), buffer);
    EXPECT_FALSE(GetCurrentUserName(nullptr));
}

TEST(UserAccounts, GetProcessUserNameNamesTheAccountOfOtherProcesses)
{
    // The started program runs under the same account as the test, so ThreadUserName gives the
    // expected user.
    testbed::RunningProgram victim;
    ASSERT_TRUE(victim.Start(testbed::TestProgramPath("Victim.exe")));
    CString csUser("old"), csDomain("old");
    EXPECT_EQ(GetProcessUserName(victim.Pid(), csUser, csDomain), S_OK);
    // Account names are not case-sensitive, and two lookups may spell them differently.
    EXPECT_EQ(lstrcmpiA(csUser, ThreadUserName().c_str()), 0) << csUser.GetString();
    EXPECT_FALSE(csDomain.IsEmpty());

    EXPECT_EQ(GetProcessUserName(0xFFFFFFF0, csUser, csDomain), E_FAIL) << "no such process";
}

TEST(UserAccounts, GetUserFromTokenEmptiesItsAnswersForANullToken)
{
    // The old contents prove that a failed call clears both strings.
    CString csUser("old"), csDomain("old");
    EXPECT_FALSE(GetUserFromToken(nullptr, csUser, csDomain));
    EXPECT_TRUE(csUser.IsEmpty());
    EXPECT_TRUE(csDomain.IsEmpty());
}
