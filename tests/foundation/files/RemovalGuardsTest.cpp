// The rules on where a recorded path may lead a deletion.
#include "foundation/files/RemovalGuards.h"

#include "testbed/TestBed.h"

#include <gtest/gtest.h>

#include <string>

// A path is accepted only when it names a drive and starts at its root: a rooted path without a
// drive, a drive-relative one such as C:relative, a network path and an empty one are all refused.
// Surplus steps up stop at the root, so C:\a\..\..\.. gives C:\, and the case of the input is
// kept.
TEST(RemovalGuards, CanonicalPathResolvesDotsAndRefusesRelativeAndNetworkPaths)
{
    struct Case {
        const char* path;
        BOOL bOk;
        const char* expected;
    };
    const Case cases[] = {
        {"C:\\a\\..\\b", TRUE, "C:\\b"},
        {"C:\\a\\b\\", TRUE, "C:\\a\\b"},
        {"c:\\a\\.\\b\\\\", TRUE, "c:\\a\\b"},
        {"C:\\", TRUE, "C:\\"},
        {"C:\\a\\..\\..\\..", TRUE, "C:\\"},
        {"relative\\x", FALSE, ""},
        {"\\windows", FALSE, ""},
        {"\\\\server\\share\\x", FALSE, ""},
        {"C:relative", FALSE, ""},
        {"", FALSE, ""},
    };
    for (const Case& c : cases) {
        // Filled beforehand with a text that no row expects, so an accepted path passes only if
        // the call really replaces it.
        CString csFull("unchanged");
        EXPECT_EQ(c.bOk, GetCanonicalPath(c.path, csFull)) << c.path;
        // What a refusal leaves in csFull is not laid down here; the empty expected texts of the
        // refused rows are not read.
        if (c.bOk) {
            EXPECT_STREQ(c.expected, csFull.GetString()) << c.path;
        }
    }
}

// The folder lists are handed in as arguments instead of being read through
// GetProgramFilesFolders, so each row is judged against known entries.
TEST(RemovalGuards, UninstallerFolderRuleOnProgramFilesFolders)
{
    CStringList cslProgramFiles;
    cslProgramFiles.AddTail(CString("C:\\Program Files"));
    cslProgramFiles.AddTail(CString("C:\\Program Files (x86)"));
    CStringList cslProtected;
    // Just the two Common Files folders are listed as protected. Rows such as Windows NT,
    // WindowsApps and Internet Explorer must be refused although neither list names them.
    cslProtected.AddTail(CString("C:\\Program Files\\Common Files"));
    cslProtected.AddTail(CString("C:\\Program Files (x86)\\Common Files"));
    struct Case {
        const char* folder;
        BOOL bRemovable;
    };
    // C:\Program FilesX\App begins with the letters of a listed folder without lying below it, so
    // a bare comparison of prefixes would wrongly accept it. The row in capitals needs a
    // comparison that ignores case.
    const Case cases[] = {
        {"C:\\Program Files\\Telvoric\\Uninstall", TRUE},
        {"C:\\Program Files\\Telvoric", TRUE},
        {"C:\\PROGRAM FILES (X86)\\Vendor App", TRUE},
        {"C:\\Program Files", FALSE},
        {"C:\\Program Files (x86)", FALSE},
        {"C:\\Program FilesX\\App", FALSE},
        {"C:\\Program Files\\Common Files", FALSE},
        {"C:\\Program Files (x86)\\Common Files\\InstallShield\\Driver", FALSE},
        {"C:\\Program Files\\Windows NT\\Accessories", FALSE},
        {"C:\\Program Files\\WindowsApps\\Some.App_1.0", FALSE},
        {"C:\\Program Files\\Windows Defender", FALSE},
        {"C:\\Program Files\\Internet Explorer", FALSE},
        {"C:\\Program Files (x86)\\Microsoft.NET\\Primary Interop Assemblies", FALSE},
        {"C:\\Program Files\\Reference Assemblies", FALSE},
        {"C:\\Program Files (x86)\\Uninstall Information", FALSE},
        {"C:\\windows\\system32", FALSE},  // text, no folder
        {"C:\\windows", FALSE},
        {"C:\\ProgramData\\Telvoric", FALSE},
        {"C:\\", FALSE},
        {"D:\\Program Files\\App", FALSE},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.bRemovable, IsRemovableProgramFolderPath(CString(c.folder), cslProgramFiles, cslProtected)) << c.folder;
}

// The expected paths are fixed texts, so this passes only on a system that keeps both program
// folders on drive C under these names.
TEST(RemovalGuards, ThisSystemsProgramFilesFoldersComeFromTheRegistry)
{
    CStringList cslProgramFiles;
    CStringList cslProtected;
    GetProgramFilesFolders(cslProgramFiles, cslProtected);
    EXPECT_NE(nullptr, cslProgramFiles.Find(CString("C:\\Program Files")));
    EXPECT_NE(nullptr, cslProgramFiles.Find(CString("C:\\Program Files (x86)")));
    EXPECT_NE(nullptr, cslProtected.Find(CString("C:\\Program Files\\Common Files")));

    // The test creates none of these Vendor folders. Vendor\.. looks like a path below Program
    // Files but resolves to Program Files itself, so it must be refused.
    EXPECT_TRUE(IsRemovableProgramFolder("C:\\Program Files\\Vendor\\App"));
    EXPECT_TRUE(IsRemovableProgramFolder("C:\\Program Files (x86)\\Vendor\\App\\"));
    EXPECT_FALSE(IsRemovableProgramFolder("C:\\Program Files\\Vendor\\.."));
    EXPECT_FALSE(IsRemovableProgramFolder("C:\\Program Files\\Common Files\\Vendor"));
    EXPECT_FALSE(IsRemovableProgramFolder("Program Files\\Vendor"));
}

// The folder itself stays outside in each spelling: plain, with a trailing backslash, and as x\..
// below it.
TEST(RemovalGuards, InsideWindowsTempFolderMeansStrictlyBelowIt)
{
    // Built from the system's own Windows folder; the row with the lower-case temp shows that case
    // does not matter.
    const std::string temp = testbed::WindowsFolder() + "\\TEMP";
    struct Case {
        std::string path;
        BOOL bInside;
    };
    const Case cases[] = {
        {temp + "\\YOR_CAB_EXTRACT", TRUE},
        {temp + "\\PREV\\file.dll", TRUE},
        {testbed::WindowsFolder() + "\\temp\\lower", TRUE},
        {temp, FALSE},
        {temp + "\\", FALSE},
        {temp + "\\x\\..", FALSE},
        {temp + "\\..\\system32", FALSE},  // text, no folder
        {temp + "X\\inside", FALSE},
        {testbed::WindowsFolder(), FALSE},
        {"C:\\TestScratch\\x", FALSE},
        {"TEMP\\x", FALSE},
        {"", FALSE},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.bInside, IsInsideWindowsTempFolder(c.path.c_str())) << c.path;
}
