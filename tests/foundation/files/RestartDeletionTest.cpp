// Deletions and starts left for the next restart, carried out by "wineboot -r". They write the
// system's restart-time list and restart the prefix, so they run in a prefix of their own
// (tests/CMakeLists.txt) and skip themselves elsewhere; so do the tests that need this program
// to run alone.
#include "foundation/files/CFileUtils.h"

#include "foundation/files/AdminOnlyFolder.h"
#include "foundation/files/FileOperationCodes.h"
#include "foundation/files/PendingFileRenames.h"
#include "foundation/launch/SpawnAppCodes.h"
#include "testbed/AdminOnlyStandIn.h"
#include "testbed/PretendedAccessLists.h"
#include "testbed/FakeClock.h"
#include "testbed/ProgramFilesStandIn.h"
#include "testbed/RawRegistry.h"
#include "testbed/RestartPrefix.h"
#include "testbed/RunLog.h"
#include "testbed/TestBed.h"
#include "testbed/TestPrograms.h"
#include "testbed/SystemFolders.h"
#include "testbed/ToolStandIns.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

namespace {

using testbed::RESTART_PREFIX;

// A REG_MULTI_SZ text: every string with its zero, then one more zero.
std::wstring Multi(std::initializer_list<std::wstring> strings)
{
    // The text carries zeros inside, and its size counts them. Multi({a, L""}) gives a and its
    // zero, the zero of the empty string, and the closing zero. Each zero is appended as a
    // character, because a literal L"\0" would be taken as an empty string and add nothing.
    std::wstring text;
    for (const std::wstring& ws : strings) {
        text += ws;
        text += L'\0';
    }
    text += L'\0';
    return text;
}

// The tests work on the real restart-time list of the prefix, which outlives each of them, so the
// fixture clears it before and after. The usual course is to hold a file open, ask m_fileUtils to
// delete it, read the list, release the holder, restart, and then look at what is left on the
// disk.
class RestartDeletion : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!testbed::RunsInPrefix(RESTART_PREFIX))
            GTEST_SKIP() << "runs only in the prefix " << RESTART_PREFIX;
        ASSERT_TRUE(testbed::InstallToolStandIn("takeown.exe"));
        // Every test starts from an empty list and leaves none behind.
        ClearList();
    }

    // GoogleTest calls TearDown even after SetUp has skipped the test, so the prefix is checked
    // again; without that, a skipped test would delete the list of the prefix it happens to run
    // in.
    void TearDown() override
    {
        if (testbed::RunsInPrefix(RESTART_PREFIX))
            ClearList();
    }

    static void ClearList()
    {
        // The whole value goes, rather than being set to an empty text, so that RawList finds
        // nothing afterwards. The result is not looked at, as there may be no list to delete.
        testbed::RawDeleteValue(HKEY_LOCAL_MACHINE, PENDING_RENAMES_KEY, 0, PENDING_RENAMES_VALUE);
    }

    // The stored list as raw bytes; empty when there is none.
    static std::vector<BYTE> RawList()
    {
        std::vector<BYTE> data;
        HKEY hKey = NULL;
        if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, PENDING_RENAMES_KEY, 0, KEY_QUERY_VALUE, &hKey) != ERROR_SUCCESS)
            return data;
        DWORD cbData = 0;
        // The first call has no buffer and asks for the size in bytes; the second fetches the
        // data. The wide function is used so that the bytes come as the UTF-16 text that
        // WriteRawList stores.
        if (RegQueryValueExW(hKey, L"PendingFileRenameOperations", NULL, NULL, NULL, &cbData) == ERROR_SUCCESS) {
            data.resize(cbData);
            RegQueryValueExW(hKey, L"PendingFileRenameOperations", NULL, NULL, data.data(), &cbData);
            data.resize(cbData);
        }
        RegCloseKey(hKey);
        return data;
    }

    // Stores the text as it stands, without going through the code under test, so a test can also
    // set up a list that does not fall into proper pairs.
    static void WriteRawList(const std::wstring& text)
    {
        HKEY hKey = NULL;
        ASSERT_EQ(RegCreateKeyExA(HKEY_LOCAL_MACHINE, PENDING_RENAMES_KEY, 0, NULL, 0, KEY_SET_VALUE, NULL, &hKey,
                                  NULL),
                  ERROR_SUCCESS);
        // The size is in bytes and covers every zero inside the text, the closing one included. A
        // length measured up to the first zero would store just the first string.
        RegSetValueExW(hKey, L"PendingFileRenameOperations", 0, REG_MULTI_SZ,
                       reinterpret_cast<const BYTE*>(text.data()),
                       static_cast<DWORD>(text.size() * sizeof(WCHAR)));
        RegCloseKey(hKey);
    }

    // The sources of the list, without the system's prefix; deletions only when asked.
    static std::vector<std::string> Sources(bool deletionsOnly = true)
    {
        std::vector<std::string> sources;
        std::vector<PENDING_FILE_RENAME> pairs;
        ReadPendingFileRenames(pairs);
        for (const PENDING_FILE_RENAME& pair : pairs) {
            // An entry is a pair of source and destination; an empty destination means that the
            // source is to be deleted, any other that it is to be renamed.
            if (deletionsOnly && !pair.wsDestination.empty())
                continue;
            std::string source = NarrowText(pair.wsSource);
            if (source.rfind("\\??\\", 0) == 0)
                source = source.substr(4);
            sources.push_back(source);
        }
        return sources;
    }

    // Compares whole entries without regard to case. A longer path does not count as a match, so a
    // test can ask whether a folder or the bare drive C: is listed while files below it are.
    static bool Contains(const std::vector<std::string>& list, const std::string& item)
    {
        for (const std::string& entry : list) {
            if (_stricmp(entry.c_str(), item.c_str()) == 0)
                return true;
        }
        return false;
    }

    // The restart: the prefix carries out its restart-time list and its RunOnce commands.
    static void Restart()
    {
        ASSERT_TRUE(testbed::RestartPrefix());
    }

    // A victim that holds the file open without any sharing.
    void Hold(testbed::RunningProgram& holder, const std::string& path)
    {
        ASSERT_TRUE(testbed::HoldFileOpen(holder, m_scratch.Path(), path));
    }

    // Comes before Restart in each test that restarts, so that the holder no longer keeps the file
    // open when the list is carried out.
    static void Release(testbed::RunningProgram& holder)
    {
        testbed::ReleaseHeldFile(holder);
    }

    // Declared ahead of m_fileUtils, so it is in place before that object is made and is destroyed
    // after it.
    testbed::RealToolhelp m_toolhelp;
    testbed::ScratchFolder m_scratch{"restart"};
    CFileUtils m_fileUtils;
};

} // namespace

TEST_F(RestartDeletion, AFileInUseIsDeletedAtTheRestartWithTheFoldersItLeavesEmptyBelowProgramFiles)
{
    // No blank in the name: the holder takes the path unquoted.
    const std::string programFiles = m_scratch / "ProgramFiles";
    ASSERT_TRUE(CreateDirectoryA(programFiles.c_str(), NULL));
    testbed::AdminOnlyStandIn standIn(programFiles);
    std::string folder = programFiles + "\\in\\use";
    // CreateDirectoryA makes a single level, so the parent has to come first.
    ASSERT_TRUE(CreateDirectoryA((programFiles + "\\in").c_str(), NULL));
    ASSERT_TRUE(CreateDirectoryA(folder.c_str(), NULL));
    std::string file = folder + "\\locked.dll";
    ASSERT_TRUE(testbed::WriteTextFile(file, "x"));
    testbed::RunningProgram holder;
    Hold(holder, file);
    testbed::ToolRecord record(m_scratch / "tools.txt");

    testbed::ScopedRunLog log;
    // A deletion left for the restart is reported as done, with the restart flag added to the
    // result.
    DWORD dwResult = m_fileUtils.DeleteAFile(file.c_str(), DELETE_UPPER_FOLDERS | DELETE_FILE_REMOVE_EMPTY_FOLDER);
    EXPECT_EQ(dwResult, DELETE_FILE_DONE | DELETE_FILE_REBOOT_REQUIRED);
    EXPECT_TRUE(log.Contains("[***REBOOT***]: From DeleteAFile(" + file + ") : DELETE_FILE_REBOOT_REQUIRED"));
    EXPECT_TRUE(log.Contains("Doing TakeOwn method..")) << "ownership was tried first";
    EXPECT_TRUE(record.Lines().empty()) << "without a tool";
    EXPECT_TRUE(testbed::FolderExists(folder)) << "folders are left alone until the restart";

    std::vector<std::string> sources = Sources();
    EXPECT_TRUE(Contains(sources, file));
    EXPECT_TRUE(Contains(sources, folder));
    EXPECT_TRUE(Contains(sources, programFiles + "\\in"));
    EXPECT_FALSE(Contains(sources, programFiles)) << "Program Files itself is never put on the list";
    EXPECT_FALSE(Contains(sources, m_scratch.Path()));
    EXPECT_FALSE(Contains(sources, "C:")) << "a drive is never put on the list";
    EXPECT_FALSE(Contains(sources, "C:\\"));

    Release(holder);
    Restart();
    EXPECT_FALSE(testbed::FileExists(file));
    EXPECT_FALSE(testbed::FolderExists(programFiles + "\\in"));
    EXPECT_TRUE(testbed::FolderExists(programFiles)) << "emptied, and still kept";
}

// The system deletes by name at the restart: a held file goes on the list only where nobody but
// administrators could put a link in its place meanwhile; a user's file is logged and left.
TEST_F(RestartDeletion, AFileInUseGoesAtTheRestartOnlyInsideAnAdministratorsOnlyTree)
{
    const std::string programFiles = m_scratch / "ProgramFiles";
    const std::string userMade = programFiles + "\\UserMade";
    for (const std::string& path : {programFiles, programFiles + "\\Telvoric", userMade})
        ASSERT_TRUE(CreateDirectoryA(path.c_str(), NULL)) << path;
    testbed::AdminOnlyStandIn standIn(programFiles, userMade);
    // The run's own extraction folder in the Windows temporary folder, administrators-only.
    CString csRunFolder;
    ASSERT_TRUE(CreateUniqueAdminOnlyFolder((testbed::WindowsFolder() + "\\Temp").c_str(), "rdt", csRunFolder));
    const std::string runFolder = csRunFolder.GetString();
    // A user's download folder, as a RAW extraction leaves it.
    const std::string downloads = m_scratch / "Downloads";
    for (const std::string& path : {downloads, downloads + "\\rawrb", downloads + "\\rawrb\\raw"})
        ASSERT_TRUE(CreateDirectoryA(path.c_str(), NULL)) << path;

    // The field listed decides every check of a row: the result of DeleteAFile, the entry in the
    // list, the line in the log, and whether the file is still there after the restart.
    struct Row {
        const char* what;
        std::string file;
        bool listed;
    };
    const Row rows[] = {
        {"a product file below Program Files", programFiles + "\\Telvoric\\locked.dll", true},
        {"the run's own folder in the Windows temporary folder", runFolder + "\\DXSETUP.exe", true},
        {"a user's download folder", downloads + "\\rawrb\\raw\\Setup_Signed.exe", false},
        {"a folder a user made below Program Files", userMade + "\\locked.dll", false},
        // Only the folders can swap a name: the file's own list does not count.
        {"a maker's file whose own list cannot be read", programFiles + "\\Telvoric\\shut.dll", true},
        {"a file users may write in an administrators-only folder", programFiles + "\\Telvoric\\open.dll", true},
    };
    // Two files get access lists of their own while the folders above them stay as they are. The
    // second text gives full access (FA) to the built-in users (BU) as well as to the
    // administrators (BA). The object has to live through the deletions below.
    testbed::PretendedAccessLists lists({{programFiles + "\\Telvoric\\shut.dll", "unreadable"},
                                         {programFiles + "\\Telvoric\\open.dll", "D:(A;;FA;;;BU)(A;;FA;;;BA)"}});
    testbed::ScopedRunLog log;
    // All the files stay held until the list has been checked. The holders live on the heap, so a
    // growing vector moves just the pointers and not the running programs.
    std::vector<std::unique_ptr<testbed::RunningProgram>> holders;
    for (const Row& row : rows) {
        ASSERT_TRUE(testbed::WriteTextFile(row.file, "x")) << row.what;
        holders.emplace_back(new testbed::RunningProgram);
        Hold(*holders.back(), row.file);
        // A file that is held and may not be listed gives 0: it is neither deleted nor left for
        // later.
        EXPECT_EQ(m_fileUtils.DeleteAFile(row.file.c_str(), DELETE_UPPER_FOLDERS),
                  row.listed ? DELETE_FILE_DONE | DELETE_FILE_REBOOT_REQUIRED : 0u)
            << row.what;
    }
    const std::vector<std::string> sources = Sources();
    for (const Row& row : rows) {
        EXPECT_EQ(Contains(sources, row.file), row.listed) << row.what;
        EXPECT_EQ(log.Contains("not left for the restart, outside an administrators-only folder : " + row.file),
                  !row.listed)
            << row.what;
    }
    // The run folder stays off the list although its file is on it; this call does not pass
    // DELETE_FILE_REMOVE_EMPTY_FOLDER, as the test before did.
    for (const std::string& path : {downloads, downloads + "\\rawrb", downloads + "\\rawrb\\raw", userMade, runFolder})
        EXPECT_FALSE(Contains(sources, path)) << path;

    for (auto& holder : holders)
        Release(*holder);
    Restart();
    // By now no holder protects a file, so those that remain owe it to not being listed.
    for (const Row& row : rows)
        EXPECT_EQ(testbed::FileExists(row.file), !row.listed) << row.what;
    EXPECT_TRUE(testbed::FolderExists(downloads + "\\rawrb\\raw"));
    // This folder was made outside m_scratch, so the test removes it itself.
    testbed::RemoveTree(runFolder);
}

TEST_F(RestartDeletion, TheNoRestartFlagSchedulesNothing)
{
    // The whole scratch folder counts as administrators-only, so the place of the file cannot be
    // why nothing is listed. The next test has the same setting with flags of 0, and there the
    // file is scheduled; the flag alone makes the difference.
    testbed::AdminOnlyStandIn standIn(m_scratch.Path());
    std::string file = m_scratch / "locked.dll";
    ASSERT_TRUE(testbed::WriteTextFile(file, "x"));
    testbed::RunningProgram holder;
    Hold(holder, file);

    EXPECT_EQ(m_fileUtils.DeleteAFile(file.c_str(), DELETE_FILE_NO_REBOOT_DELETE), 0u);
    EXPECT_TRUE(RawList().empty());
    Release(holder);
}

// The restart deletes by name and would take the new file for the old one. Copying onto a
// scheduled path therefore has to take that path off the list.
TEST_F(RestartDeletion, AFileCopiedInPlaceOfAScheduledOneSurvivesTheRestart)
{
    testbed::AdminOnlyStandIn standIn(m_scratch.Path());
    std::string file = m_scratch / "replaced.dll";
    ASSERT_TRUE(testbed::WriteTextFile(file, "old"));
    testbed::RunningProgram holder;
    Hold(holder, file);
    // An ASSERT, because without a scheduled deletion the rest of the test would prove nothing.
    ASSERT_EQ(m_fileUtils.DeleteAFile(file.c_str(), 0), DELETE_FILE_DONE | DELETE_FILE_REBOOT_REQUIRED);
    // The holder shares the file with nobody, so it must let go before the copy can write there.
    Release(holder);

    std::string source = m_scratch / "new.dll";
    ASSERT_TRUE(testbed::WriteTextFile(source, "new"));
    EXPECT_EQ(m_fileUtils.CopyAFile(source.c_str(), file.c_str(), 0), 1u);
    EXPECT_FALSE(Contains(Sources(), file));

    Restart();
    std::string text;
    EXPECT_TRUE(testbed::ReadTextFile(file, text));
    // The content matters as well: an old file left in place would exist too.
    EXPECT_EQ(text, "new");
}

TEST_F(RestartDeletion, AFolderIsScheduledWithItsParentsBelowProgramFilesButNotItsContents)
{
    const std::string programFiles = m_scratch / "ProgramFiles";
    const std::string elsewhere = m_scratch / "elsewhere";
    for (const std::string& path : {programFiles, programFiles + "\\top", programFiles + "\\top\\sub", elsewhere,
                                     elsewhere + "\\sub"})
        ASSERT_TRUE(CreateDirectoryA(path.c_str(), NULL)) << path;
    // Makes the folder non-empty, to show that its contents are not put on the list along with it.
    // The test checks the list alone and does not restart.
    ASSERT_TRUE(testbed::WriteTextFile(programFiles + "\\top\\sub\\inside.txt", "x"));
    testbed::AdminOnlyStandIn standIn(programFiles);

    struct Row {
        const char* what;
        std::string folder;
        BOOL bScheduled;
        std::vector<std::string> scheduled;
        std::vector<std::string> notScheduled;
    };
    const Row rows[] = {
        {"below Program Files", programFiles + "\\top\\sub", TRUE,
         {programFiles + "\\top\\sub", programFiles + "\\top"},
         {programFiles + "\\top\\sub\\inside.txt", programFiles, m_scratch.Path(), "C:"}},
        {"outside an administrators-only tree", elsewhere + "\\sub", FALSE, {},
         {elsewhere + "\\sub", elsewhere, m_scratch.Path(), "C:"}},
    };
    for (const Row& row : rows) {
        // Each row starts without a list, so its result does not mix with the entries of the row
        // before.
        ClearList();
        EXPECT_EQ(m_fileUtils.DeleteFolderOnReboot(row.folder.c_str()), row.bScheduled) << row.what;
        std::vector<std::string> sources = Sources();
        for (const std::string& path : row.scheduled)
            EXPECT_TRUE(Contains(sources, path)) << row.what << ": " << path;
        for (const std::string& path : row.notScheduled)
            EXPECT_FALSE(Contains(sources, path)) << row.what << ": " << path;
    }
    EXPECT_FALSE(m_fileUtils.DeleteFolderOnReboot((m_scratch / "missing").c_str()));
}

TEST_F(RestartDeletion, ResetTakesOnlyTheNamedFilesOffTheList)
{
    const std::wstring ours = L"\\??\\C:\\Prog\\Ours.dll";
    // With 280 letters in the name this path is longer than MAX_PATH (260), so code that reads
    // entries into a buffer of that size would damage it.
    const std::wstring longPath = L"\\??\\C:\\Other\\" + std::wstring(280, L'l') + L".dll";
    const std::wstring renamedFrom = L"\\??\\C:\\Other\\old.dll";
    // The leading exclamation mark belongs to the stored form of a rename that may replace an
    // existing file; it has to survive the rewriting.
    const std::wstring renamedTo = L"!\\??\\C:\\Other\\new.dll";
    const std::wstring keep = L"\\??\\C:\\Prog\\Keep.dll";
    // Four pairs of source and destination: a deletion of ours, one of the long path, a rename,
    // and a deletion of keep.
    WriteRawList(Multi({ours, L"", longPath, L"", renamedFrom, renamedTo, keep, L""}));

    CStringList cslPaths;
    // Given without the system's prefix and in lower case, and still expected to match the entry
    // for Ours.dll.
    cslPaths.AddTail("c:\\prog\\ours.dll");
    // An empty path must take nothing off, although the list holds several empty strings as
    // destinations.
    cslPaths.AddTail("");
    testbed::ScopedRunLog log;
    m_fileUtils.ResetDeleteOnRebootList(cslPaths);
    EXPECT_TRUE(log.Contains("Do Not Delete = c:\\prog\\ours.dll"));

    std::vector<BYTE> raw = RawList();
    // Built with an explicit length, since a constructor that stops at the first zero would
    // compare just the first entry.
    EXPECT_EQ(std::wstring(reinterpret_cast<const WCHAR*>(raw.data()), raw.size() / sizeof(WCHAR)),
              Multi({longPath, L"", renamedFrom, renamedTo, keep, L""}))
        << "every other entry stays as it was, long paths and renames included";
}

TEST_F(RestartDeletion, ResetLeavesTheListByteForByteWhenNothingMatchesOrItCannotBeParsed)
{
    const std::wstring x = L"\\??\\C:\\A\\x.dll";
    const std::wstring y = L"\\??\\C:\\A\\y.dll";
    struct Row { const char* name; std::wstring list; const char* path; };
    // In the second list the extra empty string shifts the pairs: x with an empty destination,
    // then an empty source with y as its destination, then a single string left over. The path
    // asked for is y, which no longer stands as a source, and the list must stay untouched.
    const Row rows[] = {
        {"no entry for the path", Multi({x, L""}), "C:\\B\\x.dll"},
        {"an empty source in the middle", Multi({x, L"", L"", y, L""}), "C:\\A\\y.dll"},
    };
    for (const Row& row : rows) {
        WriteRawList(row.list);
        // Read back after writing, so the comparison is between two states of the registry, down
        // to the closing zeros.
        std::vector<BYTE> before = RawList();
        CStringList cslPaths;
        cslPaths.AddTail(row.path);
        m_fileUtils.ResetDeleteOnRebootList(cslPaths);
        EXPECT_EQ(RawList(), before) << row.name;
    }
}

TEST_F(RestartDeletion, AStartAtTheNextLogonRunsTheCopyAtTheRestart)
{
    // The blank in the folder name is deliberate: the program's path has to come through storing
    // and starting in one piece.
    std::string folder = m_scratch / "app folder";
    ASSERT_TRUE(CreateDirectoryA(folder.c_str(), NULL));
    std::string program = folder + "\\Later.exe";
    ASSERT_TRUE(testbed::CopyTestProgram("ToolRecorder.exe", program));
    testbed::ToolRecord record(m_scratch / "later.txt");

    DWORD dwResult = m_fileUtils.SpawnApp(program.c_str(), "-after restart", TRUE, FALSE, 60000,
                                          SPAWNAPP_SHOW_HIDDEN, SPAWNAPP_FLAG_RUN_ON_REBOOT, NULL);
    // The call reports a start although nothing has run yet; the empty record below shows that the
    // program waits for the restart.
    EXPECT_EQ(dwResult, SPAWNAPP_STARTED);
    EXPECT_TRUE(record.Lines().empty());

    Restart();
    std::vector<std::string> lines = record.Lines();
    // An ASSERT, because the checks below read lines[0].
    ASSERT_EQ(lines.size(), 1u);
    // Begins with the quotation mark that opens the command line. The path after it lies in the
    // Windows temporary folder, which shows that a copy ran and not the program in the app folder.
    std::string tempPrefix = "\"" + testbed::WindowsFolder() + "\\Temp\\YOR_IROR_";
    EXPECT_EQ(lines[0].rfind(tempPrefix, 0), 0u) << lines[0];
    EXPECT_NE(lines[0].find("\\Later.exe\" -after restart"), std::string::npos) << lines[0];
    // The copy's folder is the program's own, left for the program to clean up.
    std::string copyFolder = lines[0].substr(1, lines[0].find("\\Later.exe") - 1);
    // The folder is cut out of the recorded line by leaving out the opening quotation mark and
    // stopping before the file name: from "C:\t\Later.exe" the search gives 5, and the 4
    // characters from position 1 are C:\t.
    testbed::RemoveTree(copyFolder);
}

// In the shared prefix other copies of this test program run from the same path and would be
// ended: only the private prefix, where this program runs alone, can show that the caller
// itself is spared.
TEST(OwnProcess, TerminateAppNeverEndsTheCallingProcess)
{
    // This test does not use the fixture, so it has to check the prefix itself.
    if (!testbed::RunsInPrefix(RESTART_PREFIX))
        GTEST_SKIP() << "runs only in the prefix " << RESTART_PREFIX;
    testbed::RealToolhelp toolhelp;
    char szOwn[MAX_PATH];
    GetModuleFileNameA(NULL, szOwn, MAX_PATH);
    CFileUtils fileUtils;
    // FALSE says that no process was ended. Had the call ended this one, the test program would
    // stop here without reporting a result.
    EXPECT_FALSE(fileUtils.TerminateApp(szOwn));
}
