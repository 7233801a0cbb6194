// The flags operations of the setup INI files: the moments a device's setup status gives, the pass
// over the package's files in APP_MODE only, the section walk and the flag test of a line, and the
// wildcard copies and deletes, checked on the files they leave.
#include "setupfile/facade/CINIFile.h"
#include "setupfile/facade/INIFileFlagOps.h"

#include "foundation/setup/SetupBits.h"
#include "testbed/FileLinks.h"
#include "testbed/IniFolder.h"
#include "testbed/RunLog.h"
#include "testbed/TestBed.h"
#include "testbed/TestPrograms.h"

#include <shlobj.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

using testbed::IniSection;

// Writes one input file of a test together with the folders above it. The path needs a backslash,
// as what stands before the last one is taken for the folder. The ASSERT leaves this helper alone
// on failure, and the calling test goes on.
void MakeFile(const std::string& path, const std::string& text = "x")
{
    // The result is not looked at, since the call also reports an error for a folder that already
    // exists. A folder that really could not be made shows in the write below.
    SHCreateDirectoryExA(nullptr, path.substr(0, path.rfind('\\')).c_str(), nullptr);
    ASSERT_TRUE(testbed::WriteTextFile(path, text)) << path;
}

// A package folder with one setup INI file, and an engine started on it.
struct Package {
    testbed::IniFolder folder{"pkg"};
    // Open passes the address of this member to the engine, so the tests declare the package
    // before the engine, which is then destroyed first.
    SETUP_PARMS parms;
    std::string ini;

    explicit Package(const std::vector<IniSection>& sections)
    {
        // The folder goes in with its closing backslash. lstrcpynA cuts the text at the size of
        // the field and ends it with a null.
        lstrcpynA(parms.szSetupSrcDir, folder.PathWithBackslash().c_str(), sizeof(parms.szSetupSrcDir));
        ini = folder.Add("setup.ini", sections);
    }
    // Two steps in this order: the engine gets the parameters and a device ID, then its CInf part
    // opens the INI file. The qualified name picks the base class's Initialize instead of the
    // four-argument one.
    void Open(KINIFile& engine)
    {
        engine.Initialize(&parms, "PCI\\VEN_7E2D&DEV_NONE", 0, NULL);
        // A failure returns from Open but not from the test, which would then go on with an engine
        // that has no file.
        ASSERT_TRUE(engine.CInf::Initialize(ini.c_str(), TRUE));
    }
};

} // namespace

// Checks the table from a setup status to one moment bit. Statuses 2 and 5 have a bit for after
// the work but none for before it, and a value far outside the range, 0xFFFFFFFF, gives 0 both
// times.
TEST(FlagsOps, SetupStatusGivesTheMomentOfTheDeviceWork)
{
    struct Row {
        DWORD dwSetupStatus;
        DWORD dwBefore;
        DWORD dwAfter;
    } rows[] = {
        {0, 0, 0},       {1, 0x10, 0x20}, {2, 0, 0x20}, {3, 0, 0},  {4, 0x1, 0x2}, {5, 0, 0x2},  {6, 0, 0},
        {7, 0, 0},       {8, 0, 0},       {9, 0, 0},    {10, 0x4, 0x8}, {11, 0, 0}, {12, 0, 0}, {13, 0, 0},
        {0xFFFFFFFF, 0, 0},
    };
    for (const Row& row : rows) {
        EXPECT_EQ(CINIFileFlagOps::ConvertSetupStatusToCoinstStatus(row.dwSetupStatus, FALSE), row.dwBefore)
            << "status " << row.dwSetupStatus << " before";
        EXPECT_EQ(CINIFileFlagOps::ConvertSetupStatusToCoinstStatus(row.dwSetupStatus, TRUE), row.dwAfter)
            << "status " << row.dwSetupStatus << " after";
    }
}

// Runs the whole pass on a package with three copy lines: flag 0x1, flag 0x4 and no flag. With
// devices {4, 10} before the work, the first status 4 gives 0x1, so the first and third line run.
// With {7, 4} status 7 gives 0, and the second device's 4 does not make up for it: just the line
// without flags runs. Without a device not even that line does.
TEST(FlagsOps, PassRunsOnlyInAppModeAtTheFirstDevicesMoment)
{
    struct Row {
        const char* pszRow;
        bool bAppMode;
        std::vector<DWORD> statuses;
        BOOL bPostCase;
        std::vector<std::string> copied;  // of pre-install, pre-uninstall, always
    } rows[] = {
        {"no APP_MODE", false, {4}, FALSE, {}},
        {"new install first, before", true, {4, 10}, FALSE, {"preinstall.txt", "always.txt"}},
        {"uninstall first, before", true, {10, 4}, FALSE, {"preuninstall.txt", "always.txt"}},
        {"new install first, after", true, {4, 10}, TRUE, {"always.txt"}},
        {"status without a moment", true, {7, 4}, FALSE, {"always.txt"}},
        {"no device", true, {}, FALSE, {}},
    };
    const std::vector<std::string> all = {"preinstall.txt", "preuninstall.txt", "always.txt"};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.pszRow);
        // A new target for each row, so that a file copied in one row cannot pass for a copy of
        // the next.
        testbed::ScratchFolder target("dst");
        Package package({{"TASKS", {"CopyWildFiles = Copy.Files"}},
                         {"Copy.Files",
                          {"preinstall.txt, " + target / "preinstall.txt" + ", 0x1",
                           "preuninstall.txt, " + target / "preuninstall.txt" + ", 0x4",
                           "always.txt, " + target / "always.txt"}}});
        for (const std::string& name : all) {
            // The copy lines name these files without a folder, which makes the package folder
            // their source.
            MakeFile(package.folder / name);
        }
        package.parms.dwMode = row.bAppMode ? APP_MODE : 0;
        package.parms.csPNPIDFromRQI = "PCI\\VEN_7E2D&DEV_4D04&SUBSYS_7E2D0001";
        CList<_DEVICE_DATA> devices;
        for (DWORD dwStatus : row.statuses) {
            _DEVICE_DATA device;
            device.SetupStatus = dwStatus;
            // The listed devices get another ID than csPNPIDFromRQI, so the log line tested below
            // shows which of the two the engine was started with.
            device.csBusTypeAndDeviceID = "HDAUDIO\\FUNC_01&VEN_7E2D&DEV_0001";
            devices.AddTail(device);
        }
        testbed::ScopedRunLog log;

        // The pass returns 0 in every row, also in those where it copies nothing, so what it did
        // has to be read from the files.
        EXPECT_EQ(CINIFileFlagOps::ProcessFlagsOpsINIFile(&package.parms, &devices, row.bPostCase), 0u);

        for (const std::string& name : all) {
            bool bExpected = std::find(row.copied.begin(), row.copied.end(), name) != row.copied.end();
            EXPECT_EQ(testbed::FileExists(target / name), bExpected) << name;
        }
        // The co-installer's device is the one the engine is started for.
        EXPECT_EQ(log.Contains("csDeviceID= PCI\\VEN_7E2D&DEV_4D04&SUBSYS_7E2D0001"), row.bAppMode && !row.statuses.empty());
    }
}

// A line runs when its third field shares a bit with the moment: 0x3 & 0x2 is 2 and runs, 0x3 &
// 0x4 is 0 and does not. A missing field runs at either moment tried here, while a written 0
// shares no bit with anything and does not run even at moment 0. Quotes keep a comma inside the
// field; there the first byte has to supply bit 0x1, so "01,00" runs at 0x1 and "00,01" does not.
TEST(FlagsOps, ALineRunsAtTheMomentsItsFlagsName)
{
    struct Row {
        const char* pszFlags;  // the third field as written, NULL for none
        // This is the moment bit itself, handed straight to the engine, not a device setup status
        // as in the tests above.
        DWORD dwStatus;
        bool bRuns;
    } rows[] = {
        {NULL, 0, true},          {NULL, 0x8, true},        {"0", 0x1, false},     {"0", 0, false},
        {"0x3", 0x2, true},       {"0X3", 0x4, false},      {"3", 0x1, true},      {"16", 0x10, true},
        {"16", 0x20, false},      {"\"01,00\"", 0x1, true}, {"\"00,01\"", 0x1, false}, {"0x30", 0x20, true},
    };
    // Several rows share the same flags text, so the row number is what tells them apart in a
    // failure message.
    int nRow = 0;
    for (const Row& row : rows) {
        const std::string rowName = "row " + std::to_string(nRow++) + " flags " + (row.pszFlags ? row.pszFlags : "none");
        testbed::ScratchFolder target("dst");
        std::string line = "a.txt, " + target / "a.txt";
        // For NULL the comma is left out too, which makes the field missing and not merely empty.
        if (row.pszFlags != NULL) {
            line += std::string(", ") + row.pszFlags;
        }
        Package package({{"TASKS", {"CopyWildFiles = Copy.Files"}}, {"Copy.Files", {line}}});
        MakeFile(package.folder / "a.txt");
        KINIFile engine;
        package.Open(engine);

        engine.InstallCopyWildFilesSections("TASKS", row.dwStatus);

        EXPECT_EQ(testbed::FileExists(target / "a.txt"), row.bRuns) << rowName;
    }
}

// The section walk takes the key as often as it occurs, in either letter case, and reads several
// section names from one line. The lines carry no flags, so moment 0 runs them.
TEST(FlagsOps, KeyLinesAndTheirFieldsNameTheSectionsInOrder)
{
    testbed::ScratchFolder target("dst");
    testbed::ScratchFolder elsewhere("src");
    MakeFile(elsewhere / "drive.txt", "from elsewhere");
    Package package({{"TASKS", {"CopyWildFiles = A", "CopyWildFiles = B, C", "Copywildfiles = ,D"}},
                     {"A", {"bare.txt, " + target / "bare.txt"}},
                     // A source with a drive is taken as written; a line without a destination is skipped.
                     {"B", {elsewhere / "drive.txt, " + target / "drive.txt", "skipped.txt", "after.txt, " + target / "after.txt"}},
                     // Every matching file, no folder, goes under its own name.
                     // (A backslash at the end of a line would join the next one: the folder is quoted.)
                     {"C", {"*.dat, \"" + target / "wild\\\""}},
                     {"D", {"d.txt, " + target / "d.txt"}}});
    // Each file holds its own name as text, so a copy also tells which source it came from.
    // skipped.txt is made as well: its absence from the target then comes from the missing
    // destination and not from a missing source.
    for (const char* name : {"bare.txt", "skipped.txt", "after.txt", "one.dat", "two.dat", "d.txt"}) {
        MakeFile(package.folder / name, name);
    }
    // A folder whose name fits *.dat; the wildcard copy has to pass over it.
    SHCreateDirectoryExA(nullptr, (package.folder / "folder.dat").c_str(), nullptr);
    KINIFile engine;
    package.Open(engine);

    engine.InstallCopyWildFilesSections("TASKS", 0);

    std::string text;
    EXPECT_TRUE(testbed::ReadTextFile(target / "bare.txt", text) && text == "bare.txt");
    EXPECT_TRUE(testbed::ReadTextFile(target / "drive.txt", text) && text == "from elsewhere");
    EXPECT_TRUE(testbed::FileExists(target / "after.txt"));
    EXPECT_FALSE(testbed::FileExists(target / "skipped.txt"));
    EXPECT_TRUE(testbed::FileExists(target / "wild\\one.dat"));
    EXPECT_TRUE(testbed::FileExists(target / "wild\\two.dat"));
    EXPECT_FALSE(testbed::FolderExists(target / "wild\\folder.dat"));
    // An empty field names no section; the fields after it still do.
    EXPECT_TRUE(testbed::FileExists(target / "d.txt"));
}

// Copy and delete read the same lines. The delete takes the second field, the copy's destination,
// and falls back to the first when the second is missing or blank.
TEST(FlagsOps, ADeleteSharingTheCopysSectionRemovesTheCopies)
{
    testbed::ScratchFolder target("dst");
    // Something else in the target keeps it: only the folders the deletions emptied go.
    MakeFile(target / "keep.txt");
    // Two folder levels, so that the removal of emptied folders has to climb from "deep" to
    // "copies" before it stops at the target.
    const std::string copies = target / "copies\\deep\\";
    Package package({{"TASKS", {"CopyWildFiles = Shared", "DelWildFiles = Shared, Single"}},
                     {"Shared", {"a.txt, " + copies + "a.txt, 0x2", "*.log, " + copies + "*.log, 0x2",
                                 target / "blank.txt, \"  \", 0x1"}},
                     {"Single", {target / "single.txt"}}});
    for (const char* name : {"a.txt", "one.log", "two.log"}) {
        MakeFile(package.folder / name);
    }
    MakeFile(target / "single.txt");
    MakeFile(target / "blank.txt");
    KINIFile engine;
    package.Open(engine);

    // At 0x2 the two copy lines run, while the blank.txt line with flag 0x1 does not, as 0x1 & 0x2
    // is 0.
    engine.InstallCopyWildFilesSections("TASKS", 0x2);
    // These must hold before going on: without the copies, the later checks that they are gone
    // would pass for nothing.
    ASSERT_TRUE(testbed::FileExists(copies + "a.txt"));
    ASSERT_TRUE(testbed::FileExists(copies + "two.log"));
    // Before an install the flagged lines do not run; the plain path does.
    engine.InstallDelWildFilesSections("TASKS", 0x1);
    EXPECT_TRUE(testbed::FileExists(copies + "a.txt"));
    EXPECT_FALSE(testbed::FileExists(target / "single.txt"));
    // A line whose second field holds only blanks deletes its first field, as written.
    EXPECT_FALSE(testbed::FileExists(target / "blank.txt"));

    engine.InstallDelWildFilesSections("TASKS", 0x2);

    EXPECT_FALSE(testbed::FileExists(copies + "a.txt"));
    EXPECT_FALSE(testbed::FileExists(copies + "one.log"));
    EXPECT_FALSE(testbed::FolderExists(target / "copies"));
    EXPECT_TRUE(testbed::FileExists(target / "keep.txt"));
    // The source in the package stays, since the delete goes by the destination field.
    EXPECT_TRUE(testbed::FileExists(package.folder / "a.txt"));
}

// Four lines try to leave their folder: a delete through "..", a delete through a link, a copy
// into a link and a copy from above the package folder. Each is ignored with one log line, hence
// the count of 4.
TEST(FlagsOps, WildcardPathsStayInTheFoldersTheyName)
{
    testbed::ScratchFolder outside("out");
    testbed::ScratchFolder target("dst");
    MakeFile(outside / "victim.txt");
    MakeFile(target / "keep.txt");
    const std::string link = target / "linked";
    ASSERT_TRUE(testbed::MakeLink(link, outside.Path()));
    // The first delete path climbs out of the target by ".." and comes down again into the outside
    // folder by its last name part, which works as a path because the two scratch folders lie side
    // by side.
    Package package({{"TASKS", {"DelWildFiles = Del", "CopyWildFiles = Copy"}},
                     {"Del", {target / "..\\" + outside.Path().substr(outside.Path().rfind('\\') + 1) + "\\*.txt",
                              link + "\\*.txt"}},
                     {"Copy", {"*.dat, \"" + link + "\\\"", "..\\*.ini, \"" + target / "ini\\\""}}});
    // Gives the copy through the link a file to find, so that one.dat missing outside means the
    // line was refused.
    MakeFile(package.folder / "one.dat");
    KINIFile engine;
    package.Open(engine);
    testbed::ScopedRunLog log;

    engine.InstallDelWildFilesSections("TASKS", 0);
    engine.InstallCopyWildFilesSections("TASKS", 0);

    EXPECT_TRUE(testbed::FileExists(outside / "victim.txt"));
    EXPECT_FALSE(testbed::FileExists(outside / "one.dat"));
    EXPECT_FALSE(testbed::FolderExists(target / "ini"));
    EXPECT_EQ(log.CountContaining("leaves the folder it names, ignored"), 4);
    // The link goes before the scratch folders are destroyed at the end of the test.
    testbed::RemoveLink(link);
}

TEST(FlagsOps, ADeleteNamedByTheFileNeverTakesOwnership)
{
    // A running program whose name lacks ".EXE" is not ended first: the system refuses its deletion.
    testbed::ScratchFolder target("dst");
    const std::string program = target / "running.bin";
    ASSERT_TRUE(testbed::CopyTestProgram("Victim.exe", program));
    // Declared after the target folder and so destroyed before it.
    testbed::RunningProgram running;
    // The program sleeps for 60 seconds, and both rows have to be done while it still runs, or the
    // system would no longer refuse the deletion.
    ASSERT_TRUE(running.Start(program, "-sleep 60000"));
    struct Row {
        const char* pszRow;
        std::string path;
    } rows[] = {{"one file", program}, {"a wildcard", target / "*.bin"}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.pszRow);
        // The same path is given to two ways of deleting: as the first field of a delete line and
        // as the destination of a pre-copy line, whose first field plays no part in the removal.
        Package package({{"TASKS", {"DelWildFiles = Del", "PreCopyFiles = Pre"}},
                         {"Del", {row.path}},
                         {"Pre", {"unused, " + row.path}}});
        KINIFile engine;
        package.Open(engine);
        testbed::ScopedRunLog log;

        engine.InstallDelWildFilesSections("TASKS", 0);
        engine.UninstallPreCopyFiles("TASKS");

        EXPECT_TRUE(testbed::FileExists(program));
        EXPECT_FALSE(log.Contains("Doing TakeOwn method.."));
    }
}
