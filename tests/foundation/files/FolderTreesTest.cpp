// CFileUtils operations on many files: empty sub-folders, folder copies, wildcard copies and
// deletions, folder sizes. Effects are checked on the file system.
#include "foundation/files/CFileUtils.h"

#include "testbed/RunLog.h"
#include "testbed/TestBed.h"

#include <gtest/gtest.h>

#include <string>

namespace {

void MakeFile(const std::string& path, const std::string& text = "x")
{
    ASSERT_TRUE(testbed::WriteTextFile(path, text)) << path;
}
void MakeFolder(const std::string& path) { ASSERT_TRUE(CreateDirectoryA(path.c_str(), nullptr)) << path; }

// The log entry checked below holds its path in upper case. The cast to unsigned char is needed
// because toupper is undefined for negative values, which a plain char can hold.
std::string Upper(std::string text)
{
    for (char& ch : text)
        ch = static_cast<char>(toupper(static_cast<unsigned char>(ch)));
    return text;
}

// The result of the read is dropped, so an unreadable file shows up as a text mismatch in the
// caller. Compare with non-empty text only, because the string starts out empty.
std::string Content(const std::string& path)
{
    std::string text;
    testbed::ReadTextFile(path, text);
    return text;
}

} // namespace

// The folders a, b and c hold nothing but each other, so b becomes empty only once c is gone, and
// a only once b is gone: removal has to run from the bottom up. In keep, the empty sub-folder goes
// while the file holds keep itself, and so root, in place.
TEST(DeleteLowerEmptyFolders, RemovesEmptyChainsAndKeepsFoldersWithFiles)
{
    testbed::ScratchFolder dir("dlef");
    const std::string root = dir / "root";
    MakeFolder(root);
    MakeFolder(root + "\\a");
    MakeFolder(root + "\\a\\b");
    MakeFolder(root + "\\a\\b\\c");
    MakeFolder(root + "\\keep");
    MakeFolder(root + "\\keep\\empty");
    MakeFile(root + "\\keep\\file.txt");

    testbed::ScopedRunLog log;
    CFileUtils fileUtils;
    EXPECT_EQ(0u, fileUtils.DeleteLowerEmptyFolders(root.c_str(), FALSE));
    EXPECT_FALSE(testbed::FolderExists(root + "\\a"));
    EXPECT_FALSE(testbed::FolderExists(root + "\\keep\\empty"));
    EXPECT_TRUE(testbed::FileExists(root + "\\keep\\file.txt"));
    EXPECT_TRUE(testbed::FolderExists(root));
    // The label is matched as logged and only the path is in upper case. The deepest folder is
    // looked for because it is the first one that can be removed.
    EXPECT_TRUE(log.Contains("csFolderToDelete(RemoveDirectoryA) = " + Upper(root + "\\a\\b\\c")));
}

TEST(DeleteLowerEmptyFolders, AlsoThisFolderTakesTheEmptiedFolderItself)
{
    testbed::ScratchFolder dir("dlef");
    const std::string root = dir / "root";
    MakeFolder(root);
    MakeFolder(root + "\\a");
    MakeFolder(root + "\\a\\b");

    CFileUtils fileUtils;
    EXPECT_EQ(0u, fileUtils.DeleteLowerEmptyFolders(root.c_str(), TRUE));
    EXPECT_FALSE(testbed::FolderExists(root));
    // The scratch folder is empty too by now, yet it stays: removal ends at the folder passed in
    // and does not climb to its parent.
    EXPECT_TRUE(testbed::FolderExists(dir.Path()));

    // A folder that still holds a file stays, also with bAlsoThisFolder.
    MakeFolder(root);
    MakeFile(root + "\\f.txt");
    // The result is 0 here as well, although the folder stays, so 0 does not tell a caller that
    // the folder was removed.
    EXPECT_EQ(0u, fileUtils.DeleteLowerEmptyFolders(root.c_str(), TRUE));
    EXPECT_TRUE(testbed::FileExists(root + "\\f.txt"));
}

TEST(CopyFolder, PutsTheContentsDirectlyIntoTheDestinationEvenWhenItExists)
{
    testbed::ScratchFolder dir("cf");
    const std::string src = dir / "src";
    MakeFolder(src);
    MakeFile(src + "\\setup.exe", "program");
    MakeFile(src + "\\skip.dat", "not wanted");
    MakeFolder(src + "\\sub");
    MakeFile(src + "\\sub\\data.ini", "data");

    struct Case {
        const char* name;
        bool destinationExists;
        // Only the last part of this path counts: C:\anywhere is not the source folder, yet
        // skip.dat is still left out.
        const char* except;
    };
    const Case cases[] = {
        {"new destination, excepted file by full path", false, "C:\\anywhere\\skip.dat"},
        {"existing destination, excepted bare name", true, "skip.dat"},
    };
    int n = 0;
    for (const Case& c : cases) {
        // Both cases share one scratch folder, so the counter gives them dst0\deeper and
        // dst1\deeper. Where the destination is new, neither of its two levels exists and
        // CopyFolder has to create both. The counter has already moved on after this line, hence n
        // - 1 below.
        const std::string dst = dir / ("dst" + std::to_string(n++)) + "\\deeper";
        if (c.destinationExists) {
            MakeFolder(dir / ("dst" + std::to_string(n - 1)));
            MakeFolder(dst);
            MakeFile(dst + "\\old.txt", "old");
        }
        CFileUtils fileUtils;
        EXPECT_TRUE(fileUtils.CopyFolder(src.c_str(), dst.c_str(), c.except)) << c.name;
        EXPECT_EQ("program", Content(dst + "\\setup.exe")) << c.name;
        EXPECT_EQ("data", Content(dst + "\\sub\\data.ini")) << c.name;
        EXPECT_FALSE(testbed::FileExists(dst + "\\skip.dat")) << c.name;
        EXPECT_FALSE(testbed::FolderExists(dst + "\\src")) << c.name << ": the source was nested";
        // old.txt must be there exactly when it was planted, which shows that copying into an
        // existing folder merges with its contents and does not clear it first.
        EXPECT_EQ(c.destinationExists, testbed::FileExists(dst + "\\old.txt")) << c.name;
        // Leaving a file out must not cost the source its copy.
        EXPECT_TRUE(testbed::FileExists(src + "\\skip.dat")) << c.name;
    }
}

TEST(CopyFolder, ExceptedNameThatIsNotCopiedStillSucceeds)
{
    testbed::ScratchFolder dir("cf");
    MakeFolder(dir / "src");
    MakeFile(dir / "src\\a.txt");
    CFileUtils fileUtils;
    EXPECT_TRUE(fileUtils.CopyFolder((dir / "src").c_str(), (dir / "dst").c_str(), "absent.txt"));
    EXPECT_TRUE(testbed::FileExists(dir / "dst\\a.txt"));

    // Unlike an exception that matches nothing, a source that is missing or empty makes the call
    // fail.
    EXPECT_FALSE(fileUtils.CopyFolder((dir / "missing").c_str(), (dir / "dst2").c_str(), "a.txt"));
    EXPECT_FALSE(fileUtils.CopyFolder("", (dir / "dst3").c_str(), "a.txt"));
}

TEST(CopyWildCardFiles, CopiesMatchingFilesIntoTheDestination)
{
    testbed::ScratchFolder dir("cwf");
    MakeFolder(dir / "src");
    MakeFile(dir / "src\\a.inf", "A");
    MakeFile(dir / "src\\b.inf", "B");
    MakeFile(dir / "src\\c.sys", "C");
    // This folder matches *.inf by name, so the copy has to tell folders from files and pass over
    // it.
    MakeFolder(dir / "src\\folder.inf");

    // Neither out1 nor out2 exists beforehand, so the call must create the folder. For the second
    // form it has to cut off *.* first and use what stands before it.
    struct Case {
        const char* name;
        std::string destination;   // as passed
        std::string folder;        // where the copies land
    };
    const Case cases[] = {
        {"folder with trailing backslash", dir / "out1\\", dir / "out1"},
        {"destination pattern", dir / "out2\\*.*", dir / "out2"},
    };
    for (const Case& c : cases) {
        CFileUtils fileUtils;
        EXPECT_TRUE(fileUtils.CopyWildCardFiles((dir / "src\\*.inf").c_str(), c.destination.c_str())) << c.name;
        EXPECT_EQ("A", Content(c.folder + "\\a.inf")) << c.name;
        EXPECT_EQ("B", Content(c.folder + "\\b.inf")) << c.name;
        EXPECT_FALSE(testbed::FileExists(c.folder + "\\c.sys")) << c.name;
        EXPECT_FALSE(testbed::FolderExists(c.folder + "\\folder.inf")) << c.name;
    }
}

// A matched folder counts as a match though it is not copied, so TRUE does not promise that a file
// arrived. The destination is not created either when there is no file to put there.
TEST(CopyWildCardFiles, OnlyFoldersMatchedIsTrueNothingMatchedIsFalse)
{
    testbed::ScratchFolder dir("cwf");
    MakeFolder(dir / "src");
    MakeFolder(dir / "src\\only.dir");
    CFileUtils fileUtils;
    EXPECT_TRUE(fileUtils.CopyWildCardFiles((dir / "src\\*.dir").c_str(), (dir / "out\\").c_str()));
    EXPECT_FALSE(testbed::FolderExists(dir / "out"));
    EXPECT_FALSE(fileUtils.CopyWildCardFiles((dir / "src\\*.none").c_str(), (dir / "out\\").c_str()));
}

TEST(CopyWildCardFiles, AFailedCopyMakesItFalseAndTheOthersAreStillCopied)
{
    testbed::ScratchFolder dir("cwf");
    MakeFolder(dir / "src");
    MakeFile(dir / "src\\a.txt", "A");
    MakeFile(dir / "src\\b.txt", "B");
    MakeFolder(dir / "out");
    // NTFS lists names in alphabetical order, so a.txt fails first and b.txt arrives only if the
    // loop goes on after a failure.
    MakeFolder(dir / "out\\a.txt");   // a folder where a copy should go: that copy fails
    CFileUtils fileUtils;
    EXPECT_FALSE(fileUtils.CopyWildCardFiles((dir / "src\\*.txt").c_str(), (dir / "out\\").c_str()));
    EXPECT_EQ("B", Content(dir / "out\\b.txt"));
}

TEST(DeleteWildCardFiles, RemovesMatchesTheEmptiedFolderAndItsEmptiedParents)
{
    testbed::ScratchFolder dir("dwf");
    MakeFile(dir / "keeper.txt");   // stops the walk upward at the scratch folder
    MakeFolder(dir / "a");
    MakeFolder(dir / "a\\b");
    MakeFile(dir / "a\\b\\1.tmp");
    MakeFile(dir / "a\\b\\2.tmp");
    CFileUtils fileUtils;
    // Deleting both files empties b; removing b empties a, which goes too. The scratch folder
    // still holds keeper.txt, so the climb ends there. Without that file it could go on above the
    // folders this test made.
    EXPECT_TRUE(fileUtils.DeleteWildCardFiles((dir / "a\\b\\*.tmp").c_str()));
    EXPECT_FALSE(testbed::FolderExists(dir / "a"));
    EXPECT_TRUE(testbed::FileExists(dir / "keeper.txt"));
}

TEST(DeleteWildCardFiles, LeavesOtherFilesAndTheirFolderAndIsFalseForNoMatch)
{
    testbed::ScratchFolder dir("dwf");
    MakeFolder(dir / "a");
    MakeFile(dir / "a\\1.tmp");
    MakeFile(dir / "a\\stay.txt");
    CFileUtils fileUtils;
    // TRUE reports that matches were deleted, not that the folder went: stay.txt keeps it in
    // place.
    EXPECT_TRUE(fileUtils.DeleteWildCardFiles((dir / "a\\*.tmp").c_str()));
    EXPECT_FALSE(testbed::FileExists(dir / "a\\1.tmp"));
    EXPECT_TRUE(testbed::FileExists(dir / "a\\stay.txt"));
    EXPECT_FALSE(fileUtils.DeleteWildCardFiles((dir / "a\\*.none").c_str()));
    EXPECT_TRUE(testbed::FileExists(dir / "a\\stay.txt"));
}

TEST(GetFolderSize, SumsEveryFileAtAnyDepthInSixtyFourBits)
{
    testbed::ScratchFolder dir("gfs");
    MakeFile(dir / "a.bin", std::string(100, 'a'));
    MakeFolder(dir / "sub");
    MakeFile(dir / "sub\\b.bin", std::string(23, 'b'));
    // A sparse file past 4 GiB: the total must not wrap at 32 bits.
    const ULONGLONG big = (5ULL << 30) + 7;
    HANDLE h = CreateFileA((dir / "sub\\big.bin").c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(INVALID_HANDLE_VALUE, h);
    LARGE_INTEGER end;
    end.QuadPart = static_cast<LONGLONG>(big);
    // Moving the file pointer and setting the end there gives the file its length without writing
    // gigabytes of data. The volume must allow files past 4 GiB, which FAT32 does not.
    ASSERT_TRUE(SetFilePointerEx(h, end, nullptr, FILE_BEGIN));
    ASSERT_TRUE(SetEndOfFile(h));
    // The handle was opened without sharing, and a directory listing may show an old size until it
    // is closed, so it must be closed before the folder is measured.
    CloseHandle(h);

    CFileUtils fileUtils;
    EXPECT_EQ(100u + 23u + big, fileUtils.GetFolderSize(CString(dir.Path().c_str())));
}

// An empty folder, a missing one and an empty path all give 0, so a caller cannot tell them apart
// by the size.
TEST(GetFolderSize, EmptyOrMissingFolderIsZero)
{
    testbed::ScratchFolder dir("gfs");
    CFileUtils fileUtils;
    EXPECT_EQ(0u, fileUtils.GetFolderSize(CString(dir.Path().c_str())));
    EXPECT_EQ(0u, fileUtils.GetFolderSize(CString((dir / "missing").c_str())));
    EXPECT_EQ(0u, fileUtils.GetFolderSize(CString("")));
}
