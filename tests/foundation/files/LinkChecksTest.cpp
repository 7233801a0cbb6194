// Opening a path as itself: links and second names of files are refused before anything is read,
// written or emptied through them.
#include "foundation/files/LinkChecks.h"

#include "testbed/FileLinks.h"
#include "testbed/TestBed.h"

#include <gtest/gtest.h>

#include <string>

TEST(OpenWithoutFollowing, RefusesLinksAndSecondNamesAndLeavesTheirTargetsAlone)
{
    testbed::ScratchFolder scratch("links");
    const std::string precious = scratch / "precious.txt";
    ASSERT_TRUE(testbed::WriteTextFile(precious, "precious"));
    ASSERT_TRUE(testbed::MakeHardLink(scratch / "second.txt", precious));
    ASSERT_TRUE(CreateDirectoryA((scratch / "folder").c_str(), nullptr));
    ASSERT_TRUE(testbed::MakeLink(scratch / "folderlink", scratch / "folder"));
    const std::string plain = scratch / "plain.txt";
    ASSERT_TRUE(testbed::WriteTextFile(plain, "plain"));

    struct Row {
        const char* what;
        std::string path;
        DWORD dwDisposition;
        DWORD dwFlags;
        DWORD dwRefusal;  // ERROR_SUCCESS: opened
    };
    const Row rows[] = {
        {"a plain file", plain, OPEN_EXISTING, 0, ERROR_SUCCESS},
        {"a plain folder", scratch / "folder", OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, ERROR_SUCCESS},
        {"a new file", scratch / "new.txt", CREATE_NEW, 0, ERROR_SUCCESS},
        {"a second name of a file", scratch / "second.txt", OPEN_ALWAYS, 0, LINK_REFUSED_MORE_THAN_ONE_NAME},
        {"the first name of a file that has two", precious, OPEN_EXISTING, 0, LINK_REFUSED_MORE_THAN_ONE_NAME},
        {"a link to a folder", scratch / "folderlink", OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, LINK_REFUSED_REPARSE_POINT},
        {"a truncating open", plain, CREATE_ALWAYS, 0, ERROR_INVALID_PARAMETER},
    };
    for (const Row& row : rows) {
        HANDLE hFile = OpenWithoutFollowing(row.path.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ,
                                            row.dwDisposition, row.dwFlags);
        DWORD dwError = GetLastError();
        if (row.dwRefusal == ERROR_SUCCESS) {
            EXPECT_NE(hFile, INVALID_HANDLE_VALUE) << row.what << ": error " << dwError;
        } else {
            EXPECT_EQ(hFile, INVALID_HANDLE_VALUE) << row.what;
            EXPECT_EQ(dwError, row.dwRefusal) << row.what;
        }
        if (hFile != INVALID_HANDLE_VALUE)
            CloseHandle(hFile);
    }
    std::string text;
    ASSERT_TRUE(testbed::ReadTextFile(precious, text));
    EXPECT_EQ(text, "precious");
    ASSERT_TRUE(testbed::ReadTextFile(plain, text));
    EXPECT_EQ(text, "plain") << "opening never empties a file";
    EXPECT_TRUE(testbed::RemoveLink(scratch / "folderlink"));
    EXPECT_TRUE(testbed::FolderExists(scratch / "folder"));
}

TEST(HasReparsePointBelow, LooksAtEveryLevelBelowTheTopOnly)
{
    testbed::ScratchFolder scratch("links");
    ASSERT_TRUE(CreateDirectoryA((scratch / "a").c_str(), nullptr));
    ASSERT_TRUE(CreateDirectoryA((scratch / "a\\b").c_str(), nullptr));
    ASSERT_TRUE(CreateDirectoryA((scratch / "elsewhere").c_str(), nullptr));
    ASSERT_TRUE(testbed::MakeLink(scratch / "a\\link", scratch / "elsewhere"));
    ASSERT_TRUE(testbed::MakeLink(scratch / "toplink", scratch / "a"));

    struct Row {
        const char* what;
        std::string top;
        std::string path;
        BOOL expected;
    };
    const Row rows[] = {
        {"plain levels, the last one missing", scratch.Path(), scratch / "a\\b\\missing.log", FALSE},
        {"plain levels, a trailing backslash on the top", scratch.Path() + "\\", scratch / "a\\b", FALSE},
        {"a link in the middle", scratch.Path(), scratch / "a\\link\\x.log", TRUE},
        {"a link as the last level", scratch / "a", scratch / "a\\link", TRUE},
        {"the top itself is not looked at", scratch / "toplink", scratch / "toplink\\b", FALSE},
        {"a path that climbs out", scratch / "a", scratch / "a\\..\\elsewhere\\x", TRUE},
        {"a path outside the top", scratch / "a", scratch / "elsewhere\\x", TRUE},
        {"the top itself", scratch / "a", scratch / "a", TRUE},
    };
    for (const Row& row : rows)
        EXPECT_EQ(HasReparsePointBelow(row.top.c_str(), row.path.c_str()), row.expected) << row.what;
    EXPECT_TRUE(testbed::RemoveLink(scratch / "a\\link"));
    EXPECT_TRUE(testbed::RemoveLink(scratch / "toplink"));
}
