#include "foundation/files/PathText.h"

#include "testbed/TestBed.h"
#include "testbed/StringLists.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

} // namespace

TEST(PathText, GetParentFolderCutsAtTheLastBackslash)
{
    struct Row { const char* path; const char* parent; };
    const Row rows[] = {
        {"C:\\a\\b\\", "C:\\a\\b"},
        {"C:\\a\\b", "C:\\a"},
        {"C:\\a\\b.ini", "C:\\a"},
        {"C:\\", "C:"},
        {"\\\\server\\share", "\\\\server"},
        {"setup.ini", "setup.ini"},
        {"", ""},
    };
    for (const Row& row : rows) {
        char szParent[MAX_PATH];
        EXPECT_TRUE(GetParentFolder(row.path, szParent)) << row.path;
        EXPECT_STREQ(szParent, row.parent) << row.path;
    }
}

TEST(PathText, GetParentFolderWorksInPlaceAndRefusesWhatDoesNotFit)
{
    char szPath[MAX_PATH] = "C:\\Windows\\Tlvr\\";
    ASSERT_TRUE(GetParentFolder(szPath, szPath));
    EXPECT_STREQ(szPath, "C:\\Windows\\Tlvr");

    char szSmall[8] = "x";
    EXPECT_FALSE(GetParentFolder("C:\\folder\\file", szSmall, sizeof(szSmall)));
    EXPECT_STREQ(szSmall, "");
    // Exactly filling the buffer, terminator included, fits.
    EXPECT_TRUE(GetParentFolder("C:\\abcd\\f", szSmall, sizeof(szSmall)));
    EXPECT_STREQ(szSmall, "C:\\abcd");

    // A path longer than MAX_PATH whose parent also is.
    std::string longPath = "C:\\" + std::string(300, 'a') + "\\b";
    char szParent[MAX_PATH] = "x";
    EXPECT_FALSE(GetParentFolder(longPath.c_str(), szParent));
    EXPECT_STREQ(szParent, "");
}

TEST(PathText, StripQuotesRemovesOneAtEachEnd)
{
    struct Row { const char* text; const char* stripped; };
    const Row rows[] = {
        {"\"C:\\a b\\x.exe\"", "C:\\a b\\x.exe"},
        {"C:\\a\"", "C:\\a"},
        {"\"C:\\a", "C:\\a"},
        {"\"", ""},
        {"\"\"", ""},
        {"\"\"\"", "\""},
        {"a\"b", "a\"b"},
        {"", ""},
    };
    for (const Row& row : rows) {
        CString csText(row.text);
        StripQuotes(csText);
        EXPECT_STREQ(csText.GetString(), row.stripped) << "text " << row.text;
    }
}

TEST(PathText, GetSearchPathListStartsWithTheProgramFolder)
{
    const std::string folder = testbed::ExeFolder();
    struct Row { const char* text; BOOL withoutBackslash; std::vector<std::string> items; };
    const std::vector<Row> rows = {
        {"a, b,a,", FALSE, {folder + "\\", "a", "b"}},
        {"a", FALSE, {folder + "\\"}},
        {"a,b", TRUE, {folder, "a"}},
        {" , \t,", TRUE, {folder}},
        {"a,A,", TRUE, {folder, "a", "A"}},
        {"C:\\x y\\ ,C:\\x y,", TRUE, {folder, "C:\\x y\\", "C:\\x y"}},
        {"", FALSE, {folder + "\\"}},
    };
    for (const Row& row : rows) {
        CStringList cslPaths;
        GetSearchPathList(row.text, cslPaths, row.withoutBackslash);
        EXPECT_EQ(testbed::ListItems(cslPaths), row.items) << "text \"" << row.text << "\"";
    }
}

TEST(PathText, GetSearchPathListAppendsToWhatTheListHolds)
{
    CStringList cslPaths;
    cslPaths.AddTail("first");
    GetSearchPathList("first,second,", cslPaths, TRUE);
    const std::vector<std::string> expected = {"first", testbed::ExeFolder(), "second"};
    EXPECT_EQ(testbed::ListItems(cslPaths), expected);
}
