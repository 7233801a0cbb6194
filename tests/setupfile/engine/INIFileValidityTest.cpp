// Whether a setup INI file is processed in a run, the already-processed check, the facade's INI
// folder, comment stripping and section processing without a file: real files through Wine's
// SetupAPI, the run's switches as SETUP_PARMS holds them.
#include "setupfile/facade/CINIFile.h"
#include "testbed/IniFolder.h"
#include "testbed/RunLog.h"
#include "testbed/TestBed.h"

#include "foundation/system/SystemFolders.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using testbed::IniFolder;
using testbed::IniSection;

// A record with the defaults a run starts from, its setup folder the given one.
struct Parms {
    // The folder is passed with its closing backslash, and an engine built on the record takes it
    // over in that form as its INI folder and local path.
    explicit Parms(const std::string& setupFolder)
    {
        ApplySetupParmsDefaults(&sp, "C:\\windows", setupFolder.c_str(), TRUE);
    }
    // Engines keep the address of this record rather than a copy, so a Parms has to be declared
    // before the engine that uses it and outlive it.
    SETUP_PARMS sp;
};

// NO_PINI leaves bPINI off and the other three turn it on. PINI_OWN and PINI_OTHER also put a full
// path in csPINIFile, that of the file under test or of other.ini, while PINI_BARE leaves
// csPINIFile at its default.
enum PINISwitch { NO_PINI, PINI_BARE, PINI_OWN, PINI_OTHER };

struct ValidityCase {
    const char* pszRow;
    std::vector<IniSection> sections;
    DWORD dwMode;       // SETUP_PARMS dwMode
    PINISwitch pini;
    BOOL bValid;
};

// An uninstall turns both kinds of marked file around: PINI_FILE is refused in a plain install but
// accepted in an uninstall, and REG_OPS_PATH is accepted in an install but refused in an
// uninstall.
const ValidityCase kValidityCases[] = {
    {"an ordinary file in an install", {}, 0, NO_PINI, TRUE},
    {"a PINI file in an ordinary install", {{"FLAGS", {"PINI_FILE = 1"}}}, 0, NO_PINI, FALSE},
    {"a PINI file with -PINI", {{"FLAGS", {"PINI_FILE = 1"}}}, 0, PINI_BARE, TRUE},
    {"a PINI file named by -PINI=", {{"FLAGS", {"PINI_FILE = 1"}}}, 0, PINI_OWN, TRUE},
    {"a PINI file when -PINI= names another", {{"FLAGS", {"PINI_FILE = 1"}}}, 0, PINI_OTHER, FALSE},
    {"a PINI file in an uninstall", {{"FLAGS", {"PINI_FILE = 1"}}}, UNINSTALL_MODE, NO_PINI, TRUE},
    {"a registry-operation file in an uninstall", {{"Version", {"REG_OPS_PATH = x"}}}, UNINSTALL_MODE, NO_PINI, FALSE},
    {"a registry-operation file in an install", {{"Version", {"REG_OPS_PATH = x"}}}, 0, NO_PINI, TRUE},
};

} // namespace

TEST(INIFileValidity, PINIFilesAndRegistryOperationFilesAreProcessedOnlyWhenTheRunAsks)
{
    for (const ValidityCase& c : kValidityCases) {
        SCOPED_TRACE(c.pszRow);
        IniFolder folder;
        std::string path = folder.Add("setup.ini", c.sections);
        // The file that PINI_OTHER names really exists, so the refusal in that row comes from the
        // names differing and not from a missing file.
        folder.Add("other.ini", {});
        Parms parms(folder.PathWithBackslash());
        // The mode is ORed in, which keeps whatever bits the defaults have set.
        parms.sp.dwMode |= c.dwMode;
        parms.sp.bPINI = c.pini != NO_PINI;
        if (c.pini == PINI_OWN) {
            // As the switch builds it, in another case: the file is judged as a path.
            parms.sp.csPINIFile = (folder.PathWithBackslash() + "SETUP.INI").c_str();
        } else if (c.pini == PINI_OTHER) {
            parms.sp.csPINIFile = (folder.PathWithBackslash() + "other.ini").c_str();
        }
        CINIFile engine(&parms.sp);
        // CInf is named because this Initialize opens a file, unlike the four-argument one, which
        // takes the run's record and a device ID.
        ASSERT_TRUE(engine.CInf::Initialize(path.c_str(), TRUE));
        char szSection[INI_TEXT_SIZE] = {};
        DWORD dwFlags = 0;
        // This has to succeed in each row, also where the row gives no sections, because the flags
        // it fills in are what IsValidINIFile judges next.
        ASSERT_TRUE(engine.GetINIInfo(INI_SECTION_TAG_TASKS, szSection, &dwFlags, 0));
        // Only the bare name is passed while csPINIFile holds a full path in capitals, so a plain
        // comparison of the two texts would fail the PINI_OWN row.
        EXPECT_EQ(engine.IsValidINIFile(dwFlags, "setup.ini"), c.bValid);
    }
}

// The same call gives different answers by class: KINIFile refuses every row, while CINIFile
// accepts on either of the two flags or on more than one progress icon. With flags 0, one icon is
// refused and two are accepted.
TEST(INIFileValidity, TheFacadeAcceptsTypedFilesAndTheEngineNone)
{
    struct Row {
        DWORD dwFlags;
        DWORD nIcons;  // 0: no progress icons attached
        BOOL bFacade;
    } rows[] = {
        {INI_FLAG_DEVTYPE, 0, TRUE},
        {INI_FLAG_UNTYPED_ACCEPTED, 0, TRUE},
        {0, 0, FALSE},
        {0, 1, FALSE},
        {0, 2, TRUE},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE("flags " + std::to_string(row.dwFlags) + ", icons " + std::to_string(row.nIcons));
        // Both engines store only the address of this record, so it is declared ahead of them and
        // destroyed after them.
        PROGBAR_ICON_DATA icons;
        icons.nIconFileCnt = row.nIcons;
        CINIFile facade;
        KINIFile engine;
        // A count of 0 leaves the pointers as the constructors set them, so those rows test an
        // engine without an icon record, not a record with a count of zero.
        if (row.nIcons) {
            facade.m_pProgressIcons = &icons;
            engine.m_pProgressIcons = &icons;
        }
        EXPECT_EQ(facade.CheckIfValidINIFile(row.dwFlags, "a.ini"), row.bFacade);
        EXPECT_FALSE(engine.CheckIfValidINIFile(row.dwFlags, "a.ini"));
    }
}

// REG_OPS_PATH in an uninstall is enough to refuse an ordinary file, as the table above shows.
// PRE_DEVICE_INSTALL_INI has to win over it.
TEST(INIFileValidity, APreDeviceInstallFileIsAlwaysValid)
{
    IniFolder folder;
    std::string path = folder.Add("pre.ini", {{"Version", {"PRE_DEVICE_INSTALL_INI = 1", "REG_OPS_PATH = x"}},
                                              {"FLAGS", {"PINI_FILE = 1"}}});
    Parms parms(folder.PathWithBackslash());
    parms.sp.dwMode |= UNINSTALL_MODE;
    KINIFile engine;
    // The record is attached directly, without the four-argument Initialize, so no device ID is
    // involved.
    engine.m_pSetupParms = &parms.sp;
    ASSERT_TRUE(engine.CInf::Initialize(path.c_str(), TRUE));
    char szSection[INI_TEXT_SIZE] = {};
    DWORD dwFlags = 0;
    ASSERT_TRUE(engine.GetINIInfo(INI_SECTION_TAG_TASKS, szSection, &dwFlags, INI_INFO_PRE_DEVICE_INSTALL));
    EXPECT_TRUE(engine.IsValidINIFile(dwFlags, "pre.ini"));
}

// The first two files differ in name only, so a match between them has to rest on their contents.
TEST(INIFileValidity, AFileOfTheSameTextIsReportedOnlyWhileVerifying)
{
    IniFolder folder;
    std::string first = folder.Add("first.ini", {{"TASKS", {"AddReg = R"}}});
    std::string copy = folder.Add("copy.ini", {{"TASKS", {"AddReg = R"}}});
    std::string other = folder.Add("other.ini", {{"TASKS", {"AddReg = S"}}});
    struct Row {
        BOOL bVerify;
        BOOL bCopyProcessed;
        BOOL bOtherProcessed;
        int nRecorded;
    } rows[] = {{TRUE, TRUE, FALSE, 2}, {FALSE, FALSE, FALSE, 0}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.bVerify ? "verifying" : "not verifying");
        // Processed files are recorded in the engine, so each row needs a new one or the second
        // would start with the records of the first.
        KINIFile engine;
        engine.m_bVerifyIfProcessed = row.bVerify;
        // This call has to come first: it finds nothing to match and leaves the record that
        // copy.ini is then matched against.
        EXPECT_FALSE(engine.IsVerifyIfProcessedINIFile(first.c_str()));
        EXPECT_EQ(engine.IsVerifyIfProcessedINIFile(copy.c_str()), row.bCopyProcessed);
        EXPECT_EQ(engine.IsVerifyIfProcessedINIFile(other.c_str()), row.bOtherProcessed);
        // While verifying, three files leave two records, as the repeated text adds none. Without
        // verifying nothing is recorded, so nothing can match later.
        EXPECT_EQ(engine.m_ProcessedINIFiles.GetCount(), row.nRecorded);
    }
}

TEST(INIFileValidity, EachConstructorTakesItsINIFolder)
{
    char szProgramFolder[MAX_PATH] = {};
    ASSERT_TRUE(GetModuleFolder(szProgramFolder, FALSE));
    IniFolder folder;
    Parms parms(folder.PathWithBackslash());
    struct Row {
        const char* pszRow;
        std::string expected;
        // Lambdas without captures convert to this plain pointer, which lets each row hold its own
        // constructor call. The result is a std::string because m_szINIPath belongs to a temporary
        // engine that is gone once the lambda returns.
        std::string (*pfnMake)(SETUP_PARMS* pSetupParms);
    } rows[] = {
        {"a path", "C:\\Pkg\\", [](SETUP_PARMS*) { return std::string(CINIFile(CString("C:\\Pkg\\")).m_szINIPath); }},
        {"an empty path", szProgramFolder, [](SETUP_PARMS*) { return std::string(CINIFile(CString("")).m_szINIPath); }},
        {"no path", szProgramFolder, [](SETUP_PARMS*) { return std::string(CINIFile().m_szINIPath); }},
        {"setup parameters", folder.PathWithBackslash(),
         [](SETUP_PARMS* p) { return std::string(CINIFile(p).m_szINIPath); }},
    };
    for (const Row& row : rows) {
        EXPECT_EQ(row.pfnMake(&parms.sp), row.expected) << row.pszRow;
    }
    CINIFile facade(&parms.sp);
    EXPECT_STREQ(facade.m_szLocalPath, folder.PathWithBackslash().c_str());
    EXPECT_EQ(facade.m_pSetupParms, &parms.sp);
}

TEST(INIFileValidity, TheLocalFolderAndItsParentFollowTheSetupFolder)
{
    IniFolder folder;
    Parms parms(folder.PathWithBackslash());
    KINIFile engine;
    // No device has this ID, so the checks below show what Initialize sets without one.
    engine.Initialize(&parms.sp, "NO\\SUCH\\DEVICE", 0, NULL);
    char szPath[INI_TEXT_SIZE] = {};
    engine.GetLocalPath(szPath, 0);
    EXPECT_EQ(std::string(szPath), folder.PathWithBackslash());
    engine.GetLocalPath(szPath, 1);
    EXPECT_EQ(std::string(szPath), folder.Path());
    // No device: the driver key keeps its default, the device ID is taken.
    EXPECT_STREQ(engine.m_szDriverPath, "MYDEFAULT");
    EXPECT_STREQ(engine.m_szDeviceID, "NO\\SUCH\\DEVICE");
    EXPECT_EQ(engine.m_ClassType, INI_CLASS_NONE);
}

// Blanks are trimmed and tabs dropped only when a comment is cut: the row without a semicolon
// keeps its outer blanks, while "value ; comment" also loses the blank before the semicolon. A
// semicolon between quotes does not start a comment.
TEST(INIFileValidity, CommentsAreCutOnlyOutsideQuotes)
{
    struct Row {
        const char* pszIn;
        const char* pszOut;
    } rows[] = {
        {"value ; comment", "value"},
        {"  \tvalue\twith tab ;c", "valuewith tab"},
        {"\"a;b\" ; c", "\"a;b\""},
        {"\"a;b\"", "\"a;b\""},
        {"  no comment  ", "  no comment  "},
        {";", ""},
    };
    for (const Row& row : rows) {
        char szText[INI_TEXT_SIZE];
        // StripComment edits the text in place, so the literal is first copied to a writable
        // buffer.
        lstrcpynA(szText, row.pszIn, sizeof szText);
        KINIFile::StripComment(szText);
        EXPECT_STREQ(szText, row.pszOut) << row.pszIn;
    }
}

TEST(INIFileValidity, WithoutAnOpenFileNothingIsProcessed)
{
    testbed::ScopedRunLog log;
    KINIFile engine;
    // The argument 0x100 is not carried into the result, which has no INI_PROCESS_DONE bit either.
    EXPECT_EQ(engine.ProcessINIFile("TASKS", 0x100), 0u);
    EXPECT_TRUE(log.Contains("KINIFile::ProcessINIFile : dwRetVal = 0"));
}

// Each parent step removes the nearest folder still left before it: in a\b\..\.. the first step
// takes b and the second takes a, leaving C:\Pkg\Setup.exe.
TEST(INIFileValidity, NormalizedPathsLoseTheirParentSteps)
{
    struct Row {
        const char* pszIn;
        const char* pszOut;
    } rows[] = {
        {"C:\\Pkg\\Apps\\..\\Setup.exe", "C:\\Pkg\\Setup.exe"},
        {"C:\\Pkg\\a\\b\\..\\..\\Setup.exe", "C:\\Pkg\\Setup.exe"},
        {"C:\\Pkg\\Setup.exe", "C:\\Pkg\\Setup.exe"},
    };
    for (const Row& row : rows) {
        CString csPath(row.pszIn);
        CINIFile::NormalizePath(&csPath);
        EXPECT_STREQ(csPath, row.pszOut) << row.pszIn;
    }
}
