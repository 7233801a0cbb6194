#include "foundation/files/CFileUtils.h"
#include "testbed/TestBed.h"

#include <gtest/gtest.h>
#include <shlobj.h>
#include <cstring>
#include <string>

TEST(CFileUtilsPathHelpers, GetPathFromDirIDNamesTheFolderOfEachId)
{
    const std::string windows = testbed::WindowsFolder();
    char programFiles[MAX_PATH];
    ASSERT_TRUE(SUCCEEDED(SHGetFolderPathA(nullptr, CSIDL_PROGRAM_FILES, nullptr, SHGFP_TYPE_CURRENT, programFiles)));
    struct Row {
        int id;
        std::string expected;
    } rows[] = {
        {10, windows},
        {11, windows + "\\system32"},   // named, not redirected; text, no folder
        {12, windows + "\\system32\\drivers"},  // text, no folder
        {16384 + CSIDL_PROGRAM_FILES, programFiles},
        {5, "untouched"},               // below the shell range: no folder
        {16384 + 0x8005, "untouched"},  // flag bits above a shell folder id
        {16384 + 0x7f, "untouched"},    // no such shell folder
    };
    CFileUtils fu;
    for (const Row& r : rows) {
        char buffer[260];
        strcpy(buffer, "untouched");
        fu.GetPathFromDirID(r.id, buffer);
        EXPECT_STREQ(buffer, r.expected.c_str()) << "id " << r.id;
    }
}

TEST(CFileUtilsPathHelpers, CollapseParentRefsDropsOneComponentPerReference)
{
    const std::string tooLong = "C:\\a\\..\\" + std::string(260, 'x');
    struct Row {
        std::string path, expected;
    } rows[] = {
        {"C:\\a\\b\\..\\c", "C:\\a\\c"},
        {"C:\\a\\b\\..\\..\\c", "C:\\c"},
        {"C:\\a\\..\\b\\..\\c\\d", "C:\\c\\d"},
        {"C:\\..\\x", "C:\\x"},            // above the root: the reference is dropped
        {"C:\\a\\b\\c", "C:\\a\\b\\c"},
        {"C:\\a\\b\\..", "C:\\a\\b\\.."},   // no backslash after it: left alone
        {"", ""},
        {tooLong, tooLong},                   // longer than the work buffers: left alone
    };
    CFileUtils fu;
    for (const Row& r : rows) {
        char buffer[600];
        strcpy(buffer, r.path.c_str());
        fu.CollapseParentRefs(buffer);
        EXPECT_STREQ(buffer, r.expected.c_str()) << "from " << r.path;
    }
}

TEST(CFileUtilsPathHelpers, GetFullPathViaShellNamesExistingPathsOnly)
{
    testbed::ScratchFolder scratch("fps");
    ASSERT_TRUE(testbed::WriteTextFile(scratch / "f.txt", "x"));
    CFileUtils fu;
    CString out("unchanged");
    ASSERT_TRUE(fu.GetFullPathViaShell(CString((scratch / "f.txt").c_str()), out));
    EXPECT_EQ(lstrcmpiA(out, (scratch / "f.txt").c_str()), 0) << out.GetString();

    out = "unchanged";
    EXPECT_FALSE(fu.GetFullPathViaShell(CString((scratch / "no\\such\\thing.txt").c_str()), out));
    EXPECT_STREQ(out, "unchanged");
}

TEST(CFileUtilsPathHelpers, DeleteZoneIdentifierRemovesTheStreamAndKeepsTheFile)
{
    testbed::ScratchFolder scratch("zone");
    const std::string file = scratch / "setup.exe";
    ASSERT_TRUE(testbed::WriteTextFile(file, "program"));
    ASSERT_TRUE(testbed::WriteTextFile(file + ":Zone.Identifier", "[ZoneTransfer]\r\nZoneId=3\r\n"));
    std::string text;
    ASSERT_TRUE(testbed::ReadTextFile(file + ":Zone.Identifier", text)) << "streams work here";

    CFileUtils fu;
    fu.DeleteZoneIdentifier(file.c_str());
    EXPECT_FALSE(testbed::ReadTextFile(file + ":Zone.Identifier", text));
    ASSERT_TRUE(testbed::ReadTextFile(file, text));
    EXPECT_EQ(text, "program");

    fu.DeleteZoneIdentifier(file.c_str());   // no mark left: nothing happens
    EXPECT_TRUE(testbed::FileExists(file));
}
