// Copies, deletions and folder removal in the run's shared prefix. Whatever needs the system's
// restart-time list written or carried out runs in a prefix of its own (RestartDeletionTest.cpp).
#include "foundation/files/CFileUtils.h"

#include "foundation/files/FileOperationCodes.h"
#include "foundation/files/LinkChecks.h"
#include "foundation/files/PendingFileRenames.h"
#include "testbed/AdminOnlyStandIn.h"
#include "testbed/FakeClock.h"
#include "testbed/FileLinks.h"
#include "testbed/FileSecurity.h"
#include "testbed/PretendedAccessLists.h"
#include "testbed/ProgramFilesStandIn.h"
#include "testbed/RunLog.h"
#include "testbed/TestBed.h"
#include "testbed/TestPrograms.h"
#include "testbed/ToolStandIns.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <string>

namespace {

const char kAdministratorsSid[] = "S-1-5-32-544";

class FileOperationsTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(testbed::InstallToolStandIn("takeown.exe")); }

    static std::string Read(const std::string& path)
    {
        std::string text;
        return testbed::ReadTextFile(path, text) ? text : std::string("<missing>");
    }

    // TRUE when the system's restart-time list names this path (it is only read here).
    static bool IsPending(const std::string& path)
    {
        std::vector<PENDING_FILE_RENAME> pairs;
        ReadPendingFileRenames(pairs);
        for (const PENDING_FILE_RENAME& pair : pairs) {
            if (IsPendingSourceFor(pair.wsSource, path.c_str()))
                return true;
        }
        return false;
    }

    // Sets the file's last-write time to the given number of seconds after a fixed moment.
    static void SetWriteTime(const std::string& path, int nSeconds)
    {
        HANDLE hFile = CreateFileA(path.c_str(), FILE_WRITE_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                   NULL, OPEN_EXISTING, 0, NULL);
        ULARGE_INTEGER time;
        time.QuadPart = 132000000000000000ULL + static_cast<ULONGLONG>(nSeconds) * 10000000ULL;
        FILETIME ft = {time.LowPart, time.HighPart};
        SetFileTime(hFile, NULL, NULL, &ft);
        CloseHandle(hFile);
    }

    testbed::RealToolhelp m_toolhelp;
    testbed::ScratchFolder m_scratch{"fileops"};
    testbed::ToolRecord m_record{m_scratch / "tools.txt"};
    CFileUtils m_fileUtils;
};

} // namespace

TEST_F(FileOperationsTest, DeleteAFileLeavesWhatItMustNotDelete)
{
    char szOwn[MAX_PATH];
    GetModuleFileNameA(NULL, szOwn, MAX_PATH);
    std::string file = m_scratch / "keep.txt";
    ASSERT_TRUE(testbed::WriteTextFile(file, "keep"));
    std::string folder = m_scratch / "folder";
    ASSERT_TRUE(CreateDirectoryA(folder.c_str(), NULL));

    struct Row { const char* name; std::string path; DWORD dwFlags; };
    const Row rows[] = {
        {"the program's own executable", szOwn, 0},
        {"an existing file with the do-nothing flag", file, DELETE_FILE_SKIP},
        {"a missing file", m_scratch / "missing.txt", 0},
        {"a folder", folder, 0},
    };
    for (const Row& row : rows) {
        EXPECT_EQ(m_fileUtils.DeleteAFile(row.path.c_str(), row.dwFlags), 0u) << row.name;
    }
    EXPECT_TRUE(testbed::FileExists(szOwn));
    EXPECT_TRUE(testbed::FileExists(file));
    EXPECT_TRUE(testbed::FolderExists(folder));
    EXPECT_TRUE(m_record.Lines().empty());
}

TEST_F(FileOperationsTest, DeleteAFileClearsReadOnlyAndRemovesEmptiedFolders)
{
    std::string marker = m_scratch / "marker.txt";
    ASSERT_TRUE(testbed::WriteTextFile(marker, "stays"));
    struct Row { const char* name; DWORD dwFlags; bool folderGone; bool parentGone; };
    const Row rows[] = {
        {"no folder flags", 0, false, false},
        {"its folder", DELETE_FILE_REMOVE_EMPTY_FOLDER, true, false},
        {"the folders upward", DELETE_UPPER_FOLDERS, true, true},
    };
    for (const Row& row : rows) {
        std::string parent = m_scratch / testbed::UniqueName("p");
        std::string folder = parent + "\\sub";
        std::string file = folder + "\\ro.txt";
        ASSERT_TRUE(CreateDirectoryA(parent.c_str(), NULL));
        ASSERT_TRUE(CreateDirectoryA(folder.c_str(), NULL));
        ASSERT_TRUE(testbed::WriteTextFile(file, "x"));
        ASSERT_TRUE(SetFileAttributesA(file.c_str(), FILE_ATTRIBUTE_READONLY));

        EXPECT_EQ(m_fileUtils.DeleteAFile(file.c_str(), row.dwFlags), DELETE_FILE_DONE) << row.name;
        EXPECT_FALSE(testbed::FileExists(file)) << row.name;
        EXPECT_EQ(!testbed::FolderExists(folder), row.folderGone) << row.name;
        EXPECT_EQ(!testbed::FolderExists(parent), row.parentGone) << row.name;
    }
    EXPECT_TRUE(testbed::FileExists(marker)) << "the walk upward stops at a folder that holds something";
}

TEST_F(FileOperationsTest, DeleteAFileEndsTheProgramThatRunsFromTheFile)
{
    std::string exe = m_scratch / "Running.exe";
    ASSERT_TRUE(testbed::CopyTestProgram("Victim.exe", exe));
    testbed::RunningProgram program;
    ASSERT_TRUE(program.Start(exe, "-sleep 60000"));

    EXPECT_EQ(m_fileUtils.DeleteAFile(exe.c_str(), 0), DELETE_FILE_DONE);
    EXPECT_FALSE(program.IsRunning());
    EXPECT_FALSE(testbed::FileExists(exe));
}

TEST_F(FileOperationsTest, AccessDeniedWithTheNoForceFlagGivesUpAtOnce)
{
    // A running program whose file name lacks ".EXE": the program is not ended first, and the
    // system refuses the deletion with access denied.
    std::string program = m_scratch / "running.bin";
    ASSERT_TRUE(testbed::CopyTestProgram("Victim.exe", program));
    testbed::RunningProgram running;
    ASSERT_TRUE(running.Start(program, "-sleep 60000"));

    EXPECT_EQ(m_fileUtils.DeleteAFile(program.c_str(), DELETE_FILE_NO_FORCE), DELETE_FILE_ACCESS_REFUSED);
    EXPECT_TRUE(m_record.Lines().empty()) << "no tool may be started";
    EXPECT_TRUE(testbed::FileExists(program));
    EXPECT_TRUE(running.IsRunning());
}

TEST_F(FileOperationsTest, TheNoForceFlagNeverTakesOwnershipOfAFileHeldOpen)
{
    // Held with no sharing: the deletion meets a sharing violation, not access denied.
    std::string file = m_scratch / (testbed::UniqueName("held") + ".txt");
    ASSERT_TRUE(testbed::WriteTextFile(file, "held"));
    std::string holder = m_scratch / "Holder.exe";
    ASSERT_TRUE(testbed::CopyTestProgram("Victim.exe", holder));
    testbed::RunningProgram running;
    ASSERT_TRUE(running.Start(holder, "-hold " + file + " -share NONE -sleep 60000"));

    testbed::ScopedRunLog log;
    EXPECT_EQ(m_fileUtils.DeleteAFile(file.c_str(), DELETE_FILE_NO_FORCE | DELETE_FILE_NO_REBOOT_DELETE) &
                  DELETE_FILE_DONE,
              0u);
    EXPECT_FALSE(log.Contains("Doing TakeOwn method.."));
    EXPECT_TRUE(testbed::FileExists(file));
}

TEST_F(FileOperationsTest, ARefusedDeletionTakesOwnershipOnTheFileItselfWithoutStartingATool)
{
    // The scratch folder stands for a Program Files folder: only there is a file taken over.
    testbed::AdminOnlyStandIn adminOnly(m_scratch.Path());
    std::string program = m_scratch / "running.bin";
    ASSERT_TRUE(testbed::CopyTestProgram("Victim.exe", program));
    testbed::RunningProgram running;
    ASSERT_TRUE(running.Start(program, "-sleep 60000"));

    testbed::ScopedRunLog log;
    EXPECT_EQ(m_fileUtils.DeleteAFile(program.c_str(), DELETE_FILE_NO_REBOOT_DELETE), 0u);
    EXPECT_TRUE(m_record.Lines().empty()) << "no take-ownership tool may be started";
    EXPECT_TRUE(log.Contains("Doing TakeOwn method.."));
    EXPECT_FALSE(log.Contains("Doing MoveFileEx method..")) << "restart scheduling was refused";
    EXPECT_FALSE(IsPending(program));
    EXPECT_FALSE(log.Contains("not taken over")) << "the file lies in an administrators-only folder";
    if (testbed::PlatformKeepsFileAccessLists()) {
        std::vector<std::pair<std::string, DWORD>> entries;
        bool isProtected = false;
        ASSERT_TRUE(testbed::GetFileDacl(program, entries, isProtected));
        EXPECT_EQ(testbed::AllowedMask(entries, kAdministratorsSid) & FILE_ALL_ACCESS, static_cast<DWORD>(FILE_ALL_ACCESS));
    }
}

TEST_F(FileOperationsTest, TakeOwnershipActsOnThePathItselfAndRefusesLinksAndSecondNames)
{
    // The scratch folder stands for a Program Files folder; a user's folder lies beside it.
    testbed::AdminOnlyStandIn adminOnly(m_scratch.Path());
    testbed::ScratchFolder users("ownusers");
    const std::string usersFile = users / "held.txt";
    ASSERT_TRUE(testbed::WriteTextFile(usersFile, "the user's"));
    const std::string usersFolder = users / "folder";
    ASSERT_TRUE(CreateDirectoryA(usersFolder.c_str(), NULL));
    const std::string precious = m_scratch / "precious.txt";
    ASSERT_TRUE(testbed::WriteTextFile(precious, "precious"));
    ASSERT_TRUE(testbed::MakeHardLink(m_scratch / "second.txt", precious));
    const std::string target = m_scratch / "target";
    ASSERT_TRUE(CreateDirectoryA(target.c_str(), NULL));
    ASSERT_TRUE(testbed::MakeLink(m_scratch / "link", target));
    const std::string plain = m_scratch / "plain.txt";
    ASSERT_TRUE(testbed::WriteTextFile(plain, "plain"));
    const std::string folder = m_scratch / "folder";
    ASSERT_TRUE(CreateDirectoryA(folder.c_str(), NULL));

    struct Row {
        const char* what;
        std::string path;
        BOOL taken;
        std::string granted;  // where the grant must land; empty: nowhere
    };
    const Row rows[] = {
        {"a plain file", plain, TRUE, plain},
        {"a folder", folder, TRUE, folder},
        {"a second name of another file", m_scratch / "second.txt", FALSE, ""},
        {"a link to another folder", m_scratch / "link", FALSE, ""},
        {"a missing file", m_scratch / "missing.txt", FALSE, ""},
        {"a file outside an administrators-only tree", usersFile, FALSE, ""},
        {"a folder outside an administrators-only tree", usersFolder, FALSE, ""},
    };
    testbed::ScopedRunLog log;
    for (const Row& row : rows)
        EXPECT_EQ(m_fileUtils.TakeOwnership(row.path.c_str()), row.taken) << row.what;
    EXPECT_TRUE(m_record.Lines().empty()) << "no take-ownership tool may be started";
    for (const std::string& path : {usersFile, usersFolder})
        EXPECT_TRUE(log.Contains("not taken over, outside an administrators-only folder : " + path)) << path;

    if (testbed::PlatformKeepsFileAccessLists()) {
        for (const std::string& path : {plain, folder, precious, target, usersFile, usersFolder}) {
            std::vector<std::pair<std::string, DWORD>> entries;
            bool isProtected = false;
            ASSERT_TRUE(testbed::GetFileDacl(path, entries, isProtected)) << path;
            const bool granted = path == plain || path == folder;
            EXPECT_EQ((testbed::AllowedMask(entries, kAdministratorsSid) & FILE_ALL_ACCESS) == FILE_ALL_ACCESS, granted)
                << path;
        }
    }
    EXPECT_TRUE(testbed::RemoveLink(m_scratch / "link"));
}

// The name of a file can only be swapped through the folders that hold it: the folder decides,
// never the file's own owner or list (a maker's file that shuts administrators out is what taking
// over is for).
TEST_F(FileOperationsTest, TakeOwnershipJudgesTheFolderThatHoldsTheFileNotTheFileItself)
{
    const std::string untrustedFile = m_scratch / "untrusted.dll";
    testbed::AdminOnlyStandIn adminOnly(m_scratch.Path(), untrustedFile);
    const std::string openFolder = m_scratch / "open";
    ASSERT_TRUE(CreateDirectoryA(openFolder.c_str(), NULL));
    const std::string target = m_scratch / "target";
    ASSERT_TRUE(CreateDirectoryA(target.c_str(), NULL));
    ASSERT_TRUE(testbed::MakeLink(m_scratch / "linked", target));
    struct Row {
        const char* what;
        std::string path;
        const char* sddl;  // the path's pretended own list; nullptr: the platform's
        BOOL taken;
    };
    const Row rows[] = {
        {"a file whose own list cannot be read", m_scratch / "shut.dll", "unreadable", TRUE},
        {"a file whose own list lets users write", m_scratch / "open.dll", "D:(A;;FA;;;BU)(A;;FA;;;BA)", TRUE},
        {"a file of an untrusted owner", untrustedFile, nullptr, TRUE},
        {"a file in a folder that users may write", openFolder + "\\held.dll", nullptr, FALSE},
        {"a link at the name", m_scratch / "linked", nullptr, FALSE},
    };
    std::map<std::string, std::string> lists = {{openFolder, "D:(A;OICI;FA;;;BU)(A;OICI;FA;;;BA)"}};
    for (const Row& row : rows) {
        if (row.sddl != nullptr)
            lists[row.path] = row.sddl;
        if (row.path != m_scratch / "linked")
            ASSERT_TRUE(testbed::WriteTextFile(row.path, "maker's")) << row.what;
    }
    testbed::PretendedAccessLists pretended(lists);
    testbed::ScopedRunLog log;
    for (const Row& row : rows) {
        EXPECT_EQ(m_fileUtils.TakeOwnership(row.path.c_str()), row.taken) << row.what;
        EXPECT_EQ(log.Contains("not taken over, outside an administrators-only folder : " + row.path), !row.taken)
            << row.what;
    }
    EXPECT_TRUE(m_record.Lines().empty()) << "no take-ownership tool may be started";
    EXPECT_TRUE(testbed::RemoveLink(m_scratch / "linked"));
}

TEST_F(FileOperationsTest, CopyAFileLeavesTheDestinationAloneWhenItMayNotCopy)
{
    std::string source = m_scratch / "source.txt";
    std::string destination = m_scratch / "destination.txt";
    ASSERT_TRUE(testbed::WriteTextFile(source, "new"));
    ASSERT_TRUE(testbed::WriteTextFile(destination, "old"));
    SetWriteTime(source, 0);
    SetWriteTime(destination, 60);

    EXPECT_EQ(m_fileUtils.CopyAFile((m_scratch / "missing.txt").c_str(), destination.c_str(), 0), 0u);
    EXPECT_EQ(Read(destination), "old");
    EXPECT_EQ(m_fileUtils.CopyAFile(source.c_str(), destination.c_str(), COPY_FILE_NO_OVERWRITE_NEWER), 0u);
    EXPECT_EQ(Read(destination), "old") << "a newer destination is kept";

    SetWriteTime(destination, 0);
    EXPECT_EQ(m_fileUtils.CopyAFile(source.c_str(), destination.c_str(), COPY_FILE_NO_OVERWRITE_NEWER), 1u);
    EXPECT_EQ(Read(destination), "new") << "equal times copy";
}

TEST_F(FileOperationsTest, CopyAFileOverwritesOlderVersionsOnlyWhenAsked)
{
    struct Row { const char* name; const char* source; const char* destination; DWORD dwCopied; };
    const Row rows[] = {
        {"an older source", "Foreign7_2.exe", "Foreign7_10.exe", 0},
        {"a newer source", "Foreign7_10.exe", "Foreign7_2.exe", 1},
        {"equal versions", "Foreign7_10.exe", "Foreign7_10.exe", 1},
        {"no version block", "NoVersion.exe", "Foreign7_10.exe", 1},
    };
    for (const Row& row : rows) {
        std::string destination = m_scratch / (testbed::UniqueName("v") + ".exe");
        ASSERT_TRUE(testbed::CopyTestProgram(row.destination, destination));
        EXPECT_EQ(m_fileUtils.CopyAFile(testbed::TestProgramPath(row.source).c_str(), destination.c_str(),
                                        COPY_FILE_OVERWRITE_OLDER_ONLY),
                  row.dwCopied)
            << row.name;
    }
}

TEST_F(FileOperationsTest, CopyAFileCreatesTheFolderChainAndGivesAWritableFile)
{
    std::string source = m_scratch / "source.txt";
    ASSERT_TRUE(testbed::WriteTextFile(source, "payload"));
    ASSERT_TRUE(SetFileAttributesA(source.c_str(), FILE_ATTRIBUTE_READONLY));
    std::string destination = m_scratch / "a\\b\\c\\copy.txt";

    EXPECT_EQ(m_fileUtils.CopyAFile(source.c_str(), destination.c_str(), 0), 1u);
    EXPECT_EQ(Read(destination), "payload");
    EXPECT_FALSE(GetFileAttributesA(destination.c_str()) & FILE_ATTRIBUTE_READONLY);
    SetFileAttributesA(source.c_str(), FILE_ATTRIBUTE_NORMAL);
}

TEST_F(FileOperationsTest, CopyAFileReplacesAReadOnlyDestinationInPlace)
{
    std::string source = m_scratch / "source.txt";
    std::string destination = m_scratch / "destination.txt";
    ASSERT_TRUE(testbed::WriteTextFile(source, "new"));
    ASSERT_TRUE(testbed::WriteTextFile(destination, "old"));
    ASSERT_TRUE(SetFileAttributesA(destination.c_str(), FILE_ATTRIBUTE_READONLY));

    EXPECT_EQ(m_fileUtils.CopyAFile(source.c_str(), destination.c_str(), 0), 1u);
    EXPECT_EQ(Read(destination), "new");
    EXPECT_FALSE(GetFileAttributesA(destination.c_str()) & FILE_ATTRIBUTE_READONLY);
}

TEST_F(FileOperationsTest, CopyAFileOverAFileHeldOpenNeverLeavesARestartDeletionOrATemporaryCopy)
{
    // Held open for reading and writing but not for deletion: a delete-first copy would have left
    // the fresh file scheduled for deletion at the next restart. Held with no sharing: the copy
    // fails and the old file stays.
    struct Row {
        const char* name;
        const char* share;
        DWORD dwCopied;
        const char* content;   // after the holder has ended
        bool ownershipKept;    // no ownership change was tried
    } rows[] = {
        {"shared for reading and writing", "RW", 1, "new", true},
        {"shared with nobody", "NONE", 0, "old", false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        std::string source = m_scratch / "source.txt";
        std::string destination = m_scratch / (testbed::UniqueName("held") + ".txt");
        ASSERT_TRUE(testbed::WriteTextFile(source, "new"));
        ASSERT_TRUE(testbed::WriteTextFile(destination, "old"));
        std::string holder = m_scratch / "Holder.exe";
        ASSERT_TRUE(testbed::CopyTestProgram("Victim.exe", holder));
        testbed::RunningProgram running;
        ASSERT_TRUE(running.Start(holder, "-hold " + destination + " -share " + row.share + " -sleep 60000"));

        EXPECT_EQ(m_fileUtils.CopyAFile(source.c_str(), destination.c_str(), 0), row.dwCopied);
        EXPECT_FALSE(IsPending(destination));
        running.EndAndGetExitCode();
        EXPECT_EQ(Read(destination), row.content);
        if (row.ownershipKept)
            EXPECT_TRUE(m_record.Lines().empty()) << "no ownership change was needed";
        WIN32_FIND_DATAA found;
        HANDLE hFind = FindFirstFileA((m_scratch / "YOR*.tmp").c_str(), &found);
        EXPECT_EQ(hFind, INVALID_HANDLE_VALUE) << "a temporary copy is left beside the file";
        if (hFind != INVALID_HANDLE_VALUE)
            FindClose(hFind);
    }
}

TEST_F(FileOperationsTest, DeleteFolderRemovesTheTreeAndRefusesWholeDrives)
{
    std::string parent = m_scratch / "parent";
    std::string tree = parent + "\\tree";
    ASSERT_TRUE(CreateDirectoryA(parent.c_str(), NULL));
    ASSERT_TRUE(CreateDirectoryA(tree.c_str(), NULL));
    ASSERT_TRUE(CreateDirectoryA((tree + "\\deep").c_str(), NULL));
    ASSERT_TRUE(testbed::WriteTextFile(tree + "\\deep\\f.txt", "x"));
    ASSERT_TRUE(testbed::WriteTextFile(m_scratch / "marker.txt", "stays"));

    EXPECT_EQ(m_fileUtils.DeleteFolder((tree + "\\").c_str(), DELETE_FOLDER_UPPER_FOLDERS), 0);
    EXPECT_FALSE(testbed::FolderExists(tree));
    EXPECT_FALSE(testbed::FolderExists(parent)) << "the emptied parent goes too";
    EXPECT_TRUE(testbed::FolderExists(m_scratch.Path()));

    struct Row { const char* name; const char* folder; };
    const Row rows[] = {{"empty", ""}, {"no name", NULL}, {"a drive", "C:\\"}, {"a drive without backslash", "C:"},
                        {"the current drive", "\\"}};
    for (const Row& row : rows)
        EXPECT_EQ(m_fileUtils.DeleteFolder(row.folder, 0), DELETE_FOLDER_NO_NAME) << row.name;
    EXPECT_TRUE(testbed::FolderExists(testbed::WindowsFolder()));
}

TEST_F(FileOperationsTest, DeleteFolderTakesOwnershipFirstWhenAsked)
{
    std::string tree = m_scratch / "owned";
    ASSERT_TRUE(CreateDirectoryA(tree.c_str(), NULL));
    EXPECT_EQ(m_fileUtils.DeleteFolder(tree.c_str(), DELETE_FOLDER_TAKE_OWNERSHIP), 0);
    EXPECT_TRUE(m_record.Lines().empty()) << "ownership is taken without a tool";
    EXPECT_FALSE(testbed::FolderExists(tree));
}

TEST_F(FileOperationsTest, DeleteUpperFoldersStopsAtProgramFilesHoweverEitherIsSpelt)
{
    // A Program Files folder of the test's own, which becomes empty: the walk must stop at it.
    const std::string programFiles = m_scratch / "Program Files Stand In";
    ASSERT_TRUE(CreateDirectoryA(programFiles.c_str(), NULL));
    char szShort[MAX_PATH] = "";
    ASSERT_GT(GetShortPathNameA(programFiles.c_str(), szShort, MAX_PATH), 0u);
    const std::string shortForm = szShort;
    ASSERT_NE(shortForm, programFiles) << "the platform gives no short names";
    std::string upperForm = programFiles;
    CharUpperA(&upperForm[0]);

    struct Row {
        const char* what;
        std::string listed;  // how the Program Files list spells it
        std::string given;   // how the path handed to the walk spells it
        bool wide;
    };
    const Row rows[] = {
        {"both long", programFiles, programFiles, false},
        {"both long, wide form", programFiles, programFiles, true},
        {"listed short", shortForm, programFiles, false},
        {"listed with a trailing backslash", programFiles + "\\", programFiles, false},
        {"given short", programFiles, shortForm, false},
        {"given short, wide form", programFiles, shortForm, true},
        {"given in other letter case", programFiles, upperForm, false},
    };
    for (const Row& row : rows) {
        testbed::ScratchProgramFiles standIn(row.listed);
        // A name of its own per row: the platform may still see a folder of the row before.
        const std::string a = testbed::UniqueName("a");
        ASSERT_TRUE(CreateDirectoryA((programFiles + "\\" + a).c_str(), NULL)) << row.what;
        ASSERT_TRUE(CreateDirectoryA((programFiles + "\\" + a + "\\b").c_str(), NULL)) << row.what;
        const std::string file = row.given + "\\" + a + "\\b\\gone.dll";
        if (row.wide) {
            std::wstring wideFile(file.begin(), file.end());
            EXPECT_EQ(m_fileUtils.DeleteUpperFolders(wideFile.c_str()), 0u) << row.what;
        } else {
            EXPECT_EQ(m_fileUtils.DeleteUpperFolders(file.c_str()), 0u) << row.what;
        }
        EXPECT_FALSE(testbed::FolderExists(programFiles + "\\" + a)) << row.what;
        ASSERT_TRUE(testbed::FolderExists(programFiles)) << row.what << ": Program Files itself was removed";
    }
    EXPECT_TRUE(testbed::FolderExists(m_scratch.Path()));
}

TEST_F(FileOperationsTest, TheWideFormsDeleteTheFileAndItsEmptiedFolders)
{
    ASSERT_TRUE(testbed::WriteTextFile(m_scratch / "marker.txt", "stays"));
    std::string parent = m_scratch / "wide";
    std::string folder = parent + "\\sub";
    std::string file = folder + "\\link.lnk";
    ASSERT_TRUE(CreateDirectoryA(parent.c_str(), NULL));
    ASSERT_TRUE(CreateDirectoryA(folder.c_str(), NULL));
    ASSERT_TRUE(testbed::WriteTextFile(file, "x"));
    ASSERT_TRUE(SetFileAttributesA(file.c_str(), FILE_ATTRIBUTE_READONLY));
    std::wstring wideFile(file.begin(), file.end());

    EXPECT_EQ(m_fileUtils.DeleteAFile(wideFile.c_str(), DELETE_UPPER_FOLDERS), DELETE_FILE_DONE);
    EXPECT_FALSE(testbed::FileExists(file));
    EXPECT_FALSE(testbed::FolderExists(parent));
    EXPECT_TRUE(testbed::FileExists(m_scratch / "marker.txt"));

    std::wstring missing = wideFile + L".missing";
    EXPECT_EQ(m_fileUtils.DeleteAFile(missing.c_str(), 0), 0u);
    EXPECT_EQ(m_fileUtils.DeleteAFile(wideFile.c_str(), DELETE_FILE_SKIP), 0u);
}

TEST_F(FileOperationsTest, NoCopyOrDeletionGoesThroughALinkOrReachesAFileOfTwoNames)
{
    // Every road of the file operations that writes or deletes, with a link at each level of the
    // path it works on (a folder on the way, the folder it works in, the name itself), and a
    // second name of another file at the name: the link's target and the other file stay as they
    // were, and nothing is left for the restart.
    struct Operation {
        const char* what;
        bool onFolder;   // the operation names a folder "leaf" (else a file "leaf")
        std::function<void(CFileUtils&, const std::string& leaf, const std::string& source)> run;
    };
    const Operation operations[] = {
        {"CopyAFile", false, [](CFileUtils& fu, const std::string& leaf, const std::string& source) { fu.CopyAFile(source.c_str(), leaf.c_str(), 0); }},
        {"DeleteAFile, every escalation", false, [](CFileUtils& fu, const std::string& leaf, const std::string&) { fu.DeleteAFile(leaf.c_str(), DELETE_UPPER_FOLDERS | DELETE_FILE_REMOVE_EMPTY_FOLDER); }},
        {"DeleteAFile, the wide form", false, [](CFileUtils& fu, const std::string& leaf, const std::string&) {
             std::wstring wide(leaf.begin(), leaf.end());
             fu.DeleteAFile(wide.c_str(), DELETE_UPPER_FOLDERS);
         }},
        {"DeleteWildCardFiles", false, [](CFileUtils& fu, const std::string& leaf, const std::string&) { fu.DeleteWildCardFiles((leaf.substr(0, leaf.rfind('\\')) + "\\*.*").c_str()); }},
        {"CopyFolderUsingShell", true, [](CFileUtils& fu, const std::string& leaf, const std::string& source) { fu.CopyFolderUsingShell(source.substr(0, source.rfind('\\')).c_str(), leaf.c_str()); }},
        {"CopyWildCardFiles", true, [](CFileUtils& fu, const std::string& leaf, const std::string& source) { fu.CopyWildCardFiles((source.substr(0, source.rfind('\\')) + "\\*.txt").c_str(), (leaf + "\\").c_str()); }},
        {"CreateParentFolder", true, [](CFileUtils& fu, const std::string& leaf, const std::string&) { fu.CreateParentFolder((leaf + "\\new\\file").c_str()); }},
        {"DeleteFolder", true, [](CFileUtils& fu, const std::string& leaf, const std::string&) { fu.DeleteFolder(leaf.c_str(), DELETE_FOLDER_UPPER_FOLDERS); }},
        {"DeleteLowerEmptyFolders", true, [](CFileUtils& fu, const std::string& leaf, const std::string&) { fu.DeleteLowerEmptyFolders(leaf.c_str(), TRUE); }},
    };
    enum LinkAt { LINK_ON_THE_WAY, LINK_AS_THE_FOLDER, LINK_AT_THE_NAME, SECOND_NAME };
    const std::pair<LinkAt, const char*> levels[] = {
        {LINK_ON_THE_WAY, "a link at a folder on the way"},
        {LINK_AS_THE_FOLDER, "a link as the folder worked in"},
        {LINK_AT_THE_NAME, "a link at the name"},
        {SECOND_NAME, "a second name of another file"},
    };
    for (const Operation& op : operations) {
        for (const auto& level : levels) {
            if (level.first == SECOND_NAME && op.onFolder)
                continue;
            const std::string row = std::string(op.what) + ", " + level.second;
            testbed::ScratchFolder scratch("fileopsl");
            testbed::ScratchFolder victim("fileopsv");
            const std::string source = scratch / "source\\package.txt";
            ASSERT_TRUE(CreateDirectoryA((scratch / "source").c_str(), nullptr)) << row;
            ASSERT_TRUE(testbed::WriteTextFile(source, "from the package")) << row;
            ASSERT_TRUE(CreateDirectoryA((scratch / "a").c_str(), nullptr)) << row;
            // The victim mirrors what the operation would find below the link.
            ASSERT_TRUE(CreateDirectoryA((victim / "b").c_str(), nullptr)) << row;
            ASSERT_TRUE(CreateDirectoryA((victim / "b\\leaf").c_str(), nullptr)) << row;
            ASSERT_TRUE(CreateDirectoryA((victim / "b\\leaf\\empty").c_str(), nullptr)) << row;
            ASSERT_TRUE(testbed::WriteTextFile(victim / "b\\leaf\\package.txt", "the victim's")) << row;
            ASSERT_TRUE(testbed::WriteTextFile(victim / "b\\victim.txt", "the victim's")) << row;
            std::string link;
            std::string target;
            std::string leaf = scratch / "a\\b\\leaf";
            switch (level.first) {
            case LINK_ON_THE_WAY:
                ASSERT_TRUE(RemoveDirectoryA((scratch / "a").c_str())) << row;
                link = scratch / "a";
                target = victim.Path();
                break;
            case LINK_AS_THE_FOLDER:
                link = scratch / "a\\b";
                target = victim / "b";
                break;
            case LINK_AT_THE_NAME:
                ASSERT_TRUE(CreateDirectoryA((scratch / "a\\b").c_str(), nullptr)) << row;
                link = leaf;
                target = victim / "b\\leaf";
                break;
            case SECOND_NAME:
                ASSERT_TRUE(CreateDirectoryA((scratch / "a\\b").c_str(), nullptr)) << row;
                ASSERT_TRUE(testbed::MakeHardLink(leaf, victim / "b\\victim.txt")) << row;
                break;
            }
            if (!link.empty()) {
                ASSERT_TRUE(testbed::MakeLink(link, target)) << row;
            }
            if (level.first == LINK_ON_THE_WAY || level.first == LINK_AS_THE_FOLDER) {
                leaf = op.onFolder ? leaf : leaf + "\\package.txt";
            } else if (level.first == LINK_AT_THE_NAME && !op.onFolder) {
                leaf = leaf + "\\package.txt";
            }

            op.run(m_fileUtils, leaf, source);

            EXPECT_EQ("the victim's", Read(victim / "b\\victim.txt")) << row;
            EXPECT_EQ("the victim's", Read(victim / "b\\leaf\\package.txt")) << row;
            EXPECT_TRUE(testbed::FolderExists(victim / "b\\leaf\\empty")) << row;
            EXPECT_FALSE(testbed::FolderExists(victim / "b\\leaf\\new")) << row;
            EXPECT_FALSE(testbed::FolderExists(victim / "b\\leaf\\source")) << row;
            EXPECT_FALSE(IsPending(victim / "b\\leaf\\package.txt")) << row;
            EXPECT_FALSE(IsPending(victim / "b\\victim.txt")) << row;
            if (level.first == SECOND_NAME) {
                EXPECT_TRUE(testbed::FileExists(leaf)) << row << ": the second name went";
            } else {
                EXPECT_TRUE(IsReparsePointPath(link.c_str())) << row << ": the link itself went";
                EXPECT_TRUE(testbed::RemoveLink(link)) << row;
            }
        }
    }
}
