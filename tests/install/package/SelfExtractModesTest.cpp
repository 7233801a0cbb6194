// Building a package from the setup folder, through a recording archive.
#include "foundation/setup/RetValBits.h"
#include "install/package/SelfExtractModes.h"
#include "testbed/RunLog.h"
#include "testbed/SharedStateLock.h"
#include "testbed/TestBed.h"

#include <gtest/gtest.h>
#include <map>
#include <set>
#include <shlobj.h>
#include <string>

namespace {

// Drives SelfExtractCreateMode and SelfExtractExtractMode with substitute archives, so no real
// package is built or unpacked. RecordingArchive notes what a build hands over; UnpackingArchive
// writes a given set of small files into the target, which the code under test then copies, prunes
// or reads. SETUP_PARMS carries both the input (folders, mode bits) and the outcome (nRetVal, the
// setup folder, names). The extraction tests share one fixed extraction folder, so they take the
// SetupRun lock first. The update-package steps are recorded in static members, which outlive a
// test.
class RecordingArchive : public ISelfExtractArchive {
public:
    explicit RecordingArchive(BOOL bCreateResult) : m_bCreateResult(bCreateResult) {}
    // A set drops duplicates and call order, so the test compares which files were handed over and
    // not when. m_base keeps the folder of the last call.
    BOOL AddFile(LPCSTR pszPath, LPCSTR pszBaseFolder) override
    {
        m_files.insert(pszPath);
        m_base = pszBaseFolder;
        return TRUE;
    }
    // Writes no file; it notes both paths and answers with the result given to the constructor, so
    // a test picks success or failure up front.
    BOOL Create(LPCSTR pszProgramPath, LPCSTR pszOutputPath, DWORD* pdwResult) override
    {
        m_program = pszProgramPath;
        m_output = pszOutputPath;
        *pdwResult = m_bCreateResult ? 1002 : 1006;
        return m_bCreateResult;
    }
    BOOL Extract(LPCSTR, DWORD, DWORD* pdwResult) override
    {
        *pdwResult = 1000;
        return FALSE;
    }
    BOOL m_bCreateResult;
    std::set<std::string> m_files;
    std::string m_base, m_program, m_output;
};

// Writes its files into the target as a real extraction would, or fails.
class UnpackingArchive : public ISelfExtractArchive {
public:
    // The map's keys are paths relative to the target, its values the file contents. With bResult
    // FALSE no file is written.
    explicit UnpackingArchive(std::map<std::string, std::string> files, BOOL bResult = TRUE)
        : m_files(std::move(files)), m_bResult(bResult)
    {
    }
    BOOL AddFile(LPCSTR, LPCSTR) override { return FALSE; }
    BOOL Create(LPCSTR, LPCSTR, DWORD* pdwResult) override
    {
        *pdwResult = 1006;
        return FALSE;
    }
    // Notes the target before deciding on failure, so an empty m_target afterwards proves that
    // extraction was not even tried.
    BOOL Extract(LPCSTR pszTargetFolder, DWORD dwTrailerDistance, DWORD* pdwResult) override
    {
        m_target = pszTargetFolder;
        m_dwTrailerDistance = dwTrailerDistance;
        if (!m_bResult) {
            *pdwResult = 1005;
            return FALSE;
        }
        // The folder part is cut at the last backslash: for Win10-64\a.inf that is the subfolder,
        // for setup.ini the target itself. The result of SHCreateDirectoryExA is not looked at,
        // since it reports an error for a folder that is already there.
        for (const auto& file : m_files) {
            std::string path = m_target + "\\" + file.first;
            size_t slash = path.rfind('\\');
            SHCreateDirectoryExA(nullptr, path.substr(0, slash).c_str(), nullptr);
            testbed::WriteTextFile(path, file.second);
        }
        *pdwResult = 1002;
        return TRUE;
    }
    std::map<std::string, std::string> m_files;
    BOOL m_bResult;
    std::string m_target;
    DWORD m_dwTrailerDistance = 0;
};

// The path is asked from the code under test and not spelled out here, so the tests follow it when
// it changes.
std::string ExtractFolder()
{
    return GetSelfExtractFolder().GetString();
}

// Adds the trailing backslash with which the setup folder is kept in SETUP_PARMS. lstrcpynA cuts a
// longer path to the buffer and still ends it with a zero.
void SetSetupFolder(SETUP_PARMS& sp, const std::string& folder)
{
    lstrcpynA(sp.szSetupSrcDir, (folder + "\\").c_str(), sizeof(sp.szSetupSrcDir));
}

// The package built is named after the running program, so the expected name comes from the test
// program itself. Without a backslash npos + 1 is 0 and the whole text is returned.
std::string OwnFileName()
{
    char szModule[MAX_PATH] = {};
    GetModuleFileNameA(nullptr, szModule, MAX_PATH);
    std::string path(szModule);
    return path.substr(path.rfind('\\') + 1);
}

} // namespace

// The archive writes nothing, so a file in BIN at the end could only be the old package; its
// absence shows that it was deleted. Success also overwrites the failure value set beforehand.
TEST(SelfExtractCreateMode, AddsEveryFileOfTheFolderAndWritesIntoBin)
{
    testbed::ScratchFolder folder("sfxc");
    ASSERT_TRUE(CreateDirectoryA((folder / "Win10-64").c_str(), nullptr));
    ASSERT_TRUE(testbed::WriteTextFile(folder / "setup.ini", "[Version]\r\n"));
    ASSERT_TRUE(testbed::WriteTextFile(folder / "Win10-64\\a.inf", "x"));
    // A package left by an earlier build is replaced.
    ASSERT_TRUE(CreateDirectoryA((folder / "BIN").c_str(), nullptr));
    ASSERT_TRUE(testbed::WriteTextFile(folder / ("BIN\\" + OwnFileName()), "old"));

    SETUP_PARMS sp;
    std::string base = folder.Path() + "\\";
    lstrcpynA(sp.szSetupSrcDir, base.c_str(), sizeof(sp.szSetupSrcDir));
    sp.nRetVal = RETVAL_FAILURE;
    RecordingArchive archive(TRUE);
    EXPECT_TRUE(SelfExtractCreateMode(&sp, &archive));
    EXPECT_EQ(sp.nRetVal, RETVAL_SUCCESS);
    EXPECT_EQ(archive.m_base, base);
    EXPECT_EQ(archive.m_output, folder / ("BIN\\" + OwnFileName()));
    std::set<std::string> expected = {folder / "setup.ini", folder / "Win10-64\\a.inf"};
    EXPECT_EQ(archive.m_files, expected) << "the old package must not be packed again";
    EXPECT_FALSE(testbed::FileExists(folder / ("BIN\\" + OwnFileName())));
}

// Failure adds its bit to what is there, while success in the test above replaces the whole value.
// The no-device value set beforehand must survive.
TEST(SelfExtractCreateMode, FailedBuildSetsTheFailureBit)
{
    testbed::ScratchFolder folder("sfxc");
    ASSERT_TRUE(testbed::WriteTextFile(folder / "setup.ini", "[Version]\r\n"));
    SETUP_PARMS sp;
    std::string base = folder.Path() + "\\";
    lstrcpynA(sp.szSetupSrcDir, base.c_str(), sizeof(sp.szSetupSrcDir));
    sp.nRetVal = RETVAL_NO_DEVICE;
    RecordingArchive archive(FALSE);
    EXPECT_FALSE(SelfExtractCreateMode(&sp, &archive));
    EXPECT_EQ(sp.nRetVal, RETVAL_NO_DEVICE | RETVAL_FAILURE);
}

// On success the extraction folder takes the place of the setup folder in the parameters: with a
// closing backslash in szSetupSrcDir and without one in csExtractDriversPath.
TEST(SelfExtractExtractMode, PackageLandsInTheFixedFolderWhichBecomesTheSetupFolder)
{
    testbed::SharedStateLock lock("SetupRun");
    testbed::ScratchFolder folder("sfxx");
    // What an earlier package left there is gone before this one is extracted.
    SHCreateDirectoryExA(nullptr, ExtractFolder().c_str(), nullptr);
    ASSERT_TRUE(testbed::WriteTextFile(ExtractFolder() + "\\stale.txt", "old"));

    SETUP_PARMS sp;
    SetSetupFolder(sp, folder.Path());
    sp.dwSFXTrailerDistance = 4321;
    UnpackingArchive archive({{"setup.ini", "[Version]\r\n"}, {"Win10-64\\a.inf", "x"}});
    ASSERT_TRUE(SelfExtractExtractMode(&sp, &archive));

    EXPECT_EQ(archive.m_target, ExtractFolder());
    EXPECT_EQ(archive.m_dwTrailerDistance, 4321u);
    EXPECT_TRUE(testbed::FileExists(ExtractFolder() + "\\Win10-64\\a.inf"));
    EXPECT_FALSE(testbed::FileExists(ExtractFolder() + "\\stale.txt"));
    EXPECT_EQ(std::string(sp.szSetupSrcDir), ExtractFolder() + "\\");
    EXPECT_EQ(std::string(sp.csExtractDriversPath.GetString()), ExtractFolder());
    EXPECT_FALSE(sp.dwSetupConfig & EXTRACT_ONLY);
}

// A failed extraction leaves szSetupSrcDir as it was, so the parameters do not point to a folder
// without a package.
TEST(SelfExtractExtractMode, FailedExtractionKeepsTheSetupFolder)
{
    testbed::SharedStateLock lock("SetupRun");
    testbed::ScratchFolder folder("sfxx");
    SETUP_PARMS sp;
    SetSetupFolder(sp, folder.Path());
    UnpackingArchive archive({}, FALSE);
    EXPECT_FALSE(SelfExtractExtractMode(&sp, &archive));
    EXPECT_EQ(std::string(sp.szSetupSrcDir), folder.Path() + "\\");
    EXPECT_EQ(sp.nRetVal, RETVAL_FAILURE);
}

// The return value speaks for the unpacking alone, which worked, so it is TRUE. The lost copy
// shows in the failure bit of nRetVal, which a caller has to look at as well. Both the plain and
// the raw road are run.
TEST(SelfExtractExtractMode, ExtractRunThatCopiesNothingFails)
{
    testbed::SharedStateLock lock("SetupRun");
    struct Row {
        const char* name;
        DWORD dwSetupConfig3;
    } rows[] = {{"plain", 0}, {"raw", EXTRACT_RAW}};
    for (const Row& row : rows) {
        testbed::ScratchFolder folder("sfxx");
        // A file where the target's parent folder should be: no copy can land there.
        ASSERT_TRUE(testbed::WriteTextFile(folder / "blocked", "x"));
        SETUP_PARMS sp;
        SetSetupFolder(sp, folder.Path());
        sp.dwSetupConfig |= EXTRACT_ONLY;
        sp.dwSetupConfig3 |= row.dwSetupConfig3;
        sp.csExtractDriversPath = (folder / "blocked\\Out").c_str();
        UnpackingArchive archive({{"setup.ini", "[Version]\r\n"}, {"Win10-64\\a.inf", "x"}});
        testbed::ScopedRunLog log;
        EXPECT_TRUE(SelfExtractExtractMode(&sp, &archive)) << row.name;
        EXPECT_EQ(sp.nRetVal & RETVAL_FAILURE, RETVAL_FAILURE) << row.name << ": a run that copied nothing reported success";
        EXPECT_TRUE(log.Contains("nothing was copied to")) << row.name;
    }
}

// Clearing the folder comes before extraction and stops it on failure; otherwise the new package
// would be mixed with leftover driver files. The parameters keep the old setup folder.
TEST(SelfExtractExtractMode, AnEarlierPackageThatCannotBeClearedAwayFailsTheExtraction)
{
    testbed::SharedStateLock lock("SetupRun");
    testbed::ScratchFolder folder("sfxx");
    SHCreateDirectoryExA(nullptr, ExtractFolder().c_str(), nullptr);
    const std::string stale = ExtractFolder() + "\\stale.inf";
    ASSERT_TRUE(testbed::WriteTextFile(stale, "old"));
    {
        // Held open without shared deletion: the earlier package's file cannot go.
        HANDLE hHeld = CreateFileA(stale.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
        ASSERT_NE(hHeld, INVALID_HANDLE_VALUE);
        SETUP_PARMS sp;
        SetSetupFolder(sp, folder.Path());
        UnpackingArchive archive({{"setup.ini", "[Version]\r\n"}, {"Win10-64\\a.inf", "x"}});
        EXPECT_FALSE(SelfExtractExtractMode(&sp, &archive));
        // The handle has to be closed before RemoveTree below, which could not delete the file
        // otherwise. The check above is an EXPECT, so a failure still reaches this line.
        CloseHandle(hHeld);
        EXPECT_TRUE(archive.m_target.empty()) << "nothing may be extracted among the old files";
        EXPECT_FALSE(testbed::FileExists(ExtractFolder() + "\\setup.ini"));
        EXPECT_EQ(std::string(sp.szSetupSrcDir), folder.Path() + "\\");
    }
    testbed::RemoveTree(ExtractFolder());
}

// In EXTRACTDRIVERS_PATHS the source folder stands left of the equals sign and the destination
// right of it, relative to the setup folder: Win10DCH\drv.inf lands in extract\Win10\x86 and again
// in extract\Win10\x64. The key is repeated, so a lookup by key that gives one value would lose a
// destination.
TEST(SelfExtractExtractMode, ExtractSwitchCopiesTheNamedDriverFoldersBesideTheProgram)
{
    testbed::SharedStateLock lock("SetupRun");
    testbed::ScratchFolder folder("sfxx");
    SETUP_PARMS sp;
    SetSetupFolder(sp, folder.Path());
    sp.dwSetupConfig |= EXTRACT_ONLY;
    sp.csExtractDriversPath = (folder / "Setup").c_str();
    sp.nRetVal = RETVAL_FAILURE;
    // Two destinations for one source; an empty source folder is not copied.
    UnpackingArchive archive({{"setup.ini", "[EXTRACTDRIVERS_PATHS]\r\nWin10DCH = extract\\Win10\\x86\r\n"
                                            "Win10DCH = extract\\Win10\\x64\r\nEmpty = extract\\empty\r\n"},
                              {"Win10DCH\\drv.inf", "inf"},
                              {"Win10DCH\\sub\\drv.sys", "sys"},
                              {"Other\\o.txt", "o"}});
    SHCreateDirectoryExA(nullptr, (ExtractFolder() + "\\Empty").c_str(), nullptr);
    ASSERT_TRUE(SelfExtractExtractMode(&sp, &archive));

    EXPECT_EQ(sp.nRetVal, RETVAL_SUCCESS);
    for (const char* target : {"extract\\Win10\\x86", "extract\\Win10\\x64"}) {
        std::string text;
        EXPECT_TRUE(testbed::ReadTextFile(folder / (std::string(target) + "\\sub\\drv.sys"), text)) << target;
        EXPECT_EQ(text, "sys");
        EXPECT_TRUE(testbed::FileExists(folder / (std::string(target) + "\\drv.inf"))) << target;
    }
    EXPECT_FALSE(testbed::FolderExists(folder / "extract\\empty"));
    EXPECT_FALSE(testbed::FolderExists(folder / "Setup")) << "the whole package is copied only without named paths";
}

// With no EXTRACTDRIVERS_PATHS section the target in csExtractDriversPath is used, and the
// package's folder tree is kept below it.
TEST(SelfExtractExtractMode, ExtractSwitchWithoutNamedPathsCopiesTheWholePackage)
{
    testbed::SharedStateLock lock("SetupRun");
    testbed::ScratchFolder folder("sfxx");
    SETUP_PARMS sp;
    SetSetupFolder(sp, folder.Path());
    sp.dwSetupConfig |= EXTRACT_ONLY;
    sp.csExtractDriversPath = (folder / "Out").c_str();
    UnpackingArchive archive({{"setup.ini", "[Version]\r\n"}, {"Win10-64\\a.inf", "x"}});
    ASSERT_TRUE(SelfExtractExtractMode(&sp, &archive));
    EXPECT_TRUE(testbed::FileExists(folder / "Out\\setup.ini"));
    EXPECT_TRUE(testbed::FileExists(folder / "Out\\Win10-64\\a.inf"));
}

// Here the folder to leave out stands right of the equals sign. Setup_Signed.exe takes the name
// Setup.exe in the target; the content "signed" proves that it replaced the plain one, and the
// signed name is gone.
TEST(SelfExtractExtractMode, RawExtractPutsTheSignedSetupInPlaceAndLeavesOutExceptedFolders)
{
    testbed::SharedStateLock lock("SetupRun");
    testbed::ScratchFolder folder("sfxx");
    SETUP_PARMS sp;
    SetSetupFolder(sp, folder.Path());
    sp.dwSetupConfig |= EXTRACT_ONLY;
    sp.dwSetupConfig3 |= EXTRACT_RAW;
    sp.csExtractDriversPath = (folder / "raw").c_str();
    sp.nRetVal = RETVAL_FAILURE;
    UnpackingArchive archive({{"setup.ini", "[EXTRACTDRIVERS_EXCEPTPATHS]\r\nx = Internal\r\n"},
                              {"Setup.exe", "plain"},
                              {"Setup_Signed.exe", "signed"},
                              {"Internal\\tool.exe", "t"},
                              {"Win10-64\\a.inf", "x"}});
    ASSERT_TRUE(SelfExtractExtractMode(&sp, &archive));

    EXPECT_EQ(sp.nRetVal, RETVAL_SUCCESS);
    std::string text;
    EXPECT_TRUE(testbed::ReadTextFile(folder / "raw\\Setup.exe", text));
    EXPECT_EQ(text, "signed");
    EXPECT_FALSE(testbed::FileExists(folder / "raw\\Setup_Signed.exe"));
    EXPECT_FALSE(testbed::FolderExists(folder / "raw\\Internal"));
    EXPECT_TRUE(testbed::FileExists(folder / "raw\\Win10-64\\a.inf"));
}

namespace {

// The update-package steps as the application hands them down, recorded in call order.
struct UpdateFrameworkSteps {
    // Static, because MUP_EXTRACT_ACCESS takes plain functions that carry no object. The values
    // stay from one test to the next, so a test has to set or clear what it depends on.
    static std::string s_calls;
    static BOOL s_bExtractResult;
    static BOOL s_bCopyResult;
    // Copies nothing; it writes its arguments into s_calls and returns the preset result. The
    // space after the closing bracket is part of the expected texts.
    static BOOL ExtractDrivers(SETUP_PARMS*, const CString& csSource, const CString& csDest, const CString& csCode)
    {
        s_calls += std::string("extract(") + csSource.GetString() + "," + csDest.GetString() + "," +
                   csCode.GetString() + ") ";
        return s_bExtractResult;
    }
    static BOOL CopyPaths(SETUP_PARMS*, const CString& csSource, const CString& csDest)
    {
        s_calls += std::string("copy(") + csSource.GetString() + "," + csDest.GetString() + ") ";
        return s_bCopyResult;
    }
    static void StartLog(SETUP_PARMS*) { s_calls += "log "; }
};
std::string UpdateFrameworkSteps::s_calls;
BOOL UpdateFrameworkSteps::s_bExtractResult = FALSE;
BOOL UpdateFrameworkSteps::s_bCopyResult = FALSE;

const MUP_EXTRACT_ACCESS kRecordedSteps = {UpdateFrameworkSteps::ExtractDrivers, UpdateFrameworkSteps::CopyPaths,
                                           UpdateFrameworkSteps::StartLog};

} // namespace

struct UpdateExtractCase {
    const char* name;
    BOOL bArchiveResult;
    BOOL bExtractResult;
    BOOL bCopyResult;
    const char* calls;   // <E> stands for the extraction folder, <T> for the target
    DWORD nRetVal;
};

// The package's own folders are tried when the framework's step returns FALSE. In the last row
// both steps are preset to TRUE, yet neither may be called, because the archive failed; the log is
// started even then.
TEST(SelfExtractExtractMode, UpdateFrameworkExtractionTriesItsOwnFoldersThenThePackagesThenStartsTheLog)
{
    const UpdateExtractCase cases[] = {
        {"the framework's folders", TRUE, TRUE, FALSE, "extract(<E>,<T>,TVCODE) log ", RETVAL_SUCCESS},
        {"the package's folders", TRUE, FALSE, TRUE, "extract(<E>,<T>,TVCODE) copy(<E>,<T>) log ", RETVAL_SUCCESS},
        {"nothing copied", TRUE, FALSE, FALSE, "extract(<E>,<T>,TVCODE) copy(<E>,<T>) log ", RETVAL_NO_DEVICE | RETVAL_FAILURE},
        {"the extraction failed", FALSE, TRUE, TRUE, "log ", RETVAL_NO_DEVICE | RETVAL_FAILURE},
    };
    for (const UpdateExtractCase& c : cases) {
        testbed::SharedStateLock lock("SetupRun");
        testbed::ScratchFolder folder("sfxx");
        SETUP_PARMS sp;
        SetSetupFolder(sp, folder.Path());
        sp.dwMode |= MUP_MODE;
        sp.dwSetupConfig |= MUP_EXTRACT;
        sp.csExtractDriversPath = (folder / "Drivers").c_str();
        sp.csProdCode = "TVCODE";
        // This start value shows both outcomes: success clears it to RETVAL_SUCCESS, failure keeps
        // it and adds RETVAL_FAILURE.
        sp.nRetVal = RETVAL_NO_DEVICE;
        UpdateFrameworkSteps::s_calls.clear();
        UpdateFrameworkSteps::s_bExtractResult = c.bExtractResult;
        UpdateFrameworkSteps::s_bCopyResult = c.bCopyResult;
        UnpackingArchive archive({{"setup.ini", "[Version]\r\n"}}, c.bArchiveResult);
        EXPECT_EQ(c.bArchiveResult, SelfExtractExtractMode(&sp, &archive, &kRecordedSteps)) << c.name;

        std::string expected = c.calls;
        // Replaces markers until none is left. The loop ends because a Windows path cannot hold
        // angle brackets, so no new marker comes in.
        for (size_t pos; (pos = expected.find("<E>")) != std::string::npos;)
            expected.replace(pos, 3, ExtractFolder());
        for (size_t pos; (pos = expected.find("<T>")) != std::string::npos;)
            expected.replace(pos, 3, folder / "Drivers");
        EXPECT_EQ(expected, UpdateFrameworkSteps::s_calls) << c.name;
        EXPECT_EQ(c.nRetVal, sp.nRetVal) << c.name;
    }
}

// What counts is where a line leads, not whether it holds two dots. With raw as the target, lines
// a and b both end at Documents beside it and c is the target itself, so these are refused; d also
// has two dots but ends at raw\Internal, which is deleted.
TEST(SelfExtractExtractMode, ExceptedFoldersAreDeletedOnlyBelowTheTarget)
{
    testbed::SharedStateLock lock("SetupRun");
    testbed::ScratchFolder folder("sfxx");
    // Folders beside the target that a hostile package INI names.
    ASSERT_TRUE(testbed::WriteTextFile(folder / "keep.txt", "mine"));
    ASSERT_TRUE(CreateDirectoryA((folder / "Documents").c_str(), nullptr));
    ASSERT_TRUE(testbed::WriteTextFile(folder / "Documents\\letter.txt", "mine"));
    SETUP_PARMS sp;
    SetSetupFolder(sp, folder.Path());
    sp.dwSetupConfig |= EXTRACT_ONLY;
    sp.dwSetupConfig3 |= EXTRACT_RAW;
    sp.csExtractDriversPath = (folder / "raw").c_str();
    UnpackingArchive archive({{"setup.ini", "[EXTRACTDRIVERS_EXCEPTPATHS]\r\n"
                                            "a = ..\\Documents\r\n"
                                            "b = Win10-64\\..\\..\\Documents\r\n"
                                            "c = .\r\n"
                                            "d = Internal\\..\\Internal\r\n"},
                              {"Internal\\tool.exe", "t"},
                              {"Win10-64\\a.inf", "x"}});
    testbed::ScopedRunLog log;
    ASSERT_TRUE(SelfExtractExtractMode(&sp, &archive));

    EXPECT_TRUE(testbed::FileExists(folder / "Documents\\letter.txt")) << "a folder beside the target was deleted";
    EXPECT_TRUE(testbed::FileExists(folder / "raw\\Win10-64\\a.inf")) << "the target itself was deleted";
    EXPECT_FALSE(testbed::FolderExists(folder / "raw\\Internal")) << "a folder below the target was kept";
    // The log quotes the path as the INI wrote it, not the resolved one.
    for (const char* refused : {"refused ..\\Documents", "refused Win10-64\\..\\..\\Documents", "refused ."})
        EXPECT_TRUE(log.Contains(refused)) << refused;
}

TEST(SelfExtractExtractMode, NamedDriverFoldersMayGoAboveTheProgramButComeOnlyFromThePackage)
{
    testbed::SharedStateLock lock("SetupRun");
    testbed::ScratchFolder folder("sfxx");
    // A folder beside the extraction folder that a package line tries to copy out.
    const std::string outside = testbed::UniqueName("sfxoutside");
    const std::string outsideFolder = ExtractFolder() + "\\..\\" + outside;
    SHCreateDirectoryExA(nullptr, outsideFolder.c_str(), nullptr);
    ASSERT_TRUE(testbed::WriteTextFile(outsideFolder + "\\secret.txt", "s"));
    // The setup folder is one level down, so that ..\drivers still ends inside the scratch folder.
    ASSERT_TRUE(CreateDirectoryA((folder / "program").c_str(), nullptr));
    SETUP_PARMS sp;
    SetSetupFolder(sp, folder / "program");
    sp.dwSetupConfig |= EXTRACT_ONLY;
    sp.csExtractDriversPath = (folder / "program\\Setup").c_str();
    UnpackingArchive archive({{"setup.ini", "[EXTRACTDRIVERS_PATHS]\r\nWin10DCH = ..\\drivers\r\n..\\" + outside +
                                               " = leaked\r\n"},
                              {"Win10DCH\\drv.inf", "inf"}});
    testbed::ScopedRunLog log;
    ASSERT_TRUE(SelfExtractExtractMode(&sp, &archive));
    EXPECT_EQ(sp.nRetVal, RETVAL_SUCCESS);
    EXPECT_TRUE(testbed::FileExists(folder / "drivers\\drv.inf"));
    EXPECT_FALSE(testbed::FileExists(folder / "program\\leaked\\secret.txt")) << "a folder outside the package was copied";
    EXPECT_TRUE(log.Contains("refused ..\\" + outside));
    // This folder lies beside the extraction folder, not in the scratch folder, and is removed
    // here. The file goes first, since RemoveDirectoryA takes empty folders only.
    DeleteFileA((outsideFolder + "\\secret.txt").c_str());
    RemoveDirectoryA(outsideFolder.c_str());
}

// A name in the extracted setup.ini replaces the one in the parameters, and a name missing there
// leaves "Before" in place. Quotes around a value are dropped, so the quoted and the unquoted
// FriendlyName come out alike.
TEST(SelfExtractExtractMode, ThePackageNamesAreReadFromTheExtractedFilesOnEveryRoad)
{
    struct Row {
        const char* pszRow;
        ULONGLONG ullConfig;
        const char* pszPackageIni;
        const char* pszFriendlyName;   // expected afterwards; the run had "Before"
        const char* pszYORName;
    } const rows[] = {
        {"plain extraction", 0, "[YORSetupCfg]\r\nFriendlyName = \"Tel Pkg Audio\"\r\nYORNAME = TLVRPKG\r\n",
         "Tel Pkg Audio", "TLVRPKG"},
        {"extract switch", EXTRACT_ONLY, "[YORSetupCfg]\r\nFriendlyName = Tel Pkg Modem\r\n", "Tel Pkg Modem", "Before"},
        {"update-package extraction", MUP_EXTRACT, "[YORSetupCfg]\r\nYORNAME = TLVRMUP\r\n", "Before", "TLVRMUP"},
    };
    // Set here because the static member may hold what an earlier test left; the update-package
    // row uses it as the result of its extraction step.
    UpdateFrameworkSteps::s_bExtractResult = TRUE;
    for (const Row& row : rows) {
        testbed::SharedStateLock lock("SetupRun");
        testbed::ScratchFolder folder("sfxn");
        SETUP_PARMS sp;
        SetSetupFolder(sp, folder.Path());
        // The row's bits choose the road: none, EXTRACT_ONLY or MUP_EXTRACT.
        sp.dwSetupConfig |= row.ullConfig;
        sp.csExtractDriversPath = (folder / "Target").c_str();
        sp.csFriendlyName = "Before";
        sp.csYORName = "Before";
        UnpackingArchive archive(
            {{"setup.ini", std::string("[Version]\r\nSignature = \"$CHICAGO$\"\r\n") + row.pszPackageIni}});
        ASSERT_TRUE(SelfExtractExtractMode(&sp, &archive, &kRecordedSteps)) << row.pszRow;
        EXPECT_STREQ(sp.csFriendlyName.GetString(), row.pszFriendlyName) << row.pszRow;
        EXPECT_STREQ(sp.csYORName.GetString(), row.pszYORName) << row.pszRow;
    }
}
