// Folders of administrators only: made fresh, and an existing one checked before it is used.
#include "foundation/files/AdminOnlyFolder.h"

#include "testbed/FileLinks.h"
#include "testbed/FileSecurity.h"
#include "testbed/TestBed.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <aclapi.h>
#include <sddl.h>

// Wine keeps no access lists on files, so the list is checked where it is built.
TEST(AdminOnlyFolder, DescriptorGrantsOnlyAdministratorsAndSystemAndInheritsNothing)
{
    CAdminOnlySecurity security;
    ASSERT_NE(security.Get(), nullptr);
    SECURITY_DESCRIPTOR_CONTROL control = 0;
    DWORD dwRevision = 0;
    ASSERT_TRUE(GetSecurityDescriptorControl(security.Get(), &control, &dwRevision));
    // Without the protected flag, entries the parent folder passes down would be added to the two
    // built here and could let other accounts in.
    EXPECT_TRUE(control & SE_DACL_PROTECTED) << "the parent's entries must not flow in";

    BOOL bPresent = FALSE;
    BOOL bDefaulted = FALSE;
    PACL pDacl = NULL;
    ASSERT_TRUE(GetSecurityDescriptorDacl(security.Get(), &bPresent, &pDacl, &bDefaulted));
    ASSERT_TRUE(bPresent);
    // A list that is present but NULL grants everyone full access, so the present flag alone
    // proves nothing.
    ASSERT_NE(pDacl, nullptr);
    // The exact count matters: a third entry could admit another account, and the loop below looks
    // at two only.
    ASSERT_EQ(pDacl->AceCount, 2);

    const WELL_KNOWN_SID_TYPE expected[] = {WinBuiltinAdministratorsSid, WinLocalSystemSid};
    for (DWORD i = 0; i < 2; ++i) {
        ACCESS_ALLOWED_ACE* pAce = NULL;
        ASSERT_TRUE(GetAce(pDacl, i, reinterpret_cast<void**>(&pAce)));
        EXPECT_EQ(pAce->Header.AceType, ACCESS_ALLOWED_ACE_TYPE) << i;
        // Both flags are needed for files and folders made inside later to receive the same
        // entries.
        EXPECT_EQ(pAce->Header.AceFlags & (OBJECT_INHERIT_ACE | CONTAINER_INHERIT_ACE),
                  OBJECT_INHERIT_ACE | CONTAINER_INHERIT_ACE) << i;
        EXPECT_EQ(pAce->Mask & FILE_ALL_ACCESS, static_cast<DWORD>(FILE_ALL_ACCESS)) << i;
        // The SID is stored inside the entry and begins at SidStart, so the address of that field
        // serves as the SID pointer. The entries must come in the order of the expected array.
        EXPECT_TRUE(IsWellKnownSid(reinterpret_cast<PSID>(&pAce->SidStart), expected[i])) << i;
    }
}

TEST(AdminOnlyFolder, AFolderThatIsAlreadyThereIsNeverTakenOver)
{
    testbed::ScratchFolder scratch("adminonly");
    std::string folder = scratch / "fresh";
    ASSERT_TRUE(CreateAdminOnlyFolder(folder.c_str()));
    EXPECT_TRUE(testbed::FolderExists(folder));

    std::string planted = scratch / "planted";
    ASSERT_TRUE(CreateDirectoryA(planted.c_str(), NULL));
    // Clears the error code, so that ERROR_ALREADY_EXISTS below can only come from the call under
    // test.
    SetLastError(0);
    EXPECT_FALSE(CreateAdminOnlyFolder(planted.c_str()));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ALREADY_EXISTS));
}

namespace {

// The folders whose owner the test pretends is someone else (the platform may keep no owners).
std::string g_untrustedOwnerFolder;

// Refuses exactly one path and passes the others on to the real check. The comparison is by
// character, so the path must be spelled just as SecureAdminOnlyFolder builds it; an empty global
// refuses no real path.
BOOL TrustAllBut(LPCSTR pszPath) { return g_untrustedOwnerFolder != pszPath && HasTrustedOwner(pszPath); }

// Puts the pretended owner test in place for one test.
struct FakeOwners {
    // Installing the replacement returns the test that was in place, which is kept for the
    // destructor.
    explicit FakeOwners(const std::string& untrusted) : m_pfnPrevious(SetTrustedOwnerTest(TrustAllBut))
    {
        g_untrustedOwnerFolder = untrusted;
    }
    // Runs on each way out of the scope, also when an ASSERT leaves the test early, so the
    // pretended owner cannot reach later checks.
    ~FakeOwners()
    {
        SetTrustedOwnerTest(m_pfnPrevious);
        g_untrustedOwnerFolder.clear();
    }
    TRUSTED_OWNER_TEST m_pfnPrevious;
};

// Whether this platform opens a link as itself (Windows) or follows it even then (Wine).
bool OpensLinkItself()
{
    testbed::ScratchFolder scratch("probe");
    CreateDirectoryA((scratch / "t").c_str(), NULL);
    // Where no link can be made, the answer is the same as for a platform that follows links.
    if (!testbed::MakeLink(scratch / "l", scratch / "t"))
        return false;
    // Opening a folder needs FILE_FLAG_BACKUP_SEMANTICS; FILE_FLAG_OPEN_REPARSE_POINT asks for the
    // link and not for its target.
    HANDLE hLink = CreateFileA((scratch / "l").c_str(), FILE_READ_ATTRIBUTES, FILE_SHARE_READ, NULL, OPEN_EXISTING,
                               FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, NULL);
    BY_HANDLE_FILE_INFORMATION info = {};
    // If the link was followed, these are the attributes of the target, an ordinary folder without
    // the reparse bit.
    bool bItself = hLink != INVALID_HANDLE_VALUE && GetFileInformationByHandle(hLink, &info) &&
                   (info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT);
    if (hLink != INVALID_HANDLE_VALUE)
        CloseHandle(hLink);
    testbed::RemoveLink(scratch / "l");
    return bItself;
}

// The entries of a folder whose names begin with the prefix.
std::vector<std::string> Entries(const std::string& folder, const std::string& prefix)
{
    std::vector<std::string> names;
    WIN32_FIND_DATAA fd;
    HANDLE hFind = FindFirstFileA((folder + "\\" + prefix + "*").c_str(), &fd);
    // No match is reported as an invalid handle, which becomes an empty list; such a handle must
    // not reach FindClose.
    if (hFind == INVALID_HANDLE_VALUE)
        return names;
    do
        names.push_back(fd.cFileName);
    while (FindNextFileA(hFind, &fd));
    FindClose(hFind);
    return names;
}

} // namespace

// Each row sets up one state of the folder, secures it and then checks three things: whether the
// old folder was moved aside, whether a real folder now stands at the path, and whether a second
// call leaves that one alone.
TEST(SecureAdminOnlyFolder, AFolderThatCannotBeTrustedIsRenamedAwayAndMadeAnew)
{
    struct Row {
        const char* what;
        // Prepares <scratch>\YOR (and whatever the row needs); "" for nothing there.
        std::string (*prepare)(testbed::ScratchFolder& scratch, const std::string& folder);
        // Whether exactly one entry with the untrusted suffix must be left beside the folder
        // afterwards.
        bool renamed;
        bool secured;
    };
    const Row rows[] = {
        {"missing", [](testbed::ScratchFolder&, const std::string&) { return std::string(); }, false, true},
        {"a trusted folder",
         [](testbed::ScratchFolder&, const std::string& folder) {
             CreateDirectoryA(folder.c_str(), NULL);
             return std::string();
         },
         false, true},
        {"owned by someone else",
         [](testbed::ScratchFolder&, const std::string& folder) {
             CreateDirectoryA(folder.c_str(), NULL);
             // The returned path becomes the one TrustAllBut refuses, so a folder this run has
             // just made counts as a stranger's. Rows that return an empty text rely on the real
             // owner check.
             return folder;
         },
         true, true},
        {"itself a link",
         [](testbed::ScratchFolder& scratch, const std::string& folder) {
             CreateDirectoryA((scratch / "target").c_str(), NULL);
             testbed::MakeLink(folder, scratch / "target");
             return std::string();
         },
         // Wine renames a link's target, never the link: there the link stays and nothing is used.
         OpensLinkItself(), OpensLinkItself()},
        {"a link on the way inside",
         [](testbed::ScratchFolder& scratch, const std::string& folder) {
             CreateDirectoryA(folder.c_str(), NULL);
             CreateDirectoryA((scratch / "target").c_str(), NULL);
             testbed::MakeLink(folder + "\\InstallerLogs", scratch / "target");
             return std::string();
         },
         true, true},
        {"a file",
         [](testbed::ScratchFolder&, const std::string& folder) {
             testbed::WriteTextFile(folder, "x");
             return std::string();
         },
         true, true},
        // Earlier builds made the folder with a list that let users create folders inside.
        {"someone else's folder on the way inside",
         [](testbed::ScratchFolder&, const std::string& folder) {
             CreateDirectoryA(folder.c_str(), NULL);
             CreateDirectoryA((folder + "\\InstallerLogs").c_str(), NULL);
             // Only the inner folder is refused, yet the outer one is expected to be renamed: one
             // bad level on the way condemns the whole tree.
             return folder + "\\InstallerLogs";
         },
         true, true},
    };
    for (const Row& row : rows) {
        testbed::ScratchFolder scratch("secure");
        const std::string folder = scratch / "YOR";
        // The row is prepared before the pretended owner test is put in place, since the argument
        // is evaluated first. Being declared after the scratch folder, the object is also
        // destroyed before it.
        FakeOwners owners(row.prepare(scratch, folder));
        const BOOL bSecured = SecureAdminOnlyFolder(folder.c_str(), (folder + "\\InstallerLogs\\p\\run.log").c_str());
        // Were the folder still a link when InstallerLogs is made in it, the new folder would turn
        // up inside the target.
        EXPECT_FALSE(testbed::FolderExists(scratch / "target\\InstallerLogs")) << row.what << ": nothing created through a link";
        // Taken only by the link row, and only where OpensLinkItself said no: the call has to fail
        // without renaming anything. The link is then removed by itself, and the checks for a
        // secured folder are skipped.
        if (!row.secured) {
            EXPECT_FALSE(bSecured) << row.what;
            EXPECT_TRUE(testbed::FolderExists(scratch / "target")) << row.what << ": the link's target stays where it is";
            EXPECT_EQ(Entries(scratch.Path(), "YOR" UNTRUSTED_FOLDER_SUFFIX).size(), 0u) << row.what;
            testbed::RemoveLink(folder);
            continue;
        }
        ASSERT_TRUE(bSecured) << row.what;
        DWORD dwAttributes = GetFileAttributesA(folder.c_str());
        EXPECT_NE(dwAttributes, INVALID_FILE_ATTRIBUTES) << row.what;
        // Both bits are masked and only the directory bit may remain, which rules out a file as
        // well as a link to a folder.
        EXPECT_EQ(dwAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT),
                  static_cast<DWORD>(FILE_ATTRIBUTE_DIRECTORY)) << row.what;
        EXPECT_EQ(Entries(scratch.Path(), "YOR" UNTRUSTED_FOLDER_SUFFIX).size(), row.renamed ? 1u : 0u) << row.what;
        // Safe now: a second look keeps it.
        g_untrustedOwnerFolder.clear();
        // The pretended owner was cleared first because the new folder has the same path as the
        // refused one and would be renamed again. The count below must therefore stay as it was, 1
        // or 0. The NULL asks for no path inside.
        EXPECT_TRUE(SecureAdminOnlyFolder(folder.c_str(), nullptr)) << row.what;
        EXPECT_EQ(Entries(scratch.Path(), "YOR" UNTRUSTED_FOLDER_SUFFIX).size(), row.renamed ? 1u : 0u) << row.what;
    }
}

// Earlier builds made the folder and the folders inside it with the usual list, which lets users
// create folders (and links) in them: each folder on the way to the path inside takes the
// administrators-only list with the folder itself.
TEST(SecureAdminOnlyFolder, AnAcceptedFolderAndTheFoldersOnTheWayGetTheAdministratorsOnlyList)
{
    testbed::ScratchFolder scratch("secure");
    const std::string folder = scratch / "YOR";
    // Parents come before children, since CreateDirectoryA makes only the last level of a path.
    const std::string levels[] = {folder, folder + "\\InstallerLogs", folder + "\\InstallerLogs\\p"};
    for (const std::string& level : levels) {
        ASSERT_TRUE(CreateDirectoryA(level.c_str(), NULL)) << level;
        std::vector<std::pair<std::string, DWORD>> entries;
        bool isProtected = false;
        ASSERT_TRUE(testbed::GetFileDacl(level, entries, isProtected)) << level;
        // Establishes the starting point: if Everyone had no access already, finding none after
        // the call would show nothing.
        ASSERT_NE(testbed::AllowedMask(entries, "S-1-1-0"), 0u) << level << ": a folder made with the usual list lets everyone in";
    }
    // The last part of the path names a file that does not exist; the three folders above it are
    // the ones to receive the new list.
    ASSERT_TRUE(SecureAdminOnlyFolder(folder.c_str(), (levels[2] + "\\run.log").c_str()));

    EXPECT_EQ(Entries(scratch.Path(), "YOR" UNTRUSTED_FOLDER_SUFFIX).size(), 0u) << "the folder was accepted";
    for (const std::string& level : levels) {
        std::vector<std::pair<std::string, DWORD>> entries;
        bool isProtected = false;
        ASSERT_TRUE(testbed::GetFileDacl(level, entries, isProtected)) << level;
        EXPECT_EQ(testbed::AllowedMask(entries, "S-1-1-0"), 0u) << level << ": Everyone";
        EXPECT_EQ(testbed::AllowedMask(entries, "S-1-5-32-545"), 0u) << level << ": Users";
        EXPECT_EQ(testbed::AllowedMask(entries, "S-1-5-11"), 0u) << level << ": Authenticated Users";
        // The checks above for missing access hold on any platform. The exact form of the list,
        // protected and with two entries, can be read back only where the platform stores it.
        if (testbed::PlatformKeepsFileAccessLists()) {
            EXPECT_TRUE(isProtected) << level;
            EXPECT_EQ(entries.size(), 2u) << level;
            EXPECT_EQ(testbed::AllowedMask(entries, "S-1-5-32-544") & FILE_ALL_ACCESS, static_cast<DWORD>(FILE_ALL_ACCESS)) << level;
            EXPECT_EQ(testbed::AllowedMask(entries, "S-1-5-18") & FILE_ALL_ACCESS, static_cast<DWORD>(FILE_ALL_ACCESS)) << level;
        }
    }
}

TEST(IsTrustedOwnerSid, OnlyAdministratorsSystemTrustedInstallerAndThisRunsOwnAccount)
{
    struct Row {
        const char* what;
        const char* sid;  // NULL: this run's own account
        BOOL trusted;
    };
    // The two near misses guard the comparison itself. One differs from TrustedInstaller only in
    // the last digit, the other lacks the last part, so matching just the beginning or ignoring
    // the number of parts would accept a wrong account.
    const Row rows[] = {
        {"Administrators", "S-1-5-32-544", TRUE},
        {"SYSTEM", "S-1-5-18", TRUE},
        // Owns the Windows folder and Program Files on Windows 10.
        {"TrustedInstaller", "S-1-5-80-956008885-3418522649-1831038044-1853292631-2271478464", TRUE},
        {"another service's account", "S-1-5-80-956008885-3418522649-1831038044-1853292631-2271478465", FALSE},
        {"a shorter account of the same start", "S-1-5-80-956008885-3418522649-1831038044-1853292631", FALSE},
        {"this run's own account", nullptr, TRUE},
        {"Users", "S-1-5-32-545", FALSE},
        {"Everyone", "S-1-1-0", FALSE},
        {"Authenticated Users", "S-1-5-11", FALSE},
        {"another account", "S-1-5-21-1111-2222-3333-1004", FALSE},
    };
    for (const Row& row : rows) {
        PSID pSid = NULL;
        // Holds the token data that pSid points into for this run's own account, so it must live
        // until the check below is done.
        std::vector<BYTE> owner;
        if (row.sid != nullptr) {
            ASSERT_TRUE(ConvertStringSidToSidA(row.sid, &pSid)) << row.what;
        } else {
            HANDLE hToken = NULL;
            ASSERT_TRUE(OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &hToken));
            DWORD cb = 0;
            // Expected to fail: with no buffer it only reports in cb how many bytes the second
            // call needs.
            GetTokenInformation(hToken, TokenUser, NULL, 0, &cb);
            owner.resize(cb);
            ASSERT_TRUE(GetTokenInformation(hToken, TokenUser, owner.data(), cb, &cb));
            CloseHandle(hToken);
            pSid = reinterpret_cast<TOKEN_USER*>(owner.data())->User.Sid;
        }
        EXPECT_EQ(IsTrustedOwnerSid(pSid), row.trusted) << row.what;
        // Only a SID made by ConvertStringSidToSidA was allocated separately; the other one lies
        // inside the vector and must not be freed.
        if (row.sid != nullptr)
            LocalFree(pSid);
    }
    // A missing owner must count as not trusted.
    EXPECT_FALSE(IsTrustedOwnerSid(NULL));
}

// An elevated run gives what it creates to Administrators: a folder its own account owns was made by
// that account unelevated, as any program of the user could have made it.
TEST(IsTrustedOwnerSid, ARunsOwnAccountCountsOnlyWhereItsTokenGivesWhatItCreatesToIt)
{
    // The owner, the user and the token's owner are all passed in, so both kinds of run can be
    // tested whatever account runs the program.
    const char kUser[] = "S-1-5-21-1111-2222-3333-1001";
    struct Row {
        const char* what;
        const char* owner;
        const char* tokenOwner;  // the owner the token gives what it creates
        BOOL trusted;
    };
    // The same user SID gets different answers: refused when the token gives new objects to
    // Administrators, accepted when they go to the user or to the user's group. Administrators and
    // SYSTEM stay trusted in the elevated case.
    const Row rows[] = {
        {"own account, elevated run", kUser, "S-1-5-32-544", FALSE},
        {"Administrators, elevated run", "S-1-5-32-544", "S-1-5-32-544", TRUE},
        {"SYSTEM, elevated run", "S-1-5-18", "S-1-5-32-544", TRUE},
        {"own account, a run that owns what it creates", kUser, kUser, TRUE},
        {"own account, a run whose objects go to its group", kUser, "S-1-5-21-1111-2222-3333-513", TRUE},
        {"the group its objects go to", "S-1-5-21-1111-2222-3333-513", "S-1-5-21-1111-2222-3333-513", TRUE},
        {"another account", "S-1-5-21-1111-2222-3333-1004", kUser, FALSE},
        {"Users", "S-1-5-32-545", "S-1-5-32-544", FALSE},
    };
    PSID pUser = NULL;
    ASSERT_TRUE(ConvertStringSidToSidA(kUser, &pUser));
    for (const Row& row : rows) {
        PSID pOwner = NULL;
        PSID pTokenOwner = NULL;
        ASSERT_TRUE(ConvertStringSidToSidA(row.owner, &pOwner)) << row.what;
        ASSERT_TRUE(ConvertStringSidToSidA(row.tokenOwner, &pTokenOwner)) << row.what;
        EXPECT_EQ(IsTrustedOwnerSidOfToken(pOwner, pUser, pTokenOwner), row.trusted) << row.what;
        LocalFree(pOwner);
        LocalFree(pTokenOwner);
    }
    LocalFree(pUser);
}

TEST(CreateUniqueAdminOnlyFolder, MakesAFreshFolderOfANewNameEachTime)
{
    testbed::ScratchFolder scratch("unique");
    CString csFirst;
    CString csSecond;
    ASSERT_TRUE(CreateUniqueAdminOnlyFolder(scratch.Path().c_str(), "YOR", csFirst)) << "error " << GetLastError();
    // The parent path now ends in a backslash, which must not be doubled: the check below expects
    // a single one before "YOR".
    ASSERT_TRUE(CreateUniqueAdminOnlyFolder((scratch.Path() + "\\").c_str(), "YOR", csSecond));
    EXPECT_STRNE(csFirst.GetString(), csSecond.GetString());
    for (const CString* pcs : {&csFirst, &csSecond}) {
        std::string folder = pcs->GetString();
        EXPECT_TRUE(testbed::FolderExists(folder)) << folder;
        // With start position 0, rfind can match only at the beginning, so this tests for a
        // prefix.
        EXPECT_EQ(folder.rfind(scratch.Path() + "\\YOR", 0), 0u) << folder;
    }
    CString csNone;
    // A missing parent is an error and is not created on the way.
    EXPECT_FALSE(CreateUniqueAdminOnlyFolder((scratch / "missing").c_str(), "YOR", csNone));
}
