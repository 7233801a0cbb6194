// The extracted package's road to its inner installer: which installer is chosen, the command line
// it gets, what its exit code and its "HWRetVal" do to the run, and whether the extraction folder
// stays.
#include "tests/install/engine/EngineFixture.h"

#include "install/package/SelfExtractModes.h"
#include "testbed/FakeClock.h"
#include "testbed/RunLog.h"
#include "testbed/SharedStateLock.h"
#include "testbed/TestPrograms.h"
#include "testbed/ToolStandIns.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

using installtest::EngineFixture;

struct ExtractRow {
    const char* pszName;
    const char* pszSetupIni;    // the extracted package's setup.ini
    const char* pszInner;       // the installer placed in the package, relative; nullptr: none
    DWORD dwMode;               // besides install and self-extract
    const char* pszExit;        // the inner installer's exit code
    long lHWRetVal;             // what it leaves as "HWRetVal"; -1: nothing
    BOOL bResult;
    DWORD dwRetValAfter;
    DWORD dwHWRetValAfter;
    bool bReboot;
    bool bFolderKept;
    const char* pszArgs;        // the inner installer's arguments after its path
};

TEST(InstallExtractInstall, TheInnerInstallerRunsAndItsResultComesBack)
{
    // The running Windows' tag and an older one of the same bitness name the same installer.
    const char* kIni = "[Version]\r\nSignature = \"$CHICAGO$\"\r\nDEVTYPE_YOR_INI_FILE = 1\r\n"
                       "[INSTALL_PATH]\r\nWIN10-64=Win10-64\\Inner.exe\r\nWIN7-64=Win10-64\\Inner.exe\r\n";
    const char* kFileCfgIni = "[Version]\r\nSignature = \"$CHICAGO$\"\r\nDEVTYPE_YOR_INI_FILE = 1\r\n"
                              "[FileCfg]\r\nSetup64FileName=Inner64.exe,0\r\nSetup32FileName=Inner32.exe,0\r\n";
    const ExtractRow rows[] = {
        {"started, restart needed, continuation scheduled", kIni, "Win10-64\\Inner.exe", 0, "1048", -1, TRUE, 0, 0,
         true, true, "  -S -PINI"},
        {"a silent run passes its own command line", kIni, "Win10-64\\Inner.exe", SILENT_MODE, "0", -1, TRUE, 0, 0,
         false, false, " -PINI"},
        {"the child's failure and its aborted install", kIni, "Win10-64\\Inner.exe", 0, "1", 1603, TRUE, 1, 1603, false,
         false, "  -S -PINI"},
        {"no [INSTALL_PATH]: the configured 64-bit setup", kFileCfgIni, "Inner64.exe", 0, "0", -1, TRUE, 0, 0, false,
         false, "  -S -PINI"},
        {"no installer at all", kIni, nullptr, 0, "0", -1, FALSE, 0, 0, false, false, nullptr},
    };
    testbed::SharedStateLock run{"SetupRun"};
    testbed::FakeClock clock;
    const std::string extractFolder = GetSelfExtractFolder().GetString();
    for (const ExtractRow& row : rows) {
        testbed::ScratchFolder scratch("xi");
        CFileUtils().CreateParentFolder((extractFolder + "\\").c_str());
        testbed::WriteTextFile(extractFolder + "\\setup.ini", row.pszSetupIni);
        const std::string inner = row.pszInner != nullptr ? extractFolder + "\\" + row.pszInner : std::string();
        if (!inner.empty())
            ASSERT_TRUE(testbed::CopyTestProgram("ToolRecorder.exe", inner)) << row.pszName;
        EngineFixture f;
        f.sp.dwMode = INSTALL_MODE | INSTALL_SELF_EXTRACT_MODE | row.dwMode;
        f.sp.b64BitOS = 1;
        f.sp.csCmdLine = "-PINI";
        f.sp.csExtractDriversPath = extractFolder.c_str();
        lstrcpynA(f.sp.szSetupSrcDir, (extractFolder + "\\").c_str(), SETUP_PARMS_PATH_SIZE);
        testbed::ToolRecord record(scratch / "rec.txt");
        testbed::ScopedToolExit exitCode(row.pszExit);
        std::unique_ptr<testbed::ScopedToolHWRetVal> hwRetVal;
        if (row.lHWRetVal >= 0)
            hwRetVal.reset(new testbed::ScopedToolHWRetVal(f.Key(), (unsigned long)row.lHWRetVal));
        EXPECT_EQ(f.install.InstallExtractInstall(), row.bResult) << row.pszName;
        const std::vector<std::string> lines = record.Lines();
        if (row.pszArgs == nullptr) {
            EXPECT_TRUE(lines.empty()) << row.pszName;
        } else {
            ASSERT_EQ(lines.size(), 1u) << row.pszName;
            const std::string tail = lines[0].substr(lines[0].find(".exe") + 4);
            EXPECT_NE(tail.find(row.pszArgs), std::string::npos) << row.pszName << ": " << lines[0];
            EXPECT_NE(lines[0].find(row.pszInner), std::string::npos) << row.pszName << ": " << lines[0];
        }
        EXPECT_EQ(f.sp.nRetVal, row.dwRetValAfter) << row.pszName;
        EXPECT_EQ(f.sp.dwHWRetVal, row.dwHWRetValAfter) << row.pszName;
        EXPECT_EQ((f.sp.dwSetupConfig & REBOOT_REQUIRED) != 0, row.bReboot) << row.pszName;
        // Wine keeps the folder an ended child ran from a moment longer: its files tell.
        EXPECT_EQ(testbed::FileExists(extractFolder + "\\setup.ini"), row.bFolderKept) << row.pszName;
        CFileUtils().DeleteFolder(extractFolder.c_str(), 1);
    }
}

} // namespace
