#include "foundation/system/SystemTools.h"

#include "testbed/TestBed.h"
#include "testbed/ToolStandIns.h"

#include <gtest/gtest.h>

TEST(SystemTools, QuotePathArgumentQuotesAndRefusesWhatCannotBeQuoted)
{
    struct Row { const char* name; const char* path; BOOL ok; const char* quoted; };
    const Row rows[] = {
        {"plain path", "C:\\dir\\file.txt", TRUE, "\"C:\\dir\\file.txt\""},
        {"path with blanks", "C:\\Program Files\\a b.dll", TRUE, "\"C:\\Program Files\\a b.dll\""},
        {"folder with trailing backslash", "C:\\dir\\", TRUE, "\"C:\\dir\\\\\""},
        {"drive root", "C:\\", TRUE, "\"C:\\\\\""},
        {"extra argument smuggled in", "C:\\a\" /grant everyone:F \"x", FALSE, ""},
        {"empty path", "", FALSE, ""},
        {"no path", NULL, FALSE, ""},
    };
    for (const Row& row : rows) {
        CString csQuoted = "left over";
        EXPECT_EQ(QuotePathArgument(row.path, csQuoted), row.ok) << row.name;
        EXPECT_STREQ(csQuoted, row.quoted) << row.name;
    }
}

TEST(SystemTools, TrailingBackslashesSurviveTheCommandLineParser)
{
    // What the started tool sees as its argument must be the path itself.
    CString csQuoted;
    ASSERT_TRUE(QuotePathArgument("C:\\some dir\\", csQuoted));
    CString csLine = "tool.exe /f " + csQuoted + " /x";
    int nArgs = 0;
    std::wstring wsLine(csLine.GetString(), csLine.GetString() + csLine.GetLength());
    LPWSTR* ppArgs = CommandLineToArgvW(wsLine.c_str(), &nArgs);
    ASSERT_NE(ppArgs, nullptr);
    ASSERT_EQ(nArgs, 4);
    EXPECT_STREQ(ppArgs[2], L"C:\\some dir\\");
    EXPECT_STREQ(ppArgs[3], L"/x");
    LocalFree(ppArgs);
}

TEST(SystemTools, ToolsComeFromTheNativeSystemFolder)
{
    CString csPath;
    ASSERT_TRUE(GetSystemToolPath("takeown.exe", csPath));
    EXPECT_EQ(std::string(csPath.GetString()), testbed::NativeSystemFolder() + "\\takeown.exe");
}

// The companion programs lie where a 64-bit system runs them: in the native system folder, also
// for this 32-bit program under WOW64 (whose own system folder is SysWOW64).
TEST(SystemTools, CompanionProgramsLieInTheNativeSystemFolder)
{
    CString csFolder;
    ASSERT_TRUE(GetCompanionProgramFolder(csFolder));
    EXPECT_EQ(std::string(csFolder.GetString()), testbed::NativeSystemFolder());
    CString csOwn;
    ASSERT_TRUE(GetOwnBitnessSystemFolder(csOwn));
    EXPECT_EQ(csFolder.CompareNoCase(csOwn) != 0, IsRunningUnderWow64() != FALSE);
}

TEST(SystemTools, OwnBitnessToolsComeFromTheFolderOfThisProgramsSystemFiles)
{
    CString csPath;
    ASSERT_TRUE(GetOwnBitnessSystemToolPath("regsvr32.exe", csPath));
    EXPECT_EQ(std::string(csPath.GetString()), testbed::OwnBitnessSystemFolder() + "\\regsvr32.exe");
    // Started as named, it is not sent to the native folder.
    CString csStarted = csPath;
    EXPECT_FALSE(MapToNativeSystemFolder(csStarted));
    EXPECT_TRUE(testbed::FileExists(csPath.GetString()));
}

TEST(SystemTools, OnlySystemFolderProgramsAreMappedAndOnlyUnderWow64)
{
    CString csInSystem = ("\"" + testbed::SystemFolderName() + "\\pnputil.exe\"").c_str();
    CString csMapped = csInSystem;
    BOOL bMapped = MapToNativeSystemFolder(csMapped);
    EXPECT_EQ(bMapped, IsRunningUnderWow64());
    if (bMapped) {
        EXPECT_STREQ(csMapped, ("\"" + testbed::NativeSystemFolder() + "\\pnputil.exe\"").c_str());
    } else {
        EXPECT_STREQ(csMapped, csInSystem);
    }

    CString csElsewhere = "C:\\Tools\\system32\\x.exe";  // text, no folder
    EXPECT_FALSE(MapToNativeSystemFolder(csElsewhere));
    EXPECT_STREQ(csElsewhere, "C:\\Tools\\system32\\x.exe");  // text, no folder
}

// Under WOW64 a folder named through the "Sysnative" alias is named through the system folder's own
// name for a child (a 64-bit child cannot enter the alias); every other folder, and every folder
// outside WOW64, stays as it is.
TEST(SystemTools, ChildrenGetTheSystemFolderUnderItsOwnName)
{
    const bool bWow64 = IsRunningUnderWow64() != FALSE;
    const std::string native = testbed::NativeSystemFolder();
    const std::string own = testbed::SystemFolderName();
    struct Row {
        std::string folder;
        std::string expected;
        bool bMapped;
    };
    const Row rows[] = {
        {native + "\\", own + "\\", bWow64},
        {native, own, bWow64},
        {native + "\\drivers\\", own + "\\drivers\\", bWow64},
        {native + "x\\", native + "x\\", false},
        {testbed::WindowsFolder() + "\\", testbed::WindowsFolder() + "\\", false},
    };
    for (const Row& row : rows) {
        CString csFolder = row.folder.c_str();
        EXPECT_EQ(MapToChildVisibleFolder(csFolder) != FALSE, row.bMapped) << row.folder;
        EXPECT_STREQ(csFolder, row.expected.c_str()) << row.folder;
    }
}
