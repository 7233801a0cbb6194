// The forced pre-install's Run value: the command line a post-restart run gets, the value's text
// as the launcher reads it, and where a program that runs elevated at every log-on may lie.
#include "install/handover/PreInstallRunValue.h"

#include "install/engine/InstallAppServices.h"
#include "tests/install/engine/SwitchReaderDouble.h"
#include "testbed/ProgramFilesStandIn.h"
#include "testbed/TestBed.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// The application's switch reader, as the program registers it at start-up.
struct RunValueSwitchReader {
    // The initializer copies the table before the body changes one entry, so the destructor can
    // put back exactly what was there. Swapping that order would save the double instead.
    RunValueSwitchReader() : saved(GetInstallAppServices()) { GetInstallAppServices().pfnTakeOptionalSwitch = installtest::TakeSwitchDouble; }
    ~RunValueSwitchReader() { GetInstallAppServices() = saved; }
    // A full copy of the table, not a reference; a reference would follow the change and leave
    // nothing to restore.
    INSTALL_APP_SERVICES_TABLE saved;
};

TEST(PreInstallRunValue, PostRestartCommandLine)
{
    struct Row {
        const char* pszIn;
        const char* pszOut;
    };
    // The first two rows show the rule: PPATH goes, however often it occurs, and the PRE_CONT_FLAG
    // switch is renamed in place. Its leading "-" or "/", its value and the other switches stay as
    // they were, so "/pre_cont_flag=force" becomes "/PREINSTALL_FORCE_POST_REGRUN=force" although
    // it was written in lower case.
    const Row rows[] = {
        {"-S -PRE_CONT_FLAG=FORCE,1 -PPATH=C:\\PKG\\WIN10-64", "-S -PREINSTALL_FORCE_POST_REGRUN=FORCE,1"},
        {"-PPATH=C:\\A -S /pre_cont_flag=force -PPATH=C:\\B", "-S /PREINSTALL_FORCE_POST_REGRUN=force"},
        // Only the switch itself, not a longer one that starts with its name.
        {"-S -PRE_CONT_FLAGS=X", "-S -PRE_CONT_FLAGS=X"},
        {"-S -XPRE_CONT_FLAG", "-S -XPRE_CONT_FLAG"},
        {"-S -PRE_CONT_FLAG", "-S -PREINSTALL_FORCE_POST_REGRUN"},
        {"", ""},
    };
    // Has to be in place before the first call and last until the loop ends.
    RunValueSwitchReader reader;
    for (const Row& row : rows)
        EXPECT_STREQ(GetPostRestartCommandLine(row.pszIn).GetString(), row.pszOut) << row.pszIn;
}

TEST(PreInstallRunValue, TheTextQuotesTheLauncherAndRefusesWhatCouldChangeItsMeaning)
{
    struct Row {
        const char* pszLauncher;
        const char* pszProgram;
        const char* pszCmdLine;
        const char* pszData; // nullptr: refused
    };
    // The text is the quoted launcher, a space, the unquoted program, "#", the command line, then
    // " -" and the marker; an empty command line leaves "# -" and the marker. A "#" in the program
    // path would move the separator and a quote in the launcher would end its quoting early, so
    // both are refused, as are empty paths and line breaks. Quotes after the "#" are kept.
    const Row rows[] = {
        {"C:\\Program Files\\Tlvr Pkg\\YORMini.exe", "C:\\Program Files\\Tlvr Pkg\\Setup.exe", "-S -X",
         "\"C:\\Program Files\\Tlvr Pkg\\YORMini.exe\" C:\\Program Files\\Tlvr Pkg\\Setup.exe#-S -X -" PREINSTALL_RUN_MARKER},
        {"C:\\P\\YORMini.exe", "C:\\P\\Setup.exe", "", "\"C:\\P\\YORMini.exe\" C:\\P\\Setup.exe# -" PREINSTALL_RUN_MARKER},
        {"C:\\P\\YORMini.exe", "C:\\P#1\\Setup.exe", "-S", nullptr},
        {"C:\\P\\YOR\"Mini.exe", "C:\\P\\Setup.exe", "-S", nullptr},
        {"", "C:\\P\\Setup.exe", "-S", nullptr},
        {"C:\\P\\YORMini.exe", "", "-S", nullptr},
        {"C:\\P\\YORMini.exe", "C:\\P\\Setup.exe", "-S -IPATH=\"C:\\Tlvr Drv\"",
         "\"C:\\P\\YORMini.exe\" C:\\P\\Setup.exe#-S -IPATH=\"C:\\Tlvr Drv\" -" PREINSTALL_RUN_MARKER},
        {"C:\\P\\YORMini.exe", "C:\\P\\Setup.exe", "-S\r\n-X", nullptr},
    };
    for (const Row& row : rows) {
        // The old content shows that a refused call empties the output: without that, the later
        // comparison with "" would fail.
        CString csData = "stale";
        const BOOL bBuilt = BuildPreInstallRunData(row.pszLauncher, row.pszProgram, row.pszCmdLine, csData);
        EXPECT_EQ(bBuilt, row.pszData != nullptr) << row.pszProgram << " " << row.pszCmdLine;
        EXPECT_STREQ(csData.GetString(), row.pszData != nullptr ? row.pszData : "") << row.pszCmdLine;
    }
    // The marker's length and the value's name are pinned as literals, so a change to either shows
    // up here.
    EXPECT_EQ(std::string(PREINSTALL_RUN_MARKER).size(), 15u);
    EXPECT_STREQ(GetPreInstallRunValueName().GetString(), "PreInstallDURIRIVID32");
}

// A folder of this program's package-copy shape, "<Windows>\Tlvr\setup<hex>xyz", removed afterwards.
struct OwnPackageCopyForRunValue {
    OwnPackageCopyForRunValue()
    {
        char szName[64];
        // Process ID and tick count make the name: process 0x1A2C at tick 0x5F3B10 gives
        // "setup1A2C5F3B10xyz".
        wsprintfA(szName, "setup%lX%lXxyz", GetCurrentProcessId(), GetTickCount());
        root = testbed::WindowsFolder() + "\\Tlvr\\" + szName;
        CreateDirectoryA((testbed::WindowsFolder() + "\\Tlvr").c_str(), nullptr);
        CreateDirectoryA(root.c_str(), nullptr);
        CreateDirectoryA((root + "\\Folder0").c_str(), nullptr);
    }
    // Works from the inside out, because RemoveDirectoryA only removes empty folders. The shared
    // Tlvr folder stays. A test that adds other files to the copy has to delete them itself.
    ~OwnPackageCopyForRunValue()
    {
        DeleteFileA((root + "\\Folder0\\YORMini.exe").c_str());
        RemoveDirectoryA((root + "\\Folder0").c_str());
        RemoveDirectoryA(root.c_str());
    }
    std::string root;
};

TEST(PreInstallRunValue, OnlyProgramFilesAndTheRunsOwnPackageCopyMayHoldTheLauncher)
{
    testbed::ScratchFolder programFiles("pf");
    testbed::ScratchFolder userFolder("dl");
    testbed::ScratchProgramFiles standIn(programFiles.Path());
    OwnPackageCopyForRunValue copy;
    testbed::ScratchFolder notACopy("setup1234xyz");
    CreateDirectoryA((programFiles / "Telvoric").c_str(), nullptr);
    const std::string inProgramFiles = programFiles / "Telvoric\\YORMini.exe";
    const std::string inCopy = copy.root + "\\Folder0\\YORMini.exe";
    const std::string inUserFolder = userFolder / "YORMini.exe";
    const std::string inOtherFolder = notACopy / "YORMini.exe";
    // All four files really exist, so a refusal of one of them comes from where it lies and not
    // from a missing file.
    for (const std::string& path : {inProgramFiles, inCopy, inUserFolder, inOtherFolder})
        ASSERT_TRUE(testbed::WriteTextFile(path, "MZ")) << path;
    struct Row {
        std::string path;
        // The package copy the run names as its own; empty when it names none.
        std::string copyRoot;
        BOOL bTrusted;
    };
    // The same file in the copy is accepted when the run names that copy and refused when it
    // doesn't. The last row is the reverse case: the folder is acceptable, but no such file exists
    // there.
    const Row rows[] = {
        {inProgramFiles, "", TRUE},
        {inCopy, copy.root + "\\", TRUE},
        {inCopy, "", FALSE},
        {inUserFolder, "", FALSE},
        // A named copy that is not of the program's own shape is no excuse.
        {inOtherFolder, notACopy.Path(), FALSE},
        {programFiles / "Telvoric\\Missing.exe", "", FALSE},
    };
    for (const Row& row : rows)
        EXPECT_EQ(IsTrustedRunProgramPath(row.path.c_str(), row.copyRoot.c_str()), row.bTrusted) << row.path;
}

} // namespace
