// The setup INI files' configuration sections, read from real files through Wine's SetupAPI: one
// table per section, INI text in, record fields and appended switch text out.
#include "foundation/system/OSPlatform.h"
#include "setupfile/facade/CINIFile.h"
#include "testbed/FakeEnginePlatform.h"
#include "testbed/RunLog.h"
#include "testbed/TestBed.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// SetupAPI opens only files with a [Version] signature; the setup INI files carry one.
const char kVersionSection[] = "[Version]\r\nSignature = \"$CHICAGO$\"\r\n\r\n";

// Puts the signature section in front of every body, so a test that wants a file SetupAPI turns
// down has to call WriteTextFile itself. The ASSERT ends only this helper, not the calling test:
// after a failed write the test carries on, and later mismatches may be no more than a consequence
// of the missing file.
void WriteIni(const std::string& path, const std::string& body)
{
    ASSERT_TRUE(testbed::WriteTextFile(path, kVersionSection + body)) << path;
}

// Windows of the bitness a row names, with the usual Program Files folders.
struct Platform {
    // The fake is a member, so the pretended Windows lasts as long as this object. Declare it as a
    // named local before the reader runs; an unnamed temporary would be gone by the next
    // statement.
    explicit Platform(BOOL b64BitOS)
        : fake(b64BitOS ? OS_WIN10_64 : OS_WIN10_32, b64BitOS != FALSE, "C:\\Program Files (x86)", "C:\\Program Files")
    {
    }
    testbed::FakeEnginePlatform fake;
};

// A record with the defaults a run starts from.
struct Parms {
    // The bitness given here goes only into the record's defaults. A test that depends on the
    // bitness also builds a Platform with the same value, so that defaults and reader agree.
    explicit Parms(BOOL b64BitOS, const std::string& folder = "C:\\")
    {
        ApplySetupParmsDefaults(&sp, "C:\\windows", folder.c_str(), b64BitOS);
    }
    SETUP_PARMS sp;
};

// Makes a std::string so that EXPECT_EQ compares contents and fields can be joined with +. The
// copy is built from a character pointer and therefore ends at the first NUL.
std::string Text(const CString& cs)
{
    return cs.GetString();
}

struct SetupCfgCase {
    const char* pszRow;
    // Written directly below the "[YORSetupCfg]" header, so the first lines belong to that section
    // until the row opens another header of its own.
    const char* pszSection;  // the lines of [YORSetupCfg] (and any further sections)
    BOOL b64BitOS;
    // The line "X" with what the section appends: the switch text is trimmed, so it follows with
    // no separator (the parser ends a value at the next "-").
    const char* pszAppended;
    // A plain function pointer, so a row's lambda cannot capture anything; the folder, known only
    // at run time, is passed in for that reason. nullptr means the row checks the switch text
    // alone, and pszField is then not looked at.
    std::string (*pfnField)(const SETUP_PARMS& sp, const std::string& folder);
    const char* pszField;
};

// Two kinds of key are covered. For some, presence is enough: DisableSplashScreenDlgBox = 0 still
// appends -S1. Others need the number 1: EnableUpgradeUI = 2 appends nothing, while "1x" counts as
// 1. COMMAND_LINE is upper-cased and goes before the other switches, even when FriendlyName stands
// above it in the file. In the first row "X" therefore grows by -X, then -S2, then -S4.
const SetupCfgCase kSetupCfgCases[] = {
    {"switch text without separators",
     "COMMAND_LINE = -x\r\nDisableInitialInstallProgBar = 1\r\nDisableInstallProgBar = 1\r\n", FALSE, "X-X-S2-S4",
     nullptr, ""},
    {"presence with the value 0", "DisableSplashScreenDlgBox = 0\r\nDisableFinalUninstallDlgBox = 1\r\n", FALSE,
     "X-S1-S5", nullptr, ""},
    {"the dialog and bar keys",
     "DisableInitialUninstallDlgBox = 1\r\nEnableStandardProgBar = 1\r\nEnableBusyProgBar = 1\r\n"
     "DisplaySuccessResultOnly = 1\r\n",
     FALSE, "X-S3-PB0-PB1-GDSO", nullptr, ""},
    {"=1 keys", "EnableUpgradeUI = 1\r\nEnableReinstallUI = 1x\r\nDUNINSTALLER = 1\r\n", FALSE,
     "X-EUPGRADEUI -EREINSTALLUI -DUNINSTALLER", nullptr, ""},
    {"=1 keys with other numbers", "EnableUpgradeUI = 2\r\nDUNINSTALLER = 0\r\n", FALSE, "X", nullptr, ""},
    {"FriendlyName as written, quoted", "FriendlyName = Tel Audio\r\n", FALSE, "X -FNAME=\"Tel Audio\"", nullptr, ""},
    {"switches, then the name", "FriendlyName = Tel Audio\r\nCOMMAND_LINE = -ddg\r\n", FALSE,
     "X-DDG -FNAME=\"Tel Audio\"", nullptr, ""},
    {"MainInfName upper-cased", "MainInfName = tlvr.inf\r\n", FALSE, "X",
     [](const SETUP_PARMS& sp, const std::string&) { return Text(sp.csMainInfName); }, "TLVR.INF"},
    {"AC97 path below the INI folder", "ZPMInstallPathAC97 = sub\r\n", FALSE, "X",
     [](const SETUP_PARMS& sp, const std::string& folder) {
         // Cuts off the folder and its backslash, leaving "SUB\" from a path that ends in "\SUB\".
         // If the field were empty, substr would throw, as the start position lies beyond the end,
         // and the row would fail.
         return Text(sp.csZPMInstallPathAC97).substr(folder.size() + 1);
     },
     "SUB\\"},
    {"AC97 path stepping out of the package is ignored", "ZPMInstallPathAC97 = ..\\..\\Windows\r\nXJMInstallPathAC97 = C:\\x\r\n",
     FALSE, "X",
     [](const SETUP_PARMS& sp, const std::string&) { return Text(sp.csZPMInstallPathAC97) + Text(sp.csXJMInstallPathAC97); },
     ""},
    {"MUP_ENABLE with 0", "MUP_ENABLE = 0\r\n", FALSE, "X",
     [](const SETUP_PARMS& sp, const std::string&) { return std::to_string((sp.dwMode & MUP_MODE) != 0); }, "1"},
    {"SSE with 0", "SSE = 0\r\n", FALSE, "X",
     [](const SETUP_PARMS& sp, const std::string&) {
         // Joins "was it given" and the value: "10" is the flag set with the value 0. Checking the
         // number alone could not tell SSE = 0 from a missing key.
         return std::to_string((sp.dwSetupConfig & SSE_GIVEN) != 0) + std::to_string(sp.dwSSEValue);
     },
     "10"},
    {"bits and numbers",
     "DisplayEULA = 1\r\nAudioSrvWA = 1\r\nUSBFriendlyNameWA = 1\r\nReturnCodeSuccessOrFailureOnly = 1\r\n"
     "MMDeviceSpkrMicWA = 0\r\nZbYORExtSvc = 7\r\n",
     FALSE, "X",
     [](const SETUP_PARMS& sp, const std::string&) {
         // Four results in one string, "1317": 1 because both configuration bits are set
         // (comparing with the whole mask turns this to 0 if either is absent), 3 for the two
         // workaround keys together in dwWAFlags, 1 because MMDeviceSpkrMicWA counts even with the
         // value 0, and 7 as the service number.
         return std::to_string((sp.dwSetupConfig & (DISPLAY_EULA | RETURN_SUCCESS_OR_FAILURE_ONLY)) ==
                               (DISPLAY_EULA | RETURN_SUCCESS_OR_FAILURE_ONLY)) +
                std::to_string(sp.dwWAFlags) + std::to_string((sp.dwSetupConfig3 & MMDEVICE_SPKR_MIC_WA) != 0) +
                std::to_string(sp.dwZbYORExtSvc);
     },
     "1317"},
    {"YORNAME without its quotes", "YORNAME = \"Telvoric Audio\"\r\n", FALSE, "X",
     [](const SETUP_PARMS& sp, const std::string&) { return Text(sp.csYORName) + std::to_string(sp.bYORNameGiven); },
     "Telvoric Audio1"},
    {"plug-in prompt as written", "USBDetectText = Plug in the box\r\n", FALSE, "X",
     [](const SETUP_PARMS& sp, const std::string&) {
         // Copies character by character instead of going through Text, which takes a CString.
         // This narrowing is good enough for plain ASCII prompts like the one in this row.
         return std::string(sp.csPromptPlugInDevice.begin(), sp.csPromptPlugInDevice.end());
     },
     "Plug in the box"},
    {"64-bit section after the plain one",
     "MainInfName = a.inf\r\nCOMMAND_LINE = -a\r\n\r\n[YORSetupCfg.NTAMD64]\r\nMainInfName = b.inf\r\nCOMMAND_LINE = -b\r\n",
     TRUE, "X-A-B", [](const SETUP_PARMS& sp, const std::string&) { return Text(sp.csMainInfName); }, "B.INF"},
    {"no 64-bit section on 32-bit Windows",
     "MainInfName = a.inf\r\n\r\n[YORSetupCfg.NTAMD64]\r\nMainInfName = b.inf\r\n", FALSE, "X",
     [](const SETUP_PARMS& sp, const std::string&) { return Text(sp.csMainInfName); }, "A.INF"},
    {"native Program Files on 64-bit Windows",
     "LaunchAppAfterInstallCompleted = C:\\Program Files (x86)\\Tlvr\\app.exe\r\n", TRUE, "X",
     [](const SETUP_PARMS& sp, const std::string&) { return Text(sp.csRunAtExit); },
     "C:\\Program Files\\TLVR\\APP.EXE"},
    {"Program Files kept on 32-bit Windows",
     "LaunchAppAfterInstallCompleted = C:\\Program Files (x86)\\Tlvr\\app.exe\r\n", FALSE, "X",
     [](const SETUP_PARMS& sp, const std::string&) { return Text(sp.csRunAtExit); },
     "C:\\PROGRAM FILES (X86)\\TLVR\\APP.EXE"},
};

} // namespace

TEST(SetupCfgReaders, YORSetupCfgKeysGiveSwitchTextAndRecordFields)
{
    for (const SetupCfgCase& c : kSetupCfgCases) {
        SCOPED_TRACE(c.pszRow);
        // A new folder for each row: the reader goes through the INI files of a folder, so a file
        // left by an earlier row would add its own switches and fields.
        testbed::ScratchFolder folder("ini");
        WriteIni(folder / "setup.ini", std::string("[YORSetupCfg]\r\n") + c.pszSection);
        // Has to be in place before the reader is called. The same two sections give B.INF on a
        // 64-bit row, where the NTAMD64 section is read after the plain one, but A.INF on a 32-bit
        // row.
        Platform platform(c.b64BitOS);
        Parms parms(c.b64BitOS);
        // The starting "X" proves that the reader appends to the line and does not replace it; a
        // section without switches must leave exactly "X".
        CString csLine("X");
        // The folder is handed over with a trailing backslash, which Path() lacks.
        CINIFile(CString((folder.Path() + "\\").c_str())).GetYORSetupCfgParms(csLine, &parms.sp);
        EXPECT_EQ(Text(csLine), c.pszAppended);
        if (c.pfnField) {
            EXPECT_EQ(c.pfnField(parms.sp, folder.Path()), c.pszField);
        }
    }
}

// Two rules side by side: a single-valued field is overwritten by each later file, while switch
// text piles up in file order. The unsigned c.ini comes last on purpose; if it were read, the name
// would be C.INF.
TEST(SetupCfgReaders, LaterFileWinsAndEachFileAppendsItsOwnSwitches)
{
    testbed::ScratchFolder folder("ini");
    WriteIni(folder / "a.ini", "[YORSetupCfg]\r\nMainInfName = a.inf\r\nCOMMAND_LINE = -a\r\n");
    WriteIni(folder / "b.ini", "[YORSetupCfg]\r\nMainInfName = b.inf\r\nCOMMAND_LINE = -b\r\n");
    // Without a signature SetupAPI does not open the file: it is not a setup INI file.
    ASSERT_TRUE(testbed::WriteTextFile(folder / "c.ini", "[YORSetupCfg]\r\nMainInfName = c.inf\r\n"));
    Platform platform(FALSE);
    Parms parms(FALSE);
    CString csLine;
    CINIFile(CString((folder.Path() + "\\").c_str())).GetYORSetupCfgParms(csLine, &parms.sp);
    EXPECT_STREQ(csLine, "-A-B");
    EXPECT_STREQ(parms.sp.csMainInfName, "B.INF");
}

TEST(SetupCfgReaders, NamesComeFromTheFirstFileThatHasThem)
{
    testbed::ScratchFolder folder("ini");
    WriteIni(folder / "a.ini", "[YORSetupCfg]\r\nMainInfName = a.inf\r\n");
    WriteIni(folder / "b.ini", "[YORSetupCfg]\r\nFriendlyName = Second\r\nYORNAME = Product B\r\n");
    WriteIni(folder / "c.ini", "[YORSetupCfg]\r\nFriendlyName = Third\r\nYORNAME = Product C\r\n");
    Parms parms(FALSE);
    // Built without a folder, since these two methods take it as an argument, here without the
    // trailing backslash.
    CINIFile iniFile;
    iniFile.GetFriendlyName(folder.Path().c_str(), &parms.sp);
    iniFile.GetYORName(folder.Path().c_str(), &parms.sp);
    EXPECT_STREQ(parms.sp.csFriendlyName, "Second");
    EXPECT_STREQ(parms.sp.csYORName, "Product B");
    EXPECT_EQ(parms.sp.bYORNameGiven, 1u);
}

TEST(SetupCfgReaders, FileCfgTakesTheLastLineOfEachKeyForTheRunningBitness)
{
    struct FileCfgCase {
        const char* pszRow;
        const char* pszA;   // [FileCfg] of a.ini
        const char* pszB;   // [FileCfg] of b.ini
        BOOL b64BitOS;
        // Unlike in the table above, every row supplies a function, so the loop calls it without a
        // null check.
        std::string (*pfnField)(const FILE_CFG_PARMS& f);
        const char* pszExpected;
    } cases[] = {
        {"later file wins", "Setup32FileName = a.exe\r\n", "Setup32FileName = b.exe\r\n", FALSE,
         [](const FILE_CFG_PARMS& f) { return Text(f.csSetup32FileName); }, "b.exe"},
        {"Setup64 with its flags", "Setup64FileName = s64.exe, 3\r\n", "", TRUE,
         [](const FILE_CFG_PARMS& f) { return Text(f.csSetup64FileName) + std::to_string(f.dwSetup64FileNameFlags); },
         "s64.exe3"},
        {"other bitness's DIFx ignored", "Difx32FileName = d32.dll\r\n", "", TRUE,
         [](const FILE_CFG_PARMS& f) { return Text(f.csEncodedDIFxFileName); }, "DIFAPI64.DLL"},
        {"own bitness's DIFx", "Difx32FileName = d32.dll\r\n", "", FALSE,
         [](const FILE_CFG_PARMS& f) { return Text(f.csEncodedDIFxFileName); }, "d32.dll"},
        {"prerequisites", "NET3FileName = n.exe\r\nDirectXFileName64 = dx.exe\r\n", "ProgramFileSubPath = Tlvr\\Sub\r\n",
         FALSE,
         [](const FILE_CFG_PARMS& f) {
             // Joining the fields catches a value that landed in the wrong one: "n.exe", "dx.exe"
             // and "Tlvr\Sub" must come in this order. The 64-bit DirectX name is expected on a
             // 32-bit row too, so that key does not depend on the bitness, and the sub-path comes
             // from b.ini while the others come from a.ini.
             return Text(f.csNet3InstallFileName) + Text(f.csDirectXInstall64FileName) + Text(f.csProgramFileSubPath);
         },
         "n.exedx.exeTlvr\\Sub"},
        {"missing splash file", "SplashScreenFile = none.bmp\r\n", "", FALSE,
         [](const FILE_CFG_PARMS& f) { return Text(f.csSplashScreenFile); }, ""},
    };
    for (const FileCfgCase& c : cases) {
        SCOPED_TRACE(c.pszRow);
        testbed::ScratchFolder folder("ini");
        WriteIni(folder / "a.ini", std::string("[FileCfg]\r\n") + c.pszA);
        // b.ini is written even when the row has no lines for it. Its section is then empty, which
        // shows that a later file without the key leaves the value from a.ini alone.
        WriteIni(folder / "b.ini", std::string("[FileCfg]\r\n") + c.pszB);
        // Decides which DIFx key counts: Difx32FileName is taken as written on a 32-bit row, but
        // on a 64-bit row the field must read DIFAPI64.DLL.
        Platform platform(c.b64BitOS);
        Parms parms(c.b64BitOS);
        CINIFile(CString((folder.Path() + "\\").c_str())).GetFileCfgParms(&parms.sp.FileCfgParms);
        EXPECT_EQ(c.pfnField(parms.sp.FileCfgParms), c.pszExpected);
    }
}

TEST(SetupCfgReaders, SplashFileThatExistsIsNamedWithItsFolder)
{
    testbed::ScratchFolder folder("ini");
    // Two bytes will do, because the reader is tested for the file's existence and not for a
    // usable bitmap. The file must be there before the reader runs, or the field would stay empty
    // as in the "missing splash file" row.
    ASSERT_TRUE(testbed::WriteTextFile(folder / "splash.bmp", "BM"));
    WriteIni(folder / "a.ini", "[FileCfg]\r\nSplashScreenFile = splash.bmp\r\n");
    Parms parms(FALSE);
    CINIFile(CString((folder.Path() + "\\").c_str())).GetFileCfgParms(&parms.sp.FileCfgParms);
    EXPECT_STREQ(parms.sp.FileCfgParms.csSplashScreenFile, (folder / "splash.bmp").c_str());
}

// The bitmap does exist, one level above the INI file, so "..\splash.bmp" seen from pkg leads to a
// real file. The empty field can then come only from the rule about leaving the package, not from
// a missing file.
TEST(SetupCfgReaders, SplashFileOutsideThePackageIsRefused)
{
    testbed::ScratchFolder folder("ini");
    ASSERT_TRUE(testbed::WriteTextFile(folder / "splash.bmp", "BM"));
    CreateDirectoryA((folder / "pkg").c_str(), nullptr);
    WriteIni(folder / "pkg\\a.ini", "[FileCfg]\r\nSplashScreenFile = ..\\splash.bmp\r\n");
    Parms parms(FALSE);
    // Opened before the reader runs, so that the refusal is logged while this object is listening.
    testbed::ScopedRunLog log;
    CINIFile(CString((folder / "pkg\\").c_str())).GetFileCfgParms(&parms.sp.FileCfgParms);
    EXPECT_STREQ(parms.sp.FileCfgParms.csSplashScreenFile, "");
    EXPECT_TRUE(log.Contains("[***FAILURE***]: SplashScreenFile = ..\\splash.bmp leaves the package folder"));
}

TEST(SetupCfgReaders, ServiceLinesNeedAnActionAndAMoment)
{
    struct ServiceCase {
        const char* pszLine;
        int nListed;  // 0: dropped
        // STOP is the one bit that 0xD and 0x61 share, so it is 1; the remaining 0x60 of the last
        // row are its two uninstallation moments. 0x12 holds start and its single moment.
        // WINDOWSSERVICE adds a bit but is no moment, so a line with it alone is dropped. Case
        // does not matter, and a blank or "+" may separate the words.
        DWORD dwFlags;
    } cases[] = {
        {"Service = TlvrSvc, start, AFTERINSTALLATION", 1, 0x12},
        {"Service = TlvrSvc, STOP, WindowsService BeforeInstallation", 1, 0xD},
        {"Service = TlvrSvc, start, WINDOWSSERVICE", 0, 0},
        {"Service = TlvrSvc, pause, AFTERINSTALLATION", 0, 0},
        {"Service = TlvrSvc, start", 0, 0},
        {"Service = TlvrSvc, stop, BEFOREUNINSTALLATION+AFTERUNINSTALLATION", 1, 0x61},
    };
    for (const ServiceCase& c : cases) {
        SCOPED_TRACE(c.pszLine);
        testbed::ScratchFolder folder("ini");
        WriteIni(folder / "a.ini", std::string("[Service]\r\n") + c.pszLine + "\r\n");
        Parms parms(FALSE);
        CINIFile(CString((folder.Path() + "\\").c_str())).GetServiceCfgParms(&parms.sp);
        // ASSERT rather than EXPECT: with an empty list there would be no head position to read
        // from below.
        ASSERT_EQ(parms.sp.lstServiceIniData.GetCount(), c.nListed);
        if (c.nListed) {
            POSITION pos = parms.sp.lstServiceIniData.GetHeadPosition();
            // GetNext returns the entry at pos and moves pos on. The reference points into the
            // list inside parms, so it stays good for the checks that follow.
            const _SERVICE_INI_DATA& data = parms.sp.lstServiceIniData.GetNext(pos);
            EXPECT_STREQ(data.csServiceName, "TlvrSvc");
            EXPECT_EQ(data.dwServiceFlags, c.dwFlags);
        }
    }
}

// Entries are expected file by file and, within a file, line by line. The "Other" line has a valid
// value but the wrong key, so it must not appear between One and Two.
TEST(SetupCfgReaders, ServiceLinesOfEveryFileAreCollected)
{
    testbed::ScratchFolder folder("ini");
    WriteIni(folder / "a.ini", "[Service]\r\nService = One, start, AFTERINSTALLATION\r\n"
                               "Other = x, start, AFTERINSTALLATION\r\nService = Two, stop, BEFOREINSTALLATION\r\n");
    WriteIni(folder / "b.ini", "[Service]\r\nService = Three, start, AFTERUNINSTALLATION\r\n");
    Parms parms(FALSE);
    CINIFile(CString((folder.Path() + "\\").c_str())).GetServiceCfgParms(&parms.sp);
    std::string names;
    for (POSITION pos = parms.sp.lstServiceIniData.GetHeadPosition(); pos != NULL;)
        names += Text(parms.sp.lstServiceIniData.GetNext(pos).csServiceName) + ",";
    EXPECT_EQ(names, "One,Two,Three,");
}

TEST(SetupCfgReaders, FlagsTakeTheFirstCharacterFromEveryIniBelowTheFolder)
{
    struct FlagsCase {
        const char* pszRow;
        const char* pszTop;  // [FLAGS] lines of the folder's file, NULL: no file
        const char* pszSub;  // of a file in a sub-folder
        // Expected order: app rollback, logging, install-app section. 2 stands for a key found in
        // no file; otherwise the value comes from the first character alone, so "12" gives 1 and
        // "yes" gives 0.
        DWORD adwExpected[INI_FLAGS_COUNT];
    } cases[] = {
        {"none anywhere", NULL, NULL, {2, 2, 2}},
        {"first character only", "DISABLE_LOGGING=12\r\n", NULL, {2, 1, 2}},
        {"a letter reads 0", "disable_approllback=yes\r\n", NULL, {0, 2, 2}},
        {"sub-folders count", NULL, "DISABLE_INSTALLAPP_SECTION=1\r\n", {2, 2, 1}},
    };
    for (const FlagsCase& c : cases) {
        SCOPED_TRACE(c.pszRow);
        testbed::ScratchFolder folder("ini");
        if (c.pszTop) {
            // Written without the [Version] signature, yet the flags are still expected: this
            // reader, unlike the ones above, does not need a file that SetupAPI accepts.
            ASSERT_TRUE(testbed::WriteTextFile(folder / "setup.ini", std::string("[FLAGS]\r\n") + c.pszTop));
        }
        if (c.pszSub) {
            CreateDirectoryA((folder / "Sub").c_str(), nullptr);
            ASSERT_TRUE(testbed::WriteTextFile(folder / "Sub\\more.ini", std::string("[FLAGS]\r\n") + c.pszSub));
        }
        // Filled with 7, a value no row expects, so an entry the reader fails to set shows up even
        // where the answer is "not found".
        DWORD adwFlags[INI_FLAGS_COUNT] = {7, 7, 7};
        CINIFile::GetFlagsSectionParms(folder.Path().c_str(), adwFlags);
        for (int i = 0; i < INI_FLAGS_COUNT; ++i) {
            EXPECT_EQ(adwFlags[i], c.adwExpected[i]) << "value " << i;
        }
    }
}
