// Marker mutexes: which objects of a name a process believes, and what creating one finds.
#include "foundation/system/MarkerMutexes.h"

#include "testbed/AccessLists.h"
#include "testbed/OwnMutex.h"
#include "testbed/RunLog.h"
#include "testbed/SquattedName.h"
#include "testbed/TestBed.h"

#include <aclapi.h>
#include <gtest/gtest.h>
#include <sddl.h>

#include <memory>
#include <string>
#include <vector>

namespace {

// Checks how a named mutex is judged by its owner, and what creation reports when the name is
// already in use. Each test puts an object under a fresh name, either with CreateOwnMutex or with
// a SquattedName built from a security descriptor, and then asks the marker functions about that
// name. A kernel object's name lasts only while a handle to it is open, so the questions must come
// before the handle is closed or the holder goes out of scope.
std::string UniqueMarkerName()
{
    return "Global\\" + testbed::UniqueName("marker");
}

// The SID text of this process's user.
std::string OwnUserSid()
{
    // Each failure leaves the text empty, which the caller has to test before building a
    // descriptor from it.
    HANDLE hToken = NULL;
    std::string text;
    if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &hToken))
        return text;
    // Room for the TOKEN_USER structure and the SID stored behind it; a SID takes at most 68
    // bytes.
    BYTE buffer[256];
    DWORD cb = 0;
    char* pszSid = nullptr;
    if (GetTokenInformation(hToken, TokenUser, buffer, sizeof buffer, &cb) &&
        ConvertSidToStringSidA(reinterpret_cast<TOKEN_USER*>(buffer)->User.Sid, &pszSid)) {
        // Copied into the string first, because the converted text is a separate allocation that
        // is freed on the next line.
        text = pszSid;
        LocalFree(pszSid);
    }
    CloseHandle(hToken);
    return text;
}

} // namespace

TEST(MarkerMutexes, OnlyAMutexOfAnAccountThatMayInstallIsBelieved)
{
    // The access list grants everyone full access even in rows that are believed, so the owner
    // alone makes the difference. The last row grants only SYNCHRONIZE; without READ_CONTROL the
    // owner cannot be read, which is a result of its own.
    struct Row {
        const char* name;
        std::string sddl;  // empty: made by this process as it makes its own objects
        MARKER_MUTEX_TRUST trust;
    } rows[] = {
        {"made by this process", "", MARKER_MUTEX_TRUSTED},
        {"owned by the system", "O:SYD:(A;;GA;;;WD)", MARKER_MUTEX_TRUSTED},
        {"owned by the administrators", "O:BAD:(A;;GA;;;WD)", MARKER_MUTEX_TRUSTED},
        {"owned by another account", testbed::OTHER_ACCOUNT_MUTEX_SDDL, MARKER_MUTEX_FOREIGN_OWNER},
        {"another account's that refuses reading", "O:S-1-5-21-7-7-7-1001D:(A;;0x00100000;;;WD)",
         MARKER_MUTEX_ACCESS_DENIED},
    };
    for (const Row& row : rows) {
        const std::string name = UniqueMarkerName();
        // Proves the name is free beforehand, so the later answer can only come from the object
        // made below.
        EXPECT_EQ(GetMarkerMutexTrust(name.c_str()), MARKER_MUTEX_NOT_FOUND) << row.name;
        HANDLE hOwn = NULL;
        // Declared outside the branch so that the object lives until the end of the row, past both
        // checks.
        std::unique_ptr<testbed::SquattedName> other;
        if (row.sddl.empty()) {
            hOwn = testbed::CreateOwnMutex(name);
            ASSERT_NE(hOwn, (HANDLE)NULL) << row.name;
        } else {
            other = std::make_unique<testbed::SquattedName>(name, row.sddl.c_str());
            ASSERT_TRUE(other->IsHeld()) << row.name;
        }
        EXPECT_EQ(GetMarkerMutexTrust(name.c_str()), row.trust) << row.name;
        // The yes-or-no form must agree with the detailed one: each result other than
        // MARKER_MUTEX_TRUSTED counts as no.
        EXPECT_EQ(IsMarkerMutexTrusted(name.c_str()) != FALSE, row.trust == MARKER_MUTEX_TRUSTED) << row.name;
        if (hOwn != NULL)
            CloseHandle(hOwn);
    }
}

TEST(MarkerMutexes, ThisProcesssUserIsNotTheOwnerItGivesWhatItCreates)
{
    // An elevated run's user also runs unelevated programs: a mutex owned by that user, where the
    // run's own objects get another owner, is not the run's.
    const std::string user = OwnUserSid();
    ASSERT_FALSE(user.empty());
    const std::string name = UniqueMarkerName();
    // Made under a different name, only to read its owner; the name under test has to stay free
    // for the mutex below.
    HANDLE hOwn = testbed::CreateOwnMutex(UniqueMarkerName());
    ASSERT_NE(hOwn, (HANDLE)NULL);
    PSID pOwner = nullptr;
    PSECURITY_DESCRIPTOR pSD = nullptr;
    // pOwner points into the descriptor returned through pSD, so the SID has to be turned into
    // text before pSD is freed.
    ASSERT_EQ(GetSecurityInfo(hOwn, SE_KERNEL_OBJECT, OWNER_SECURITY_INFORMATION, &pOwner, nullptr, nullptr, nullptr,
                              &pSD),
              (DWORD)ERROR_SUCCESS);
    char* pszOwner = nullptr;
    ASSERT_TRUE(ConvertSidToStringSidA(pOwner, &pszOwner));
    const std::string ownObjectsOwner = pszOwner;
    LocalFree(pszOwner);
    LocalFree(pSD);
    CloseHandle(hOwn);

    testbed::SquattedName byUser(name, ("O:" + user + "D:(A;;GA;;;WD)").c_str());
    ASSERT_TRUE(byUser.IsHeld());
    // The expected result depends on how the tests are run. If new objects belong to S-1-5-32-544,
    // the administrators group, a mutex owned by the user is foreign; if they belong to the user,
    // it is believed.
    EXPECT_EQ(GetMarkerMutexTrust(name.c_str()),
              user == ownObjectsOwner ? MARKER_MUTEX_TRUSTED : MARKER_MUTEX_FOREIGN_OWNER)
        << "user " << user << ", owner of this process's objects " << ownObjectsOwner;
}

TEST(MarkerMutexes, CreatingSaysWhatHeldTheName)
{
    // A handle alone does not settle the matter: another account's mutex yields one too, so a
    // caller also has to look at the reported result. Only an object of another kind yields none.
    struct Row {
        const char* name;
        bool bTaken;       // someone holds the name first:
        const char* sddl;  // a mutex of this descriptor, NULL: an event
        MARKER_MUTEX_TRUST found;
        bool handle;
    } rows[] = {
        {"a free name", false, nullptr, MARKER_MUTEX_NOT_FOUND, true},
        {"the administrators' mutex", true, "O:BAD:(A;;GA;;;WD)", MARKER_MUTEX_TRUSTED, true},
        {"another account's mutex", true, testbed::OTHER_ACCOUNT_MUTEX_SDDL, MARKER_MUTEX_FOREIGN_OWNER, true},
        {"an event", true, nullptr, MARKER_MUTEX_OTHER_KIND, false},
    };
    for (const Row& row : rows) {
        const std::string name = UniqueMarkerName();
        std::unique_ptr<testbed::SquattedName> first;
        if (row.bTaken) {
            first = std::make_unique<testbed::SquattedName>(name, row.sddl);
            ASSERT_TRUE(first->IsHeld()) << row.name;
        }

        // Preset to a value that three of the four rows do not expect, so a call that left it
        // untouched would be noticed.
        MARKER_MUTEX_TRUST eFound = MARKER_MUTEX_TRUSTED;
        HANDLE hMarker = CreateMarkerMutex(name.c_str(), eFound);

        EXPECT_EQ(eFound, row.found) << row.name;
        EXPECT_EQ(hMarker != NULL, row.handle) << row.name;
        // Only a marker created here has the access list checked; a mutex that existed before
        // keeps the descriptor it was made with.
        if (row.found == MARKER_MUTEX_NOT_FOUND && hMarker != NULL) {
            // Everyone may wait on a new marker and verify it, nothing more.
            std::vector<testbed::AccessEntry> entries;
            ASSERT_TRUE(testbed::ReadObjectAccessList(hMarker, entries)) << row.name;
            // The SIDs are the local system, the administrators and everyone. Vector equality also
            // fixes their order and rules out further entries.
            EXPECT_EQ(entries, (std::vector<testbed::AccessEntry>{{"S-1-5-18", MUTEX_ALL_ACCESS},
                                                                   {"S-1-5-32-544", MUTEX_ALL_ACCESS},
                                                                   {"S-1-1-0", SYNCHRONIZE | READ_CONTROL}}))
                << row.name;
            // Asked while hMarker is still open, since closing the last handle would remove the
            // name.
            EXPECT_TRUE(IsMarkerMutexTrusted(name.c_str())) << row.name;
        }
        if (hMarker != NULL)
            CloseHandle(hMarker);
    }
}

TEST(MarkerMutexes, AMarkerNobodyMayTrustIsAbsentWithALineInTheLog)
{
    const std::string name = UniqueMarkerName();
    testbed::ScopedRunLog log;
    EXPECT_FALSE(IsMarkerMutexPresent(name.c_str()));
    EXPECT_FALSE(log.Contains("Untrusted Mutex")) << "a missing marker is no failure";
    {
        // The inner block releases the name at its end, so that the same name can be used again
        // for this process's own mutex below.
        testbed::SquattedName squatter(name);
        ASSERT_TRUE(squatter.IsHeld());
        EXPECT_FALSE(IsMarkerMutexPresent(name.c_str()));
        EXPECT_TRUE(log.Contains("Untrusted Mutex - " + name + " : it is owned by another account: passed over"));
    }
    HANDLE hOwn = testbed::CreateOwnMutex(name);
    ASSERT_NE(hOwn, (HANDLE)NULL);
    // The same name now counts as present, so the earlier refusal was tied to the object and not
    // remembered for the name.
    EXPECT_TRUE(IsMarkerMutexPresent(name.c_str()));
    CloseHandle(hOwn);
}
