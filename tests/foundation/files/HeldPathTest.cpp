// Walking to a folder with every level held: links anywhere on the way are refused, held folders
// cannot be renamed away, missing ones are made with the asked access list, and the file work done
// through the walk never reaches what a link names.
#include "foundation/files/HeldPath.h"

#include "foundation/files/LinkChecks.h"
#include "testbed/AdminOnlyStandIn.h"
#include "testbed/FileLinks.h"
#include "testbed/FileSecurity.h"
#include "testbed/TestBed.h"

#include <gtest/gtest.h>

#include <string>

namespace {

const char kEveryone[] = "S-1-1-0";

} // namespace

TEST(CHeldPath, RefusesALinkOrAFileAnywhereOnTheWay)
{
    testbed::ScratchFolder scratch("held");
    testbed::ScratchFolder elsewhere("elsewhere");
    ASSERT_TRUE(CreateDirectoryA((scratch / "a").c_str(), nullptr));
    ASSERT_TRUE(CreateDirectoryA((scratch / "a\\b").c_str(), nullptr));
    ASSERT_TRUE(CreateDirectoryA((elsewhere / "b").c_str(), nullptr));
    ASSERT_TRUE(testbed::WriteTextFile(scratch / "a\\file", "x"));
    ASSERT_TRUE(testbed::MakeLink(scratch / "link", elsewhere.Path()));

    struct Row {
        const char* what;
        std::string folder;
        HELD_PATH_MISSING missing;
        DWORD dwError;        // ERROR_SUCCESS: held
        std::string refused;  // the level named when refused
        std::string held;     // the deepest folder held when held
    };
    const Row rows[] = {
        {"plain folders", scratch / "a\\b", HELD_PATH_MUST_EXIST, ERROR_SUCCESS, "", scratch / "a\\b"},
        {"a trailing backslash", scratch / "a\\b\\", HELD_PATH_MUST_EXIST, ERROR_SUCCESS, "", scratch / "a\\b"},
        {"a link in the middle", scratch / "link\\b", HELD_PATH_MUST_EXIST, LINK_REFUSED_REPARSE_POINT, scratch / "link", ""},
        {"a link as the folder itself", scratch / "link", HELD_PATH_MUST_EXIST, LINK_REFUSED_REPARSE_POINT, scratch / "link", ""},
        {"a link, even where missing folders are made", scratch / "link\\b\\new", HELD_PATH_CREATE_INHERITED,
         LINK_REFUSED_REPARSE_POINT, scratch / "link", ""},
        {"a file on the way", scratch / "a\\file\\c", HELD_PATH_MUST_EXIST, ERROR_DIRECTORY, scratch / "a\\file", ""},
        {"a step up", scratch / "a\\..\\link", HELD_PATH_MUST_EXIST, ERROR_BAD_PATHNAME, scratch / "a\\..", ""},
        {"a missing folder", scratch / "a\\missing\\c", HELD_PATH_MUST_EXIST, ERROR_PATH_NOT_FOUND, scratch / "a\\missing", ""},
        {"as far as it exists", scratch / "a\\b\\missing\\c", HELD_PATH_AS_FAR_AS_EXISTS, ERROR_SUCCESS, "", scratch / "a\\b"},
        {"no drive", "a\\b", HELD_PATH_MUST_EXIST, ERROR_BAD_PATHNAME, "a\\b", ""},
    };
    for (const Row& row : rows) {
        CHeldPath held;
        const BOOL bHeld = held.Hold(row.folder.c_str(), row.missing);
        if (row.dwError == ERROR_SUCCESS) {
            EXPECT_TRUE(bHeld) << row.what << ": error " << held.GetError() << " at " << held.GetRefusedLevel().GetString();
            EXPECT_STRCASEEQ(held.GetFolder().GetString(), row.held.c_str()) << row.what;
            EXPECT_EQ(held.GetDepth(), HeldPathDepth(row.held.c_str())) << row.what;
        } else {
            EXPECT_FALSE(bHeld) << row.what;
            EXPECT_EQ(held.GetError(), row.dwError) << row.what;
            EXPECT_STRCASEEQ(held.GetRefusedLevel().GetString(), row.refused.c_str()) << row.what;
            EXPECT_EQ(held.GetDepth(), -1) << row.what << ": nothing stays held";
        }
    }
    EXPECT_FALSE(testbed::FolderExists(elsewhere / "b\\new")) << "nothing is made through a link";
    EXPECT_TRUE(testbed::RemoveLink(scratch / "link"));
}

TEST(CHeldPath, AHeldFolderCanNeitherBeRenamedNorRemovedUntilLetGo)
{
    testbed::ScratchFolder scratch("held");
    ASSERT_TRUE(CreateDirectoryA((scratch / "a").c_str(), nullptr));
    ASSERT_TRUE(CreateDirectoryA((scratch / "a\\b").c_str(), nullptr));
    CHeldPath held;
    ASSERT_TRUE(held.Hold((scratch / "a\\b").c_str(), HELD_PATH_MUST_EXIST));
    for (const char* level : {"a", "a\\b"}) {
        EXPECT_FALSE(MoveFileA((scratch / level).c_str(), (scratch / "away").c_str())) << level;
        EXPECT_TRUE(testbed::FolderExists(scratch / level)) << level;
    }
    EXPECT_FALSE(RemoveDirectoryA((scratch / "a\\b").c_str()));
    held.Release();
    EXPECT_TRUE(MoveFileA((scratch / "a").c_str(), (scratch / "away").c_str()));
}

TEST(CHeldPath, MissingFoldersAreMadeWithTheAskedList)
{
    testbed::ScratchFolder scratch("held");
    struct Row {
        const char* what;
        HELD_PATH_MISSING missing;
        bool everyoneReads;  // the list read back lets everyone in
    };
    const Row rows[] = {
        {"administrators only", HELD_PATH_CREATE_ADMIN_ONLY, false},
        {"what the parent passes on", HELD_PATH_CREATE_INHERITED, true},
    };
    for (const Row& row : rows) {
        const std::string top = scratch / testbed::UniqueName("made");
        CHeldPath held;
        ASSERT_TRUE(held.Hold((top + "\\inner").c_str(), row.missing)) << row.what << ": error " << held.GetError();
        EXPECT_EQ(held.GetFirstCreatedDepth(), HeldPathDepth(top.c_str())) << row.what;
        for (const std::string& folder : {top, top + "\\inner"}) {
            std::vector<std::pair<std::string, DWORD>> entries;
            bool isProtected = false;
            ASSERT_TRUE(testbed::GetFileDacl(folder, entries, isProtected)) << row.what;
            EXPECT_EQ(testbed::AllowedMask(entries, kEveryone) != 0, row.everyoneReads) << row.what << ": " << folder;
        }
        held.Release();
        CHeldPath again;
        ASSERT_TRUE(again.Hold((top + "\\inner").c_str(), row.missing));
        EXPECT_EQ(again.GetFirstCreatedDepth(), -1) << row.what << ": the second walk made nothing";
    }
}

TEST(CHeldPath, FileWorkInsideNeverReachesALinksTarget)
{
    testbed::ScratchFolder scratch("held");
    testbed::ScratchFolder victim("victim");
    ASSERT_TRUE(testbed::WriteTextFile(victim / "victim.txt", "the victim's"));
    ASSERT_TRUE(CreateDirectoryA((victim / "sub").c_str(), nullptr));
    ASSERT_TRUE(testbed::MakeLink(scratch / "link", victim / "sub"));
    ASSERT_TRUE(testbed::MakeHardLink(scratch / "second.txt", victim / "victim.txt"));
    const std::string source = scratch / "source.txt";
    ASSERT_TRUE(testbed::WriteTextFile(source, "from the package"));
    const std::string readOnly = scratch / "readonly.txt";
    ASSERT_TRUE(testbed::WriteTextFile(readOnly, "old"));
    ASSERT_TRUE(SetFileAttributesA(readOnly.c_str(), FILE_ATTRIBUTE_READONLY));

    CHeldPath held;
    ASSERT_TRUE(held.Hold(scratch.Path().c_str(), HELD_PATH_MUST_EXIST));
    HANDLE hFile = held.OpenInside("link", GENERIC_READ, FILE_SHARE_READ, OPEN_EXISTING);
    EXPECT_EQ(hFile, INVALID_HANDLE_VALUE);
    hFile = held.OpenInside("second.txt", GENERIC_WRITE, FILE_SHARE_READ, OPEN_ALWAYS);
    EXPECT_EQ(hFile, INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), LINK_REFUSED_MORE_THAN_ONE_NAME);
    EXPECT_FALSE(held.CopyInto(source.c_str(), "second.txt"));
    EXPECT_FALSE(held.DeleteInside("link"));
    EXPECT_EQ(GetLastError(), LINK_REFUSED_REPARSE_POINT);

    EXPECT_TRUE(held.CopyInto(source.c_str(), "readonly.txt"));
    EXPECT_TRUE(held.CopyInto(source.c_str(), "new.txt"));
    for (const char* name : {"readonly.txt", "new.txt"}) {
        std::string text;
        EXPECT_TRUE(testbed::ReadTextFile(scratch / name, text)) << name;
        EXPECT_EQ(text, "from the package") << name;
        EXPECT_FALSE(GetFileAttributesA((scratch / name).c_str()) & FILE_ATTRIBUTE_READONLY) << name;
    }
    ASSERT_TRUE(SetFileAttributesA(readOnly.c_str(), FILE_ATTRIBUTE_READONLY));
    EXPECT_TRUE(held.DeleteInside("readonly.txt"));
    EXPECT_FALSE(testbed::FileExists(readOnly));
    EXPECT_FALSE(held.DeleteInside("readonly.txt"));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
    // A second name may go: the other name's content stays.
    EXPECT_TRUE(held.DeleteInside("second.txt"));

    std::string text;
    EXPECT_TRUE(testbed::ReadTextFile(victim / "victim.txt", text));
    EXPECT_EQ(text, "the victim's");
    EXPECT_TRUE(testbed::FolderExists(victim / "sub"));
    held.Release();
    EXPECT_TRUE(testbed::RemoveLink(scratch / "link"));
}

// The copy's source is held as its destination is: what a link on the source's way or a second
// name of another file would bring in (a file its planter may not read) is never read, and nothing
// is written; a plain source, and one next to such links, is copied.
TEST(CHeldPath, ACopyReadsItsSourceOnlyAsItself)
{
    testbed::ScratchFolder scratch("heldc");
    testbed::ScratchFolder secret("secret");
    ASSERT_TRUE(testbed::WriteTextFile(secret / "Setup_Signed.exe", "administrators' own"));
    ASSERT_TRUE(CreateDirectoryA((scratch / "raw").c_str(), nullptr));
    ASSERT_TRUE(testbed::WriteTextFile(scratch / "raw\\plain.exe", "from the package"));
    ASSERT_TRUE(testbed::MakeHardLink(scratch / "raw\\Setup_Signed.exe", secret / "Setup_Signed.exe"));
    ASSERT_TRUE(testbed::MakeLink(scratch / "linked", secret.Path()));
    ASSERT_TRUE(CreateDirectoryA((scratch / "out").c_str(), nullptr));
    // Windows' own system files have a second name in the component store: inside a tree only
    // administrators change, that name is no one else's doing and the file is copied.
    testbed::ScratchFolder system("heldsys");
    testbed::AdminOnlyStandIn adminOnly(system.Path());
    ASSERT_TRUE(CreateDirectoryA((system / "store").c_str(), nullptr));
    ASSERT_TRUE(testbed::WriteTextFile(system / "store\\plain.dll", "from the package"));
    ASSERT_TRUE(testbed::MakeHardLink(system / "plain.dll", system / "store\\plain.dll"));

    struct Row {
        const char* what;
        std::string source;
        DWORD dwError; // ERROR_SUCCESS: copied
    };
    const Row rows[] = {
        {"a plain source", scratch / "raw\\plain.exe", ERROR_SUCCESS},
        {"a system file of two names", system / "plain.dll", ERROR_SUCCESS},
        {"a source of two names", scratch / "raw\\Setup_Signed.exe", LINK_REFUSED_MORE_THAN_ONE_NAME},
        {"a source through a folder link", scratch / "linked\\Setup_Signed.exe", LINK_REFUSED_REPARSE_POINT},
        {"a source that is no file", scratch / "raw", ERROR_ACCESS_DENIED},
        {"a missing source", scratch / "raw\\missing.exe", ERROR_FILE_NOT_FOUND},
    };
    CHeldPath out;
    ASSERT_TRUE(out.Hold((scratch / "out").c_str(), HELD_PATH_MUST_EXIST));
    for (const Row& row : rows) {
        const std::string copy = scratch / "out\\copy.exe";
        const BOOL bCopied = out.CopyInto(row.source.c_str(), "copy.exe");
        const DWORD dwError = GetLastError();
        std::string text;
        const bool bThere = testbed::ReadTextFile(copy, text);
        if (row.dwError == ERROR_SUCCESS) {
            EXPECT_TRUE(bCopied) << row.what << ": error " << dwError;
            EXPECT_EQ(text, "from the package") << row.what;
        } else {
            EXPECT_FALSE(bCopied) << row.what;
            EXPECT_EQ(dwError, row.dwError) << row.what;
            EXPECT_FALSE(bThere) << row.what << ": something was written";
        }
        DeleteFileA(copy.c_str());
    }
    std::string secretText;
    EXPECT_TRUE(testbed::ReadTextFile(secret / "Setup_Signed.exe", secretText));
    EXPECT_EQ(secretText, "administrators' own");
    out.Release();
    EXPECT_TRUE(testbed::RemoveLink(scratch / "linked"));
}

TEST(CHeldPath, EmptiedFoldersGoDownToTheKeptDepthOnly)
{
    testbed::ScratchFolder scratch("held");
    const int nScratch = HeldPathDepth(scratch.Path().c_str());
    struct Row {
        const char* what;
        int nKeepBelowScratch;     // the kept depth, counted below the scratch folder
        bool keepFile;             // a file stays in "a"
        bool aStays;
    };
    const Row rows[] = {
        {"down to the scratch folder", 0, false, false},
        {"down to a", 1, false, true},
        {"a still holds a file", 0, true, true},
    };
    for (const Row& row : rows) {
        ASSERT_TRUE(CreateDirectoryA((scratch / "a").c_str(), nullptr)) << row.what;
        ASSERT_TRUE(CreateDirectoryA((scratch / "a\\b").c_str(), nullptr));
        ASSERT_TRUE(CreateDirectoryA((scratch / "a\\b\\c").c_str(), nullptr));
        ASSERT_TRUE(testbed::WriteTextFile(scratch / "a\\b\\c\\x.log", "x"));
        if (row.keepFile) {
            ASSERT_TRUE(testbed::WriteTextFile(scratch / "a\\kept.txt", "x"));
        }

        CString csAt;
        EXPECT_EQ(DeleteFileWithoutFollowing((scratch / "a\\b\\c\\x.log").c_str(), nScratch + row.nKeepBelowScratch, csAt),
                  static_cast<DWORD>(ERROR_SUCCESS)) << row.what;

        EXPECT_FALSE(testbed::FolderExists(scratch / "a\\b")) << row.what;
        EXPECT_EQ(testbed::FolderExists(scratch / "a"), row.aStays) << row.what;
        EXPECT_TRUE(testbed::FolderExists(scratch.Path())) << row.what;
        testbed::RemoveTree(scratch / "a");
    }
}
