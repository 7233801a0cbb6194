/*
 * Checks the path questions, parent-folder creation, delete wait and folder copy of CFileUtils by
 * comparing its return values with what stands on disk. The tests build their files below a
 * ScratchFolder through the two Make helpers, call CFileUtils, then look at the result with
 * testbed functions rather than with the class under test. Path questions and copies run as tables
 * of rows. The wait runs on a FakeClock, which counts the sleeps and can change the disk during
 * one.
 */
#include "foundation/files/CFileUtils.h"
#include "testbed/FakeClock.h"
#include "testbed/FileLinks.h"
#include "testbed/RunLog.h"
#include "testbed/TestBed.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

using testbed::ScratchFolder;

namespace {

// CreateDirectoryA makes one level and fails if the folder exists, so callers make parents first.
// ASSERT_TRUE returns only from this helper: the calling test is marked as failed but runs on.
void MakeFolder(const std::string& path) { ASSERT_TRUE(CreateDirectoryA(path.c_str(), nullptr)) << path; }
void MakeFile(const std::string& path, const std::string& text = "x")
{
    ASSERT_TRUE(testbed::WriteTextFile(path, text)) << path;
}

} // namespace

TEST(CFileUtilsFileTests, ExistenceAndEmptinessAnswerForEachKindOfPath)
{
    ScratchFolder scratch("ft");
    MakeFolder(scratch / "empty");
    MakeFolder(scratch / "onlysub");
    MakeFolder(scratch / "onlysub\\child");
    MakeFolder(scratch / "withfile");
    MakeFile(scratch / "withfile\\f.txt");
    MakeFile(scratch / "plain.txt");
    // The padding makes the whole path 257 characters whatever the scratch path's length: 40
    // characters there give 40 + 1 + 216. The scratch path must not exceed 256 characters, or the
    // unsigned subtraction wraps.
    const std::string longFolder = scratch.Path() + "\\" + std::string(256 - scratch.Path().size(), 'L');

    struct Row {
        std::string path;
        // folderEmpty counts sub-folders and freeOfFiles does not: onlysub holds just a folder, so
        // it is not empty yet free of files. Both are TRUE for a missing path, so neither shows
        // that a folder exists.
        BOOL fileExist, folderExist, folderEmpty, freeOfFiles;
    } rows[] = {
        {scratch / "plain.txt", TRUE, FALSE, TRUE, TRUE},   // a file lists nothing as a folder
        {scratch / "empty", FALSE, TRUE, TRUE, TRUE},
        {scratch / "onlysub", FALSE, TRUE, FALSE, TRUE},
        {scratch / "withfile", FALSE, TRUE, FALSE, FALSE},
        {scratch / "missing", FALSE, FALSE, TRUE, TRUE},
        {scratch / "withfile\\*.txt", TRUE, FALSE, TRUE, TRUE}, // a wildcard answers for its first match
        {scratch / "withfile\\*.doc", FALSE, FALSE, TRUE, TRUE},
        {longFolder, FALSE, FALSE, FALSE, FALSE}, // does not fit the listing pattern: nothing is known
    };
    CFileUtils fu;
    for (const Row& r : rows) {
        SCOPED_TRACE(r.path);
        EXPECT_EQ(fu.IsFileExist(r.path.c_str()), r.fileExist);
        EXPECT_EQ(fu.IsFileExist(CString(r.path.c_str())), r.fileExist);
        EXPECT_EQ(fu.IsFolderExist(r.path.c_str()), r.folderExist);
        EXPECT_EQ(fu.IsFolderExist(CString(r.path.c_str())), r.folderExist);
        // Each char becomes one wchar_t, which gives the same path only while it is plain ASCII.
        std::wstring wide(r.path.begin(), r.path.end());
        EXPECT_EQ(fu.IsFolderExist(wide.c_str()), r.folderExist);
        EXPECT_EQ(fu.IsFolderEmpty(r.path.c_str()), r.folderEmpty);
        EXPECT_EQ(fu.IsFolderEmpty(wide.c_str()), r.folderEmpty);
        EXPECT_EQ(fu.IsFolderFreeOfFiles(r.path.c_str()), r.freeOfFiles);
    }
}

TEST(CFileUtilsFileTests, CreateParentFolderCreatesOnlyWhatIsMissing)
{
    ScratchFolder scratch("cpf");
    CFileUtils fu;
    const std::string deep = scratch / "a\\b\\c";
    EXPECT_TRUE(fu.CreateParentFolder((deep + "\\file.txt").c_str()));
    EXPECT_TRUE(testbed::FolderExists(deep));
    EXPECT_FALSE(testbed::FileExists(deep + "\\file.txt")) << "only the folder part is created";
    // TRUE means that this call created something, so FALSE alone does not tell a caller that the
    // folder is missing.
    EXPECT_FALSE(fu.CreateParentFolder((deep + "\\file.txt").c_str())) << "already there";
    EXPECT_FALSE(fu.CreateParentFolder("file.txt")) << "no folder part";
}

// Nothing removes the folder in the first block, and the second block relies on finding it still
// there. Each block has its own clock, so the sleeps are counted separately.
TEST(CFileUtilsFileTests, WaitForFolderDeleteCompletionChecksSixTimes)
{
    ScratchFolder scratch("wfd");
    CFileUtils fu;
    const std::string folder = scratch / "going";
    MakeFolder(folder);
    {
        testbed::ScopedRunLog log;
        testbed::FakeClock clock;
        // With the folder never going away, the wait gives up after six sleeps totalling 600 ms
        // and logs one message for each check that still found it.
        EXPECT_FALSE(fu.WaitForFolderDeleteCompletion(folder.c_str()));
        EXPECT_EQ(clock.Sleeps(), 6);
        EXPECT_EQ(clock.SleptMs(), 600u);
        int stillThere = 0;
        for (const std::string& text : log.Texts())
            stillThere += text.find("Still there..") != std::string::npos;
        EXPECT_EQ(stillThere, 6);
        EXPECT_TRUE(log.Contains("ENTRY: CFileUtils::WaitForFolderDeleteCompletion : pszFolder = " + folder));
        EXPECT_TRUE(log.Contains("EXIT:  CFileUtils::WaitForFolderDeleteCompletion : bRetVal = 0"));
    }
    {
        testbed::FakeClock clock;
        // The folder goes during the third sleep, so the earlier checks still find it and the wait
        // ends three sleeps short of its limit.
        clock.onSleep = [&](int n, DWORD) { if (n == 3) RemoveDirectoryA(folder.c_str()); };
        EXPECT_TRUE(fu.WaitForFolderDeleteCompletion(folder.c_str()));
        EXPECT_EQ(clock.Sleeps(), 3) << "the check after the third sleep finds it gone";
    }
}

TEST(CFileUtilsFileTests, CopyFolderUsingShellGivesTheDestinationTheSourceContents)
{
    struct Row {
        const char* name;
        std::string source;          // relative to the scratch folder
        std::string destination;     // relative to the scratch folder
        bool destinationExists;
        BOOL result;
        std::vector<std::string> expected;   // files below the destination
        // Neither a file nor a folder may have these names. "src" would show that the source
        // folder was nested in the destination instead of its contents. In the last row SRC
        // differs from src only in case, so the copy into itself must be recognised regardless of
        // case.
        std::vector<std::string> absent;
    } rows[] = {
        {"into an existing folder", "src", "dst", true, TRUE, {"a.txt", "sub\\b.txt", "old.txt"}, {"src"}},
        {"into a missing deep folder", "src\\", "x\\y\\dst", false, TRUE, {"a.txt", "sub\\b.txt"}, {"src"}},
        {"wildcard source", "src\\*.*", "dst", true, TRUE, {"a.txt", "sub\\b.txt"}, {"src"}},
        {"missing source", "nothing", "dst", true, FALSE, {"old.txt"}, {"sub"}},
        {"into itself", "src", "SRC\\sub\\deeper", false, FALSE, {}, {"src", "a.txt"}},
    };
    CFileUtils fu;
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        // Several rows use the name dst, so each row gets its own scratch folder; leftovers of an
        // earlier row would otherwise decide its checks.
        ScratchFolder scratch("cfs");
        MakeFolder(scratch / "src");
        MakeFolder(scratch / "src\\sub");
        MakeFile(scratch / "src\\a.txt", "new a");
        MakeFile(scratch / "src\\sub\\b.txt", "b");
        // A linked folder inside the source: its contents lie elsewhere and are never copied.
        MakeFolder(scratch / "elsewhere");
        MakeFile(scratch / "elsewhere\\secret.txt");
        ASSERT_TRUE(testbed::MakeLink(scratch / "src\\linked", scratch / "elsewhere"));
        if (r.destinationExists) {
            MakeFolder(scratch / r.destination);
            MakeFile(scratch / (r.destination + "\\old.txt"));
            // This text differs from the source's, so the check below can tell a replaced file
            // from one left alone.
            MakeFile(scratch / (r.destination + "\\a.txt"), "old a");
        }
        EXPECT_EQ(fu.CopyFolderUsingShell((scratch / r.source).c_str(), (scratch / r.destination).c_str()),
                  r.result);
        for (const std::string& f : r.expected)
            EXPECT_TRUE(testbed::FileExists(scratch / (r.destination + "\\" + f))) << f;
        for (const std::string& f : r.absent)
            EXPECT_FALSE(testbed::FileExists(scratch / (r.destination + "\\" + f)) ||
                         testbed::FolderExists(scratch / (r.destination + "\\" + f))) << f;
        if (r.result) {
            EXPECT_FALSE(testbed::FolderExists(scratch / (r.destination + "\\linked")));
            std::string text;
            ASSERT_TRUE(testbed::ReadTextFile(scratch / (r.destination + "\\a.txt"), text));
            EXPECT_EQ(text, "new a") << "an existing file is replaced";
        }
    }
    EXPECT_FALSE(fu.CopyFolderUsingShell("", "C:\\x"));
    EXPECT_FALSE(fu.CopyFolderUsingShell("C:\\x", ""));
}
