// The run's configuration from its setup INI files and the typed line together: which folders are
// read in which order, and which value wins when both name a switch.
#include "app/CSetupApp.h"
#include "app/cmdline/CommandLineNormalizer.h"
#include "foundation/setup/RetValBits.h"
#include "foundation/system/OSPlatform.h"
#include "testbed/FakeClock.h"
#include "testbed/FakeEnginePlatform.h"
#include "testbed/TestBed.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Put in front of the sections by WriteSetupCfg and by the tests that write "[FileCfg]" or
// "[Service]" themselves. The "[FLAGS]" test further down leaves it out and its values are read
// all the same.
const char kVersionSection[] = "[Version]\r\nSignature = \"$CHICAGO$\"\r\n\r\n";

// ASSERT_TRUE can only stand in a function returning void and leaves just this helper: after a
// failed write the test is marked failed, but the caller goes on.
void WriteSetupCfg(const std::string& path, const std::string& lines)
{
    ASSERT_TRUE(testbed::WriteTextFile(path, std::string(kVersionSection) + "[YORSetupCfg]\r\n" + lines)) << path;
}

// An application object whose program folder is the given one.
void UseFolder(CSetupApp& app, const std::string& folder)
{
    // The backslash is part of the field's form, since file names are put straight behind the
    // folder. lstrcpynA cuts a folder that is too long for the field without reporting it.
    lstrcpynA(app.m_SetupParms.szSetupSrcDir, (folder + "\\").c_str(), sizeof(app.m_SetupParms.szSetupSrcDir));
}

// What RunSetupApp does with a typed line before the switches are read, and the parse itself.
std::string ConfigureAndParse(CSetupApp& app, const std::string& typed, std::string* pAppended = nullptr)
{
    // The line passes through all steps by reference: first it grows by the INI files' switches,
    // then the parse cuts out what it takes.
    CString csLine(typed.c_str());
    NormalizeCommandLine(csLine);
    // A folder's COMMAND_LINE goes directly behind the text already there, without a blank. That
    // order decides which value wins later.
    app.ReadSetupCfgFromINI(csLine);
    app.ReadFileCfgFromINIs();
    app.ReadServiceCfgFromINIs();
    // The INI text was added after the first pass, so it needs its own: switches written in lower
    // case there have to match as typed ones do.
    NormalizeCommandLine(csLine);
    // The full line is stored before the parse shortens csLine.
    app.m_SetupParms.csCmdLine = csLine;
    // Must be taken here: the three calls below cut the switches they know, so afterwards only the
    // left-over text, the return value, can be seen.
    if (pAppended)
        *pAppended = csLine.GetString();
    // The mode has to be settled before GetSetupConfigInfo, which takes some switches only in
    // certain modes; "-DDIFX", for instance, stays in the line of an uninstall.
    app.GetISEmulationParms(csLine);
    app.GetSetupModeInfo(csLine);
    app.GetSetupConfigInfo(csLine);
    return csLine.GetString();
}

} // namespace

// Both occurrences of "-T" are read and the later one overwrites the earlier, while flags are set
// bit by bit, so "-DDG" from the typed line and "-PBI" from the file both count.
TEST(SetupCfgFromINI, TypedSwitchesComeFirstSoTheIniValueWinsAndFlagsAddUp)
{
    testbed::ScratchFolder own("own");
    WriteSetupCfg(own / "setup.ini", "COMMAND_LINE = -T=9 -PBI\r\n");
    CSetupApp app;
    UseFolder(app, own.Path());
    std::string line;
    ConfigureAndParse(app, "-t=5 -ddg", &line);
    // Nothing separates "-DDG" from "-T=9"; the parse must still see two switches there, as the
    // checks below show.
    EXPECT_EQ(line, "-T=5 -DDG-T=9 -PBI");
    // The switch is in seconds and the field in milliseconds: the file's 9 becomes 9000, the typed
    // 5 is lost.
    EXPECT_EQ(app.m_SetupParms.dwTimeOut, 9000u) << "a switch read with all occurrences takes the INI's value";
    EXPECT_EQ(app.m_SetupParms.dwSetupConfig & (CFG_DDG | CFG_PBI), CFG_DDG | CFG_PBI);
}

// Unlike "-T", only the first "-PINI" is read and cut out. As the typed text stands in front of
// the INI text, A.INI is used and the file's switch remains in the line.
TEST(SetupCfgFromINI, FirstOccurrenceSwitchKeepsTheTypedValue)
{
    testbed::ScratchFolder own("own");
    WriteSetupCfg(own / "setup.ini", "COMMAND_LINE = -PINI=B.INI\r\n");
    CSetupApp app;
    UseFolder(app, own.Path());
    std::string rest = ConfigureAndParse(app, "-PINI=A.INI");
    EXPECT_STREQ(app.m_SetupParms.csPINISwitch, "-PINI=A.INI");
    EXPECT_EQ(rest, "-PINI=B.INI") << "the second one is left over";
}

// The reading order shows in three ways: appended switches where the last "-T" wins (3, then 7, so
// 7000), single keys that the program's own folder overwrites, and services that are collected,
// parent's first.
TEST(SetupCfgFromINI, ParentFoldersAreReadBeforeTheProgramsFolder)
{
    testbed::ScratchFolder parent("parent");
    testbed::ScratchFolder own("own");
    WriteSetupCfg(parent / "p.ini", "COMMAND_LINE = -T=3 -DDG\r\nMainInfName = parent.inf\r\n");
    WriteSetupCfg(own / "setup.ini", "COMMAND_LINE = -T=7\r\nMainInfName = own.inf\r\n");
    // These sections lie in a second file beside the first, under a name of its own: the folder's
    // INI files are found by what they hold, not by a fixed file name.
    ASSERT_TRUE(testbed::WriteTextFile(parent / "f.ini", std::string(kVersionSection) +
                                                              "[FileCfg]\r\nSetup32FileName = parent.exe\r\n"
                                                              "[Service]\r\nService = P, start, AFTERINSTALLATION\r\n"));
    ASSERT_TRUE(testbed::WriteTextFile(own / "f.ini", std::string(kVersionSection) +
                                                           "[FileCfg]\r\nSetup32FileName = own.exe\r\n"
                                                           "[Service]\r\nService = O, start, AFTERINSTALLATION\r\n"));
    CSetupApp app;
    UseFolder(app, own.Path());
    // The list starts and ends with a comma. The blank entry and the folder that does not exist
    // must be passed over without stopping the read of the program's own folder.
    app.m_SetupParms.csParentFilePath = CString(",") + parent.Path().c_str() + ", ,missing\\,";
    std::string line;
    // Nothing is typed, so each switch in the line comes from an INI file.
    ConfigureAndParse(app, "", &line);
    EXPECT_EQ(line, "-T=3 -DDG-T=7");
    EXPECT_EQ(app.m_SetupParms.dwTimeOut, 7000u);
    EXPECT_TRUE(app.m_SetupParms.dwSetupConfig & CFG_DDG) << "a parent's switch counts as typed";
    // The INF name is stored in upper case, while the program name in the next check keeps the
    // file's spelling.
    EXPECT_STREQ(app.m_SetupParms.csMainInfName, "OWN.INF");
    EXPECT_STREQ(app.m_SetupParms.FileCfgParms.csSetup32FileName, "own.exe");
    std::string services;
    // GetNext returns the entry at pos and moves pos on, to NULL after the last one. The names are
    // joined in list order, so "PO" proves the order as well as the count.
    for (POSITION pos = app.m_SetupParms.lstServiceIniData.GetHeadPosition(); pos != NULL;)
        services += app.m_SetupParms.lstServiceIniData.GetNext(pos).csServiceName.GetString();
    EXPECT_EQ(services, "PO");
}

// "-URI", "-UBI" and "-UDF" begin like an uninstall switch but belong to installs, so a plain
// search for "-U" would wrongly drop the folder's switches in those rows.
TEST(SetupCfgFromINI, OnlyTheUninstallSwitchesTakeTheIniSwitchesAway)
{
    struct UninstallCase {
        const char* pszTyped;
        bool bIniSwitches;
    } cases[] = {
        {"-URI", true}, {"-UBI", true}, {"-UDF", true}, {"-S", true},
        {"-U", false},  {"-UA", false}, {"-UDCH", false}, {"-UDCHU", false},
    };
    testbed::ScratchFolder own("own");
    WriteSetupCfg(own / "setup.ini", "COMMAND_LINE = -DDG\r\nFriendlyName = Tel Audio\r\nYORNAME = Product\r\n");
    for (const UninstallCase& c : cases) {
        SCOPED_TRACE(c.pszTyped);
        CSetupApp app;
        UseFolder(app, own.Path());
        CString csLine(c.pszTyped);
        // Only the reading step runs, with no parse before it, so whether this is an uninstall has
        // to be worked out from the typed text.
        app.ReadSetupCfgFromINI(csLine);
        EXPECT_EQ(std::string(csLine).find("-DDG") != std::string::npos, c.bIniSwitches) << (LPCSTR)csLine;
        // What an uninstall refuses is the COMMAND_LINE key, not the whole section.
        if (!c.bIniSwitches) {
            // An uninstall still names itself after the folder's product.
            EXPECT_STREQ(app.m_SetupParms.csFriendlyName, "Tel Audio");
            EXPECT_STREQ(app.m_SetupParms.csYORName, "Product");
        }
    }
}

TEST(SetupCfgFromINI, ProgramsOwnKeysLeaveNoTextThatFailsAVerifyOnlyRun)
{
    testbed::ScratchFolder own("own");
    // Whatever these keys add to the run must be taken by the parse. In a verify-only run
    // left-over text sets RETVAL_CMDLINE_LEFTOVER, and the package would fail because of its own
    // INI file.
    WriteSetupCfg(own / "setup.ini",
                  "DisableSplashScreenDlgBox = 1\r\nDisableInitialInstallProgBar = 1\r\nDisableInstallProgBar = 1\r\n"
                  "DisableFinalInstallDlgBox = 1\r\nEnableStandardProgBar = 1\r\nDisplaySuccessResultOnly = 1\r\n"
                  "EnableUpgradeUI = 1\r\nDUNINSTALLER = 1\r\nFriendlyName = Tel Audio\r\n");
    CSetupApp app;
    UseFolder(app, own.Path());
    // Left-over text is an error for the root run alone. Without a handle here the check of
    // nRetVal would pass whatever was left. GetCurrentProcess gives a pseudo handle, which needs
    // no closing.
    app.m_SetupParms.hRootMutex = GetCurrentProcess();
    std::string rest = ConfigureAndParse(app, "-MUP -VERIFY_CMDLINE_ONLY");
    // Taken back before the object ends, because the handle is no mutex.
    app.m_SetupParms.hRootMutex = NULL;
    EXPECT_EQ(rest, "");
    EXPECT_EQ(app.m_SetupParms.nRetVal & RETVAL_CMDLINE_LEFTOVER, 0u);
    EXPECT_TRUE(app.m_SetupParms.dwMode & (NO_SPLASH | STANDARD_PROGBAR | SILENT_MODE));
}

TEST(SetupCfgFromINI, FlagsOfTheProgramsFolderSetTheOverrides)
{
    testbed::ScratchFolder own("own");
    ASSERT_TRUE(testbed::WriteTextFile(own / "setup.ini", "[FLAGS]\r\nDISABLE_LOGGING=1\r\nDISABLE_APPROLLBACK=0\r\n"));
    CSetupApp app;
    UseFolder(app, own.Path());
    app.ReadINIFlags();
    EXPECT_EQ(app.m_SetupParms.nDisableLogging, 1u);
    EXPECT_EQ(app.m_SetupParms.nDisableAppRollback, 0u);
    // The file does not name this flag, so its field keeps 2, the value for "not given", which is
    // distinct from a written 0.
    EXPECT_EQ(app.m_SetupParms.nDisableInstallAppSection, 2u);
    // A speed installation asked for: the run gets no log switch of its own.
    ConfigureAndParse(app, "");
    // The parse normally adds " -L2=detail" by itself. ReadINIFlags had to run before it, so that
    // the 1 in nDisableLogging could hold that switch back.
    EXPECT_EQ(app.m_SetupParms.LogCfgParms.bL2Given, 0u);
    EXPECT_EQ(std::string(app.m_SetupParms.csCmdLine).find("-L2"), std::string::npos);
}

// Only the PRE switch of the OS folder's command line is carried over: "-s -pre=force,1" adds
// "-PRE=FORCE,1" and no second "-S", and a bare "-PRE" arrives as "-PRE=". The path may name a
// program or just its folder. On the 64-bit Windows 10 set up here a WIN8-64 entry serves too, but
// a WIN10-32 entry does not.
TEST(SetupCfgFromINI, InstallFolderOfTheRunningWindowsMayAskForAPreInstall)
{
    struct Row {
        const char* pszRow;
        const char* pszInstallPath;   // the [INSTALL_PATH] line of the setup folder's file
        const char* pszFolderLines;   // [YORSetupCfg] of the OS folder's file
        BOOL bAppended;
        const char* pszLine;
    } rows[] = {
        {"PRE with a value", "WIN10-64 = Win10\\Setup.exe", "COMMAND_LINE = \"-s -pre=force,1\"\r\n", TRUE,
         "-S -PRE=FORCE,1"},
        {"PRE without a value", "WIN8-64 = Win10", "COMMAND_LINE = -PRE\r\n", TRUE, "-S -PRE="},
        {"a command line without PRE", "WIN10-64 = Win10", "COMMAND_LINE = -T=9 -S\r\n", FALSE, "-S"},
        {"no install folder for this Windows", "WIN10-32 = Win10", "COMMAND_LINE = -PRE\r\n", FALSE, "-S"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.pszRow);
        testbed::FakeEnginePlatform platform(OS_WIN10_64, true);
        testbed::ScratchFolder own("own");
        ASSERT_TRUE(testbed::WriteTextFile(own / "setup.ini",
                                           "[Version]\r\nSignature = \"$CHICAGO$\"\r\nDEVTYPE_YOR_INI_FILE = 1\r\n\r\n"
                                           "[INSTALL_PATH]\r\n" + std::string(row.pszInstallPath) + "\r\n"));
        // The folder has to exist before os.ini can be written into it. No Setup.exe is put there:
        // the INI file is enough.
        CreateDirectoryA((own / "Win10").c_str(), NULL);
        WriteSetupCfg(own / "Win10\\os.ini", row.pszFolderLines);
        CSetupApp app;
        UseFolder(app, own.Path());
        CString csLine("-S");
        EXPECT_EQ(app.GetOSFolderINICommandLine(csLine), row.bAppended);
        EXPECT_STREQ(csLine.GetString(), row.pszLine);
    }
}

// A packed program lies in whatever folder it was downloaded to: none of that folder's setup INI
// files configures its run, in any of the sections, and neither do a "PPATH" folder's. Nor do they
// an uninstall started from a folder that is not administrators-only, packed or not.
TEST(SetupCfgFromINI, APackedProgramReadsNoIniFileOfItsFolder)
{
    // The faked Windows must match the "WIN10-64" line written below, or the unpacked run would
    // find no OS folder either and the comparison would prove nothing.
    testbed::FakeEnginePlatform platform(OS_WIN10_64, true);
    testbed::ScratchFolder parent("parent");
    testbed::ScratchFolder own("own");
    // Both folders get the same file, so a value read from either of them shows up in the checks.
    for (const std::string& folder : {parent.Path(), own.Path()}) {
        ASSERT_TRUE(testbed::WriteTextFile(folder + "\\planted.ini",
                                           "[Version]\r\nSignature = \"$CHICAGO$\"\r\nDEVTYPE_YOR_INI_FILE = 1\r\n\r\n"
                                           "[YORSetupCfg]\r\nCOMMAND_LINE = -DDG\r\nYORNAME = Planted\r\n"
                                           "[FileCfg]\r\nSetup32FileName = planted.exe\r\n"
                                           "[Service]\r\nService = P, start, AFTERINSTALLATION\r\n"
                                           "[FLAGS]\r\nDISABLE_LOGGING=1\r\n"
                                           "[INSTALL_PATH]\r\nWIN10-64 = Win10\r\n"));
    }
    ASSERT_TRUE(CreateDirectoryA((own / "Win10").c_str(), nullptr));
    WriteSetupCfg(own / "Win10\\os.ini", "COMMAND_LINE = -PRE\r\n");
    // The first row is the control: the same files must take effect there, which proves that the
    // other two rows fail to read them and not that the files are faulty.
    const struct {
        const char* name;
        BOOL bPacked;
        BOOL bUninstallFromOpenFolder;
    } kinds[] = {
        {"unpacked: the same files count", FALSE, FALSE},
        {"packed", TRUE, FALSE},
        {"an uninstall from a folder that is not administrators-only", FALSE, TRUE},
    };
    for (const auto& kind : kinds) {
        SCOPED_TRACE(kind.name);
        // Here "packed" stands for both reasons for which the folder's files are left unread.
        const BOOL packed = kind.bPacked || kind.bUninstallFromOpenFolder;
        CSetupApp app;
        UseFolder(app, own.Path());
        app.m_bPackedProgram = kind.bPacked;
        app.m_bRunsFromCopy = kind.bUninstallFromOpenFolder;
        app.m_SetupParms.csParentFilePath = CString(",") + parent.Path().c_str() + ",";
        app.ReadINIFlags();
        // 1 comes from the file's "[FLAGS]" section, 2 is the value when no file was read.
        EXPECT_EQ(app.m_SetupParms.nDisableLogging, packed ? 2u : 1u);
        CString csLine("-S");
        app.ReadSetupCfgFromINI(csLine);
        app.ReadFileCfgFromINIs();
        app.ReadServiceCfgFromINIs();
        EXPECT_EQ(std::string(csLine).find("-DDG") != std::string::npos, !packed) << (LPCSTR)csLine;
        // "SETUP.EXE" is the name a run starts with when no "[FileCfg]" section gives one.
        EXPECT_STREQ(app.m_SetupParms.FileCfgParms.csSetup32FileName, packed ? "SETUP.EXE" : "planted.exe");
        EXPECT_EQ(app.m_SetupParms.lstServiceIniData.IsEmpty(), packed != FALSE);
        CString csPre;
        EXPECT_EQ(app.GetOSFolderINICommandLine(csPre), !packed);
        // An uninstall's names come from the own folder alone.
        CSetupApp uninstall;
        // A fresh object is needed, as the install above may already have stored "Planted" in the
        // first one.
        UseFolder(uninstall, own.Path());
        uninstall.m_bPackedProgram = kind.bPacked;
        uninstall.m_bRunsFromCopy = kind.bUninstallFromOpenFolder;
        CString csUninstall("-U");
        uninstall.ReadSetupCfgFromINI(csUninstall);
        EXPECT_STREQ(uninstall.m_SetupParms.csYORName, packed ? "" : "Planted");
    }
}

// An OS folder's installer started with "-PPATH" (the hand-over's child) is configured by its parent
// folders' INI files as well as its own. The certificate run keeps the test short; it is no install,
// so the parent's switch is one that every run reads ("-DDG" would be left unread by this run).
TEST(SetupCfgFromINI, ATypedParentFolderIsReadInARealRun)
{
    testbed::ScratchFolder parent("parent");
    testbed::ScratchFolder own("own");
    WriteSetupCfg(parent / "p.ini", "COMMAND_LINE = -LANGID=0x407\r\nMainInfName = parent.inf\r\n");
    ASSERT_TRUE(testbed::WriteTextFile(parent / "f.ini", std::string(kVersionSection) +
                                                              "[FileCfg]\r\nSetup32FileName = parent.exe\r\n"));
    testbed::FakeClock clock;
    CSetupApp app;
    UseFolder(app, own.Path());
    // The whole run is started here, so it must do by itself what ConfigureAndParse does step by
    // step in the other tests, and must know the "-PPATH" folder before the INI files are read.
    app.RunSetupApp(("-SCERT -S -ZDISABLE_LOGGING=1 -PPATH=\"" + parent.Path() + "\"").c_str());
    EXPECT_EQ(app.m_SetupParms.wLangID, 0x407u) << "the parent's switch";
    EXPECT_STREQ(app.m_SetupParms.csMainInfName, "PARENT.INF");
    EXPECT_STREQ(app.m_SetupParms.FileCfgParms.csSetup32FileName, "parent.exe");
    // "-PPATH" is needed for the INI files and is met again by the parse. Adding it both times
    // would give ",folder,folder,".
    EXPECT_STREQ(app.m_SetupParms.csParentFilePath, ("," + parent.Path() + ",").c_str())
        << "the parent is listed once";
}
