// Tracked temporary folders and files: made fresh below the Windows temporary folder, recorded in
// HKLM, and removed at the end whichever process made them; records that point elsewhere are
// never followed.
#include "foundation/files/TrackedTempFolders.h"

#include "testbed/FileSecurity.h"
#include "testbed/PlantedName.h"
#include "testbed/RawRegistry.h"
#include "testbed/RunLog.h"
#include "testbed/SharedStateLock.h"
#include "testbed/TestBed.h"

#include <gtest/gtest.h>

#include <sddl.h>

#include <cstdio>
#include <memory>
#include <vector>
#include <string>

namespace {

// Drives the tracked-folder functions against the real registry and the real TEMP folder, and
// reads the outcome back through raw registry and file helpers instead of through the functions
// under test. The records sit in two HKLM keys, one for folders and one for copied files, where a
// value's name and its data are both the full path. Because those keys are shared by the whole
// machine, the tests hold one named lock while they work; the child-process test takes none, as it
// runs while its parent test holds it. Names for the folders come from TempItem where the test
// chooses them, and from the returned path where the function does.
const REGSAM kRecordView = KEY_WOW64_64KEY;
const char kChildNameVariable[] = "TRACKED_TEMP_CHILD_NAME";
// Accounts are compared by SID text, so the checks do not depend on the language in which Windows
// shows account names: this is the Administrators group, the next one the Local System account.
const char kAdministratorsSid[] = "S-1-5-32-544";
const char kSystemSid[] = "S-1-5-18";

std::string TempFolder() { return testbed::WindowsFolder() + "\\TEMP"; }

// The recorded data of the value named by the path; empty when there is none.
std::string Recorded(const char* pszKey, const std::string& path)
{
    std::string text;
    // A missing value and one that holds empty text give the same result, so comparing with ""
    // means that no path is recorded.
    if (!testbed::RawGetString(HKEY_LOCAL_MACHINE, pszKey, kRecordView, path, text))
        return std::string();
    return text;
}

// Deletes both keys whole, not just their values, since several tests check afterwards that a key
// does not exist at all. Folders and files on disk stay; a test that calls this after making some
// must remove them itself.
void ForgetRecords()
{
    testbed::RawDeleteTree(HKEY_LOCAL_MACHINE, CREATED_TEMP_FOLDERS_KEY, kRecordView);
    testbed::RawDeleteTree(HKEY_LOCAL_MACHINE, COPIED_TEMP_FILES_KEY, kRecordView);
}

// Removes what a test made in the temporary folder, also when the test failed half-way.
class TempItem {
public:
    // Only picks a name and creates nothing, so a test can let the function under test make the
    // folder, or put something at that name first.
    explicit TempItem(const std::string& hint) : m_name(testbed::UniqueName(hint)) {}
    ~TempItem()
    {
        // DeleteFileA fails on a read-only file, so the attributes are reset first. The item may
        // be a file, a folder or nothing by now; results are ignored because a call that does not
        // fit the item is expected to fail.
        SetFileAttributesA(Path().c_str(), FILE_ATTRIBUTE_NORMAL);
        DeleteFileA(Path().c_str());
        testbed::RemoveTree(Path());
    }
    const std::string& Name() const { return m_name; }
    std::string Path() const { return TempFolder() + "\\" + m_name; }

private:
    std::string m_name;
};

// Checks that exactly two accounts have access, each with full control, and that nothing is
// inherited. A failed ASSERT in here leaves only this helper, and the calling test runs on. Where
// the platform keeps no access lists it prints a note and passes.
void ExpectAdminOnlyAccess(const std::string& path)
{
    if (!testbed::PlatformKeepsFileAccessLists()) {
        std::printf("note: this platform keeps no file access lists; not checked for %s\n", path.c_str());
        return;
    }
    std::vector<std::pair<std::string, DWORD>> entries;
    bool isProtected = false;
    ASSERT_TRUE(testbed::GetFileDacl(path, entries, isProtected)) << path;
    EXPECT_TRUE(isProtected) << path << ": the access list must not take entries from the folder above";
    // The count rules out a further entry for some other account; the loop then checks who the two
    // entries are for.
    ASSERT_EQ(2u, entries.size()) << path;
    for (const auto& entry : entries) {
        EXPECT_TRUE(entry.first == kAdministratorsSid || entry.first == kSystemSid) << path << ": " << entry.first;
        // Masking first means that extra bits outside FILE_ALL_ACCESS are tolerated, while a
        // single missing bit inside it fails the check.
        EXPECT_EQ(static_cast<DWORD>(FILE_ALL_ACCESS), entry.second & FILE_ALL_ACCESS) << path << ": " << entry.first;
    }
}

} // namespace

TEST(CreateTrackedTempFolder, MakesAFreshAdminOnlyFolderAndRecordsIt)
{
    // Declared before the TempItem, so it is destroyed after it: the folder is already gone when
    // the lock is released. The other tests keep the same order.
    testbed::SharedStateLock lock("TrackedTemp");
    TempItem item("trk");
    char szPath[MAX_PATH] = "garbage";
    ASSERT_TRUE(CreateTrackedTempFolder(item.Name().c_str(), szPath));
    EXPECT_EQ(item.Path(), szPath);
    EXPECT_TRUE(testbed::FolderExists(item.Path()));
    EXPECT_EQ(item.Path(), Recorded(CREATED_TEMP_FOLDERS_KEY, item.Path()));
    ExpectAdminOnlyAccess(item.Path());
    // The record is dropped here and the folder by TempItem afterwards, so no record is left
    // behind for a folder that is gone.
    testbed::RawDeleteTree(HKEY_LOCAL_MACHINE, CREATED_TEMP_FOLDERS_KEY, kRecordView);
}

TEST(CreateTrackedTempFolder, AFolderThatExistsAlreadyIsNeverTakenOver)
{
    testbed::SharedStateLock lock("TrackedTemp");
    ForgetRecords();
    TempItem item("trk");
    // Made with plain CreateDirectoryA, so it has the default access of TEMP and no record, as a
    // folder from some other program would.
    ASSERT_TRUE(CreateDirectoryA(item.Path().c_str(), nullptr));
    ASSERT_TRUE(testbed::WriteTextFile(item.Path() + "\\planted.dll", "planted"));

    char szPath[MAX_PATH] = "garbage";
    EXPECT_FALSE(CreateTrackedTempFolder(item.Name().c_str(), szPath));
    // The buffer was preset to "garbage", so the empty text can only have been written by the
    // failing call.
    EXPECT_STREQ("", szPath);
    EXPECT_EQ("", Recorded(CREATED_TEMP_FOLDERS_KEY, item.Path()));
    EXPECT_TRUE(testbed::FileExists(item.Path() + "\\planted.dll"));

    // Nothing was recorded, so the clean-up at the end leaves that folder alone.
    DeleteCreateTempFolderAndFiles();
    EXPECT_TRUE(testbed::FileExists(item.Path() + "\\planted.dll"));
}

TEST(CreateTrackedTempFolder, OnlyOnePlainNameIsAccepted)
{
    testbed::SharedStateLock lock("TrackedTemp");
    ForgetRecords();
    testbed::ScratchFolder scratch("trk");
    // Built to land exactly on the scratch folder if it were joined to TEMP unchecked. With TEMP
    // at C:\Windows\TEMP, two steps up reach C:\, and the rest gives C:\TestScratch\(scratch
    // name)\esc, which is looked for after the loop.
    const std::string escape = "..\\..\\TestScratch\\" + scratch.Path().substr(scratch.Path().rfind('\\') + 1) + "\\esc";
    // Empty text and the dot names would mean TEMP itself or the folder above it; the others carry
    // a separator, a colon or a wildcard.
    const std::string names[] = {"", ".", "..", "a\\b", "a/b", escape, "C:\\x", "x:y", "w*"};
    for (const std::string& name : names) {
        char szPath[MAX_PATH] = "garbage";
        EXPECT_FALSE(CreateTrackedTempFolder(name.c_str(), szPath)) << "'" << name << "'";
        EXPECT_STREQ("", szPath) << "'" << name << "'";
    }
    EXPECT_FALSE(testbed::FolderExists(scratch / "esc"));
    // Refusal has to come before any registry write: even an empty key left behind would fail
    // this.
    EXPECT_FALSE(testbed::RawKeyExists(HKEY_LOCAL_MACHINE, CREATED_TEMP_FOLDERS_KEY, kRecordView));
    char szPath[MAX_PATH];
    EXPECT_FALSE(CreateTrackedTempFolder(nullptr, szPath));
}

TEST(CopyFileToTrackedTempFolder, CopiesIntoAFreshAdminOnlyFolderOfItsOwnAndRecordsBoth)
{
    testbed::SharedStateLock lock("TrackedTemp");
    ForgetRecords();
    testbed::ScratchFolder scratch("trk");
    const std::string source = scratch / "tool.exe";
    ASSERT_TRUE(testbed::WriteTextFile(source, "new content"));
    // Copying a file on Windows carries its attributes along, so a read-only source shows whether
    // the function clears the bit on the copy. With the bit still set, DeleteFileA could not
    // remove the copy later.
    SetFileAttributesA(source.c_str(), FILE_ATTRIBUTE_READONLY);
    // Whatever someone put at that name in the shared temporary folder beforehand is neither used
    // nor touched.
    TempItem planted("trk");
    ASSERT_TRUE(testbed::WriteTextFile(planted.Path(), "planted"));

    // The same source and name are copied twice without a clean-up between, which shows that the
    // second call neither fails on the first copy nor reuses its folder.
    std::string copies[2];
    for (std::string& copy : copies) {
        char szPath[MAX_PATH] = "garbage";
        ASSERT_TRUE(CopyFileToTrackedTempFolder(source.c_str(), planted.Name().c_str(), szPath));
        copy = szPath;
        // Splits the returned path twice. For TEMP\f\tool the folder is TEMP\f, the last part must
        // be the requested name, and the parent of the folder must be TEMP itself, so the copy
        // sits exactly one level down.
        const std::string folder = copy.substr(0, copy.rfind('\\'));
        EXPECT_EQ(planted.Name(), copy.substr(copy.rfind('\\') + 1));
        EXPECT_EQ(TempFolder(), folder.substr(0, folder.rfind('\\'))) << copy;
        std::string text;
        ASSERT_TRUE(testbed::ReadTextFile(copy, text));
        EXPECT_EQ("new content", text);
        EXPECT_EQ(0u, GetFileAttributesA(copy.c_str()) & FILE_ATTRIBUTE_READONLY);
        // One call leaves two records, the file in one key and its folder in the other; the
        // clean-up below relies on them to find both.
        EXPECT_EQ(copy, Recorded(COPIED_TEMP_FILES_KEY, copy));
        EXPECT_EQ(folder, Recorded(CREATED_TEMP_FOLDERS_KEY, folder));
        ExpectAdminOnlyAccess(folder);
        ExpectAdminOnlyAccess(copy);
    }
    EXPECT_NE(copies[0], copies[1]) << "each copy gets a folder of its own";
    std::string text;
    ASSERT_TRUE(testbed::ReadTextFile(planted.Path(), text));
    EXPECT_EQ("planted", text);

    DeleteCreateTempFolderAndFiles();
    for (const std::string& copy : copies)
        EXPECT_FALSE(testbed::FolderExists(copy.substr(0, copy.rfind('\\')))) << copy;
    // The planted file has the requested name but no record, so the clean-up must pass it by.
    EXPECT_TRUE(testbed::FileExists(planted.Path()));
    SetFileAttributesA(source.c_str(), FILE_ATTRIBUTE_NORMAL);
}

// One folder is blocked and one is free, so the test shows both that a failure does not stop the
// other removal and that only the record of the failed one stays.
TEST(DeleteCreateTempFolderAndFiles, KeepsTheRecordOfAFolderThatCouldNotBeRemoved)
{
    testbed::SharedStateLock lock("TrackedTemp");
    ForgetRecords();
    TempItem busy("trk");
    TempItem done("trk");
    char szPath[MAX_PATH];
    ASSERT_TRUE(CreateTrackedTempFolder(busy.Name().c_str(), szPath));
    ASSERT_TRUE(CreateTrackedTempFolder(done.Name().c_str(), szPath));
    const std::string held = busy.Path() + "\\held.dll";
    ASSERT_TRUE(testbed::WriteTextFile(held, "x"));
    // The share mode leaves out FILE_SHARE_DELETE, so deleting the file fails while this handle is
    // open, and a folder that still holds a file cannot be removed.
    HANDLE hHeld = CreateFileA(held.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(hHeld, INVALID_HANDLE_VALUE);

    DeleteCreateTempFolderAndFiles();
    // Closed before the checks, because a failing ASSERT would return with the handle open and
    // TempItem could then not remove the folder.
    CloseHandle(hHeld);
    EXPECT_FALSE(testbed::FolderExists(done.Path()));
    EXPECT_EQ("", Recorded(CREATED_TEMP_FOLDERS_KEY, done.Path()));
    ASSERT_TRUE(testbed::FolderExists(busy.Path()));
    EXPECT_EQ(busy.Path(), Recorded(CREATED_TEMP_FOLDERS_KEY, busy.Path())) << "a later clean-up must still find it";

    // Once free, a later clean-up removes it and the records go.
    DeleteCreateTempFolderAndFiles();
    EXPECT_FALSE(testbed::FolderExists(busy.Path()));
    // The key itself goes once its last record is gone.
    EXPECT_FALSE(testbed::RawKeyExists(HKEY_LOCAL_MACHINE, CREATED_TEMP_FOLDERS_KEY, kRecordView));
}

TEST(CopyFileToTrackedTempFolder, FailedCopyOrBadNameRecordsNothing)
{
    testbed::SharedStateLock lock("TrackedTemp");
    ForgetRecords();
    testbed::ScratchFolder scratch("trk");
    ASSERT_TRUE(testbed::WriteTextFile(scratch / "a.exe", "a"));
    TempItem item("trk");
    char szPath[MAX_PATH] = "garbage";
    EXPECT_FALSE(CopyFileToTrackedTempFolder((scratch / "missing.exe").c_str(), item.Name().c_str(), szPath));
    EXPECT_STREQ("", szPath);
    EXPECT_FALSE(CopyFileToTrackedTempFolder((scratch / "a.exe").c_str(), "..\\a.exe", szPath));
    // Joined straight to TEMP, "..\a.exe" would name a file in the Windows folder, so this is
    // where a copy that got out would show up.
    EXPECT_FALSE(testbed::FileExists(testbed::WindowsFolder() + "\\a.exe"));
    EXPECT_FALSE(testbed::RawKeyExists(HKEY_LOCAL_MACHINE, COPIED_TEMP_FILES_KEY, kRecordView));
}

TEST(DeleteCreateTempFolderAndFiles, RemovesWhatIsRecordedBelowTempAndNothingElse)
{
    testbed::SharedStateLock lock("TrackedTemp");
    ForgetRecords();
    testbed::ScratchFolder outside("trk");
    ASSERT_TRUE(testbed::WriteTextFile(outside / "precious.txt", "keep"));
    TempItem folder("trk");
    TempItem file("trk");
    char szPath[MAX_PATH];
    ASSERT_TRUE(CreateTrackedTempFolder(folder.Name().c_str(), szPath));
    ASSERT_TRUE(testbed::WriteTextFile(folder.Path() + "\\extracted.inf", "x"));
    ASSERT_TRUE(CopyFileToTrackedTempFolder((outside / "precious.txt").c_str(), file.Name().c_str(), szPath));
    const std::string copy = szPath;

    // Records that lead out of the temporary folder, or to it as a whole.
    const std::string escape = TempFolder() + "\\..\\..\\TestScratch\\" + outside.Path().substr(outside.Path().rfind('\\') + 1);
    // The escape path begins with TEMP as text but resolves outside it, so comparing prefixes
    // alone would let it through. TEMP is given with and without a closing backslash because both
    // spell the folder that must survive. Name and data match as in a genuine record, so only the
    // place can lead to refusal.
    for (const std::string& path : {outside.Path(), escape, TempFolder(), TempFolder() + "\\"})
        ASSERT_TRUE(testbed::RawSetValue(HKEY_LOCAL_MACHINE, CREATED_TEMP_FOLDERS_KEY, kRecordView, path, REG_SZ, path));
    const std::string outsideFile = outside / "precious.txt";
    ASSERT_TRUE(testbed::RawSetValue(HKEY_LOCAL_MACHINE, COPIED_TEMP_FILES_KEY, kRecordView, outsideFile, REG_SZ, outsideFile));

    // Opened after the setup, just before the clean-up whose lines are checked below.
    testbed::ScopedRunLog log;
    DeleteCreateTempFolderAndFiles();
    EXPECT_FALSE(testbed::FolderExists(folder.Path()));
    EXPECT_FALSE(testbed::FileExists(copy));
    EXPECT_TRUE(testbed::FileExists(outside / "precious.txt"));
    EXPECT_TRUE(testbed::FolderExists(TempFolder()));
    // Refused records are dropped along with the handled ones. This differs from a folder that is
    // allowed but could not be removed, whose record is kept for another try.
    EXPECT_FALSE(testbed::RawKeyExists(HKEY_LOCAL_MACHINE, CREATED_TEMP_FOLDERS_KEY, kRecordView));
    EXPECT_FALSE(testbed::RawKeyExists(HKEY_LOCAL_MACHINE, COPIED_TEMP_FILES_KEY, kRecordView));
    EXPECT_TRUE(log.Contains("csFolder = " + folder.Path()));
    EXPECT_TRUE(log.Contains("csFile = " + copy));
    EXPECT_TRUE(log.Contains("[***FAILURE***]: Refused to delete " + outside.Path()));
}

// Run only as the second process of TwoProcessesOfOneSetup: makes one tracked folder of the
// name that the first process hands over in the environment.
TEST(TrackedTempChild, DISABLED_CreatesOneFolder)
{
    char szName[MAX_PATH] = "";
    // Returns 0 when the variable is not set, so running this test by itself stops here and makes
    // no folder.
    ASSERT_NE(0u, GetEnvironmentVariableA(kChildNameVariable, szName, MAX_PATH));
    char szPath[MAX_PATH];
    ASSERT_TRUE(CreateTrackedTempFolder(szName, szPath));
}

TEST(DeleteCreateTempFolderAndFiles, RootRemovesTheFoldersOfBothProcessesOfOneSetup)
{
    testbed::SharedStateLock lock("TrackedTemp");
    ForgetRecords();
    TempItem own("trk");
    TempItem childs("trk");
    char szPath[MAX_PATH];
    ASSERT_TRUE(CreateTrackedTempFolder(own.Name().c_str(), szPath));

    char szExe[MAX_PATH];
    ASSERT_NE(0u, GetModuleFileNameA(nullptr, szExe, MAX_PATH));
    ASSERT_TRUE(SetEnvironmentVariableA(kChildNameVariable, childs.Name().c_str()));
    // Starts this same test program again. A DISABLED_ test is skipped unless the second switch is
    // given, and gtest still exits with 0 when it runs nothing, so the check below that the folder
    // exists is what proves the child did its work.
    long exitCode = testbed::RunProgram(std::string("\"") + szExe +
                                        "\" --gtest_filter=TrackedTempChild.DISABLED_CreatesOneFolder"
                                        " --gtest_also_run_disabled_tests");
    // Cleared before the exit code is asserted, so a failure does not leave the variable set for
    // later tests.
    SetEnvironmentVariableA(kChildNameVariable, nullptr);
    ASSERT_EQ(0, exitCode);
    ASSERT_TRUE(testbed::FolderExists(childs.Path()));
    // The record was written by the other process. Finding it here shows that the clean-up can
    // work from the registry and needs nothing held in the memory of the process that made the
    // folder.
    EXPECT_EQ(childs.Path(), Recorded(CREATED_TEMP_FOLDERS_KEY, childs.Path()));

    DeleteCreateTempFolderAndFiles();
    EXPECT_FALSE(testbed::FolderExists(own.Path()));
    EXPECT_FALSE(testbed::FolderExists(childs.Path()));
    EXPECT_FALSE(testbed::RawKeyExists(HKEY_LOCAL_MACHINE, CREATED_TEMP_FOLDERS_KEY, kRecordView));
    EXPECT_FALSE(testbed::RawKeyExists(HKEY_LOCAL_MACHINE, COPIED_TEMP_FILES_KEY, kRecordView));
}

// Anyone may make names in the temporary folder: whatever stands at the stem and at every name the
// stem and a count would make, each call still gets a fresh folder of its own and leaves the
// planted names as they were.
TEST(CreateFreshTrackedTempFolder, NamesPlantedFirstNeitherStopItNorAreUsed)
{
    testbed::SharedStateLock lock("TrackedTemp");
    const int kPlantedCounts = 100;  // the stem, then the stem and "-1" ... "-99"
    for (testbed::PlantKind kind : testbed::kPlantKinds) {
        ForgetRecords();
        const std::string stem = testbed::UniqueName("trk");
        // Held through pointers, so a growing vector moves the pointers and the planted objects
        // stay where they are.
        std::vector<std::unique_ptr<testbed::PlantedName>> planted;
        for (int n = 0; n < kPlantedCounts; ++n) {
            // Count 0 gives the bare stem and count 7 gives the stem followed by "-7", so plain
            // counting up would meet a taken name in each of its first hundred tries.
            const std::string path = TempFolder() + "\\" + stem + (n == 0 ? "" : "-" + std::to_string(n));
            planted.emplace_back(new testbed::PlantedName(path, kind));
            ASSERT_TRUE(planted.back()->IsPlanted()) << testbed::PlantKindName(kind) << ": " << path;
        }
        CString csFirst, csSecond;
        ASSERT_TRUE(CreateFreshTrackedTempFolder(stem.c_str(), csFirst)) << testbed::PlantKindName(kind);
        ASSERT_TRUE(CreateFreshTrackedTempFolder(stem.c_str(), csSecond)) << testbed::PlantKindName(kind);
        // Both calls got the same stem and neither folder was removed in between, so equal paths
        // would mean the second call took over the first folder.
        EXPECT_STRNE(csFirst.GetString(), csSecond.GetString()) << testbed::PlantKindName(kind);
        for (const std::string path : {std::string(csFirst), std::string(csSecond)}) {
            EXPECT_TRUE(testbed::IsRandomWorkFolder(path, stem)) << testbed::PlantKindName(kind) << ": " << path;
            EXPECT_EQ(path, Recorded(CREATED_TEMP_FOLDERS_KEY, path));
            EXPECT_TRUE(IsTrackedTempFolder(path.c_str())) << path;
            ExpectAdminOnlyAccess(path);
        }
        for (const auto& pName : planted) {
            EXPECT_TRUE(pName->IsUntouched()) << testbed::PlantKindName(kind) << ": " << pName->Path();
            EXPECT_EQ("", Recorded(CREATED_TEMP_FOLDERS_KEY, pName->Path()));
            EXPECT_FALSE(IsTrackedTempFolder(pName->Path().c_str())) << "a name someone else made is never this run's";
        }
        // The function chose these names, so no TempItem covers them and they are removed by the
        // returned paths. Dropping the records alone would leave the folders on disk, and the next
        // kind starts from empty keys.
        ForgetRecords();
        testbed::RemoveTree(std::string(csFirst));
        testbed::RemoveTree(std::string(csSecond));
    }
}

TEST(CreateFreshTrackedTempFolder, OnlyOnePlainNameIsAcceptedAsTheStem)
{
    testbed::SharedStateLock lock("TrackedTemp");
    ForgetRecords();
    CString csFolder;
    for (const char* pszStem : {"..\\escape", "a\\b", "c:x", "", ".."})
        EXPECT_FALSE(CreateFreshTrackedTempFolder(pszStem, csFolder)) << "'" << pszStem << "'";
    EXPECT_FALSE(CreateFreshTrackedTempFolder(nullptr, csFolder));
    // As with the plain folder call, a refused stem must not even create the key.
    EXPECT_FALSE(testbed::RawKeyExists(HKEY_LOCAL_MACHINE, CREATED_TEMP_FOLDERS_KEY, kRecordView));
}

TEST(CreateFreshTrackedTempFolder, MakesAFreshAdminOnlyFolderOfARandomNameAndRecordsIt)
{
    testbed::SharedStateLock lock("TrackedTemp");
    ForgetRecords();
    CString csFirst, csSecond;
    // Both calls use one short stem with nothing planted at it, so any difference between the two
    // paths comes from the part the function adds.
    ASSERT_TRUE(CreateFreshTrackedTempFolder("Uq", csFirst));
    ASSERT_TRUE(CreateFreshTrackedTempFolder("Uq", csSecond));
    EXPECT_STRNE(csFirst.GetString(), csSecond.GetString());
    for (const std::string path : {std::string(csFirst), std::string(csSecond)}) {
        EXPECT_TRUE(testbed::IsRandomWorkFolder(path, "Uq")) << path;
        EXPECT_EQ(path, Recorded(CREATED_TEMP_FOLDERS_KEY, path));
        EXPECT_TRUE(IsTrackedTempFolder(path.c_str())) << path;
        ExpectAdminOnlyAccess(path);
    }
    ForgetRecords();
    testbed::RemoveTree(std::string(csFirst));
    testbed::RemoveTree(std::string(csSecond));
}

TEST(IsTrackedTempFolder, ARecordOutsideTheTemporaryFolderIsNotTrusted)
{
    testbed::SharedStateLock lock("TrackedTemp");
    ForgetRecords();
    testbed::ScratchFolder outside("trk");
    // The folder exists and the record has the proper form, with name equal to data, so its place
    // outside TEMP is the only ground for the answer to be false.
    ASSERT_TRUE(testbed::RawSetValue(HKEY_LOCAL_MACHINE, CREATED_TEMP_FOLDERS_KEY, kRecordView, outside.Path(), REG_SZ,
                                     outside.Path()));
    EXPECT_FALSE(IsTrackedTempFolder(outside.Path().c_str()));
    EXPECT_FALSE(IsTrackedTempFolder(""));
    // Takes the planted record away again, so no later clean-up comes across it.
    ForgetRecords();
}
