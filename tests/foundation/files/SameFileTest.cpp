// Two paths naming one file: by their full paths, or as one file reached under another name.
#include "foundation/files/SameFile.h"

#include "testbed/TestBed.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Each pair is decided either by its full paths or, where these differ, by the file that both
// reach.
TEST(SameFile, PathsNameOneFileBySpellingOrByIdentity)
{
    testbed::ScratchFolder folder("same");
    const std::string file = folder.Path() + "\\Setup.exe";
    const std::string other = folder.Path() + "\\Other.exe";
    const std::string link = folder.Path() + "\\Linked.exe";
    ASSERT_TRUE(testbed::WriteTextFile(file, "program"));
    // The same content as the first file, so that equal bytes cannot pass for identity.
    ASSERT_TRUE(testbed::WriteTextFile(other, "program"));
    // A hard link is a second name of the same file; its spelling gives no hint, so that row needs
    // the identity.
    ASSERT_TRUE(CreateHardLinkA(link.c_str(), file.c_str(), NULL));
    std::string upper = file;
    for (char& c : upper)
        c = static_cast<char>(toupper(static_cast<unsigned char>(c)));
    // Not created, so there is no file to identify and its rows rest on the paths alone.
    const std::string missing = folder.Path() + "\\Missing.exe";

    // The folder sub does not exist either: sub\..\Setup.exe has to be resolved as text.
    struct Row {
        const char* pszRow;
        std::string first, second;
        BOOL bSame;
    } rows[] = {
        {"the same path", file, file, TRUE},
        {"another case", file, upper, TRUE},
        {"a step down and up again", file, folder.Path() + "\\sub\\..\\Setup.exe", TRUE},
        {"a second name of the file", file, link, TRUE},
        {"another file of the same content", file, other, FALSE},
        {"a missing file of the same path", missing, missing, TRUE},
        {"a missing file and an existing one", missing, file, FALSE},
        {"no path", file, "", FALSE},
    };
    // Asked both ways round, since the answer must not depend on which path comes first.
    for (const Row& row : rows) {
        EXPECT_EQ(IsSameFile(row.first.c_str(), row.second.c_str()), row.bSame) << row.pszRow;
        EXPECT_EQ(IsSameFile(row.second.c_str(), row.first.c_str()), row.bSame) << row.pszRow << " (turned round)";
    }
    EXPECT_FALSE(IsSameFile(file.c_str(), NULL));
}

// Here no paths are passed, so spelling cannot help and the handles have to lead to the file.
TEST(SameFile, HandlesReachOneFileByIdentity)
{
    testbed::ScratchFolder folder("same");
    const std::string file = folder.Path() + "\\Setup.exe";
    const std::string other = folder.Path() + "\\Other.exe";
    const std::string link = folder.Path() + "\\Linked.exe";
    ASSERT_TRUE(testbed::WriteTextFile(file, "program"));
    ASSERT_TRUE(testbed::WriteTextFile(other, "program"));
    ASSERT_TRUE(CreateHardLinkA(link.c_str(), file.c_str(), NULL));
    auto open = [](const std::string& path) {
        // Asks for the attributes alone and shares everything, so several handles to one file can
        // be open at once.
        return CreateFileA(path.c_str(), FILE_READ_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                           NULL, OPEN_EXISTING, 0, NULL);
    };
    HANDLE hFile = open(file), hAgain = open(file), hOther = open(other), hLink = open(link);
    EXPECT_TRUE(IsSameFileByHandle(hFile, hAgain)) << "two opens of one file";
    EXPECT_TRUE(IsSameFileByHandle(hFile, hLink)) << "a second name of the file";
    EXPECT_FALSE(IsSameFileByHandle(hFile, hOther)) << "another file of the same content";
    // An invalid handle and NULL both reach no file, so they match nothing, whichever side they
    // stand on.
    EXPECT_FALSE(IsSameFileByHandle(hFile, INVALID_HANDLE_VALUE));
    EXPECT_FALSE(IsSameFileByHandle(NULL, hFile));
    for (HANDLE h : {hFile, hAgain, hOther, hLink})
        CloseHandle(h);
}

} // namespace
