// Cabinet files of setup INI files: where the members of a cabinet land for each form of the
// "CABFILE" line, which files a per-file table keeps, the UTF-16 uninstall record and its replay,
// the cabinet-only install folder, and members whose names would leave the extract folder.
#include "setupfile/cabinets/CCabFile.h"

#include "foundation/files/TrackedTempFolders.h"
#include "testbed/Cabinets.h"
#include "testbed/IniFolder.h"
#include "testbed/RunLog.h"
#include "testbed/TestBed.h"
#include "testbed/TrackedTempSweep.h"
#include "testbed/StringLists.h"

#include <gtest/gtest.h>

#include <shlobj.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

using testbed::CabMember;

// The time the members are packed with, and the cabinet every test uses.
const FILETIME kPacked = testbed::UtcFileTime(2021, 6, 1, 12, 0, 0);

// One member sits in a subfolder, so a test can tell whether the path inside the cabinet is kept
// below the target folder. The packing time is fixed because the CabFileNewer rows set their
// destination times relative to it.
std::vector<CabMember> StandardMembers()
{
    return {{"a.txt", "member a", kPacked}, {"sub\\b.txt", "member b", kPacked}, {"c.txt", "member c", kPacked}};
}

// A file that can't be read gives "<missing>", not an empty text, so a failed comparison shows
// that the file was not there.
std::string Read(const std::string& path)
{
    std::string text;
    return testbed::ReadTextFile(path, text) ? text : std::string("<missing>");
}

// The file must exist already, since OPEN_EXISTING creates nothing. FILE_WRITE_ATTRIBUTES is all
// the access SetFileTime needs, and the content stays as it is.
bool SetLastWrite(const std::string& path, const FILETIME& ft)
{
    HANDLE h = CreateFileA(path.c_str(), FILE_WRITE_ATTRIBUTES, FILE_SHARE_READ, NULL, OPEN_EXISTING, 0, NULL);
    if (h == INVALID_HANDLE_VALUE)
        return false;
    BOOL ok = SetFileTime(h, NULL, NULL, &ft);
    CloseHandle(h);
    return ok != FALSE;
}

// The UTF-16LE file as narrow text, with whether it starts with a byte-order mark.
std::string ReadUtf16(const std::string& path, bool* pbBom)
{
    // Binary mode matters: text mode would turn "\r\n" into "\n", and the search for the record's
    // lines would then fail.
    std::ifstream in(path, std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    *pbBom = bytes.size() >= 2 && bytes[0] == '\xFF' && bytes[1] == '\xFE';
    std::string text;
    // Takes two bytes at a time, low byte first: 41 00 gives "A", while a pair with a non-zero
    // high byte gives "?". The start at 2 skips the byte-order mark, and the test on i + 1 ignores
    // an odd last byte.
    for (size_t i = *pbBom ? 2 : 0; i + 1 < bytes.size(); i += 2)
        text += bytes[i + 1] == 0 ? bytes[i] : '?';
    return text;
}

// Without flag 0x2 the second field of a line is the target folder; with it, the field names a
// section that lists files. A list line gives the destination name first and the member second, so
// "renamed.txt, sub\b.txt" writes member b to Out\renamed.txt and leaves the other two members
// out. One skipped line does not fail the install: the row with a folderless first line still
// returns TRUE, because its second line extracts three files.
TEST(CabFileLines, MembersLandWhereTheLineSays)
{
    // Shared by the rows because the absolute path is part of one row's text and must exist before
    // the table is built.
    testbed::ScratchFolder elsewhere("cababs");
    struct Row {
        const char* pszName;
        std::vector<std::string> cabLines;   // lines of the cabinet section
        std::vector<std::string> listLines;  // lines of [Files] (destination folder: Out below the package)
        std::vector<std::pair<std::string, std::string>> expected;  // path below the package (or "|abs|") -> content
        std::vector<std::string> absent;     // paths below the package that must not exist
        int nExtracted;                      // files the object lists as extracted
        BOOL bResult;
    } rows[] = {
        {"relative folder", {"CABFILE = A.CAB, Drivers"}, {},
         {{"Drivers\\a.txt", "member a"}, {"Drivers\\sub\\b.txt", "member b"}, {"Drivers\\c.txt", "member c"}}, {}, 3, TRUE},
        {"absolute folder", {"CABFILE = A.CAB, " + elsewhere.Path()}, {},
         {{"|abs|a.txt", "member a"}, {"|abs|sub\\b.txt", "member b"}}, {"a.txt"}, 3, TRUE},
        {"file list names one member", {"CABFILE = A.CAB, Files, 0x2"}, {"renamed.txt, sub\\b.txt"},
         {{"Out\\renamed.txt", "member b"}}, {"Out\\a.txt", "Out\\c.txt", "Out\\sub\\b.txt"}, 1, TRUE},
        {"empty file list skips the line", {"CABFILE = A.CAB, Empty, 0x2"}, {}, {}, {"Empty"}, 0, FALSE},
        {"line without a folder is skipped", {"CABFILE = A.CAB", "CABFILE = A.CAB, Second"}, {},
         {{"Second\\a.txt", "member a"}}, {}, 3, TRUE},
        {"missing cabinet", {"CABFILE = NONE.CAB, Drivers"}, {}, {}, {"Drivers\\a.txt"}, 0, FALSE},
        {"folder that leaves the package is refused", {"CABFILE = A.CAB, ..\\Outside"}, {}, {}, {}, 0, FALSE},
    };
    for (const Row& row : rows) {
        // A fresh package for each row, so that files of an earlier row can neither satisfy an
        // expected path nor break an absent one.
        testbed::IniFolder package("cabpkg");
        ASSERT_TRUE(testbed::MakeCabinet(package / "A.CAB", package / "src", StandardMembers())) << row.pszName;
        std::vector<std::string> listLines = row.listLines;
        // The -1 says that an absolute path follows. [Files] has no entry of its own under
        // DestinationDirs, so DefaultDestDir sends its files to Out. No section called Empty is
        // written, which is how that row gets a list without lines.
        std::string ini = package.Add("setup.ini", {{"TASKS", {"CABFILE = CabSec"}},
                                                    {"CabSec", row.cabLines},
                                                    {"DestinationDirs", {"DefaultDestDir = -1, " + (package / "Out")}},
                                                    {"Files", listLines}});
        CCabFile cab;
        EXPECT_EQ(cab.InstallIniDefinedCabs(ini.c_str(), "TASKS", package.Path().c_str(), 0), row.bResult) << row.pszName;
        for (const auto& file : row.expected) {
            // The rfind from position 0 is a starts-with test, and 5 is the length of the mark:
            // "|abs|sub\b.txt" becomes sub\b.txt below the shared folder. A Windows file name
            // can't contain "|", so the mark never clashes with a real path.
            std::string path = file.first.rfind("|abs|", 0) == 0 ? elsewhere / file.first.substr(5) : package / file.first;
            EXPECT_EQ(Read(path), file.second) << row.pszName << ": " << path;
        }
        // Looks for a file and a folder, because some absent names, such as Empty, would appear as
        // a folder.
        for (const std::string& name : row.absent)
            EXPECT_FALSE(testbed::FileExists(package / name) || testbed::FolderExists(package / name)) << row.pszName << ": " << name;
        EXPECT_FALSE(testbed::FolderExists(package.Path() + "\\..\\Outside")) << row.pszName;
        EXPECT_EQ(cab.GetExtractedFiles().GetCount(), row.nExtracted) << row.pszName;
        // The shared folder outlives the row, so the names compared there are cleared before the
        // next row runs.
        testbed::RemoveTree(elsewhere / "a.txt");
        testbed::RemoveTree(elsewhere / "sub");
    }
}

// The rows fix the search order: a [CABFILE] section with its own key is used first, then the
// first CABFILE line of the install section. In the last row that line names Nothing, which has no
// section, and the search goes on to Two on the same line.
TEST(CabFileLines, TheCabfileSectionComesBeforeTheInstallSection)
{
    struct Row {
        const char* pszName;
        std::vector<testbed::IniSection> sections;
        const char* pszExpectedFolder;
    } rows[] = {
        {"[CABFILE] with its key wins",
         {{"TASKS", {"CABFILE = CabSec"}}, {"CabSec", {"CABFILE = A.CAB, FromTasks"}}, {"CABFILE", {"CABFILE = A.CAB, FromOwn"}}},
         "FromOwn"},
        {"only the first CABFILE line of the install section counts",
         {{"TASKS", {"CABFILE = One", "CABFILE = Two"}}, {"One", {"CABFILE = A.CAB, First"}}, {"Two", {"CABFILE = A.CAB, Second"}}},
         "First"},
        {"every value of that line names a section",
         {{"TASKS", {"CABFILE = Nothing, Two"}}, {"Two", {"CABFILE = A.CAB, Second"}}}, "Second"},
    };
    for (const Row& row : rows) {
        testbed::IniFolder package("cabsec");
        ASSERT_TRUE(testbed::MakeCabinet(package / "A.CAB", package / "src", StandardMembers())) << row.pszName;
        std::string ini = package.Add("setup.ini", row.sections);
        CCabFile cab;
        EXPECT_TRUE(cab.InstallIniDefinedCabs(ini.c_str(), "TASKS", package.Path().c_str(), 0)) << row.pszName;
        // Goes through the folders of the whole table, not just the expected one, so a cabinet
        // that is also extracted through a losing section fails the row.
        for (const char* pszFolder : {"FromTasks", "FromOwn", "First", "Second"}) {
            EXPECT_EQ(testbed::FileExists(package / (std::string(pszFolder) + "\\a.txt")),
                      std::string(pszFolder) == row.pszExpectedFolder)
                << row.pszName << ": " << pszFolder;
        }
    }
}

// Cabinet times are local times: run with TZ away from UTC, a comparison that takes them for UTC
// keeps or replaces the wrong files.
TEST(CabFileNewer, CopyFlagsKeepADestinationThatIsAsNewOrNewer)
{
    // Used in the failure message alone. Where local time equals UTC, mixing up the two changes
    // nothing, so the bias tells whether a run could have noticed such a mistake.
    TIME_ZONE_INFORMATION zone;
    GetTimeZoneInformation(&zone);
    struct Row {
        const char* pszName;
        const char* pszFlags;
        // The half-hour offsets are smaller than a one-hour zone error: a destination 1800 seconds
        // newer, shifted by 3600 the wrong way, would look 1800 seconds older and be replaced.
        // Cabinets store times in steps of two seconds, so the even packing time survives exactly
        // and the offset 0 row is a true tie.
        LONGLONG destinationOffset;  // seconds after the member's packing time
        bool bReplaced;
    } rows[] = {
        {"0x40, destination newer", "0x40", 1800, false},
        {"0x40, destination just as new", "0x40", 0, false},
        {"0x40, destination older", "0x40", -1800, true},
        {"0x20, destination newer", "0x20", 1800, false},
        {"0x20, destination older", "0x20", -1800, true},
        {"0x60, destination a day older", "0x60", -86400, true},
        {"0, destination newer", "0", 1800, true},
    };
    for (const Row& row : rows) {
        testbed::IniFolder package("cabnew");
        ASSERT_TRUE(testbed::MakeCabinet(package / "A.CAB", package / "src", StandardMembers())) << row.pszName;
        std::string destination = package / "Out\\a.txt";
        SHCreateDirectoryExA(NULL, (package / "Out").c_str(), NULL);
        ASSERT_TRUE(testbed::WriteTextFile(destination, "already there")) << row.pszName;
        // Has to follow the write, which itself sets the last-write time to the present.
        ASSERT_TRUE(SetLastWrite(destination, testbed::AddSeconds(kPacked, row.destinationOffset))) << row.pszName;
        // The [CABFILE] section is found directly, so the file needs no TASKS section although the
        // call names one. In the list line the flags are the fourth field; the empty second field
        // means that the member has the same name as the destination, a.txt.
        std::string ini = package.Add("setup.ini", {{"CABFILE", {"CABFILE = A.CAB, Files, 2"}},
                                                    {"DestinationDirs", {"Files = -1, " + (package / "Out")}},
                                                    {"Files", {std::string("a.txt,,,") + row.pszFlags}}});
        CCabFile cab;
        cab.InstallIniDefinedCabs(ini.c_str(), "TASKS", package.Path().c_str(), 0);
        EXPECT_EQ(Read(destination), row.bReplaced ? "member a" : "already there")
            << row.pszName << " (time-zone bias " << zone.Bias << " min)";
    }
}

// Covers the round trip: the extraction fills the object's list, the record is written from that
// list, and another object removes the files from the record alone.
TEST(CabFileUninstall, TheRecordListsTheExtractedFilesAndItsReplayRemovesThem)
{
    struct Row {
        const char* pszName;
        bool bExistingUndoCopy;  // a UTF-16 undo copy is there before the record is appended
    } rows[] = {{"appended to an undo copy", true}, {"a new file", false}};
    for (const Row& row : rows) {
        testbed::IniFolder package("cabrec");
        // The nested member shows whether emptied folders are removed, and the name with a comma
        // shows whether the record quotes a path that would otherwise split into two values.
        ASSERT_TRUE(testbed::MakeCabinet(package / "A.CAB", package / "src",
                                         {{"a.txt", "member a"}, {"deep\\er\\b.txt", "member b"}, {"odd,name.txt", "member c"}}));
        std::string undo = row.bExistingUndoCopy
                               ? package.Add("undo.ini", {{"TASKS", {"AddReg = X"}}}, testbed::INI_FILE_UTF16)
                               : package / "undo.ini";
        std::string ini = package.Add("setup.ini", {{"CABFILE", {"CABFILE = A.CAB, Target"}}});
        CCabFile cab;
        ASSERT_TRUE(cab.InstallIniDefinedCabs(ini.c_str(), "TASKS", package.Path().c_str(), 0)) << row.pszName;
        // Copied before the record is written, because SetupUninstallIniDefinedCabs empties the
        // object's list.
        std::vector<std::string> extracted = testbed::ListItems(cab.GetExtractedFiles());
        ASSERT_EQ(extracted.size(), 3u) << row.pszName;
        cab.SetupUninstallIniDefinedCabs(undo.c_str());
        EXPECT_TRUE(cab.GetExtractedFiles().IsEmpty()) << row.pszName;

        bool bBom = false;
        std::string text = ReadUtf16(undo, &bBom);
        EXPECT_TRUE(bBom) << row.pszName;
        EXPECT_EQ(row.bExistingUndoCopy, text.find("AddReg = X") != std::string::npos) << row.pszName;
        // Built as one string, so the search also proves that the lines follow the section header
        // directly and keep the order of extraction. A plain path is written bare, while the path
        // ending in odd,name.txt stands between double quotes.
        std::string expected = "\r\n[CABFILE.UNINSTALL]\r\n";
        for (const std::string& path : extracted) {
            bool bQuoted = path.find(',') != std::string::npos;
            expected += "CABFILE.UNINSTALL = " + std::string(bQuoted ? "\"" : "") + path + (bQuoted ? "\"" : "") + "\r\n";
        }
        EXPECT_NE(text.find(expected), std::string::npos) << row.pszName << ":\n" << text;

        // An uninstall INI file is an undo copy of a setup INI file: only such a file opens for the replay.
        if (!row.bExistingUndoCopy)
            continue;
        // A file of the same package that the record does not list stays.
        ASSERT_TRUE(testbed::WriteTextFile(package / "Target\\kept.txt", "not extracted")) << row.pszName;
        // A new object has no extraction list, so the paths it deletes can come from the undo file
        // alone.
        CCabFile replay;
        // FALSE is the good result here: it reports that no restart is needed. With a listed file
        // in use the same call returns TRUE, as CabFileRestartTest shows.
        EXPECT_FALSE(replay.UninstallIniDefinedCabs(undo.c_str())) << row.pszName;
        for (const std::string& path : extracted)
            EXPECT_FALSE(testbed::FileExists(path)) << row.pszName << ": " << path;
        // Removing b.txt leaves er and then deep empty, and both must go. Target itself still
        // holds kept.txt, so it has to stay.
        EXPECT_FALSE(testbed::FolderExists(package / "Target\\deep")) << row.pszName;
        EXPECT_EQ(Read(package / "Target\\kept.txt"), "not extracted") << row.pszName;
    }
}

// An empty extraction list must leave the undo copy unchanged, without even a bare section header
// added.
TEST(CabFileUninstall, NothingExtractedWritesNoRecord)
{
    testbed::IniFolder package("cabnone");
    std::string undo = package.Add("undo.ini", {{"TASKS", {"AddReg = X"}}}, testbed::INI_FILE_UTF16);
    std::string before = Read(undo);
    CCabFile cab;
    cab.SetupUninstallIniDefinedCabs(undo.c_str());
    EXPECT_EQ(Read(undo), before);
}

// Two overloads are tested on the same folder: the one-argument form just answers whether a
// cabinet and an INI file lie together, while the other extracts and hands back the target folder.
// An INF beside the cabinet prevents the extraction.
TEST(CabFileTempExtract, ACabinetOnlyFolderIsExtractedIntoAFreshFolderThatGoesWithTheObject)
{
    testbed::TrackedTempSweep sweep;  // the fresh extraction folders
    struct Row {
        const char* pszName;
        std::vector<std::string> otherFiles;
        bool bOneArgument;  // the one-argument answer: a .CAB and an .INI
        bool bExtracted;
    } rows[] = {
        {"cabinet alone", {}, false, true},
        {"cabinet and INF", {"X.INF"}, false, false},
        {"cabinet and INI", {"Y.INI"}, true, true},
    };
    for (const Row& row : rows) {
        testbed::ScratchFolder folder("cabonly");
        ASSERT_TRUE(testbed::MakeCabinet(folder / "X.CAB", folder / "src", StandardMembers())) << row.pszName;
        // The packing sources must go first, so that the folder holds nothing but the cabinet and
        // the row's other files when it is examined.
        testbed::RemoveTree(folder / "src");
        for (const std::string& name : row.otherFiles)
            ASSERT_TRUE(testbed::WriteTextFile(folder / name, "[Version]\n")) << row.pszName;
        // Declared outside the inner block, since the folder has to be looked for again once the
        // object is destroyed.
        std::string target;
        {
            CCabFile cab;
            EXPECT_EQ(cab.IsCabinetFileInstall(folder.Path().c_str()), row.bOneArgument) << row.pszName;
            CString csTarget;
            EXPECT_EQ(cab.IsCabinetFileInstall((folder.Path() + "\\").c_str(), csTarget), row.bExtracted) << row.pszName;
            target = csTarget.GetString();
            if (row.bExtracted) {
                EXPECT_NE(target.find("\\YOR_CAB_EXTRACT"), std::string::npos) << row.pszName << ": " << target;
                // Nothing is put between the target and the member name, so this also checks that
                // the returned folder ends in a backslash.
                EXPECT_EQ(Read(target + "sub\\b.txt"), "member b") << row.pszName;
            }
        }
        // The object has been destroyed by now, and its folder must have gone with it. A row that
        // got no target has nothing to look for.
        if (!target.empty())
            EXPECT_FALSE(testbed::FolderExists(target)) << row.pszName << ": " << target;
    }
}

TEST(CabFileTempExtract, AFolderPlantedUnderTheFixedNameIsNeverUsed)
{
    testbed::TrackedTempSweep sweep;  // the fresh extraction folders
    char szTemp[MAX_PATH] = "";
    GetWindowsDirectoryA(szTemp, MAX_PATH);
    std::string planted = std::string(szTemp) + "\\TEMP\\" CABFILE_TEMP_EXTRACT_FOLDER;
    // The folder may exist from before. The result is kept so that the end of the test removes it
    // only if it was created here.
    bool bPlantedHere = CreateDirectoryA(planted.c_str(), NULL) != FALSE;
    ASSERT_TRUE(bPlantedHere || testbed::FolderExists(planted));
    ASSERT_TRUE(testbed::WriteTextFile(planted + "\\" + testbed::UniqueName("planted") + ".txt", "planted"));
    testbed::ScratchFolder folder("cabplant");
    ASSERT_TRUE(testbed::MakeCabinet(folder / "X.CAB", folder / "src", StandardMembers()));
    testbed::RemoveTree(folder / "src");
    CString csTarget;
    {
        CCabFile cab;
        ASSERT_TRUE(cab.IsCabinetFileInstall((folder.Path() + "\\").c_str(), csTarget));
        // Compared without regard to case, as Windows paths are, and with a backslash added
        // because the returned folder ends in one.
        EXPECT_NE(lstrcmpiA(csTarget, (planted + "\\").c_str()), 0) << csTarget.GetString();
        EXPECT_EQ(Read(std::string(csTarget) + "a.txt"), "member a");
        EXPECT_FALSE(testbed::FileExists(planted + "\\a.txt"));
    }
    // Checked after the object's destruction, so a cleanup that removed the planted folder along
    // with its own would be caught.
    EXPECT_TRUE(testbed::FolderExists(planted));
    if (bPlantedHere)
        testbed::RemoveTree(planted);
}

// Where a path with a leading backslash lands: the root of the current drive.
std::string RootOfCurrentDrive()
{
    // The result, such as "C:\", ends in a backslash, so callers append a name directly.
    char sz[MAX_PATH] = "";
    GetFullPathNameA("\\", MAX_PATH, sz, NULL);
    return sz;
}

TEST(CabFileHostile, MembersThatLeaveTheFolderAreSkippedAndNothingIsWrittenOutside)
{
    testbed::ScratchFolder scratch("cabbad");
    // Unique names ensure that a file found at one of the landing places came from this run and
    // not from something already on the disk.
    std::string escapeName = testbed::UniqueName("esc");
    std::string driveName = testbed::UniqueName("drv");
    // Same-length patches of packed names: "zz\" -> "..\", "yy" -> "C:", "x" -> "\", "vv" -> "..".
    struct Patch {
        // landsAt is where the member would be written if its name were followed: "..\" from out
        // leads to the scratch folder itself. The last patch would resolve to a place inside out
        // and must still be refused, so a ".." part is enough by itself. The added "r" keeps the
        // two drive-root names apart when C: is the current drive.
        std::string packed, hostile, landsAt;
    } patches[] = {
        {"zz\\" + escapeName, "..\\" + escapeName, scratch / escapeName},
        {"yy\\" + driveName, "C:\\" + driveName, "C:\\" + driveName},
        {"x" + driveName + "r", "\\" + driveName + "r", RootOfCurrentDrive() + driveName + "r"},
        {"ww\\vv\\" + escapeName + "w", "ww\\..\\" + escapeName + "w", scratch / ("out\\" + escapeName + "w")},
    };
    std::vector<CabMember> members = {{"ok.txt", "fine"}};
    for (const Patch& patch : patches)
        members.push_back({patch.packed, "hostile"});
    std::string cabPath = scratch / "bad.cab";
    ASSERT_TRUE(testbed::MakeCabinet(cabPath, scratch / "src", members));
    for (const Patch& patch : patches)
        ASSERT_TRUE(testbed::PatchCabinetName(cabPath, patch.packed, patch.hostile)) << patch.hostile;

    {
        testbed::ScopedRunLog log;
        CCabFile cab;
        std::string out = scratch / "out\\";
        CreateDirectoryA(out.c_str(), NULL);
        // A NULL table asks for every member. The call still returns TRUE with four members
        // refused, and the log lines checked below show that it went on after each refusal.
        EXPECT_TRUE(cab.ExtractCabFile(cabPath.c_str(), out.c_str(), NULL));
        EXPECT_EQ(Read(out + "ok.txt"), "fine");
        for (const Patch& patch : patches) {
            EXPECT_FALSE(testbed::FileExists(patch.landsAt)) << patch.hostile;
            // Cleans up after a failed check, so that a stray file does not stay in the root of a
            // drive.
            DeleteFileA(patch.landsAt.c_str());
            EXPECT_EQ(log.CountContaining("Refused cabinet member " + patch.hostile), 1) << patch.hostile;
        }
        // Refused members must not enter this list, because the uninstall record is written from
        // it and its replay deletes what it names.
        EXPECT_EQ(testbed::ListItems(cab.GetExtractedFiles()), std::vector<std::string>{out + "ok.txt"});
    }
    // With a table, a record naming the hostile member still does not make it extracted.
    KCopyFileList table;
    KCopyFile record;
    // The destination is an ordinary path in the scratch folder, so the member's own name is the
    // sole reason to refuse it; a check of the destination alone would let it through.
    record.ksSourceName.Assign(patches[0].hostile.c_str());
    record.ksDestPath.Assign((scratch / "named.txt").c_str());
    table.Add(record);
    CCabFile cab;
    cab.ExtractCabFile(cabPath.c_str(), (scratch / "out\\").c_str(), &table);
    EXPECT_FALSE(testbed::FileExists(scratch / "named.txt"));
}

} // namespace
