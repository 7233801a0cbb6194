// Extracting the package's driver folders into the update framework's folder tree: the folder
// pairs of the setup INI files, the copies, and the refusal of folders that lead out of a root.
#include "app/updatepackage/SetupMUP.h"

#include "testbed/FileLinks.h"
#include "testbed/IniFolder.h"
#include "testbed/TestBed.h"

#include <gtest/gtest.h>

#include <shlobj.h>

#include <set>
#include <string>

namespace {

// Builds small packages of INI and driver files in scratch folders, lets CSetupMUP extract them
// and judges the outcome by what then lies on disk. Folder pairs come either from a section that
// lists source and target, or from INSTALL_PATH keys that stand for fixed production folders. The
// tests follow both roads through missing sources, paths that leave their root, planted links and
// bad product codes. The last one covers an application folder beside the driver folder, which
// must move together with the INI line that names it.
void WriteFile(const std::string& path, const std::string& text)
{
    // Makes one level only, so a deeper file needs its upper folders written first. That the
    // folder may already exist is no matter, so the result is ignored.
    CreateDirectoryA(path.substr(0, path.rfind('\\')).c_str(), nullptr);
    // A fatal assertion needs a function that returns void, and it ends only this helper: the
    // calling test goes on.
    ASSERT_TRUE(testbed::WriteTextFile(path, text)) << path;
}

std::string Pair(const KStringTriple* pTriple)
{
    // The first field is the source below the package, the second the target below the extraction
    // root.
    return std::string(pTriple->ksField0.GetText()) + " -> " + pTriple->ksField1.GetText();
}

// Sub-folders of a folder, by name in alphabetical order, joined with "|".
std::string SubFolders(const std::string& folder)
{
    // The set gives a fixed order whatever order the file system lists in, so callers can compare
    // one string, such as "drivers|whole".
    std::set<std::string> found;
    WIN32_FIND_DATAA data;
    HANDLE hFind = FindFirstFileA((folder + "\\*").c_str(), &data);
    // A folder that is missing and one without sub-folders both give an empty string.
    if (hFind != INVALID_HANDLE_VALUE) {
        do {
            std::string name = data.cFileName;
            if ((data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) && name != "." && name != "..")
                found.insert(name);
        } while (FindNextFileA(hFind, &data));
        FindClose(hFind);
    }
    std::string names;
    for (const std::string& name : found)
        names += (names.empty() ? "" : "|") + name;
    return names;
}

// A folder of the framework's INI files below the 32-bit common files folder, gone afterwards.
class FrameworkIniFolder {
public:
    // The unique name serves twice: as the folder's name and as the product code by which
    // ExtractDriversToPaths finds it.
    FrameworkIniFolder() : m_code(testbed::UniqueName("TVTEST"))
    {
        char szCommon[MAX_PATH] = {};
        SHGetFolderPathA(NULL, CSIDL_PROGRAM_FILES_COMMONX86, NULL, 0, szCommon);
        m_path = std::string(szCommon) + "\\" + m_code;
        CreateDirectoryA(m_path.c_str(), nullptr);
    }
    // Runs also when a failed assertion leaves the test early, so nothing stays in the shared
    // common files folder.
    ~FrameworkIniFolder() { testbed::RemoveTree(m_path); }
    const std::string& Code() const { return m_code; }
    const std::string& Path() const { return m_path; }

private:
    std::string m_code;
    std::string m_path;
};

} // namespace

TEST(MUPExtractPaths, InstallPathKeysGiveTheInstallersFoldersInTableOrder)
{
    testbed::ScratchFolder package("pkg");
    // The keys stand in another order than the expected pairs, WIN7-64 before WINXP, to show that
    // the file's order does not count. WIN10-64 adds no pair.
    WriteFile(package / "SETUP.INI", "[INSTALL_PATH]\r\nWIN7-64=x64\\Setup.exe\r\nWINXP=x86\\Setup.exe\r\n"
                                     "WIN10-64=w10\\Setup.exe\r\n");
    // Only this one of the named programs exists. Its pair is therefore expected with the folder
    // "x64" as source, while the absent x86 program keeps its full "x86\Setup.exe".
    WriteFile(package / "x64\\Setup.exe", "MZ");
    CSetupMUP mup;
    KStringTripleList pairs;
    ASSERT_TRUE(mup.GetMUPExtractPaths(package.Path().c_str(), &pairs));
    ASSERT_EQ(2u, pairs.GetCount());
    KPOSITION pos = pairs.GetHeadPosition();
    EXPECT_EQ("x86\\Setup.exe -> production\\XP-x86", Pair(pairs.GetNext(pos)));
    EXPECT_EQ("x64 -> production\\Windows7-x64", Pair(pairs.GetNext(pos)));

    // A package without any INI file yields no pairs, which is reported as failure.
    testbed::ScratchFolder empty("pkg");
    KStringTripleList none;
    EXPECT_FALSE(mup.GetMUPExtractPaths(empty.Path().c_str(), &none));
}

TEST(MUPExtractPaths, CopyExtractPathsPutsEachOSFolderUnderItsProductionFolder)
{
    testbed::ScratchFolder package("pkg");
    testbed::ScratchFolder target("dst");
    WriteFile(package / "SETUP.INI", "[INSTALL_PATH]\r\nWIN7-64=x64\\Setup.exe\r\nWIN7-32=x86\\Setup.exe\r\n");
    WriteFile(package / "x64\\Setup.exe", "MZ");
    // A file that no key names: it shows that the whole folder is copied, not just the program the
    // key points to.
    WriteFile(package / "x64\\TVAUDIO.INF", "[Version]\r\n");
    CSetupMUP mup;
    // Success is expected although the source of the WIN7-32 key does not exist.
    EXPECT_TRUE(mup.CopyExtractPaths(package.Path().c_str(), target.Path().c_str()));
    EXPECT_TRUE(testbed::FileExists(target / "production\\Windows7-x64\\TVAUDIO.INF"));
    EXPECT_TRUE(testbed::FileExists(target / "production\\Windows7-x64\\Setup.exe"));
    // The 32-bit folder is missing from the package: passed over.
    EXPECT_FALSE(testbed::FolderExists(target / "production\\Windows7-x86"));
}

TEST(MUPExtractPaths, FolderPairsThatLeadOutOfTheirRootAreRefused)
{
    // Package and target are neighbours in one scratch folder, so a copy that climbs one level out
    // of the target lands where the listing of this folder shows it.
    testbed::ScratchFolder work("mup");
    const std::string package = work / "pkg";
    const std::string target = work / "dst";
    // The first line is the only good one. The second leaves the package and comes back to the
    // very same x64 folder, and is still refused. From dst, "out\..\..\escaped2" would climb to
    // the work folder. The key x64 repeats, so each line has to count as a pair of its own.
    WriteFile(package + "\\MUP.INI", "[MUP_EXTRACTDRIVERS_PATHS]\r\n"
                                     "x64 = out\\ok\r\n"
                                     "..\\pkg\\x64 = out\\up\r\n"
                                     "x64 = ..\\escaped\r\n"
                                     "x64 = out\\..\\..\\escaped2\r\n"
                                     "x64 = " + work.Path() + "\\absolute\r\n"
                                     "x64 = \\leading\r\n"
                                     "\\x64 = out\\leadingsource\r\n"
                                     "C:x64 = out\\drive\r\n");
    WriteFile(package + "\\x64\\TVAUDIO.INF", "[Version]\r\n");
    CreateDirectoryA(target.c_str(), nullptr);

    CSetupMUP mup;
    // The one good pair is enough for success; the seven refused ones do not turn the result into
    // a failure.
    EXPECT_TRUE(mup.CopyExtractPaths(package.c_str(), target.c_str()));
    EXPECT_TRUE(testbed::FileExists(target + "\\out\\ok\\TVAUDIO.INF"));
    // The three listings catch different escapes: "out" would show up, leadingsource and drive;
    // the work folder would show escaped, escaped2 and absolute; the target would show leading.
    EXPECT_EQ("ok", SubFolders(target + "\\out"));
    EXPECT_EQ("dst|pkg", SubFolders(work.Path()));
    EXPECT_EQ("out", SubFolders(target));
}

// The joined path is compared only for accepted rows.
struct JoinCase {
    const char* relative;
    bool accepted;
    const char* joined;
};

TEST(MUPExtractPaths, JoinRelativeFolderTakesOnlyFoldersBelowTheRoot)
{
    // "x64\..\..\Windows" goes down one level and up two, which would end at C:\Windows.
    // "C:Windows" has no backslash after the colon, so Windows takes it relative to the current
    // folder of that drive. Dots inside a name, as in "a.b", are harmless, and blanks around a
    // name are dropped. An empty or blank name is refused, as it would mean the root itself.
    const JoinCase cases[] = {
        {"production\\XP-x86", true, "C:\\Root\\production\\XP-x86"},
        {"  x64  ", true, "C:\\Root\\x64"},
        {"a.b\\c", true, "C:\\Root\\a.b\\c"},
        {"..", false, ""},
        {"x64\\..\\..\\Windows", false, ""},
        {"C:\\Windows", false, ""},
        {"C:Windows", false, ""},
        {"\\Windows", false, ""},
        {"/Windows", false, ""},
        {"\\\\server\\share", false, ""},
        {"", false, ""},
        {"   ", false, ""},
    };
    for (const JoinCase& c : cases) {
        CString csJoined;
        // The root is given with its closing backslash, and the expected paths have just one at
        // the joint.
        EXPECT_EQ(c.accepted ? TRUE : FALSE, CSetupMUP::JoinRelativeFolder("C:\\Root\\", c.relative, csJoined))
            << c.relative;
        if (c.accepted) {
            EXPECT_STREQ(c.joined, csJoined.GetString()) << c.relative;
        }
    }
}

TEST(MUPExtractDrivers, TheFrameworksPairsCopyNamedFoldersAndTheWholePackage)
{
    FrameworkIniFolder framework;
    // The call below passes only the product code, so the INI file has to be found in the
    // framework's folder without its name being given. A "*" as source stands for the whole
    // package.
    WriteFile(framework.Path() + "\\PAIRS.INI", "[MUP_EXTRACTDRIVERS_PATHS]\r\n"
                                                "* = whole\r\n"
                                                "x64 = drivers\\x64\r\n"
                                                "x86 = drivers\\x86\r\n"
                                                "x64 = ..\\escaped\r\n");
    testbed::ScratchFolder package("pkg");
    testbed::ScratchFolder target("dst");
    WriteFile(package / "x64\\TVAUDIO.INF", "[Version]\r\n");

    CSetupMUP mup;
    EXPECT_TRUE(mup.ExtractDriversToPaths(package.Path().c_str(), target.Path().c_str(), framework.Code().c_str()));
    EXPECT_TRUE(testbed::FileExists(target / "whole\\x64\\TVAUDIO.INF"));
    EXPECT_TRUE(testbed::FileExists(target / "drivers\\x64\\TVAUDIO.INF"));
    // The x86 source is missing from the package, and not even an empty target folder may be left
    // for it.
    EXPECT_FALSE(testbed::FolderExists(target / "drivers\\x86"));
    EXPECT_EQ("drivers|whole", SubFolders(target.Path()));
}

TEST(MUPExtractDrivers, ALinkPlantedInTheTargetTreeIsNeverWrittenThrough)
{
    // "EXTRACTDRIVERS=<relative>" names a folder below the package's own (a download folder): a
    // user may have planted a link at any folder the copy writes. Both roads of the extraction
    // (the framework's pairs, then the package's own INSTALL_PATH keys) with a link at each level.
    FrameworkIniFolder framework;
    WriteFile(framework.Path() + "\\PAIRS.INI", "[MUP_EXTRACTDRIVERS_PATHS]\r\n"
                                                "* = whole\r\n"
                                                "x64 = drivers\\x64\r\n");
    struct Row {
        const char* what;
        bool frameworkPairs;   // else the package's INSTALL_PATH keys
        std::string link;      // below the target
    };
    // Each link sits on a path that the chosen road would write: the target, a folder between, or
    // the last folder. "whole\x64" is reached only while the package's own sub-folders are being
    // copied.
    const Row rows[] = {
        {"the framework's pairs, the target itself", true, ""},
        {"the framework's pairs, the whole package's folder", true, "whole"},
        {"the framework's pairs, a folder inside the copied package", true, "whole\\x64"},
        {"the framework's pairs, a named folder's parent", true, "drivers"},
        {"the framework's pairs, a named folder", true, "drivers\\x64"},
        {"the package's keys, the target itself", false, ""},
        {"the package's keys, the production folder", false, "production"},
        {"the package's keys, the OS's folder", false, "production\\Windows7-x64"},
    };
    for (const Row& row : rows) {
        // New folders for each row, so that no link or copy of one row can affect the next.
        testbed::ScratchFolder package("pkg");
        testbed::ScratchFolder victim("victim");
        WriteFile(package / "x64\\Setup.exe", "MZ");
        WriteFile(package / "x64\\TVAUDIO.INF", "[Version]\r\n");
        // Without this file the package offers no keys of its own, and the framework's pairs are
        // the only source in the other rows.
        if (!row.frameworkPairs) {
            WriteFile(package / "SETUP.INI", "[INSTALL_PATH]\r\nWIN7-64=x64\\Setup.exe\r\n");
        }
        ASSERT_TRUE(testbed::WriteTextFile(victim / "victim.txt", "the victim's")) << row.what;
        // The target lies inside the package itself, so the "*" pair copies a folder that contains
        // its own destination.
        const std::string target = package / "Extracted";
        const std::string link = row.link.empty() ? target : target + "\\" + row.link;
        // The folders above the link are there, as a user would have made them.
        for (size_t at = target.size(); at != std::string::npos && at < link.size(); at = link.find('\\', at + 1)) {
            // For "whole\x64" this makes Extracted and then Extracted\whole, and leaves x64 to be
            // the link. When the target itself is the link, the loop does not run at all.
            CreateDirectoryA(link.substr(0, at).c_str(), nullptr);
        }
        ASSERT_TRUE(testbed::MakeLink(link, victim.Path())) << row.what;

        CSetupMUP mup;
        // The return value is not checked, because only the state of the victim's folder matters
        // here.
        if (row.frameworkPairs) {
            mup.ExtractDriversToPaths(package.Path().c_str(), target.c_str(), framework.Code().c_str());
        } else {
            mup.CopyExtractPaths(package.Path().c_str(), target.c_str());
        }
        EXPECT_EQ("", SubFolders(victim.Path())) << row.what << ": a folder was made through the link";
        // SubFolders sees folders only, so files written straight into the victim's folder need a
        // listing of their own.
        std::set<std::string> files;
        WIN32_FIND_DATAA data;
        HANDLE hFind = FindFirstFileA((victim / "*").c_str(), &data);
        if (hFind != INVALID_HANDLE_VALUE) {
            do {
                if (!(data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY))
                    files.insert(data.cFileName);
            } while (FindNextFileA(hFind, &data));
            FindClose(hFind);
        }
        // Comparing the exact set also catches the loss of victim.txt, not only an added file.
        EXPECT_EQ(std::set<std::string>({"victim.txt"}), files) << row.what << ": a file was written through the link";
        // The link goes before the scratch folders are cleaned up at the end of the pass.
        EXPECT_TRUE(testbed::RemoveLink(link)) << row.what;
    }
}

TEST(MUPExtractDrivers, NoPairsOrABadProductCodeCopyNothing)
{
    FrameworkIniFolder framework;
    // This file has only INSTALL_PATH keys, which do not count as pairs in the framework's folder,
    // so even the well-formed code copies nothing.
    WriteFile(framework.Path() + "\\OTHER.INI", "[INSTALL_PATH]\r\nWIN7-64=x64\\Setup.exe\r\n");
    testbed::ScratchFolder package("pkg");
    testbed::ScratchFolder target("dst");
    WriteFile(package / "x64\\TVAUDIO.INF", "[Version]\r\n");

    // After the valid code come an empty one, which would name the common files folder itself, and
    // forms that climb out of it, return to it or name a drive.
    const std::string codes[] = {framework.Code(), "", "..", framework.Code() + "\\..", "..\\" + framework.Code(),
                                 "C:\\" + framework.Code()};
    CSetupMUP mup;
    for (const std::string& code : codes) {
        EXPECT_FALSE(mup.ExtractDriversToPaths(package.Path().c_str(), target.Path().c_str(), code.c_str())) << code;
        EXPECT_EQ("", SubFolders(target.Path())) << code;
    }
}

namespace {

// A setup INI file of the driver folder whose application lies in "Apps" beside that folder.
std::string AppsIniText(bool bTyped, const std::string& command)
{
    // Builds both the input and the expected result, so the test can compare the whole file and
    // any other changed byte would show.
    return testbed::IniFolder::Text({{"TASKS", {"InstallApp = Apps"}}, {"Apps", {"InstallApp = " + command + ", -s"}}},
                                    bTyped);
}

} // namespace

// The corrected line and the copied folder are one outcome: either without the other would leave
// the line naming a program that is not there.
struct AppFolderCase {
    const char* name;
    bool bTyped;      // the file carries the setup INI files' type key
    bool bUpdateRun;  // the record is in update-package mode
    bool bCorrected;  // its line names "Apps" below the driver folder, and "Apps" comes along
};

// The engine's own reading of the copied INI files decides which lines are corrected: a file
// without the type key counts only in an update-package run.
TEST(MUPExtractPaths, AnApplicationFolderBesideTheDriverFolderComesAlongAndItsLineIsCorrected)
{
    const AppFolderCase cases[] = {
        {"a setup INI file", true, false, true},
        {"an untyped file in an update-package run", false, true, true},
        {"an untyped file in another run", false, false, false},
    };
    for (const AppFolderCase& c : cases) {
        SCOPED_TRACE(c.name);
        testbed::ScratchFolder package("pkg");
        testbed::ScratchFolder target("dst");
        // Pairs may stand in the package's own INI file too; this one sends x64 two levels down.
        WriteFile(package / "SETUP.INI", "[MUP_EXTRACTDRIVERS_PATHS]\r\nx64 = production\\Windows7-x64\r\n");
        // Seen from x64, "..\Apps" is the package's Apps folder. From production\Windows7-x64 it
        // would be production\Apps, which the pair does not create, hence the corrected line.
        WriteFile(package / "x64\\TVAPPS.INI", AppsIniText(c.bTyped, "..\\Apps\\Setup.exe"));
        WriteFile(package / "Apps\\Setup.exe", "MZ");
        // A file one level deeper shows that the application's folder is copied with its
        // sub-folders.
        WriteFile(package / "Apps\\Data\\tv.dat", "data");
        SETUP_PARMS sp;
        // The bit is added to the mode that the record starts with, not put in its place.
        if (c.bUpdateRun)
            sp.dwMode |= MUP_MODE;

        // The object is given the record's address, so the record is declared first and outlives
        // it.
        CSetupMUP mup(&sp);
        EXPECT_TRUE(mup.CopyExtractPaths(package.Path().c_str(), target.Path().c_str()));
        const std::string driverFolder = target / "production\\Windows7-x64";
        std::string text;
        EXPECT_TRUE(testbed::ReadTextFile(driverFolder + "\\TVAPPS.INI", text));
        // In the row that is not corrected, the copied file must match the source unchanged.
        EXPECT_EQ(AppsIniText(c.bTyped, c.bCorrected ? "Apps\\Setup.exe" : "..\\Apps\\Setup.exe"), text);
        EXPECT_EQ(c.bCorrected, testbed::FileExists(driverFolder + "\\Apps\\Setup.exe"));
        EXPECT_EQ(c.bCorrected, testbed::FileExists(driverFolder + "\\Apps\\Data\\tv.dat"));
        // The application's folder goes below the driver folder, not to the top of the target.
        EXPECT_EQ("production", SubFolders(target.Path()));
    }
}
