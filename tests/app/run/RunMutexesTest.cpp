// Root and child instances: which instance creates the run mutexes, and which existing root
// mutex it believes.
#include "app/run/RunMutexes.h"
#include "testbed/OwnMutex.h"
#include "testbed/SquattedName.h"
#include "testbed/TestBed.h"

#include <aclapi.h>
#include <sddl.h>

#include <gtest/gtest.h>
#include <map>
#include <string>

namespace {

// Three object names made afresh for each test or table row, so that one left open elsewhere does
// not decide the outcome. The strings are members beside names because names is filled from their
// c_str() pointers, which stay valid only while the strings live unchanged. Copying the struct
// would not point names at the copied strings.
struct TestMutexNames {
    TestMutexNames()
        : root("Global\\" + testbed::UniqueName("root")), noRqi("Global\\" + testbed::UniqueName("norqi")),
          coInst("Global\\" + testbed::UniqueName("coinst"))
    {
        names = {root.c_str(), noRqi.c_str(), coInst.c_str()};
    }
    std::string root, noRqi, coInst;
    RUN_MUTEX_NAMES names;
};

// Releases what OpenRunMutexes left in the state; a child has neither handle, hence the NULL
// tests. The fields are not cleared, so call this once per state. Windows drops a mutex name with
// its last handle, which is what lets a later instance create it again.
void CloseState(RUN_MUTEX_STATE& state)
{
    if (state.hRootMutex)
        CloseHandle(state.hRootMutex);
    if (state.hRootNoRQIMutex)
        CloseHandle(state.hRootNoRQIMutex);
}

} // namespace

TEST(RunMutexes, FirstInstanceIsRootAndLaterOnesAreChildren)
{
    TestMutexNames n;
    RUN_MUTEX_STATE root;
    OpenRunMutexes(n.names, &root);
    ASSERT_NE(root.hRootMutex, (HANDLE)NULL);
    EXPECT_NE(root.hRootNoRQIMutex, (HANDLE)NULL);
    EXPECT_FALSE(root.bCoInstRunning);
    // The message names the mutex without its "Global\" prefix, which is seven characters long,
    // hence substr(7) here and in the other tests.
    EXPECT_EQ(std::string(root.csRootMessage.GetString()), "CreateMutex - " + n.root.substr(7));
    EXPECT_EQ(std::string(root.csNoRQIMessage.GetString()), "CreateMutex - " + n.noRqi.substr(7));

    RUN_MUTEX_STATE child;
    OpenRunMutexes(n.names, &child);
    EXPECT_EQ(child.hRootMutex, (HANDLE)NULL);
    EXPECT_EQ(child.hRootNoRQIMutex, (HANDLE)NULL);
    EXPECT_TRUE(child.csRootMessage.IsEmpty());
    EXPECT_TRUE(child.csNoRQIMessage.IsEmpty());
    // Normally closes nothing, as both handles are expected to be NULL. If the child did get one,
    // it must go now, or it would keep the root name alive and spoil the last step.
    CloseState(child);

    // Once the root has ended, the next instance is a root again.
    CloseState(root);
    RUN_MUTEX_STATE next;
    OpenRunMutexes(n.names, &next);
    EXPECT_NE(next.hRootMutex, (HANDLE)NULL);
    CloseState(next);
}

TEST(RunMutexes, CoInstallerMutexIsOnlyTestedAndSuppressesTheNoRqiMutex)
{
    TestMutexNames n;
    // Held before OpenRunMutexes runs and until the end. It affects only the second mutex: the
    // instance still becomes root, but gets no hRootNoRQIMutex.
    HANDLE hCoInst = testbed::CreateOwnMutex(n.coInst);
    ASSERT_NE(hCoInst, (HANDLE)NULL);
    RUN_MUTEX_STATE state;
    OpenRunMutexes(n.names, &state);
    EXPECT_NE(state.hRootMutex, (HANDLE)NULL);
    EXPECT_EQ(state.hRootNoRQIMutex, (HANDLE)NULL);
    EXPECT_TRUE(state.bCoInstRunning);
    EXPECT_EQ(std::string(state.csCoInstMessage.GetString()), "Found Mutex - " + n.coInst.substr(7));
    EXPECT_TRUE(state.csNoRQIMessage.IsEmpty());
    // A NULL field does not prove that nothing was created, so the name itself is looked up as
    // another process would do it.
    HANDLE hNoRqi = OpenMutexA(SYNCHRONIZE, FALSE, n.noRqi.c_str());
    EXPECT_EQ(hNoRqi, (HANDLE)NULL) << "the no-co-installer mutex must not exist";
    if (hNoRqi)
        CloseHandle(hNoRqi);
    CloseState(state);
    CloseHandle(hCoInst);
}

TEST(RunMutexes, ACoInstallerMutexCountsOnlyWhenAnAccountThatMayInstallMadeIt)
{
    struct Row {
        const char* name;
        // Owner (O:) and access list (D:) of the planted mutex. The first three rows all give
        // everyone full access and differ only in the owner, so it is the owner that decides
        // whether the mutex counts.
        const char* sddl;  // NULL: an event holds the name
        bool counts;
        const char* message;  // after "<name> : "; empty when it counts
    } rows[] = {
        {"made by the system", "O:SYD:(A;;GA;;;WD)", true, ""},
        {"made by the administrators", "O:BAD:(A;;GA;;;WD)", true, ""},
        {"made by another account", "O:S-1-5-21-7-7-7-1001D:(A;;GA;;;WD)", false, "it is owned by another account"},
        {"unreadable", "O:S-1-5-21-7-7-7-1001D:(A;;0x00100000;;;WD)", false, "its access list refuses it to be verified"},
        {"an event", nullptr, false, "the name is held by an object of another kind"},
    };
    for (const Row& row : rows) {
        TestMutexNames n;
        testbed::SquattedName squatter(n.coInst, row.sddl);
        ASSERT_TRUE(squatter.IsHeld()) << row.name;

        RUN_MUTEX_STATE state;
        OpenRunMutexes(n.names, &state);

        EXPECT_EQ(state.bCoInstRunning != FALSE, row.counts) << row.name;
        // The two checks go together: a mutex that does not count must not suppress the other one
        // either. For "made by another account", counts is false, so this handle has to be
        // non-NULL.
        EXPECT_EQ(state.hRootNoRQIMutex == NULL, row.counts) << row.name << ": the no-co-installer mutex";
        const std::string expected = row.counts ? "Found Mutex - " + n.coInst.substr(7)
                                                : "Untrusted Mutex - " + n.coInst.substr(7) + " : " + row.message;
        EXPECT_EQ(std::string(state.csCoInstMessage.GetString()), expected) << row.name;
        CloseState(state);
    }
}

TEST(RunMutexes, CreatedMutexCarriesTheExplicitAccessList)
{
    TestMutexNames n;
    RUN_MUTEX_STATE state;
    OpenRunMutexes(n.names, &state);
    ASSERT_NE(state.hRootMutex, (HANDLE)NULL);
    HANDLE hRead = OpenMutexA(READ_CONTROL, FALSE, n.root.c_str());
    ASSERT_NE(hRead, (HANDLE)NULL);
    // Points into the block that GetSecurityInfo returns in pSD. Only pSD is freed, and only after
    // the last entry has been read.
    PACL pDacl = nullptr;
    PSECURITY_DESCRIPTOR pSD = nullptr;
    ASSERT_EQ(GetSecurityInfo(hRead, SE_KERNEL_OBJECT, DACL_SECURITY_INFORMATION, nullptr, nullptr, &pDacl, nullptr,
                              &pSD),
              (DWORD)ERROR_SUCCESS);
    ASSERT_NE(pDacl, nullptr) << "a NULL access list lets anyone take the mutex over";
    // Masks by account, so the order of the entries does not matter. A second entry for the same
    // account would overwrite the first, so the size counts accounts rather than entries.
    std::map<std::string, DWORD> masks;
    for (DWORD i = 0; i < pDacl->AceCount; ++i) {
        ACCESS_ALLOWED_ACE* pAce = nullptr;
        ASSERT_TRUE(GetAce(pDacl, i, reinterpret_cast<void**>(&pAce)));
        // SidStart and Mask are read through the layout of an allow entry, so the type has to be
        // checked first. A deny entry ends the test here.
        ASSERT_EQ(pAce->Header.AceType, ACCESS_ALLOWED_ACE_TYPE);
        char* pszSid = nullptr;
        ASSERT_TRUE(ConvertSidToStringSidA(&pAce->SidStart, &pszSid));
        masks[pszSid] = pAce->Mask;
        LocalFree(pszSid);
    }
    // Must come before the lookups below: operator[] adds a missing account with mask 0 and would
    // change the count.
    EXPECT_EQ(masks.size(), 3u);
    // The accounts are the local system, the administrators group and, as S-1-1-0, everyone, who
    // may wait on the mutex and read its security but not change it.
    EXPECT_EQ(masks["S-1-5-18"], (DWORD)MUTEX_ALL_ACCESS);
    EXPECT_EQ(masks["S-1-5-32-544"], (DWORD)MUTEX_ALL_ACCESS);
    EXPECT_EQ(masks["S-1-1-0"], (DWORD)(SYNCHRONIZE | READ_CONTROL)) << "everyone must be able to verify the genuine mutex";
    LocalFree(pSD);
    CloseHandle(hRead);
    CloseState(state);
}

TEST(RunMutexes, AnyRootObjectThatCannotBeVerifiedIsAnUntrustedSquatter)
{
    // Squatters of another account (an owner this process is not), with each access list, and an
    // object of another kind under the name.
#define SQUATTER_OWNER "O:S-1-5-21-7-7-7-1001"
    struct Row {
        const char* name;
        // The row that refuses waiting still gets the foreign-owner verdict, so the check needs no
        // right to wait. An empty list ("D:") grants nothing to a process that is not the owner,
        // so there even the owner stays unknown.
        const char* sddl;  // NULL: an event holds the name
        MARKER_MUTEX_TRUST trust;
        const char* reason;
    } rows[] = {
        {"owned by another account", SQUATTER_OWNER "D:(A;;GA;;;WD)", MARKER_MUTEX_FOREIGN_OWNER, "owned by another account"},
        {"refuses reading", SQUATTER_OWNER "D:(A;;0x00100000;;;WD)", MARKER_MUTEX_ACCESS_DENIED, "refuses it to be verified"},
        {"refuses waiting", SQUATTER_OWNER "D:(A;;0x00020000;;;WD)", MARKER_MUTEX_FOREIGN_OWNER, "owned by another account"},
        {"refuses everything", SQUATTER_OWNER "D:", MARKER_MUTEX_ACCESS_DENIED, "refuses it to be verified"},
        {"an event", nullptr, MARKER_MUTEX_OTHER_KIND, "an object of another kind"},
    };
#undef SQUATTER_OWNER
    for (const Row& row : rows) {
        TestMutexNames n;
        testbed::SquattedName squatter(n.root, row.sddl);
        ASSERT_TRUE(squatter.IsHeld()) << row.name;
        EXPECT_EQ(GetMarkerMutexTrust(n.root.c_str()), row.trust) << row.name;
        EXPECT_FALSE(IsMarkerMutexTrusted(n.root.c_str())) << row.name;

        RUN_MUTEX_STATE state;
        OpenRunMutexes(n.names, &state);
        // A non-NULL handle means "this instance is root", not "this instance owns the name": in
        // the event row no mutex can be opened or created under that name, yet a handle is still
        // expected.
        EXPECT_NE(state.hRootMutex, (HANDLE)NULL) << row.name << ": an untrusted squatter made this instance a child";
        EXPECT_NE(state.hRootNoRQIMutex, (HANDLE)NULL) << row.name;
        std::string message = state.csRootMessage.GetString();
        // rfind with position 0 matches only at the start, so this tests the prefix; the reason is
        // then searched for anywhere in the message.
        EXPECT_EQ(message.rfind("Untrusted Mutex - " + n.root.substr(7) + " : ", 0), 0u) << row.name << ": " << message;
        EXPECT_NE(message.find(row.reason), std::string::npos) << row.name << ": " << message;
        CloseState(state);
    }
}

TEST(RunMutexes, NoRqiNameHeldByAnotherKindOfObjectIsLoggedAsUntrusted)
{
    TestMutexNames n;
    // Only the second name is taken, so the instance must still become root and merely report the
    // clash.
    HANDLE hSquat = CreateEventA(nullptr, TRUE, FALSE, n.noRqi.c_str());
    ASSERT_NE(hSquat, (HANDLE)NULL);
    RUN_MUTEX_STATE state;
    OpenRunMutexes(n.names, &state);
    EXPECT_NE(state.hRootMutex, (HANDLE)NULL);
    EXPECT_EQ(std::string(state.csNoRQIMessage.GetString()),
              "Untrusted Mutex - " + n.noRqi.substr(7) + " : the name is held by an object of another kind");
    CloseState(state);
    CloseHandle(hSquat);
}

TEST(RunMutexes, MissingRootMutexIsNotFoundRatherThanRefused)
{
    TestMutexNames n;
    // The fresh name was never created. This result has to stay distinct from
    // MARKER_MUTEX_ACCESS_DENIED, which means that something does hold the name.
    EXPECT_EQ(GetMarkerMutexTrust(n.root.c_str()), MARKER_MUTEX_NOT_FOUND);
}

TEST(RunMutexes, RootMutexOfThisAccountIsTrusted)
{
    TestMutexNames n;
    RUN_MUTEX_STATE root;
    OpenRunMutexes(n.names, &root);
    ASSERT_NE(root.hRootMutex, (HANDLE)NULL);
    // Asked while the root handle is still open, since closing it would remove the name. The mutex
    // made by OpenRunMutexes must pass the very check that the planted ones fail.
    EXPECT_TRUE(IsMarkerMutexTrusted(n.root.c_str()));
    CloseState(root);
}

