// The INI correction of an extracted driver folder: application lines that reach out of the folder
// are made to name the copied application folder, whole lines of any length, written back through
// a work file of the correction's own.
#include "app/updatepackage/SetupMUP.h"

#include "testbed/TestBed.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace {

using testbed::FilesIn;

INSTALL_APP_INFO Entry(const std::string& iniPath, const std::string& lineText, const std::string& command)
{
    INSTALL_APP_INFO entry;
    entry.csText[INSTALL_APP_INFO_INI_PATH] = iniPath.c_str();
    entry.csText[INSTALL_APP_INFO_SECTION] = "Apps";
    entry.csText[INSTALL_APP_INFO_LINE_TEXT] = lineText.c_str();
    entry.csText[INSTALL_APP_INFO_COMMAND] = command.c_str();
    entry.csText[INSTALL_APP_INFO_TOP_FOLDER] = "..\\Apps";
    return entry;
}

} // namespace

// `line` is the INI line as it stands in the file, `lineText` the value the entry recorded,
// `command` the program part of that value, and `corrected` the line expected back. Where
// `corrected` equals `line`, the row shows a line that must be left alone.
struct LineCase {
    const char* name;
    const char* line;
    const char* lineText;
    const char* command;
    const char* corrected;
};

TEST(MUPIniCorrection, OnlyTheEntrysOwnLineNamesTheCopiedFolder)
{
    // Only the steps up in front of the command go; key, blanks, quotes and arguments stay.
    // `..\..\Tools\Run.exe,/q` becomes `Tools\Run.exe,/q`, so several steps are dropped at once.
    // The `App2` row has the entry's command but `-u` instead of `-s`: the whole value decides,
    // not the command alone.
    const LineCase cases[] = {
        {"the entry's line", "App1 = ..\\Apps\\Setup.exe, -s", "..\\Apps\\Setup.exe,-s", "..\\Apps\\Setup.exe",
         "App1 = Apps\\Setup.exe, -s"},
        {"quoted command", "App1 = \"..\\Apps\\Setup.exe\", -s", "..\\Apps\\Setup.exe,-s", "..\\Apps\\Setup.exe",
         "App1 = \"Apps\\Setup.exe\", -s"},
        {"two steps up", "App1=..\\..\\Tools\\Run.exe,/q", "..\\..\\Tools\\Run.exe,/q", "..\\..\\Tools\\Run.exe",
         "App1=Tools\\Run.exe,/q"},
        {"another line with the same command", "App2 = ..\\Apps\\Setup.exe, -u", "..\\Apps\\Setup.exe,-s",
         "..\\Apps\\Setup.exe", "App2 = ..\\Apps\\Setup.exe, -u"},
        {"a value without a comma", "Path = ..\\Apps\\Setup.exe", "..\\Apps\\Setup.exe", "..\\Apps\\Setup.exe",
         "Path = ..\\Apps\\Setup.exe"},
        {"case of the line text does not matter", "App1 = ..\\apps\\setup.exe, -S", "..\\Apps\\Setup.exe,-s",
         "..\\apps\\setup.exe", "App1 = apps\\setup.exe, -S"},
        {"an empty command changes nothing", "App1 = ..\\Apps\\Setup.exe, -s", "..\\Apps\\Setup.exe,-s", "",
         "App1 = ..\\Apps\\Setup.exe, -s"},
    };
    for (const LineCase& c : cases) {
        // The path is a filler, as the row hands its line straight to `CorrectINILine`.
        INSTALL_APP_INFO entry = Entry("unused", c.lineText, c.command);
        EXPECT_STREQ(c.corrected, CSetupMUP::CorrectINILine(c.line, entry).GetString()) << c.name;
    }
}

TEST(MUPIniCorrection, LinesLongerThanAReadChunkAreCorrectedWholeAndNoWorkFileIsLeft)
{
    testbed::ScratchFolder folder("ini");
    const std::string ini = folder / "TVAPPS.INI";
    const std::string longArgs(300, 'x');
    // The command stands again past the first 258 characters of the long line: a reader that
    // took the line in pieces would see it as a line of its own.
    const std::string longLine = "App1 = ..\\Apps\\Setup.exe, -s " + longArgs + " ..\\Apps\\Setup.exe";
    // The comment line repeats the command and the last line has no line end; both must come back
    // exactly as they are.
    const std::string original = "[Apps]\r\n" + longLine + "\r\n; ..\\Apps\\Setup.exe, -s\r\nLast=1";
    ASSERT_TRUE(testbed::WriteTextFile(ini, original));

    // The value lacks the blank after the comma but includes the second copy of the command,
    // because the entry has to match the whole line and blanks do not count in that match.
    INSTALL_APP_INFO entry = Entry(ini, "..\\Apps\\Setup.exe,-s " + longArgs + " ..\\Apps\\Setup.exe",
                                   "..\\Apps\\Setup.exe");
    CSetupMUP mup;
    ASSERT_TRUE(mup.CorrectINIFile(&entry));

    std::string text;
    ASSERT_TRUE(testbed::ReadTextFile(ini, text));
    // Both copies of the command in the long line lose their step up, while the copy behind the
    // semicolon keeps it.
    EXPECT_EQ("[Apps]\r\nApp1 = Apps\\Setup.exe, -s " + longArgs + " Apps\\Setup.exe\r\n; ..\\Apps\\Setup.exe, -s\r\nLast=1",
              text);
    // Comparing the full set of names catches a work file left under whatever name.
    EXPECT_EQ(std::set<std::string>{"TVAPPS.INI"}, FilesIn(folder.Path()));
}

TEST(MUPIniCorrection, AnEmptyOrMissingFileIsNotRewritten)
{
    testbed::ScratchFolder folder("ini");
    const std::string ini = folder / "EMPTY.INI";
    ASSERT_TRUE(testbed::WriteTextFile(ini, ""));
    CSetupMUP mup;
    INSTALL_APP_INFO empty = Entry(ini, "..\\Apps\\Setup.exe,-s", "..\\Apps\\Setup.exe");
    EXPECT_FALSE(mup.CorrectINIFile(&empty));
    INSTALL_APP_INFO missing = Entry(folder / "MISSING.INI", "..\\Apps\\Setup.exe,-s", "..\\Apps\\Setup.exe");
    EXPECT_FALSE(mup.CorrectINIFile(&missing));
    // The failed attempt must not have created `MISSING.INI` either.
    EXPECT_EQ(std::set<std::string>{"EMPTY.INI"}, FilesIn(folder.Path()));
}

struct SameValueCase {
    const char* first;
    const char* second;
    bool same;
};

TEST(MUPIniCorrection, IsSameLineValueIgnoresQuotesBlanksLineEndsAndCase)
{
    // Blanks are dropped inside a value too, so `a b` equals `ab`, and a value of only quotes and
    // blanks equals an empty one. An argument that differs, `-s` against `-u`, still tells two
    // values apart.
    const SameValueCase cases[] = {
        {"..\\Apps\\Setup.exe,-s", " \"..\\Apps\\Setup.exe\", -s\r\n", true},
        {"..\\APPS\\SETUP.EXE,-S", "..\\apps\\setup.exe,\t-s", true},
        {"a b", "ab", true},
        {"..\\Apps\\Setup.exe,-s", "..\\Apps\\Setup.exe,-u", false},
        {"", "  \"\" ", true},
        {"a", "", false},
    };
    for (const SameValueCase& c : cases)
        EXPECT_EQ(c.same ? TRUE : FALSE, CSetupMUP::IsSameLineValue(c.first, c.second)) << c.first << " | " << c.second;
}
