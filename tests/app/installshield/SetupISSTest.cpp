// The InstallShield response and result files of an install run: which "SETUP.ISS" answers ask
// for a restart and in which folders they are read, where "setup.log" is written and what it
// says, and the package's own run moving it next to the package without ever losing it.
#include "app/installshield/SetupISS.h"
#include "foundation/setup/SetupBits.h"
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
