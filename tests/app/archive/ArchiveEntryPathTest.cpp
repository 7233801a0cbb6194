// The checks that keep archive entries under their target folder.
#include "app/archive/ArchiveEntryPath.h"

#include <gtest/gtest.h>

#include <string>

// Checks two things through tables of rows: which texts pass as an entry's name or as its folder,
// and which paths come out when a target, a folder and a name are joined. The first table feeds
// each text to both checks, since a text can be good as a folder and bad as a name. The second
// goes through the joining function and compares its result and both output paths. The rows share
// no state, so new ones can go anywhere in either table.
TEST(ArchiveEntryPath, NamesAndFoldersThatPassAndThatFail)
{
    struct Row {
        // A std::string keeps its own length, which the row with a NUL in the middle needs.
        std::string text;
        // The two expectations differ only where a backslash separates good parts: "sub\dir" is
        // refused as a name but passes as a folder.
        bool name;   // expected as a name
        bool folder; // expected as a folder
    } rows[] = {
        {"setup.ini", true, true},
        {"Driver Files", true, true},
        {"++EMPTY--", true, true},
        {".hidden", true, true},
        {"a..b", true, true},
        {"sub\\dir", false, true},
        {"WinXP\\x86\\HDA", false, true},
        {"", false, false},
        {".", false, false},
        {"..", false, false},
        {"...", false, false},
        {"x.", false, false},
        {"x ", false, false},
        {"..\\x", false, false},
        {"sub\\..\\x", false, false},
        {"sub\\..", false, false},
        {"\\x", false, false},
        {"x\\", false, false},
        {"a\\\\b", false, false},
        {"C:\\x", false, false},
        {"C:x", false, false},
        {"a:b", false, false},
        {"a/b", false, false},
        {"../x", false, false},
        {"x*", false, false},
        {"x?", false, false},
        {"a|b", false, false},
        {"a<b", false, false},
        {"a\"b", false, false},
        {std::string("a\tb"), false, false},
        {std::string("a\0b", 3), false, false},
        {"NUL", false, false},
        {"nul.txt", false, false},
        {"CON", false, false},
        {"com1.inf", false, false},
        {"LPT9", false, false},
        {"AUX .x", false, false},
        {"CONIN$", false, false},
        {"sub\\PRN", false, false},
        {"COM10", true, true},
        {"console", true, true},
        // Shaped like a short name (at most 8.3, with a '~'): Windows' plain, numbered and hashed
        // forms, Wine's, replaced characters, any letter case, any level of a folder.
        {"LONGFI~1.TXT", false, false},
        {"longfi~1.txt", false, false},
        {"DRIVER~1", false, false},
        {"PROGR~10", false, false},
        {"LO1A2B~1.TXT", false, false},
        {"LONG~LMQ.TXT", false, false},
        {"A_B_~3ZL.TX", false, false},
        {"AB_CD_~1.T", false, false},
        {"x~y", false, false},
        {"~", false, false},
        {"sub\\DRIVER~1", false, false},
        {"DRIVER~1\\sub", false, false},
        // A '~' in a name no short name has: too long before the dot, after it, or two dots.
        {"Release~Notes.txt", true, true},
        {"LONGFIL~1.TXT", true, true},
        {"a~b.text", true, true},
        {"v1.2~b.txt", true, true},
        {"Driver~Files\\x64", false, true},
        {std::string(1000, 'n'), true, true},
        {std::string(1001, 'n'), false, false},
    };
    for (const Row& row : rows) {
        // The length is passed along so that "a\0b" arrives as three characters. Built from a
        // plain C string it would end at the NUL and be tested as "a".
        CString text(row.text.data(), (int)row.text.size());
        EXPECT_EQ(IsSafeArchiveName(text), row.name ? TRUE : FALSE) << "name \"" << row.text << "\"";
        EXPECT_EQ(IsSafeArchiveFolder(text), row.folder ? TRUE : FALSE)
            << "folder \"" << row.text << "\"";
    }
}

TEST(ArchiveEntryPath, JoinedPathsStayUnderTheTarget)
{
    // A target works with or without its last backslash, and "++EMPTY--" adds no folder below it.
    // Dots in the target are resolved, so "C:\t\x\..\" with "sub" gives "C:\t\sub\", while ".." as
    // folder or name is refused.
    struct Row {
        const char* target;
        const char* folder;
        const char* name;
        bool ok;
        const char* folderPath;
        const char* filePath;
    } rows[] = {
        {"C:\\t\\", "++EMPTY--", "setup.ini", true, "C:\\t\\", "C:\\t\\setup.ini"},
        {"C:\\t", "++EMPTY--", "setup.ini", true, "C:\\t\\", "C:\\t\\setup.ini"},
        {"C:\\t\\", "sub\\dir", "a.inf", true, "C:\\t\\sub\\dir\\", "C:\\t\\sub\\dir\\a.inf"},
        {"C:\\t\\x\\..\\", "sub", "a", true, "C:\\t\\sub\\", "C:\\t\\sub\\a"},
        {"C:\\t\\", "..", "a", false, "", ""},
        {"C:\\t\\", "sub", "..", false, "", ""},
        {"C:\\t\\", "C:\\", "a", false, "", ""},
        {"C:\\t\\", "\\windows", "a", false, "", ""},
        {"", "sub", "a", false, "", ""},
    };
    for (const Row& row : rows) {
        // Both outputs start with text in them, so a refused row passes only if the call empties
        // them.
        CString folderPath("junk"), filePath("junk");
        BOOL ok = BuildArchiveEntryPath(row.target, row.folder, row.name, folderPath, filePath);
        std::string what = std::string(row.target) + " | " + row.folder + " | " + row.name;
        EXPECT_EQ(ok, row.ok ? TRUE : FALSE) << what;
        EXPECT_STREQ(folderPath.GetString(), row.folderPath) << what;
        EXPECT_STREQ(filePath.GetString(), row.filePath) << what;
    }
}
