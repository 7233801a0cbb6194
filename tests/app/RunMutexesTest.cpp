// Root and child instances: which instance creates the run mutexes, and which existing root
// mutex it believes.
#include "app/RunMutexes.h"
#include "testbed/TestBed.h"

#include <aclapi.h>
#include <sddl.h>

#include <gtest/gtest.h>
#include <map>
#include <string>

namespace {

// Gives each test its own three mutex names, so that neither a parallel test run nor a real
// instance can change the outcome. The "Global\" prefix puts them into the namespace that all
// sessions share. The strings are built before the constructor's body takes their c_str()
// pointers, and they must stay unchanged while names is in use.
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

// An instance that created nothing has NULL handles, which are skipped. The handles are not reset
// here, so call this once for each state.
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
    // substr(7) cuts off "Global\", which is seven characters long: the messages carry the bare
    // mutex name.
    EXPECT_EQ(std::string(root.csRootMessage.GetString()), "CreateMutex - " + n.root.substr(7));
    EXPECT_EQ(std::string(root.csNoRQIMessage.GetString()), "CreateMutex - " + n.noRqi.substr(7));

    // Opened while the first state still holds its handles; that is what makes this second call a
    // child, which keeps no handle and has no message to log.
    RUN_MUTEX_STATE child;
    OpenRunMutexes(n.names, &child);
    EXPECT_EQ(child.hRootMutex, (HANDLE)NULL);
    EXPECT_EQ(child.hRootNoRQIMutex, (HANDLE)NULL);
    EXPECT_TRUE(child.csRootMessage.IsEmpty());
    EXPECT_TRUE(child.csNoRQIMessage.IsEmpty());
    CloseState(child);

    // Once the root has ended, the next instance is a root again.
    CloseState(root);
    // Windows removes a named mutex with its last handle, so after both states are closed the name
    // is free again.
    RUN_MUTEX_STATE next;
    OpenRunMutexes(n.names, &next);
    EXPECT_NE(next.hRootMutex, (HANDLE)NULL);
    CloseState(next);
}

TEST(RunMutexes, CoInstallerMutexIsOnlyTestedAndSuppressesTheNoRqiMutex)
{
    TestMutexNames n;
    // Plays the running co-installer; the handle has to stay open until the checks are done, or
    // the name would be gone.
    HANDLE hCoInst = CreateMutexA(nullptr, FALSE, n.coInst.c_str());
    ASSERT_NE(hCoInst, (HANDLE)NULL);
    RUN_MUTEX_STATE state;
    OpenRunMutexes(n.names, &state);
    EXPECT_NE(state.hRootMutex, (HANDLE)NULL);
    EXPECT_EQ(state.hRootNoRQIMutex, (HANDLE)NULL);
    EXPECT_TRUE(state.bCoInstRunning);
    EXPECT_EQ(std::string(state.csCoInstMessage.GetString()), "Found Mutex - " + n.coInst.substr(7));
    EXPECT_TRUE(state.csNoRQIMessage.IsEmpty());
    // Asked while state is still open: a mutex created by OpenRunMutexes would live through its
    // handle and be found here.
    HANDLE hNoRqi = OpenMutexA(SYNCHRONIZE, FALSE, n.noRqi.c_str());
    EXPECT_EQ(hNoRqi, (HANDLE)NULL) << "the no-co-installer mutex must not exist";
    if (hNoRqi)
        CloseHandle(hNoRqi);
    CloseState(state);
    CloseHandle(hCoInst);
}

TEST(RunMutexes, CreatedMutexCarriesTheExplicitAccessList)
{
    TestMutexNames n;
    RUN_MUTEX_STATE state;
    OpenRunMutexes(n.names, &state);
    ASSERT_NE(state.hRootMutex, (HANDLE)NULL);
    // READ_CONTROL is the right needed to read the access list, and SYNCHRONIZE alone would not
    // give it.
    HANDLE hRead = OpenMutexA(READ_CONTROL, FALSE, n.root.c_str());
    ASSERT_NE(hRead, (HANDLE)NULL);
    PACL pDacl = nullptr;
    PSECURITY_DESCRIPTOR pSD = nullptr;
    ASSERT_EQ(GetSecurityInfo(hRead, SE_KERNEL_OBJECT, DACL_SECURITY_INFORMATION, nullptr, nullptr, &pDacl, nullptr,
                              &pSD),
              (DWORD)ERROR_SUCCESS);
    ASSERT_NE(pDacl, nullptr) << "a NULL access list lets anyone take the mutex over";
    std::map<std::string, DWORD> masks;
    for (DWORD i = 0; i < pDacl->AceCount; ++i) {
        ACCESS_ALLOWED_ACE* pAce = nullptr;
        ASSERT_TRUE(GetAce(pDacl, i, reinterpret_cast<void**>(&pAce)));
        // The type is checked before the mask and the SID are used, since other entry types may be
        // laid out differently.
        ASSERT_EQ(pAce->Header.AceType, ACCESS_ALLOWED_ACE_TYPE);
        char* pszSid = nullptr;
        // SidStart is the first part of the SID stored inside the entry, so its address serves as
        // the SID pointer.
        ASSERT_TRUE(ConvertSidToStringSidA(&pAce->SidStart, &pszSid));
        masks[pszSid] = pAce->Mask;
        LocalFree(pszSid);
    }
    // The count comes before the lookups because operator[] adds a missing key with mask 0. The
    // three SIDs are the local system, the Administrators group and Everyone, who may only wait on
    // the mutex.
    EXPECT_EQ(masks.size(), 3u);
    EXPECT_EQ(masks["S-1-5-18"], (DWORD)MUTEX_ALL_ACCESS);
    EXPECT_EQ(masks["S-1-5-32-544"], (DWORD)MUTEX_ALL_ACCESS);
    EXPECT_EQ(masks["S-1-1-0"], (DWORD)SYNCHRONIZE);
    // pDacl points into this block, so it is freed only after the list was read.
    LocalFree(pSD);
    CloseHandle(hRead);
    CloseState(state);
}

TEST(RunMutexes, RootMutexOwnedByAnotherAccountIsNotTrusted)
{
    TestMutexNames n;
    // A squatter's mutex: owned by the Users group, open to everyone.
    PSECURITY_DESCRIPTOR pSD = nullptr;
    ASSERT_TRUE(ConvertStringSecurityDescriptorToSecurityDescriptorA("O:BUD:(A;;GA;;;WD)", SDDL_REVISION_1, &pSD,
                                                                     nullptr));
    SECURITY_ATTRIBUTES sa = {sizeof(sa), pSD, FALSE};
    HANDLE hSquat = CreateMutexA(&sa, FALSE, n.root.c_str());
    // The new mutex has its own copy of the descriptor, so the block can go right after the call.
    LocalFree(pSD);
    ASSERT_NE(hSquat, (HANDLE)NULL);
    EXPECT_FALSE(IsRunMutexTrusted(n.root.c_str()));

    RUN_MUTEX_STATE state;
    // The name is already taken here, yet the instance must end up with a root handle and say in
    // its message why it did not become a child.
    OpenRunMutexes(n.names, &state);
    EXPECT_NE(state.hRootMutex, (HANDLE)NULL) << "an untrusted root mutex must not make this instance a child";
    EXPECT_EQ(std::string(state.csRootMessage.GetString()), "Untrusted Mutex - " + n.root.substr(7));
    CloseState(state);
    CloseHandle(hSquat);
}

TEST(RunMutexes, RootMutexOfThisAccountIsTrusted)
{
    TestMutexNames n;
    RUN_MUTEX_STATE root;
    OpenRunMutexes(n.names, &root);
    ASSERT_NE(root.hRootMutex, (HANDLE)NULL);
    // Asked while root is open, because the mutex exists only as long as a handle to it does.
    EXPECT_TRUE(IsRunMutexTrusted(n.root.c_str()));
    CloseState(root);
}

