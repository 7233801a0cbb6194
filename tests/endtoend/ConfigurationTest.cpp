// The run's configuration as a user's start sees it: the typed switches, the setup INI file beside
// the program and, while the co-installer runs, the "PINI" switch a driver update saved each change
// what the run does.
#include "tests/endtoend/EndToEnd.h"
#include "foundation/files/AdminOnlyFolder.h"
#include "foundation/registry/RegistryViews.h"
#include "testbed/OwnMutex.h"
#include "testbed/RawRegistry.h"
#include "testbed/RunLog.h"
#include "testbed/TestBed.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <string>

namespace {

using endtoend::BuiltSetupExe;
using endtoend::HasText;

const char kVersionSection[] = "[Version]\r\nSignature = \"$CHICAGO$\"\r\n\r\n";
// Where the run finds the command line an earlier run saved (the program's own registry view).
const char kParmsKey[] = "Software\\Tlvr_Yor_Parms";

// The saved command line for the length of one run; the key goes again unless it was there.
struct SavedCmdLine {
    explicit SavedCmdLine(const char* pszCmdLine)
    {
        if (pszCmdLine == nullptr)
            return;
        bKeyWasThere = testbed::RawKeyExists(HKEY_LOCAL_MACHINE, kParmsKey, GetParmsCmdLineView());
        bSet = testbed::RawSetValue(HKEY_LOCAL_MACHINE, kParmsKey, GetParmsCmdLineView(), "CmdLine", REG_SZ, pszCmdLine);
    }
    ~SavedCmdLine()
    {
        if (!bSet)
            return;
        if (bKeyWasThere)
            testbed::RawDeleteValue(HKEY_LOCAL_MACHINE, kParmsKey, GetParmsCmdLineView(), "CmdLine");
        else
            testbed::RawDeleteTree(HKEY_LOCAL_MACHINE, kParmsKey, GetParmsCmdLineView());
    }
    bool bKeyWasThere = false;
    bool bSet = false;
};

struct ConfigCase {
    const char* pszRow;
    const char* pszIni;        // setup.ini beside the program, NULL: none
    const char* pszSaved;      // the saved "CmdLine", NULL: none
    const char* pszTyped;
    bool bLog;                 // a run log is written
    bool bDetail;              // with detail lines
    long nExitCode;
};

const ConfigCase kConfigCases[] = {
    // An install that cannot run must not report success.
    {"default: detail log", nullptr, nullptr, "-S", true, true, 1},
    {"typed -L2=nodetail", nullptr, nullptr, "-S -L2=nodetail", true, false, 1},
    {"INI COMMAND_LINE", "[YORSetupCfg]\r\nCOMMAND_LINE = -L2=nodetail\r\n", nullptr, "-S", true, false, 1},
    // A saved command line left by an earlier run changes nothing but "PINI" (below).
    {"stale saved log switch", nullptr, "-l2=nodetail", "-S", true, true, 1},
    {"[FLAGS] DISABLE_LOGGING", "[FLAGS]\r\nDISABLE_LOGGING=1\r\n", nullptr, "-S", false, false, 1},
    {"typed ZDISABLE_LOGGING", nullptr, nullptr, "-S -ZDISABLE_LOGGING=1", false, false, 1},
    // Building a package reads no setup INI file: the folder's files are only its payload.
    {"-COMPRESS reads no INI", "[YORSetupCfg]\r\nCOMMAND_LINE = -L2=nodetail\r\n", nullptr, "-COMPRESS -S", true, true,
     0},
};

// The first log line that holds the text; empty when none does.
std::string LineWith(const std::vector<std::string>& lines, const std::string& text)
{
    for (const auto& line : lines)
        if (testbed::LogText(line).find(text) != std::string::npos)
            return testbed::LogText(line);
    return std::string();
}

} // namespace

TEST(Configuration, TypedAndIniSwitchesDecideTheRunLogAndAStaleSavedOneDoesNot)
{
    for (const ConfigCase& c : kConfigCases) {
        SCOPED_TRACE(c.pszRow);
        testbed::ScratchFolder folder("e2e");
        ASSERT_TRUE(CopyFileA(BuiltSetupExe().c_str(), (folder / "Setup.exe").c_str(), FALSE));
        if (c.pszIni) {
            ASSERT_TRUE(testbed::WriteTextFile(folder / "setup.ini", std::string(kVersionSection) + c.pszIni));
        }
        long rc;
        bool bLog;
        bool bSwitchFileLeft;
        std::vector<std::string> lines;
        {
            endtoend::SetupRunLocks lock;
            SavedCmdLine saved(c.pszSaved);
            std::string log = endtoend::RunLogPath(endtoend::kInstallLogName);
            DeleteFileA(log.c_str());
            rc = testbed::RunProgram("\"" + (folder / "Setup.exe") + "\" " + c.pszTyped, 60000, folder.Path());
            bLog = testbed::FileExists(log);
            lines = testbed::ReadLogLines(log);
            bSwitchFileLeft = testbed::FileExists(testbed::OwnBitnessSystemFolder() + "\\LOGL2DI_COINST.DAT");
        }
        // A root run that logs tells the co-installer so while it runs, and takes the word back.
        EXPECT_FALSE(bSwitchFileLeft);
        EXPECT_EQ(rc, c.nExitCode);
        ASSERT_EQ(bLog, c.bLog);
        if (c.bLog) {
            EXPECT_TRUE(HasText(lines, "ENTRY: CSetupApp::RunSetupApp : GYOR Audio Build"));
            EXPECT_EQ(HasText(lines, "Version = V7.236.1.1"), c.bDetail);
        }
    }
}

// An OS folder's installer started by its package with "-PPATH" takes the package folder's setup
// INI file as its own configuration: here its switch for a log without detail lines. Only a package
// folder that administrators alone can change counts: one a user can write is not read (the
// installer there runs from its administrators-only copy, which takes no such folder, and fails
// rather than install from another folder than the one asked for).
TEST(Configuration, TheParentFolderOfPPATHGivesItsSetupINIsSwitches)
{
    const struct {
        const char* pszRow;
        bool bPPath;
        bool bAdminOnly;
        bool bDetail;
        bool bRefused;  // the run ends at the folder it cannot take, failing, and reads nothing of it
    } rows[] = {
        {"started with an administrators-only package folder", true, true, false, false},
        {"started with a package folder a user can write", true, false, true, true},
        {"started alone", false, false, true, false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.pszRow);
        testbed::ScratchFolder scratch("e2eppath");
        CString csAdminOnly;
        ASSERT_TRUE(CreateUniqueAdminOnlyFolder((testbed::WindowsFolder() + "\\Temp").c_str(),
                                                (testbed::UniqueName("e2eppath") + ".").c_str(), csAdminOnly));
        const std::string packagePath = row.bAdminOnly ? std::string(csAdminOnly.GetString()) : scratch.Path();
        const std::string osFolder = packagePath + "\\Win10-64";
        ASSERT_TRUE(CreateDirectoryA(osFolder.c_str(), nullptr));
        ASSERT_TRUE(CopyFileA(BuiltSetupExe().c_str(), (osFolder + "\\Setup.exe").c_str(), FALSE));
        ASSERT_TRUE(testbed::WriteTextFile(packagePath + "\\setup.ini",
                                           std::string(kVersionSection) + "[YORSetupCfg]\r\nCOMMAND_LINE = -L2=nodetail\r\n"));
        const std::string typed = row.bPPath ? "-S -PPATH=\"" + packagePath + "\\\"" : std::string("-S");
        std::vector<std::string> lines;
        long rc = -1;
        {
            endtoend::SetupRunLocks lock;
            const std::string log = endtoend::RunLogPath(endtoend::kInstallLogName);
            DeleteFileA(log.c_str());
            rc = testbed::RunProgram("\"" + osFolder + "\\Setup.exe\" " + typed, 60000, osFolder);
            lines = testbed::ReadLogLines(log);
        }
        testbed::RemoveTree(csAdminOnly.GetString());
        if (row.bRefused) {
            EXPECT_EQ(rc, 1);
            EXPECT_TRUE(HasText(lines, "the run ends without installing anything, and fails"));
            EXPECT_FALSE(HasText(lines, "ENTRY: CSetupApp::RunSetupApp : GYOR Audio Build"));
            continue;
        }
        ASSERT_TRUE(HasText(lines, "ENTRY: CSetupApp::RunSetupApp : GYOR Audio Build"));
        EXPECT_EQ(HasText(lines, "Version = V7.236.1.1"), row.bDetail);
    }
}

TEST(Configuration, LogSwitchCopiesTheRunLogAtTheEnd)
{
    testbed::ScratchFolder folder("e2e");
    ASSERT_TRUE(CopyFileA(BuiltSetupExe().c_str(), (folder / "Setup.exe").c_str(), FALSE));
    std::string copy = folder / "Logs\\run copy.log";
    {
        endtoend::SetupRunLocks lock;
        testbed::RunProgram("\"" + (folder / "Setup.exe") + "\" -S -L=\"" + copy + "\"", 60000, folder.Path());
    }
    auto lines = testbed::ReadLogLines(copy);
    EXPECT_TRUE(HasText(lines, "ENTRY: CSetupApp::RunSetupApp : GYOR Audio Build"));
    EXPECT_TRUE(HasText(lines, "EXIT:  CSetupApp::ExitInstance()"));
}

TEST(Configuration, VerifyOnlyUpdatePackageRunFailsOnlyOnForeignText)
{
    struct VerifyCase {
        const char* pszRow;
        const char* pszTyped;
        bool bSuccess;
    } cases[] = {
        {"the INI's own keys", "-MUP -VERIFY_CMDLINE_ONLY -S", true},
        {"unknown text", "-MUP -VERIFY_CMDLINE_ONLY -S -BOGUS", false},
        {"the update framework's keywords", "-MUP -VERIFY_CMDLINE_ONLY -S -V \"LOGFILE=C:\\mup.log FORCE=TRUE\"", true},
    };
    for (const VerifyCase& c : cases) {
        SCOPED_TRACE(c.pszRow);
        testbed::ScratchFolder folder("e2e");
        ASSERT_TRUE(CopyFileA(BuiltSetupExe().c_str(), (folder / "Setup.exe").c_str(), FALSE));
        ASSERT_TRUE(testbed::WriteTextFile(folder / "setup.ini",
                                           std::string(kVersionSection) +
                                               "[YORSetupCfg]\r\nDisplaySuccessResultOnly = 1\r\n"
                                               "DisableInstallProgBar = 1\r\nDisableSplashScreenDlgBox = 1\r\n"));
        long rc;
        {
            endtoend::SetupRunLocks lock;
            rc = testbed::RunProgram("\"" + (folder / "Setup.exe") + "\" " + c.pszTyped, 60000, folder.Path());
        }
        EXPECT_EQ(rc == 0, c.bSuccess) << rc;
    }
}

TEST(Configuration, CoInstallerStartWithoutLogSwitchFollowsItsSwitchFiles)
{
    struct CoInstCase {
        const char* pszRow;
        const char* pszSwitchFile;  // NULL: none
        bool bLog;
        bool bDetail;
    } cases[] = {
        {"no switch file", nullptr, false, false},
        {"summary switch file", "LOGL2SI_COINST.DAT", true, false},
        {"detail switch file", "LOGL2DI_COINST.DAT", true, true},
    };
    for (const CoInstCase& c : cases) {
        SCOPED_TRACE(c.pszRow);
        testbed::ScratchFolder folder("e2e");
        ASSERT_TRUE(CopyFileA(BuiltSetupExe().c_str(), (folder / "Setup.exe").c_str(), FALSE));
        std::string switchFile = c.pszSwitchFile ? testbed::OwnBitnessSystemFolder() + "\\" + c.pszSwitchFile : "";
        bool bLog;
        std::vector<std::string> lines;
        {
            endtoend::SetupRunLocks lock;
            if (c.pszSwitchFile) {
                ASSERT_TRUE(testbed::WriteTextFile(switchFile, "RQI Logger Enable File\r\n"));
            }
            // A co-installer's run of a speed installation: no log switch of its own, so the log
            // lies beside the program rather than under ProgramData.
            std::string log = folder / endtoend::kInstallLogName;
            testbed::RunProgram("\"" + (folder / "Setup.exe") + "\" -S -ZDISABLE_LOGGING=1 -PNPID_FROM_RQI=ROOT\\TLVR\\0000",
                                60000, folder.Path());
            bLog = testbed::FileExists(log);
            lines = testbed::ReadLogLines(log);
            if (c.pszSwitchFile)
                DeleteFileA(switchFile.c_str());
        }
        ASSERT_EQ(bLog, c.bLog);
        if (c.bLog) {
            EXPECT_EQ(HasText(lines, "Version = V7.236.1.1"), c.bDetail);
        }
    }
}

TEST(Configuration, SavedCommandLineGivesOnlyPINIAndOnlyUnderTheCoInstaller)
{
    struct SavedCase {
        const char* pszRow;
        const char* pszSaved;
        bool bCoInstRunning;   // the co-installer's mutex exists during the run
        bool bPINI;            // the run parses "-PINI"
        const char* pszMessage;  // the start-up line on what was left out, NULL: none
    } cases[] = {
        {"PINI under the co-installer", "-PINI", true, true, nullptr},
        {"PINI without the co-installer", "-PINI", false, false,
         "Saved CmdLine ignored, no co-installer running : -PINI"},
        {"other switches dropped", "-PINI -l2=nodetail", true, true,
         "Saved CmdLine : only PINI is taken, dropped : -L2=NODETAIL"},
        {"stale log switch without the co-installer", "-l2=nodetail", false, false,
         "Saved CmdLine ignored, no co-installer running : -L2=NODETAIL"},
    };
    for (const SavedCase& c : cases) {
        SCOPED_TRACE(c.pszRow);
        testbed::ScratchFolder folder("e2e");
        ASSERT_TRUE(CopyFileA(BuiltSetupExe().c_str(), (folder / "Setup.exe").c_str(), FALSE));
        std::vector<std::string> lines;
        {
            endtoend::SetupRunLocks lock;
            SavedCmdLine saved(c.pszSaved);
            // The co-installer's presence mark, held for the length of the run.
            HANDLE hCoInst = c.bCoInstRunning ? testbed::CreateOwnMutex("Global\\TLVR_COINST_RUNNING") : NULL;
            ASSERT_EQ(hCoInst != NULL, c.bCoInstRunning);
            std::string log = endtoend::RunLogPath(endtoend::kInstallLogName);
            DeleteFileA(log.c_str());
            testbed::RunProgram("\"" + (folder / "Setup.exe") + "\" -S", 60000, folder.Path());
            lines = testbed::ReadLogLines(log);
            if (hCoInst != NULL)
                CloseHandle(hCoInst);
        }
        const std::string modeLine = LineWith(lines, "CSetupApp::GetSetupModeInfo : csCmdLine = ");
        ASSERT_FALSE(modeLine.empty());
        EXPECT_EQ(modeLine.find("-PINI") != std::string::npos, c.bPINI) << modeLine;
        // No saved switch but "PINI" reaches the run: the typed run's detail log stays.
        EXPECT_TRUE(HasText(lines, "Version = V7.236.1.1"));
        if (c.pszMessage != nullptr) {
            EXPECT_TRUE(HasText(lines, c.pszMessage));
        } else {
            EXPECT_FALSE(HasText(lines, "Saved CmdLine"));
        }
    }
}
