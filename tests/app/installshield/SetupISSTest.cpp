// The InstallShield response and result files of an install run: which "SETUP.ISS" answers ask
// for a restart and in which folders they are read, where "setup.log" is written and what it
// says, and the package's own run moving it next to the package without ever losing it.
#include "app/installshield/SetupISS.h"
#include "foundation/files/AdminOnlyFolder.h"
#include "foundation/setup/SetupBits.h"
#include "testbed/PlantedName.h"
#include "testbed/RunLog.h"
#include "testbed/SharedStateLock.h"
#include "testbed/TestBed.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using testbed::ScratchFolder;

struct Parms {
    explicit Parms(const std::string& programFolder)
    {
        ApplySetupParmsDefaults(&sp, testbed::WindowsFolder().c_str(), (programFolder + "\\").c_str(), TRUE);
    }
    SETUP_PARMS sp;
};

std::string ResultFileText(int nResultCode)
{
    return "[Installer]\r\nVersion=7.236.1.1\r\nFileType=SetupLogFile\r\n\r\n"
           "[Application]\r\nName=Haldimere YOR Application\r\nVersion=7.236.1.1\r\nCompany=Haldimere "
           "Incorporated\r\n\r\n"
           "[ResponseResult]\r\nResultCode=" +
           std::to_string(nResultCode) + "\r\n";
}

// A result file that someone made before the run and keeps open to change it afterwards.
class ForeignResultFile {
public:
    explicit ForeignResultFile(const std::string& path) : m_path(path)
    {
        CreateDirectoryA(path.substr(0, path.rfind('\\')).c_str(), nullptr);
        m_h = CreateFileA(path.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                          nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
        Write(ResultFileText(1603));
    }
    ~ForeignResultFile() { Close(); }
    bool IsOpen() const { return m_h != INVALID_HANDLE_VALUE; }
    // What its maker writes after the run has written its result.
    void Write(const std::string& text)
    {
        DWORD written = 0;
        SetFilePointer(m_h, 0, nullptr, FILE_BEGIN);
        WriteFile(m_h, text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
        SetEndOfFile(m_h);
    }
    void Close()
    {
        if (m_h != INVALID_HANDLE_VALUE)
            CloseHandle(m_h);
        m_h = INVALID_HANDLE_VALUE;
    }

private:
    std::string m_path;
    HANDLE m_h = INVALID_HANDLE_VALUE;
};

// Owners as a test wants them: every path trusted but one.
class UntrustedOwnerOf {
public:
    explicit UntrustedOwnerOf(const std::string& path) : m_pfnPrevious(SetTrustedOwnerTest(TrustAllBut))
    {
        s_untrusted = path;
    }
    ~UntrustedOwnerOf() { SetTrustedOwnerTest(m_pfnPrevious); }

private:
    static BOOL TrustAllBut(LPCSTR pszPath) { return lstrcmpiA(pszPath, s_untrusted.c_str()) != 0; }
    static std::string s_untrusted;
    TRUSTED_OWNER_TEST m_pfnPrevious;
};
std::string UntrustedOwnerOf::s_untrusted;

} // namespace

TEST(SetupISS, OnlyBootOptionThreeOfAnAnsweredDialogAsksForARestart)
{
    struct Case {
        const char* name;
        const char* text;
        bool bRestart;
    };
    const Case cases[] = {
        {"answered restart",
         "[DlgOrder]\nDlg0=SdWelcome-0\nDlg1=SdFinishReboot-0\nCount=2\n"
         "[SdFinishReboot-0]\nResult=1\nBootOption=3\n",
         true},
        {"key in other case", "[DlgOrder]\nDlg0=SdFinishReboot-0\n[SdFinishReboot-0]\nbootoption=3\n", true},
        {"no restart chosen", "[DlgOrder]\nDlg0=SdFinishReboot-0\n[SdFinishReboot-0]\nBootOption=0\n", false},
        {"section not answered", "[DlgOrder]\nDlg0=SdWelcome-0\n[SdFinishReboot-0]\nBootOption=3\n", false},
        {"no dialog order", "[SdFinishReboot-0]\nBootOption=3\n", false},
        {"value not exactly 3", "[DlgOrder]\nDlg0=SdFinishReboot-0\n[SdFinishReboot-0]\nBootOption=33\n", false},
    };
    for (const Case& c : cases) {
        ScratchFolder folder("iss");
        ASSERT_TRUE(testbed::WriteTextFile(folder / "SETUP.ISS", c.text)) << c.name;
        Parms parms(folder.Path());
        CSetupISS iss(&parms.sp);
        iss.ReadDlgOrder((folder / "SETUP.ISS").c_str());
        EXPECT_EQ((parms.sp.dwSetupConfig & REBOOT_REQUIRED) != 0, c.bRestart) << c.name;
    }
    // A missing file changes nothing, and no file clears a restart already asked for.
    ScratchFolder empty("iss");
    Parms parms(empty.Path());
    parms.sp.dwSetupConfig |= REBOOT_REQUIRED;
    CSetupISS(&parms.sp).ReadDlgOrder((empty / "SETUP.ISS").c_str());
    EXPECT_NE(parms.sp.dwSetupConfig & REBOOT_REQUIRED, 0u);
}

TEST(SetupISS, ReadsTheParentFoldersResponseFilesAndThenTheProgramFolders)
{
    const char kRestart[] = "[DlgOrder]\nDlg0=SdFinishReboot-0\n[SdFinishReboot-0]\nBootOption=3\n";
    struct Case {
        const char* name;
        bool bInParent, bInProgramFolder;
        bool bRestart;
    };
    const Case cases[] = {
        {"in a parent folder", true, false, true},
        {"in the program's folder", false, true, true},
        {"in neither", false, false, false},
    };
    for (const Case& c : cases) {
        ScratchFolder parent("pkg"), program("prog");
        if (c.bInParent) {
            ASSERT_TRUE(testbed::WriteTextFile(parent / "SETUP.ISS", kRestart)) << c.name;
        }
        if (c.bInProgramFolder) {
            ASSERT_TRUE(testbed::WriteTextFile(program / "SETUP.ISS", kRestart)) << c.name;
        }
        Parms parms(program.Path());
        // "PPATH" as the switch leaves it: each folder followed by a comma, empty parts between.
        parms.sp.csParentFilePath = (", " + parent.Path() + " ,").c_str();
        CSetupISS(&parms.sp).ReadSetupISS();
        EXPECT_EQ((parms.sp.dwSetupConfig & REBOOT_REQUIRED) != 0, c.bRestart) << c.name;
    }
    Parms parms("C:\\Prog");
    parms.sp.csParentFilePath = ",C:\\Pkg,";
    CStringList folders;
    GetSetupFolders(parms.sp, folders);
    ASSERT_EQ(folders.GetCount(), 2);
    EXPECT_STREQ(folders.GetHead().GetString(), "C:\\Pkg\\");
    EXPECT_STREQ(folders.GetTail().GetString(), "C:\\Prog\\");
}

TEST(SetupISS, TheResultFileReportsTheRunsFailureNoDeviceAndRestartBitsWhereTheCallerAsked)
{
    ScratchFolder program("prog"), target("f2");
    const std::string tempName = testbed::UniqueName("islog") + ".log";
    const std::string tempPath = testbed::WindowsFolder() + "\\Temp\\" + tempName;
    struct Case {
        const char* name;
        ULONGLONG ullConfig;
        std::string isLogPath;
        DWORD nRetVal;
        std::string expectedPath; // empty: no file anywhere
        int nResultCode;
    };
    const std::string fullPath = target / "deep\\result.log";
    const Case cases[] = {
        {"all reported bits", ROOT_INSTANCE | IS_LOG_REQUESTED, fullPath, 0x403, fullPath, 1027},
        {"other bits left out", ROOT_INSTANCE | IS_LOG_REQUESTED, fullPath, 0x20000, fullPath, 0},
        {"name without a colon", ROOT_INSTANCE | IS_LOG_REQUESTED, tempName, 0x401, tempPath, 1025},
        {"unwritable path falls back", ROOT_INSTANCE | IS_LOG_REQUESTED, "Q:\\nodrive\\result.log", 3, "C:\\Setup.log",
         3},
        {"not asked for", ROOT_INSTANCE, fullPath, 1, "", 0},
        {"a child outside the extraction folder", IS_LOG_REQUESTED, fullPath, 1, "", 0},
    };
    for (const Case& c : cases) {
        DeleteFileA(fullPath.c_str());
        DeleteFileA(tempPath.c_str());
        DeleteFileA("C:\\Setup.log");
        Parms parms(program.Path());
        parms.sp.dwMode = INSTALL_MODE;
        parms.sp.dwSetupConfig |= c.ullConfig;
        parms.sp.csISLogPath = c.isLogPath.c_str();
        parms.sp.nRetVal = c.nRetVal;
        CSetupISS iss(&parms.sp);
        iss.m_csISProgramFolder = (program.Path() + "\\").c_str();
        iss.WriteSetupLog();
        if (c.expectedPath.empty()) {
            EXPECT_FALSE(testbed::FileExists(fullPath)) << c.name;
            continue;
        }
        std::string text;
        ASSERT_TRUE(testbed::ReadTextFile(c.expectedPath, text)) << c.name;
        EXPECT_EQ(text, ResultFileText(c.nResultCode)) << c.name;
    }
    DeleteFileA(tempPath.c_str());
    DeleteFileA("C:\\Setup.log");
}

TEST(SetupISS, ThePackagesOwnRunMovesTheResultFileNextToThePackageAndNeverLosesIt)
{
    const std::string name = testbed::UniqueName("move") + ".log";
    const std::string temp = testbed::WindowsFolder() + "\\Temp\\";
    enum Where { ELSEWHERE, IN_TEMP, GONE };
    struct Case {
        const char* name;
        Where where;
    };
    const Case cases[] = {{"package elsewhere", ELSEWHERE},
                          {"package in the temporary folder", IN_TEMP},
                          {"package folder gone: the copy fails", GONE}};
    for (const Case& c : cases) {
        ScratchFolder package("pkg");
        const std::string programFolder = c.where == IN_TEMP ? temp
                                          : c.where == GONE  ? package / "gone\\"
                                                             : package.Path() + "\\";
        // The installing child wrote the file in the temporary folder, under the upper-cased name.
        std::string upper = name;
        for (char& ch : upper)
            ch = static_cast<char>(toupper(static_cast<unsigned char>(ch)));
        ASSERT_TRUE(testbed::WriteTextFile(temp + upper, ResultFileText(1))) << c.name;
        Parms parms(package.Path());
        parms.sp.dwMode = INSTALL_MODE | INSTALL_SELF_EXTRACT_MODE;
        parms.sp.dwSetupConfig |= ROOT_INSTANCE | IS_LOG_REQUESTED;
        parms.sp.csISLogPath = name.c_str();
        CSetupISS iss(&parms.sp);
        iss.m_csISProgramFolder = programFolder.c_str();
        iss.WriteSetupLog();
        // Wherever the result ends up, it is there once.
        const std::string kept = c.where == GONE ? temp + upper : programFolder + name;
        std::string text;
        ASSERT_TRUE(testbed::ReadTextFile(kept, text)) << c.name << ": the result file is lost";
        EXPECT_EQ(text, ResultFileText(1)) << c.name << ": the package's own run writes nothing itself";
        if (c.where == ELSEWHERE) {
            EXPECT_FALSE(testbed::FileExists(temp + upper)) << c.name << ": the temporary file stays";
        }
        DeleteFileA((temp + upper).c_str());
    }
}

TEST(SetupISS, AResultFileSomeoneMadeFirstIsNeverWrittenInto)
{
    // The Windows temporary folder and the package's folder let users create files: one made there
    // first and kept open must not carry the run's result to the caller, nor a forged one later.
    testbed::SharedStateLock fallback{"SetupLogFallback"};
    ScratchFolder program("prog"), package("pkg");
    const std::string name = testbed::UniqueName("islog") + ".log";
    const std::string temp = testbed::WindowsFolder() + "\\Temp\\";
    std::string upper = name;
    for (char& ch : upper)
        ch = static_cast<char>(toupper(static_cast<unsigned char>(ch)));
    const std::string forged = "[ResponseResult]\r\nResultCode=0\r\n";
    struct Case {
        const char* name;
        bool bMove;              // the package's own run moving the child's file beside the package
        std::string foreign;     // the file made first
        std::string written;     // where the result stays when it cannot be at the foreign path
    } cases[] = {
        {"the child's result in the temporary folder", false, temp + name, "C:\\Setup.log"},
        {"the copy beside the package", true, package / name, temp + upper},
    };
    for (const Case& c : cases) {
        DeleteFileA("C:\\Setup.log");
        ForeignResultFile foreign(c.foreign);
        ASSERT_TRUE(foreign.IsOpen()) << c.name;
        if (c.bMove) {
            ASSERT_TRUE(testbed::WriteTextFile(temp + upper, ResultFileText(1))) << c.name;
        }
        Parms parms(program.Path());
        parms.sp.dwMode = INSTALL_MODE | (c.bMove ? INSTALL_SELF_EXTRACT_MODE : 0);
        parms.sp.dwSetupConfig |= ROOT_INSTANCE | IS_LOG_REQUESTED;
        parms.sp.csISLogPath = name.c_str();
        parms.sp.nRetVal = 0x401;
        CSetupISS iss(&parms.sp);
        iss.m_csISProgramFolder = ((c.bMove ? package.Path() : program.Path()) + "\\").c_str();

        iss.WriteSetupLog();
        foreign.Write(forged);
        foreign.Close();

        std::string text;
        const bool bAtPath = testbed::ReadTextFile(c.foreign, text);
        EXPECT_TRUE(!bAtPath || text != forged) << c.name << ": the caller reads what the file's maker wrote";
        const std::string expected = ResultFileText(c.bMove ? 1 : 1025);
        std::string elsewhere;
        EXPECT_TRUE((bAtPath && text == expected) || (testbed::ReadTextFile(c.written, elsewhere) && elsewhere == expected))
            << c.name << ": the result is nowhere; at the path: " << text;
        DeleteFileA(c.foreign.c_str());
        DeleteFileA((temp + upper).c_str());
    }
    DeleteFileA("C:\\Setup.log");
}

TEST(SetupISS, TheChildsResultFileIsHandedOverOnlyWhenAnAdministratorsRunMadeIt)
{
    ScratchFolder package("pkg");
    const std::string name = testbed::UniqueName("islog") + ".log";
    std::string upper = name;
    for (char& ch : upper)
        ch = static_cast<char>(toupper(static_cast<unsigned char>(ch)));
    const std::string tempFile = testbed::WindowsFolder() + "\\Temp\\" + upper;
    ASSERT_TRUE(testbed::WriteTextFile(tempFile, ResultFileText(0)));
    UntrustedOwnerOf untrusted(tempFile);
    Parms parms(package.Path());
    parms.sp.dwMode = INSTALL_MODE | INSTALL_SELF_EXTRACT_MODE;
    parms.sp.dwSetupConfig |= ROOT_INSTANCE | IS_LOG_REQUESTED;
    parms.sp.csISLogPath = name.c_str();
    CSetupISS iss(&parms.sp);
    iss.m_csISProgramFolder = (package.Path() + "\\").c_str();
    testbed::ScopedRunLog log;

    iss.WriteSetupLog();

    EXPECT_FALSE(testbed::FileExists(package / name)) << "a file anyone could have made was handed to the caller";
    EXPECT_TRUE(log.Contains(tempFile + " was not made by this program's runs: not handed over"));
    DeleteFileA(tempFile.c_str());
}

// The result file keeps the places its readers look in: the Windows temporary folder, where the
// package's own run takes the child's file from, and beside the package. Both let others create
// names, so every write and read there goes through the held walk: a file planted at the place the
// run writes is replaced by a fresh one; a folder planted there, or a link to a folder of the
// planter's, stops that step and stays as it was; one planted where the child's file is read is
// never taken for it.
TEST(SetupISS, TheResultFilesPlacesAreReachedThroughTheHeldWalkWhateverIsPlanted)
{
    // A result that cannot be written in the temporary folder goes to the drive's root instead.
    testbed::SharedStateLock fallback{"SetupLogFallback"};
    const std::string temp = testbed::WindowsFolder() + "\\Temp\\";
    enum Step { CHILD_WRITES, CHILD_WRITES_WHERE_NAMED, COPY_BESIDE_PACKAGE, CHILD_FILE_READ };
    struct Row {
        Step step;
        testbed::PlantKind kind;
        bool bDone;  // the result is where the step puts it
    } rows[] = {
        {CHILD_WRITES, testbed::PlantKind::File, true},
        {CHILD_WRITES, testbed::PlantKind::Folder, false},
        {CHILD_WRITES, testbed::PlantKind::FolderLink, false},
        {CHILD_WRITES_WHERE_NAMED, testbed::PlantKind::FolderLink, false},  // the link on the way to it
        {COPY_BESIDE_PACKAGE, testbed::PlantKind::File, true},
        {COPY_BESIDE_PACKAGE, testbed::PlantKind::Folder, false},
        {COPY_BESIDE_PACKAGE, testbed::PlantKind::FolderLink, false},
        {CHILD_FILE_READ, testbed::PlantKind::Folder, false},
        {CHILD_FILE_READ, testbed::PlantKind::FolderLink, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(std::to_string(row.step) + ": " + testbed::PlantKindName(row.kind));
        ScratchFolder program("prog"), package("pkg");
        const std::string name = testbed::UniqueName("islog") + ".log";
        std::string upper = name;
        for (char& ch : upper)
            ch = static_cast<char>(toupper(static_cast<unsigned char>(ch)));
        const std::string named = program / "named\\" + name;
        const std::string written = row.step == CHILD_WRITES               ? temp + name
                                    : row.step == CHILD_WRITES_WHERE_NAMED ? named
                                                                           : package / name;
        const std::string plantedAt = row.step == CHILD_WRITES               ? temp + name
                                      : row.step == CHILD_WRITES_WHERE_NAMED ? program / "named"
                                      : row.step == COPY_BESIDE_PACKAGE      ? package / name
                                                                             : temp + upper;
        testbed::PlantedName planted(plantedAt, row.kind);
        ASSERT_TRUE(planted.IsPlanted());
        if (row.step == COPY_BESIDE_PACKAGE) {
            ASSERT_TRUE(testbed::WriteTextFile(temp + upper, ResultFileText(1)));
        }
        Parms parms(program.Path());
        const bool bChild = row.step == CHILD_WRITES || row.step == CHILD_WRITES_WHERE_NAMED;
        parms.sp.dwMode = INSTALL_MODE | (bChild ? 0 : INSTALL_SELF_EXTRACT_MODE);
        parms.sp.dwSetupConfig |= ROOT_INSTANCE | IS_LOG_REQUESTED;
        parms.sp.csISLogPath = (row.step == CHILD_WRITES_WHERE_NAMED ? named : name).c_str();
        parms.sp.nRetVal = 0x401;
        CSetupISS iss(&parms.sp);
        iss.m_csISProgramFolder = ((bChild ? program.Path() : package.Path()) + "\\").c_str();

        iss.WriteSetupLog();

        std::string text;
        if (row.bDone) {
            EXPECT_TRUE(testbed::ReadTextFile(written, text));
            EXPECT_EQ(text, ResultFileText(bChild ? 1025 : 1));
        } else {
            EXPECT_TRUE(planted.IsUntouched());
        }
        if (row.step == COPY_BESIDE_PACKAGE) {
            // The child's file goes only once its copy is in place.
            EXPECT_EQ(testbed::FileExists(temp + upper), !row.bDone);
            DeleteFileA((temp + upper).c_str());
        } else if (row.step == CHILD_FILE_READ) {
            EXPECT_FALSE(testbed::FileExists(written)) << "nothing was handed over";
        }
        if (row.bDone)
            DeleteFileA(written.c_str());
    }
    DeleteFileA("C:\\Setup.log");
}
