// The read-only questions about a folder's "InstallApp" lines: the records with their top folders,
// the copy depth, the progress icons (repeats once, the table's end), the folders of this product's
// programs, the first file that yields for the redirect, and the section lists of valid files.
#include "setupfile/facade/CINIFile.h"

#include "foundation/setup/SetupParms.h"
#include "testbed/IniFolder.h"
#include "testbed/RunLog.h"
#include "testbed/TestPrograms.h"
#include "testbed/StringLists.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

// The cast to unsigned char matters: toupper is undefined for negative values, which a plain char
// above 0x7F can be.
std::string Upper(std::string text)
{
    for (char& c : text)
        c = (char)toupper((unsigned char)c);
    return text;
}

} // namespace

// TASKS names section A twice, and the query doesn't merge repeats: A's two records, B's three,
// then A's two again make seven, in the order the sections are listed.
TEST(InstallAppQueries, RecordsNameTheirFileSectionLineCommandAndTopFolder)
{
    testbed::IniFolder folder{"queries"};
    const std::string file = folder.Add("a.ini", {{"TASKS", {"InstallApp = A, B", "InstallApp = A"}},
                                                  {"A", {"InstallApp = setup.exe,-s", "InstallApp = Apps\\setup.exe"}},
                                                  {"B",
                                                   {"InstallApp = Apps\\Tool\\setup.exe",
                                                    "InstallApp = ..\\Apps\\Tool\\setup.exe",
                                                    "InstallApp = ..\\..\\setup.exe"}}});
    // An engine that was never initialised answers FALSE and leaves the caller's list empty.
    KINIFile notStarted;
    CList<INSTALL_APP_INFO> untouched;
    EXPECT_FALSE(notStarted.GetAllInstallAppSectionInfo(folder.Path().c_str(), &untouched));
    EXPECT_EQ(untouched.GetCount(), 0);

    KINIFile engine;
    // The same query on the same folder succeeds only after this call, even with a device name
    // like this one.
    engine.Initialize(NULL, "NO\\SUCH\\DEVICE", 0, NULL);
    CList<INSTALL_APP_INFO> list;
    ASSERT_TRUE(engine.GetAllInstallAppSectionInfo(folder.Path().c_str(), &list));
    struct Row {
        const char* pszSection;
        const char* pszCommand;
        const char* pszLine;
        // The top folder is the first folder of the command with the steps up before it:
        // "..\\Apps\\Tool\\setup.exe" gives "..\\Apps". With steps alone it is the steps,
        // "..\\..", and a command without a folder gives one blank, not an empty text.
        const char* pszTop;
    } rows[] = {
        {"A", "setup.exe", "setup.exe,-s", " "},
        {"A", "Apps\\setup.exe", "Apps\\setup.exe", "Apps"},
        {"B", "Apps\\Tool\\setup.exe", "Apps\\Tool\\setup.exe", "Apps"},
        {"B", "..\\Apps\\Tool\\setup.exe", "..\\Apps\\Tool\\setup.exe", "..\\Apps"},
        {"B", "..\\..\\setup.exe", "..\\..\\setup.exe", "..\\.."},
        {"A", "setup.exe", "setup.exe,-s", " "},
        {"A", "Apps\\setup.exe", "Apps\\setup.exe", "Apps"},
    };
    // This must stop the test when the counts differ, since the loop below calls GetNext once per
    // row and would otherwise run past the end of a shorter list.
    ASSERT_EQ(list.GetCount(), (int)(sizeof rows / sizeof rows[0]));
    POSITION pos = list.GetHeadPosition();
    for (const Row& row : rows) {
        // GetNext returns the record and moves pos on, so the rows have to stand in the order of
        // the list.
        const INSTALL_APP_INFO info = list.GetNext(pos);
        const std::string name = row.pszCommand;
        EXPECT_EQ(Upper(info.csText[INSTALL_APP_INFO_INI_PATH].GetString()), Upper(file)) << name;
        EXPECT_STREQ(info.csText[INSTALL_APP_INFO_SECTION], row.pszSection) << name;
        EXPECT_STREQ(info.csText[INSTALL_APP_INFO_LINE_TEXT], row.pszLine) << name;
        EXPECT_STREQ(info.csText[INSTALL_APP_INFO_COMMAND], row.pszCommand) << name;
        EXPECT_STREQ(info.csText[INSTALL_APP_INFO_TOP_FOLDER], row.pszTop) << name;
    }
}

// "..\\..\\Apps\\setup.exe" has two steps up, so its depth is 2 and its folder is "Apps", the
// first part after the steps. "setup.exe" has none: depth 0, and the program's own name stands in
// the folder field.
TEST(InstallAppQueries, CopyDepthCountsTheStepsUp)
{
    testbed::IniFolder folder{"depth"};
    folder.Add("a.ini", {{"TASKS", {"CopyFiles = x"}},
                         {"InstallApp", {"InstallApp = ..\\..\\Apps\\setup.exe", "InstallApp = setup.exe"}}});
    // This file has no InstallApp line, so it adds no record: the two counted below both come from
    // a.ini.
    folder.Add("b.ini", {{"TASKS", {"CopyFiles = x"}}}, testbed::INI_FILE_UNTYPED);
    KINIFile engine;
    CList<INSTALL_APP_FOLDER_INFO> list;
    // The result equals the depth of the first line; the second line's 0 does not lower it. The
    // engine needs no Initialize for this query.
    EXPECT_EQ(engine.GetInstallAppCopyDepthInfo(folder.Path().c_str(), &list), 2u);
    ASSERT_EQ(list.GetCount(), 2);
    POSITION pos = list.GetHeadPosition();
    const INSTALL_APP_FOLDER_INFO first = list.GetNext(pos);
    const INSTALL_APP_FOLDER_INFO second = list.GetNext(pos);
    EXPECT_EQ(first.dwDepth, 2u);
    EXPECT_STREQ(first.csFolder, "Apps");
    EXPECT_EQ(second.dwDepth, 0u);
    EXPECT_STREQ(second.csFolder, "setup.exe");

    // A folder without INI files gives depth 0 and no records.
    testbed::IniFolder empty{"depth0"};
    CList<INSTALL_APP_FOLDER_INFO> none;
    EXPECT_EQ(engine.GetInstallAppCopyDepthInfo(empty.Path().c_str(), &none), 0u);
    EXPECT_EQ(none.GetCount(), 0);
}

// The icon is the eighth field of a line. Names differing only in case share one entry, while
// lines without an icon each take a "KED" entry of their own, so the four lines of the first row
// fill three entries.
TEST(InstallAppQueries, ProgressIconsAreAddedOnceAndNeverPastTheTable)
{
    struct Row {
        const char* pszRow;
        std::vector<std::string> lines;
        std::vector<std::string> icons;  // entries 1 ... ("<F>" stands for the folder)
        bool bDroppedLogged;
    } rows[] = {
        {"the same icon twice, two lines without one",
         {"InstallApp = a.exe,,0,,,,,app.ico", "InstallApp = b.exe,,0,,,,,APP.ICO", "InstallApp = c.exe",
          "InstallApp = d.exe"},
         {"<F>\\app.ico", "KED", "KED"}, false},
        {"more lines than entries",
         std::vector<std::string>(12, "InstallApp = x.exe"),
         std::vector<std::string>(PROGBAR_ICON_FILE_COUNT - 1, "KED"), true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.pszRow);
        testbed::IniFolder folder{"icons"};
        folder.Add("a.ini", {{"TASKS", {"CopyFiles = x"}}, {"InstallApp", row.lines}});
        KINIFile engine;
        PROGBAR_ICON_DATA icons;
        // Entry 0 is left alone: filling starts at the count passed in. That is why a full table
        // holds PROGBAR_ICON_FILE_COUNT - 1 icons from the lines, and the loop below reads from
        // entry 1.
        icons.nIconFileCnt = 1;
        // The return value is 0 before and after initialising, so only the unchanged count shows
        // that nothing was added.
        EXPECT_EQ(engine.SetupProgBarIcons(&icons), 0u) << row.pszRow;
        EXPECT_EQ(icons.nIconFileCnt, 1u) << "not initialised: " << row.pszRow;
        engine.Initialize(NULL, "NO\\SUCH\\DEVICE", 0, NULL);
        // The call takes no folder, so the test sets it in the engine, with its trailing
        // backslash.
        lstrcpynA(engine.m_szLocalPath, folder.PathWithBackslash().c_str(), INI_TEXT_SIZE);
        testbed::ScopedRunLog log;
        EXPECT_EQ(engine.SetupProgBarIcons(&icons), 0u) << row.pszRow;
        std::vector<std::string> got;
        for (DWORD i = 1; i < icons.nIconFileCnt; ++i)
            got.push_back(icons.szIconFile[i]);
        std::vector<std::string> want;
        for (std::string icon : row.icons) {
            // Each row gets a fresh folder, so the table can't hold its path. Cutting the three
            // characters of "<F>" leaves "\\app.ico" to append.
            if (icon.rfind("<F>", 0) == 0)
                icon = folder.Path() + icon.substr(3);
            want.push_back(icon);
        }
        EXPECT_EQ(got, want) << row.pszRow;
        EXPECT_EQ(log.Contains("no room for the icon"), row.bDroppedLogged) << row.pszRow;
    }
}

// a.ini names no application and is passed over; b.ini supplies both of its folders, and nothing
// from c.ini is added. A program without a folder yields the package folder itself.
TEST(InstallAppQueries, RedirectTakesTheFirstFileThatNamesApplications)
{
    testbed::IniFolder folder{"redirect"};
    folder.Add("a.ini", {{"TASKS", {"CopyFiles = x"}}});
    folder.Add("b.ini", {{"TASKS", {"CopyFiles = x"}},
                         {"InstallApp", {"InstallApp = Apps\\One\\setup.exe", "InstallApp = setup.exe"}}});
    folder.Add("c.ini", {{"TASKS", {"CopyFiles = x"}}, {"InstallApp", {"InstallApp = Later\\setup.exe"}}});
    KINIFile engine;
    SETUP_PARMS parms;
    CStringList list;
    const std::string path = folder.PathWithBackslash();
    EXPECT_TRUE(engine.GetInstallAppRedirect(&parms, path.c_str(), &list));
    // The engine keeps the address of the caller's parms, not a copy.
    EXPECT_EQ(engine.m_pSetupParms, &parms);
    EXPECT_EQ(testbed::ListItems(list), (std::vector<std::string>{path + "Apps\\One\\", path}));

    testbed::IniFolder empty{"redirect0"};
    CStringList none;
    EXPECT_FALSE(engine.GetInstallAppRedirect(&parms, empty.PathWithBackslash().c_str(), &none));
    EXPECT_EQ(none.GetCount(), 0);
}

// Only Own.exe contributes its folder; the other program and the missing file add nothing. The
// lines are found both in the "InstallApp" section and in a section that TASKS names.
TEST(InstallAppQueries, InstallAppPathsAreTheFoldersOfThisProductsPrograms)
{
    testbed::IniFolder folder{"apppaths"};
    ASSERT_TRUE(testbed::CopyTestProgram("OwnRecorder6.exe", folder / "Apps\\Own.exe"));
    ASSERT_TRUE(testbed::CopyTestProgram("ToolRecorder.exe", folder / "Tools\\Other.exe"));
    const std::string tasks = folder.Add("tasks.ini", {{"TASKS", {"CopyFiles = x"}},
                                                       {"InstallApp",
                                                        {"InstallApp = Apps\\Own.exe", "InstallApp = Tools\\Other.exe",
                                                         "InstallApp = Apps\\Missing.exe"}}});
    const std::string named = folder.Add("named.ini", {{"TASKS", {"InstallApp = Mine"}},
                                                       {"Mine", {"InstallApp = Apps\\Own.exe"}}});
    const std::string main = folder.Add("main.ini", {{"TASKS", {"CopyFiles = x"}}});
    SETUP_PARMS parms;
    // The expected folder is built from this same source path and ends in a backslash.
    lstrcpynA(parms.szSetupSrcDir, folder.PathWithBackslash().c_str(), SETUP_PARMS_PATH_SIZE);
    const std::string apps = folder.PathWithBackslash() + "Apps\\";
    struct Row {
        const std::string* pFile;
        std::vector<std::string> paths;
    } rows[] = {{&tasks, {apps}}, {&named, {apps}}, {&main, {}}};
    for (const Row& row : rows) {
        KINIFile engine;
        // The parms are set directly, without Initialize, and a new engine per row keeps one
        // file's state from reaching the next.
        engine.m_pSetupParms = &parms;
        CStringList list;
        engine.GetInstallAppPaths(row.pFile->c_str(), &list);
        EXPECT_EQ(testbed::ListItems(list), row.paths) << *row.pFile;
    }
}

// Blanks around the commas are dropped and the flags are read as hexadecimal, so 0x40 arrives as
// 64. A line without a third field has flags 0.
TEST(InstallAppQueries, SectionListsComeFromValidFilesAndNeverAbortTheDeviceInstall)
{
    testbed::IniFolder folder{"seclist"};
    folder.Add("a.ini", {{"TASKS", {"InstallApp = Apps"}}, {"Apps", {"InstallApp = tool.exe , -q , 0x40"}}});
    folder.Add("b.ini", {{"TASKS", {"CopyFiles = x"}}, {"InstallApp", {"InstallApp = x.exe,-t"}}},
               testbed::INI_FILE_UNTYPED);
    CINIFile engine(CString(folder.Path().c_str()));
    CList<INSTALLAPP_SECTION_INFO> list;
    EXPECT_TRUE(engine.GetInstallAppSectionListInfo(folder.Path().c_str(), &list));
    ASSERT_EQ(list.GetCount(), 2);
    POSITION pos = list.GetHeadPosition();
    std::vector<std::string> got;
    while (pos != NULL) {
        const INSTALLAPP_SECTION_INFO info = list.GetNext(pos);
        // Joining command, argument and flags lets one comparison check all three.
        got.push_back(std::string(info.csInstallCmd) + "|" + info.csInstallArg.GetString() + "|" +
                      std::to_string(info.dwInstallFlags));
    }
    // The untyped file is accepted; naming no sections, its lines come from "InstallApp" at last.
    std::sort(got.begin(), got.end());
    EXPECT_EQ(got, (std::vector<std::string>{"tool.exe|-q|64", "x.exe|-t|0"}));
    // The answer is 0 although one of the lines carries flags.
    EXPECT_EQ(engine.IsAbortDeviceInstallIfFailureCase(folder.Path().c_str()), 0u);
}

TEST(InstallAppQueries, SectionInfoReadsTasksItselfAndFallsBackToTheKeysSection)
{
    testbed::IniFolder folder{"secinfo"};
    // In the first row pre.exe is taken as a command, not as a section name, and other.exe is not
    // added. In the third, "Main.InstallApp" exists but lacks the key, so the section named like
    // the key is read.
    struct Row {
        const char* pszRow;
        std::vector<testbed::IniSection> sections;
        const char* pszInstallSection;
        const char* pszKey;
        std::vector<std::string> commands;
    } rows[] = {
        {"TASKS is read itself",
         {{"TASKS", {"PreInstallApp = pre.exe"}}, {"InstallApp", {"PreInstallApp = other.exe"}}}, "TASKS",
         "PreInstallApp", {"pre.exe"}},
        {"listed sections",
         {{"Main", {"InstallApp = A, B"}}, {"A", {"InstallApp = a.exe"}}, {"B", {"InstallApp = b.exe"}}}, "Main",
         "InstallApp", {"a.exe", "b.exe"}},
        {"nothing found: the key's own section",
         {{"Main", {"CopyFiles = x"}},
          {"Main.InstallApp", {"Other = 1"}},
          {"PreInstallApp", {"PreInstallApp = k.exe"}}},
         "Main", "PreInstallApp", {"k.exe"}},
        {"nothing at all", {{"Main", {"CopyFiles = x"}}}, "Main", "InstallApp", {}},
    };
    for (const Row& row : rows) {
        KINIFile engine;
        // The index comes from the row's address, giving s0.ini, s1.ini and so on, so row must
        // stay a reference. The files share one folder and need separate names.
        const std::string file = folder.Add("s" + std::to_string(&row - rows) + ".ini", row.sections);
        // The qualified call opens this one file through the base class, unlike the four-argument
        // Initialize used above; the query then reads the open file.
        ASSERT_TRUE(engine.CInf::Initialize(file.c_str(), TRUE)) << row.pszRow;
        CList<INSTALLAPP_SECTION_INFO> list;
        // The result is TRUE exactly when at least one command is found. Comparing with FALSE
        // turns the BOOL into a bool first.
        EXPECT_EQ(engine.GetInstallAppSectionInfo(row.pszInstallSection, row.pszKey, &list) != FALSE,
                  !row.commands.empty()) << row.pszRow;
        std::vector<std::string> got;
        for (POSITION pos = list.GetHeadPosition(); pos != NULL;)
            got.push_back(list.GetNext(pos).csInstallCmd.GetString());
        EXPECT_EQ(got, row.commands) << row.pszRow;
    }
}
