// The folders a line names as the package a run installs or reads ("-IPATH", "-PPATH",
// "-32TO64"): a program that lies in an administrators-only tree (an installed one, the copy of a
// package in the Windows temporary folder) takes none that lies outside such a tree - a folder
// anyone can write, one reached through a link, a relative one that leaves the package - and a
// program anyone can change takes them as they are.
#include "app/CSetupApp.h"
#include "app/cmdline/CommandLineNormalizer.h"
#include "app/cmdline/CopyFolderSwitches.h"
#include "foundation/setup/RetValBits.h"
#include "foundation/files/AdminOnlyFolder.h"
#include "testbed/FileLinks.h"
#include "testbed/ProgramFilesStandIn.h"
#include "testbed/TestBed.h"

#include <gtest/gtest.h>

#include <string>

namespace {

BOOL TrustEveryOwner(LPCSTR)
{
    return TRUE;
}

// This platform may keep no owners: every level counts as the administrators'.
struct TrustedFolderOwners {
    TrustedFolderOwners() : m_pfnPrevious(SetTrustedOwnerTest(TrustEveryOwner)) {}
    ~TrustedFolderOwners() { SetTrustedOwnerTest(m_pfnPrevious); }
    TRUSTED_OWNER_TEST m_pfnPrevious;
};

// The run's parse as RunSetupApp does it: the parent folders, the mode switches, then the
// configuration switches.
void ParseFolderLine(CSetupApp& app, const std::string& line)
{
    CString csLine(line.c_str());
    NormalizeCommandLine(csLine);
    app.m_SetupParms.csCmdLine = csLine;
    CString csParents = csLine;
    app.TakeParentFolders(csParents);
    app.GetISEmulationParms(csLine);
    app.GetSetupModeInfo(csLine);
    CString csConfig = csLine;
    app.GetSetupConfigInfo(csConfig);
}

std::string UpperText(std::string text)
{
    for (char& c : text)
        c = static_cast<char>(toupper(static_cast<unsigned char>(c)));
    return text;
}

// What the run took of the switch: the folder, empty when none.
std::string TakenFolder(const CSetupApp& app, const std::string& name)
{
    const SETUP_PARMS& sp = app.m_SetupParms;
    if (name == "IPATH")
        return sp.csIPath.GetString();
    if (name == "PPATH") {
        std::string list = sp.csParentFilePath.GetString();
        while (!list.empty() && list.back() == ',')
            list.pop_back();
        while (!list.empty() && list.front() == ',')
            list.erase(0, 1);
        return list;
    }
    return (sp.dwMode & INSTALL_32TO64_MODE) ? sp.szSetupSrcDir : "";
}

std::string WithoutBackslash(std::string folder)
{
    while (!folder.empty() && folder.back() == '\\')
        folder.pop_back();
    return folder;
}

} // namespace

TEST(FolderSwitches, AProgramInAnAdministratorsOnlyTreeTakesNoFolderOthersCanChange)
{
    TrustedFolderOwners owners;
    testbed::ScratchFolder programFiles("pffs");
    testbed::ScratchFolder download("Downloads");
    testbed::ScratchProgramFiles standIn(programFiles.Path());
    ASSERT_TRUE(CreateDirectoryA((programFiles / "Telvoric").c_str(), nullptr));
    ASSERT_TRUE(CreateDirectoryA((programFiles / "Telvoric\\Drivers").c_str(), nullptr));
    ASSERT_TRUE(CreateDirectoryA((programFiles / "Other").c_str(), nullptr));
    ASSERT_TRUE(CreateDirectoryA((download / "Drivers").c_str(), nullptr));
    ASSERT_TRUE(testbed::WriteTextFile(programFiles / "Telvoric\\Setup.exe", "x"));
    ASSERT_TRUE(testbed::WriteTextFile(download / "Setup.exe", "x"));
    ASSERT_TRUE(testbed::MakeLink(programFiles / "Telvoric\\Linked", download.Path()));
    // The copy of a package: a fresh administrators-only folder of the Windows temporary folder.
    CString csCopyFolder;
    ASSERT_TRUE(CreateUniqueAdminOnlyFolder((testbed::WindowsFolder() + "\\Temp").c_str(),
                                            (testbed::UniqueName("Downloads") + ".").c_str(), csCopyFolder));
    const std::string copy = csCopyFolder.GetString();
    ASSERT_TRUE(CreateDirectoryA((copy + "\\Drivers").c_str(), nullptr));
    ASSERT_TRUE(testbed::WriteTextFile(copy + "\\Setup.exe", "x"));

    struct Place {
        const char* name;
        std::string program;
        bool bRule;        // the program takes only administrators-only folders
        bool bPacked;
        bool bPackageAdminOnly;  // its package folder, which a relative folder lies below
    };
    const Place places[] = {
        {"installed program", programFiles / "Telvoric\\Setup.exe", true, false, true},
        {"the copy of a package", copy + "\\Setup.exe", true, false, true},
        {"packed program in a download folder", download / "Setup.exe", true, true, false},
        {"unpacked program in a download folder", download / "Setup.exe", false, false, false},
    };
    struct Kind {
        const char* name;
        std::string value;
        bool bAdminOnly;  // the folder (a relative one taken below the package) lies in such a tree
    };
    const Kind kinds[] = {
        {"administrators-only folder", programFiles / "Other", true},
        {"folder a user can write", download / "Drivers", false},
        {"folder behind a link", programFiles / "Telvoric\\Linked", false},
        {"missing folder", programFiles / "Missing", false},
        {"relative folder of the package", "Drivers", true},
        {"relative folder that leaves the package", "..\\..\\Drivers", false},
    };
    for (const char* pszSwitch : {"IPATH", "PPATH", "32TO64"}) {
        for (const Place& place : places) {
            for (const Kind& kind : kinds) {
                const std::string row = std::string(pszSwitch) + ", " + place.name + ", " + kind.name;
                SCOPED_TRACE(row);
                // A program anyone may change is refused nothing here: it never reads the folder in place.
                const bool bRelative = kind.value.find(':') == std::string::npos;
                const bool bTaken =
                    !place.bRule || (kind.bAdminOnly && (!bRelative || place.bPackageAdminOnly));
                CSetupApp app;
                app.m_csProgramPath = place.program.c_str();
                app.m_bPackedProgram = place.bPacked;
                const std::string packageFolder = place.program.substr(0, place.program.find_last_of('\\') + 1);
                lstrcpynA(app.m_SetupParms.szSetupSrcDir, packageFolder.c_str(), MAX_PATH);
                ParseFolderLine(app, "-S -" + std::string(pszSwitch) + "=\"" + kind.value + "\"");
                const std::string taken = UpperText(WithoutBackslash(TakenFolder(app, pszSwitch)));
                if (!bTaken) {
                    EXPECT_EQ(taken, "") << row;
                    if (std::string(pszSwitch) == "32TO64")
                        EXPECT_EQ(UpperText(app.m_SetupParms.szSetupSrcDir), UpperText(packageFolder)) << row;
                    // No instance this run starts is handed the folder either.
                    if (std::string(pszSwitch) == "IPATH")
                        EXPECT_EQ(UpperText(app.m_SetupParms.csCmdLine.GetString()).find("IPATH"), std::string::npos)
                            << row;
                    continue;
                }
                // A relative folder that an administrators-only program takes names the package's own
                // (the install folder's is taken against the package where the locations are read).
                const bool bResolved = place.bRule && bRelative &&
                                       std::string(pszSwitch) != "IPATH";
                const std::string expected = bResolved ? packageFolder + kind.value : kind.value;
                EXPECT_EQ(taken, UpperText(WithoutBackslash(expected))) << row;
            }
        }
    }
    EXPECT_TRUE(testbed::RemoveLink(programFiles / "Telvoric\\Linked"));
    testbed::RemoveTree(copy);
}

// The extract targets a line names stay where the user names them, but the run of a copy (whose
// own folder goes when it ends) takes a default one, or one without a drive, in the folder the
// user started the program from; any other run in the package's folder.
TEST(FolderSwitches, ACopysExtractTargetsLieWhereTheUserStartedTheProgram)
{
    const std::string package = "C:\\Windows\\Temp\\Downloads.7\\";
    const std::string started = "C:\\Users\\Quorvane\\Downloads\\";
    const struct {
        const char* line;
        const char* target;  // below the base folder unless it has a drive
    } rows[] = {
        {"-S -EXTRACT", "Setup"},
        {"-S -EXTRACT_ALL", "setup"},
        {"-S -EXTRACT=RAW", "raw"},
        {"-S -EXTRACT=\"Drivers\\Win10\"", "Drivers\\Win10"},
        {"-S -EXTRACT_ALL=\"All\"", "All"},
        {"-S -EXTRACT=\"D:\\Extracted\"", "D:\\Extracted"},
        {"-MUP -S -V \"EXTRACTDRIVERS=drv\"", "drv"},
        {"-MUP -S -V \"EXTRACTDRIVERS=D:\\drv\"", "D:\\drv"},
    };
    for (const bool bCopy : {true, false}) {
        for (const auto& row : rows) {
            const std::string name = std::string(bCopy ? "the copy: " : "in place: ") + row.line;
            CSetupApp app;
            app.m_csProgramPath = (package + "Setup.exe").c_str();
            lstrcpynA(app.m_SetupParms.szSetupSrcDir, package.c_str(), MAX_PATH);
            if (bCopy)
                app.m_SetupParms.csStartedFromFolder = started.c_str();
            ParseFolderLine(app, row.line);
            const std::string target = row.target;
            // Without a copy a relative value the user typed stays as it is (the current folder's).
            const bool bTyped = std::string(row.line).find('=') != std::string::npos &&
                                std::string(row.line).find("RAW") == std::string::npos &&
                                std::string(row.line).find("EXTRACTDRIVERS") == std::string::npos;
            std::string expected = target;
            if (target.find(':') == std::string::npos)
                expected = bCopy ? started + target : (bTyped ? target : package + target);
            EXPECT_EQ(UpperText(app.m_SetupParms.csExtractDriversPath.GetString()), UpperText(expected)) << name;
        }
    }
}

// The folder switches of the copy of an unpacked package: a folder inside the package the user
// started names the copy's same folder, quoted; any other value stays as typed.
TEST(FolderSwitches, AFolderInsideTheStartedPackageIsTheCopysSameFolder)
{
    const std::string started = "C:\\Users\\Quorvane\\Downloads\\Pkg\\";
    const std::string copy = testbed::WindowsFolder() + "\\Temp\\Pkg.1a2b\\";
    const struct {
        const char* name;
        std::string line;
        std::string expected;
    } rows[] = {
        {"a folder of the package", "-S -IPATH=\"" + started + "Win10-64\"",
         "-S -IPATH=\"" + copy + "Win10-64\""},
        {"the package's folder itself", "-S -PPATH=" + started, "-S -PPATH=\"" + copy.substr(0, copy.size() - 1) + "\""},
        {"the hand-over folder of the package", "-S -32TO64=\"" + started + "Win10-64\\\"",
         "-S -32TO64=\"" + copy + "Win10-64\""},
        {"upper case", "-S -IPATH=\"" + UpperText(started) + "DRV\"", "-S -IPATH=\"" + copy + "DRV\""},
        {"two parents, one of them the package's", "-PPATH=\"D:\\Parent\" -S -PPATH=\"" + started + "P2\"",
         "-S -PPATH=\"D:\\Parent\" -PPATH=\"" + copy + "P2\""},
        {"a folder beside the package", "-S -IPATH=\"C:\\Users\\Quorvane\\Downloads\\Pkg2\\X\"",
         "-S -IPATH=\"C:\\Users\\Quorvane\\Downloads\\Pkg2\\X\""},
        {"a way out of the package", "-S -IPATH=\"" + started + "..\\Evil\"", "-S -IPATH=\"" + started + "..\\Evil\""},
        {"an administrators' folder", "-S -IPATH=\"D:\\Drivers\"", "-S -IPATH=\"D:\\Drivers\""},
        {"a relative folder", "-S -IPATH=Win10-64", "-S -IPATH=Win10-64"},
        {"no folder switch", "-S -EXTRACT=\"" + started + "Out\"", "-S -EXTRACT=\"" + started + "Out\""},
    };
    for (const auto& row : rows) {
        CString csLine(row.line.c_str());
        MapFolderSwitchesToCopy(csLine, started.c_str(), copy.c_str());
        EXPECT_EQ(UpperText(csLine.GetString()), UpperText(row.expected)) << row.name;
    }
}

namespace {

struct ShownWarning {
    static int Record(LPCSTR pszText, LPCSTR)
    {
        text = pszText;
        return IDOK;
    }
    static std::string text;
};
std::string ShownWarning::text;

} // namespace

// The copy of a package in a download folder, run for a line that names a folder inside that
// package, an administrators' folder or a folder a user can write, with each folder switch: the
// first two are taken (the package's as the copy's), the last fails the run, with a failure line
// and, in a run with a window, the same text in a message box.
TEST(FolderSwitches, TheCopyTakesItsPackagesAndAdministratorsFoldersAndFailsForAUserFolder)
{
    TrustedFolderOwners owners;
    testbed::ScratchFolder download("Downloads");
    ASSERT_TRUE(CreateDirectoryA((download / "Drivers").c_str(), nullptr));
    CString csAdmin, csCopyFolder;
    ASSERT_TRUE(CreateUniqueAdminOnlyFolder((testbed::WindowsFolder() + "\\Temp").c_str(), "AdminDrivers.", csAdmin));
    ASSERT_TRUE(CreateUniqueAdminOnlyFolder((testbed::WindowsFolder() + "\\Temp").c_str(),
                                            (testbed::UniqueName("Downloads") + ".").c_str(), csCopyFolder));
    const std::string copy = csCopyFolder.GetString();
    ASSERT_TRUE(CreateDirectoryA((copy + "\\Drivers").c_str(), nullptr));
    ASSERT_TRUE(testbed::WriteTextFile(copy + "\\Setup.exe", "x"));
    testbed::ScratchFolder user("userdrv");
    const struct {
        const char* name;
        std::string folder;
        std::string taken;  // empty: refused
    } kinds[] = {
        {"a folder inside the package", download / "Drivers", copy + "\\Drivers"},
        {"an administrators' folder", csAdmin.GetString(), csAdmin.GetString()},
        {"a folder a user can write", user.Path(), ""},
    };
    for (const char* pszSwitch : {"IPATH", "PPATH", "32TO64"}) {
        for (const auto& kind : kinds) {
            for (const bool bSilent : {true, false}) {
                const std::string row = std::string(pszSwitch) + ", " + kind.name + (bSilent ? ", silent" : "");
                CSetupApp app;
                app.m_csProgramPath = (copy + "\\Setup.exe").c_str();
                app.m_csStartedAs = (download / "Setup.exe").c_str();
                app.m_SetupParms.csStartedFromFolder = (download.Path() + "\\").c_str();
                app.m_pfnRightsMessageBox = ShownWarning::Record;
                ShownWarning::text.clear();
                lstrcpynA(app.m_SetupParms.szSetupSrcDir, (copy + "\\").c_str(), MAX_PATH);
                CString csLine(("-" + std::string(pszSwitch) + "=\"" + kind.folder + "\"" + (bSilent ? " -S" : "")).c_str());
                MapFolderSwitchesToCopy(csLine, app.m_SetupParms.csStartedFromFolder, app.m_SetupParms.szSetupSrcDir);
                ParseFolderLine(app, csLine.GetString());
                const std::string refused = app.m_csStartupMessages[STARTUP_MSG_FOLDER_REFUSED].GetString();
                EXPECT_EQ(UpperText(WithoutBackslash(TakenFolder(app, pszSwitch))), UpperText(kind.taken)) << row;
                EXPECT_EQ(refused.empty(), !kind.taken.empty()) << row << ": " << refused;
                if (kind.taken.empty()) {
                    app.EndRunOfRefusedFolder();
                    EXPECT_EQ(app.m_SetupParms.nRetVal & RETVAL_FAILURE, RETVAL_FAILURE) << row;
                    EXPECT_EQ(ShownWarning::text.empty(), bSilent) << row << ": " << ShownWarning::text;
                    if (!bSilent)
                        EXPECT_NE(ShownWarning::text.find(refused), std::string::npos) << row << ": " << ShownWarning::text;
                }
            }
        }
    }
    testbed::RemoveTree(copy);
    testbed::RemoveTree(csAdmin.GetString());
}
