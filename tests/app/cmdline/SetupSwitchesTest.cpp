// The mode and configuration switches as a run parses them: a typed line in, the record's words,
// fields and the line that is left out. Rows are named after what they show.
#include "app/CSetupApp.h"
#include "app/cmdline/CommandLineNormalizer.h"
#include "app/restart/SelfDeleteCopyFile.h"
#include "foundation/registry/RegistryViews.h"
#include "foundation/setup/RetValBits.h"
#include "foundation/system/SystemFolders.h"
#include "testbed/FakeProcessBitness.h"
#include "testbed/RawRegistry.h"
#include "testbed/RunLog.h"
#include "testbed/SharedStateLock.h"
#include "testbed/SquattedName.h"
#include "testbed/TestBed.h"
#include "testbed/TestPrograms.h"

#include <gtest/gtest.h>

#include <aclapi.h>
#include <sddl.h>

#include <string>

namespace {

// The parse of RunSetupApp: mode switches, then the configuration switches on a copy.
std::string Parse(CSetupApp& app, const char* pszLine)
{
    // Normalising comes first, so rows may be written in the form a user types.
    CString csLine(pszLine);
    NormalizeCommandLine(csLine);
    // Stored before anything is cut. The parse later adds to this field what the children are to
    // get, such as "-FNAME" and the default log switch, which is why some rows compare it.
    app.m_SetupParms.csCmdLine = csLine;
    // The order matters: GetSetupConfigInfo looks at the mode the two calls before it have set, so
    // "-U -DDIFX" leaves "-DDIFX" in the line while "-DDIFX" alone is taken.
    app.GetISEmulationParms(csLine);
    app.GetSetupModeInfo(csLine);
    // The mode switches are already gone from csLine, so what is returned from the copy is the
    // text that none of the three calls took.
    CString csConfig = csLine;
    app.GetSetupConfigInfo(csConfig);
    return csConfig.GetString();
}

// The columns are bit masks, and a mask of 0 checks nothing. A row therefore lists only the bits
// it is about; other bits may be set without failing it.
struct WordCase {
    const char* pszRow;
    const char* pszLine;
    DWORD dwModeSet;          // must be set in dwMode
    DWORD dwModeClear;        // must be clear
    ULONGLONG ullConfigSet;
    ULONGLONG ullConfigClear;
    ULONGLONG ullConfig3Set;
    const char* pszRest;      // the line left over
};

// Many rows pair switches where one name begins another, such as "-NR" and "-NRU" or "-EXTRACT"
// and "-EXTRACT_ALL": the longer one must not count as the shorter. Others show that a switch is
// left in the line when its value is refused, as in "-DDIFX=1" or "-CNTNDINST=0", or when the mode
// does not fit. For the forced stages bit 0 of the number decides on silence: "force,1" has it and
// clears SILENT_MODE in spite of "-S", "force,2" does not.
const WordCase kWordCases[] = {
    {"S1 is not silent", "-S1", NO_SPLASH, SILENT_MODE, 0, 0, 0, ""},
    {"SM is not silent", "-SM=APP.EXE,16", 0, SILENT_MODE, 0, 0, 0, ""},
    {"S2 and the INI's S3 together", "-S2-S3", NO_INITIAL_PROGBAR | SILENT_MODE, 0, 0, 0, 0, ""},
    {"S=0 success or failure", "-S=0", SILENT_MODE, 0, RETURN_SUCCESS_OR_FAILURE_ONLY, 0, 0, ""},
    {"G before S: silent", "-G -S", SILENT_MODE, 0, 0, 0, 0, ""},
    {"S then G: still silent", "-S -G", SILENT_MODE, 0, 0, 0, 0, ""},
    {"NR is not NRU", "-NR", NO_REBOOT, NO_REBOOT_UNINSTALL, 0, 0, 0, ""},
    {"NRU is not NR", "-NRU", NO_REBOOT_UNINSTALL, NO_REBOOT, 0, 0, 0, ""},
    {"R", "-R", 0, 0, CFG_FR, 0, 0, ""},
    {"FR", "-FR", 0, 0, CFG_FR, 0, 0, ""},
    {"EXTRACT_ALL is not EXTRACT", "-EXTRACT_ALL=X", INSTALL_MODE, 0, EXTRACT_ONLY, 0, 0, ""},
    {"EXTRACT=raw", "-EXTRACT=raw", 0, 0, EXTRACT_ONLY, 0, EXTRACT_RAW, ""},
    {"a flag with a value stays", "-DDIFX=1", 0, 0, 0, DO_DISABLE_DIFX_INSTALL, 0, "-DDIFX=1"},
    {"install switch in an uninstall stays", "-U -DDIFX", UNINSTALL_MODE, INSTALL_MODE, 0, DO_DISABLE_DIFX_INSTALL, 0,
     "-DDIFX"},
    {"U in application mode", "-U -APP_MODE", UNINSTALL_MODE | UNINSTALL_APP_MODE, INSTALL_MODE, 0, 0, 0, ""},
    {"UDCH clears application mode", "-UDCH -APP_MODE", UNINSTALL_MODE | UNINSTALL_DCH_MODE,
     APP_MODE | UNINSTALL_APP_MODE, 0, 0, 0, ""},
    {"UA", "-UA", UNINSTALL_MODE | UNINSTALL_APP_MODE, 0, 0, 0, 0, ""},
    {"URI is an install switch", "-URI", INSTALL_MODE, UNINSTALL_MODE, UNINSTALL_REBOOT_INSTALL | INSTALL_RUN, 0, 0, ""},
    {"UBI and UDF are install switches", "-UBI -UDF", INSTALL_MODE, UNINSTALL_MODE, CFG_UBI | CFG_UDF, 0, 0, ""},
    {"I with an INF clears application mode", "-U -APP_MODE -I=OEM12.INF", UNINSTALL_MODE,
     APP_MODE | UNINSTALL_APP_MODE, INF_UNINSTALL, 0, 0, ""},
    {"I with NORMALPREINSTALL", "-U -I=NORMALPREINSTALL", UNINSTALL_MODE, 0, NORMAL_PREINSTALL_UNINSTALL, 0, 0, ""},
    {"uninstall flags", "-U -1 -2 -DRH -FROM_COINST_UNINST -DISABLE_REFRESH", UNINSTALL_MODE, 0,
     SELF_DELETE_BY_NAME | DISABLE_SELF_DELETE | CFG_DRH | FROM_COINST_UNINST | DISABLE_REFRESH, 0, 0, ""},
    {"CNTNDINST=0 is refused", "-CNTNDINST=0", INSTALL_MODE, CONTINUED_INSTALL_MODE, 0, 0, 0, "-CNTNDINST=0"},
    {"CNTNDINST alone", "-CNTNDINST", INSTALL_MODE | CONTINUED_INSTALL_MODE, 0, 0, 0, 0, ""},
    {"FROM_URI", "-FROM_URI=3", FROM_URI_MODE, 0, 0, 0, 0, ""},
    {"SCERT", "-SCERT", INSTALL_CERT_MODE, INSTALL_MODE, 0, 0, 0, ""},
    {"SAVE", "-SAVE", INSTALL_MODE | SAVE_MODE, 0, 0, INSTALL_RUN, 0, ""},
    {"ZPREINSTALL", "-ZPREINSTALL", INSTALL_MODE | PREINSTALL_MODE, 0, 0, 0, 0, ""},
    {"CLEAN_UP_AFTER_CRASH", "-CLEAN_UP_AFTER_CRASH", CLEAN_UP_AFTER_CRASH_MODE, INSTALL_MODE, 0, 0, 0, ""},
    {"APP_MODE install", "-APP_MODE", INSTALL_MODE | APP_MODE | INSTALL_INI_FILE_MODE, 0, 0, 0, 0, ""},
    {"verify-only outside update-package mode stays", "-VERIFY_CMDLINE_ONLY", 0, MUP_MODE, 0, VERIFY_CMDLINE_ONLY, 0,
     "-VERIFY_CMDLINE_ONLY"},
    {"verify-only in update-package mode", "-MUP -VERIFY_CMDLINE_ONLY", MUP_MODE, 0, VERIFY_CMDLINE_ONLY, 0, 0, ""},
    {"VHW_PNPID alone stays", "-VHW_PNPID=X", 0, VERIFY_HW_PLUGGEDIN_MODE, 0, 0, 0, "-VHW_PNPID=X"},
    {"device check without product code: no mode", "-VERIFY_HW_PLUGGEDIN_ONLY -VHW_PNPID=X", 0,
     VERIFY_HW_PLUGGEDIN_MODE, 0, 0, 0, ""},
    {"device check", "-VERIFY_HW_PLUGGEDIN_ONLY -VHW_PNPID=X -VHW_PRODCODE=P", VERIFY_HW_PLUGGEDIN_MODE, 0, 0, 0, 0,
     ""},
    {"version check", "-CHECK_VERSION=1.2 -VHW_PNPID=X", CHECK_VERSION_MODE, 0, 0, 0, 0, ""},
    {"32TO64", "-32TO64=C:\\X\\", INSTALL_32TO64_MODE, 0, 0, 0, 0, ""},
    {"install flags", "-PBI -DDG -DPME -DSVI -FCTI -REINSTALL -HIDE_YOR_UNINSTALLER -DISABLE_INI_SETUP_UNINSTALL -RCSF",
     0, 0,
     CFG_PBI | CFG_DDG | NO_DEVICE_RESCAN | CFG_DSVI | CFG_FCTI | REINSTALL | HIDE_UNINSTALLER |
         DISABLE_INI_SETUP_UNINSTALL | RETURN_SUCCESS_OR_FAILURE_ONLY,
     0, 0, ""},
    {"flags of every run but the copy", "-PB0 -PB1 -AWB -EUPGRADEUI -ESRP", STANDARD_PROGBAR | BUSY_PROGBAR, 0,
     ADMIN_WARNING_BOX | ENABLE_UPGRADE_UI | CFG_ESRP, 0, 0, ""},
    {"DUNINSTALLER", "-DUNINSTALLER", 0, 0, DUNINSTALLER | HIDE_UNINSTALLER, 0, 0, ""},
    {"DDIFX and DETECTUSB", "-DDIFX -DETECTUSB", 0, 0, DO_DISABLE_DIFX_INSTALL | DETECT_USB, 0, 0, ""},
    {"PRE clears DETECTUSB", "-DETECTUSB -PRE", 0, 0, 0, DETECT_USB, 0, ""},
    {"PI", "-PI", 0, 0, 0, 0, PREINSTALL_IF_NO_DEVICE, ""},
    {"forced stage with bit 0 shows its interface", "-PRE_CONT_FLAG=\"force,1\" -S", 0, SILENT_MODE, 0, 0, 0, ""},
    {"forced stage without bit 0 stays silent", "-PREINSTALL_FORCE_POST_REGRUN=\"force,2\" -S", SILENT_MODE, 0, 0, 0, 0,
     ""},
    {"PRE's number leaves the run silent", "-PRE=\"force,1\" -S", SILENT_MODE, 0, 0, 0, 0, ""},
    {"CBIS", "-CBIS", 0, 0, CALLED_BY_INSTALLSHIELD, 0, 0, ""},
    {"co-installer caller", "-PNPID_FROM_RQI=root\\x", 0, 0, FROM_RQI, 0, 0, ""},
    {"an install keeps its setup folder for a reinstall", "-EREINSTALLUI", INSTALL_MODE, 0,
     CFG_UDF | ENABLE_REINSTALL_UI, 0, 0, ""},
    {"an uninstall without a saved copy: UDF only", "-U -EREINSTALLUI -PRODCODE=TLVR_NO_SAVED_COPY_7E2D",
     UNINSTALL_MODE, 0, CFG_UDF, ENABLE_REINSTALL_UI, 0, ""},
    {"the INI's GDSO is taken", "-GDSO", 0, 0, 0, 0, 0, ""},
    {"unknown text is left", "-BOGUS", INSTALL_MODE, 0, 0, 0, 0, "-BOGUS"},
};

} // namespace

TEST(SetupSwitches, TypedLineGivesTheRecordWordsAndLeavesOnlyUnknownText)
{
    for (const WordCase& c : kWordCases) {
        SCOPED_TRACE(c.pszRow);
        // Each row needs a new object, because the parse only adds most of its bits and an earlier
        // row's would remain.
        CSetupApp app;
        std::string rest = Parse(app, c.pszLine);
        const SETUP_PARMS& sp = app.m_SetupParms;
        // Comparing with the mask itself demands every bit in it; a test for non-zero would pass
        // with just one.
        EXPECT_EQ(sp.dwMode & c.dwModeSet, c.dwModeSet) << std::hex << sp.dwMode;
        EXPECT_EQ(sp.dwMode & c.dwModeClear, 0u) << std::hex << sp.dwMode;
        EXPECT_EQ(sp.dwSetupConfig & c.ullConfigSet, c.ullConfigSet) << std::hex << sp.dwSetupConfig;
        EXPECT_EQ(sp.dwSetupConfig & c.ullConfigClear, 0u) << std::hex << sp.dwSetupConfig;
        EXPECT_EQ(sp.dwSetupConfig3 & c.ullConfig3Set, c.ullConfig3Set);
        // The rest is compared exactly, so a switch that sets its bit but stays in the line fails
        // too, as does unknown text that is swallowed.
        EXPECT_EQ(rest, c.pszRest);
    }
}

namespace {

// pfnField turns whatever a row is about into one string, so fields of different types share a
// table. Lambdas that capture nothing convert to this plain function pointer.
struct FieldCase {
    const char* pszRow;
    const char* pszLine;
    std::string (*pfnField)(const CSetupApp& app);
    const char* pszExpected;
};

std::string Text(const CString& cs)
{
    return cs.GetString();
}

// The folder as stored, with its closing backslash. Rows cut it from the front of an extraction
// path, so they hold wherever the test program lies: folder plus "setup" leaves "setup".
std::string Folder(const CSetupApp& app)
{
    return app.m_SetupParms.szSetupSrcDir;
}

// Numbers are compared in decimal, so a language given as 0x407 is expected as 4 * 256 + 7 = 1031.
std::string Number(DWORD dw)
{
    return std::to_string(dw);
}

// Several rows join fields, often with "|", to check them at once. The name switches are taken out
// of the line and put back at its end, quoted and once, ahead of the log switch: "-FNAME=TLVRAPP
// -S" becomes "-S -FNAME="TLVRAPP" -L2=detail". Of two names only the last goes on. "-T" counts
// seconds and is stored in milliseconds, 5 as 5000, while 0 leaves the default of 180000.
const FieldCase kFieldCases[] = {
    {"EXTRACT_ALL value", "-EXTRACT_ALL=X",
     [](const CSetupApp& a) { return Text(a.m_SetupParms.csExtractDriversPath); }, "X"},
    {"EXTRACT_ALL without a value", "-EXTRACT_ALL",
     [](const CSetupApp& a) { return Text(a.m_SetupParms.csExtractDriversPath).substr(Folder(a).size()); }, "setup"},
    {"EXTRACT=raw", "-EXTRACT=raw",
     [](const CSetupApp& a) { return Text(a.m_SetupParms.csExtractDriversPath).substr(Folder(a).size()); }, "raw"},
    {"quoted EXTRACT keeps its case", "-EXTRACT=\"C:\\Out\"",
     [](const CSetupApp& a) { return Text(a.m_SetupParms.csExtractDriversPath); }, "C:\\Out"},
    {"T in seconds", "-T=5", [](const CSetupApp& a) { return Number(a.m_SetupParms.dwTimeOut); }, "5000"},
    {"T=0 keeps the default", "-T=0", [](const CSetupApp& a) { return Number(a.m_SetupParms.dwTimeOut); }, "180000"},
    {"a later T wins", "-T=5 -T=9", [](const CSetupApp& a) { return Number(a.m_SetupParms.dwTimeOut); }, "9000"},
    {"VNET version, or newer, service pack", "-VNET=\"v3.5+,1\"",
     [](const CSetupApp& a) {
         // The value is split at the comma: "v3.5+" gives the version without its plus sign and
         // sets bOrNewer, and the 1 behind the comma is the service pack.
         const VERIFY_DOTNET_DATA& d = a.m_SetupParms.VerifyDotNetData;
         return Text(d.csVersion) + " " + Number(d.bOrNewer) + " " + Number(d.nServicePack);
     },
     "v3.5 1 1"},
    {"VNET3+", "-VNET3+",
     [](const CSetupApp& a) {
         // This form has no "=": the version is read out of the switch's own name, and the bare 3
         // is completed to "v3.0".
         const VERIFY_DOTNET_DATA& d = a.m_SetupParms.VerifyDotNetData;
         return Text(d.csVersion) + " " + Number(d.bOrNewer);
     },
     "v3.0 1"},
    {"LANGID in hexadecimal", "-LANGID=0x407", [](const CSetupApp& a) { return Number(a.m_SetupParms.wLangID); },
     "1031"},
    {"uninstall filters default to ALL", "-U",
     [](const CSetupApp& a) {
         // Three filters in a row, so one that was left empty would shorten the expected
         // "ALLALLALL".
         return Text(a.m_SetupParms.csUninstallClassType) + Text(a.m_SetupParms.csUninstallBusType) +
                Text(a.m_SetupParms.csUninstallDeviceID);
     },
     "ALLALLALL"},
    {"co-installer device path upper-cased", "-PNPID_FROM_RQI=\"root\\x\"",
     [](const CSetupApp& a) { return Text(a.m_SetupParms.csPNPIDFromRQI); }, "ROOT\\X"},
    {"co-installer tail in an application uninstall", "-UA -PNPID_FROM_RQI=\"root\\x\"",
     [](const CSetupApp& a) { return Text(a.m_SetupParms.csPNPIDFromRQITail); }, "x"},
    {"FNAME goes on to the children once", "-FNAME=\"Tel Audio\"",
     [](const CSetupApp& a) { return Text(a.m_SetupParms.csFriendlyName) + "|" + Text(a.m_SetupParms.csCmdLine); },
     "Tel Audio| -FNAME=\"Tel Audio\" -L2=detail"},
    {"FNAME given bare goes on quoted", "-FNAME=TLVRAPP -S",
     [](const CSetupApp& a) { return Text(a.m_SetupParms.csFriendlyName) + "|" + Text(a.m_SetupParms.csCmdLine); },
     "TLVRAPP|-S -FNAME=\"TLVRAPP\" -L2=detail"},
    {"the last of two FNAMEs goes on alone", "-FNAME=\"Old\" -FNAME=\"Tel New\"",
     [](const CSetupApp& a) { return Text(a.m_SetupParms.csFriendlyName) + "|" + Text(a.m_SetupParms.csCmdLine); },
     "Tel New| -FNAME=\"Tel New\" -L2=detail"},
    {"YORNAME goes on to the children once", "-YORNAME=\"Tlvr YOR\"",
     [](const CSetupApp& a) { return Text(a.m_SetupParms.csYORName) + "|" + Text(a.m_SetupParms.csCmdLine); },
     "Tlvr YOR| -YORNAME=\"Tlvr YOR\" -L2=detail"},
    {"the default log switch", "", [](const CSetupApp& a) { return Text(a.m_SetupParms.csCmdLine); }, " -L2=detail"},
    {"L2=nodetail", "-L2=nodetail",
     [](const CSetupApp& a) {
         // The three digits are switch given, common folder used and detail wanted: "nodetail"
         // turns off only the last, hence "110".
         const LOG_CFG_PARMS& l = a.m_SetupParms.LogCfgParms;
         return Number(l.bL2Given) + Number(l.bCommonAppDataLog) + Number(l.bDetailLog);
     },
     "110"},
    {"L copies the log", "-L=\"C:\\Logs\\run.log\"",
     [](const CSetupApp& a) { return Text(a.m_SetupParms.LogCfgParms.csLogCopyPath); }, "C:\\Logs\\run.log"},
    {"L1 alone keeps the default result file", "-L1",
     [](const CSetupApp& a) {
         // Just "1" means that the flag is set and the path behind it is empty.
         return Number(a.m_SetupParms.LogCfgParms.bISLogGiven) + Text(a.m_SetupParms.LogCfgParms.csISResultLogPath);
     },
     "1"},
    {"install log name", "",
     [](const CSetupApp& a) { return Text(a.m_SetupParms.LogCfgParms.csLogFileName).substr(0, 12); }, "YOR_INSTALL."},
    {"uninstall log name", "-U", [](const CSetupApp& a) { return Text(a.m_SetupParms.LogCfgParms.csLogFileName); },
     "YOR_UNINSTALL.LOG"},
    {"SCERT has no log", "-SCERT=\"my.cer\"",
     [](const CSetupApp& a) {
         // The log name comes first, so any name there would stand in front of "my.cer".
         return Text(a.m_SetupParms.LogCfgParms.csLogFileName) + Text(a.m_SetupParms.csCertFileName);
     },
     "my.cer"},
    {"PRE", "-PRE", [](const CSetupApp& a) { return Number(a.m_SetupParms.ePreInstallMode); }, "1"},
    {"PRE=force", "-PRE=FORCE", [](const CSetupApp& a) { return Number(a.m_SetupParms.ePreInstallMode); }, "2"},
    {"PRE_CONT_FLAG takes PRE", "-PRE_CONT_FLAG=FORCE -PRE",
     [](const CSetupApp& a) { return Number(a.m_SetupParms.ePreInstallMode); }, "4"},
    {"PREINSTALL_FORCE_POST_REGRUN", "-PREINSTALL_FORCE_POST_REGRUN=\"force, 1\"",
     [](const CSetupApp& a) { return Number(a.m_SetupParms.ePreInstallMode); }, "5"},
    {"the stages' number", "-PRE=\"force, 0x3\"",
     [](const CSetupApp& a) { return Number(a.m_SetupParms.nPreInstallValue); }, "3"},
    {"PPATH list", "-PPATH=\"C:\\A\" -PPATH=B", [](const CSetupApp& a) { return Text(a.m_SetupParms.csParentFilePath); },
     ",C:\\A,B,"},
    {"ZDISABLE_LOGGING turns the default log switch off", "-ZDISABLE_LOGGING=1",
     [](const CSetupApp& a) { return Number(a.m_SetupParms.nDisableLogging) + Text(a.m_SetupParms.csCmdLine); },
     "1-ZDISABLE_LOGGING=1"},
    {"K", "-K=A.EXE,B.EXE", [](const CSetupApp& a) { return Text(a.m_csProcessList); }, "A.EXE,B.EXE"},
    {"INI without a comma stores nothing", "-INI=C:\\A.EXE",
     [](const CSetupApp& a) { return Text(a.m_SetupParms.sINIFileParms.csAltUninstallerFilePath); }, ""},
    {"INI with a comma", "-INI=\"C:\\a.exe , -x\"",
     [](const CSetupApp& a) {
         // The value is split at the comma and the blanks around it are dropped. Without a comma
         // neither part is stored, as the row before this one shows.
         return Text(a.m_SetupParms.sINIFileParms.csAltUninstallerFilePath) + "|" +
                Text(a.m_SetupParms.sINIFileParms.csAltUninstallerCmdLine);
     },
     "C:\\a.exe|-x"},
};

} // namespace

// An uninstall offers the reinstall only from a saved copy that the run's parameter key (the
// product code's key) records in the saved install record's view, where the install wrote it.
TEST(SetupSwitches, ReinstallInAnUninstallNeedsTheSavedCopyOfTheRunsProductKey)
{
    // Gives the recorded InstallPath a folder that really exists.
    testbed::ScratchFolder saved("savedcopy");
    // A switch's value runs up to the next "-": the code has none.
    std::string code = testbed::UniqueName("TlvrRe");
    // The underscore is a replacement the product code's own check accepts.
    for (char& c : code)
        if (c == '-')
            c = '_';
    // The key the parse has to arrive at from "-PRODCODE" alone; the test writes the record there
    // before the parse runs.
    const std::string key = "Software\\" + code;
    struct Row {
        const char* pszName;
        std::string line;
        bool bRecorded;
        bool bReinstall;
    } rows[] = {
        {"uninstall, the product's key records a saved copy", "-U -EREINSTALLUI -PRODCODE=" + code, true, true},
        {"uninstall, nothing recorded", "-U -EREINSTALLUI -PRODCODE=" + code, false, false},
        {"uninstall without the switch", "-U -PRODCODE=" + code, true, false},
        {"install, nothing recorded", "-EREINSTALLUI -PRODCODE=" + code, false, true},
    };
    // Rows one and two have the same line and differ only in the record, so the record alone must
    // decide. The last row has no record either, but an install does not need one.
    for (const Row& row : rows) {
        SCOPED_TRACE(row.pszName);
        if (row.bRecorded) {
            // Written through the same registry view the parse reads. With 32-bit and 64-bit views
            // kept apart, a value put in the other one would not be found.
            ASSERT_TRUE(testbed::RawSetValue(HKEY_LOCAL_MACHINE, key, GetSavedInstallRecordView(), "InstallPath",
                                             REG_SZ, saved.Path()));
        }
        CSetupApp app;
        EXPECT_EQ(Parse(app, row.line.c_str()), "");
        // Case is ignored because the unquoted code is upper-cased when the line is normalised,
        // while key still has the spelling of UniqueName. The registry makes no difference between
        // the two.
        EXPECT_EQ(_stricmp(app.m_SetupParms.szParmsRegKey, key.c_str()), 0) << app.m_SetupParms.szParmsRegKey;
        EXPECT_EQ((app.m_SetupParms.dwSetupConfig & ENABLE_REINSTALL_UI) != 0, row.bReinstall);
        // Must happen in each round: the record of the first row would otherwise make the second,
        // which expects none, find a saved copy.
        testbed::RawDeleteTree(HKEY_LOCAL_MACHINE, key, GetSavedInstallRecordView());
    }
}

// Three things have to come together for the hand-over: the "-CNTNDINST" switch, a 32-bit program
// on 64-bit Windows, and no application mode. Each of the last three rows takes one of them away.
TEST(SetupSwitches, ContinuedInstallIsHandedToThe64BitBuildOnlyByA32BitProgramOn64BitWindows)
{
    struct Row {
        const char* pszRow;
        bool b32BitOn64Bit;
        const char* pszLine;
        bool bHandOver;
    } const rows[] = {
        {"32-bit program on 64-bit Windows", true, "-CNTNDINST", true},
        {"the 64-bit build, or 32-bit Windows", false, "-CNTNDINST", false},
        {"application mode never", true, "-CNTNDINST -APP_MODE", false},
        {"no continuation", true, "-S", false},
    };
    for (const Row& row : rows) {
        // Set up before the application object, so it is in force when that is built and until it
        // is gone.
        testbed::FakeProcessBitness bitness(row.b32BitOn64Bit);
        CSetupApp app;
        Parse(app, row.pszLine);
        EXPECT_EQ((app.m_SetupParms.dwMode & INSTALL_32_ON_64_MODE) != 0, row.bHandOver) << row.pszRow;
    }
}

TEST(SetupSwitches, TypedLineGivesTheRecordFields)
{
    for (const FieldCase& c : kFieldCases) {
        SCOPED_TRACE(c.pszRow);
        CSetupApp app;
        Parse(app, c.pszLine);
        // The field is read while the object is alive and returned as a string of its own, so
        // nothing refers to the object afterwards.
        EXPECT_EQ(c.pfnField(app), c.pszExpected);
    }
}

// Entries keep the order of the line. A repeated "-SM" is listed twice, but a monitor request that
// differs only in case is dropped and the first one's "a" stays. A "-SRM" value without commas is
// the name to watch, with no application.
TEST(SetupSwitches, WindowsToCloseAreListedInOrderAndMonitorRequestsOnce)
{
    CSetupApp app;
    Parse(app, "-SM=APP.EXE,16 -SM=APP.EXE,16 -SWTM=\"My Window\" -SRM=\"a,UTILSTATUS,3\" -SRM=\"A,utilstatus,3\" "
               "-SRM=WIN");
    // The typed "UTILSTATUS" is expected as "UtilStatus": the stored name does not follow the
    // spelling in the line. The number behind an application's name ends up in uMsg, and is 0
    // where none was given.
    struct Expected {
        const char* pszApp;
        const char* pszWindow;
        UINT uMsg;
        DWORD dwFlags;
    } expected[] = {
        {"APP.EXE", "", 16, CLOSE_APP_BY_PROCESS},
        {"APP.EXE", "", 16, CLOSE_APP_BY_PROCESS},
        {"My Window", "", 0, CLOSE_APP_BY_WINDOW_TITLE},
        {"a", "UtilStatus", 3, CLOSE_APP_BY_MONITOR_VALUE},
        {"", "WIN", 0, CLOSE_APP_BY_MONITOR_VALUE},
    };
    // An ASSERT, because the loop below calls GetNext once per expected entry and would run past
    // the end of a shorter list.
    ASSERT_EQ(app.m_lstCloseAppWindows.GetCount(), (int)(sizeof(expected) / sizeof(expected[0])));
    POSITION pos = app.m_lstCloseAppWindows.GetHeadPosition();
    for (const Expected& e : expected) {
        const _CLOSE_APP_WINDOW_DATA& data = app.m_lstCloseAppWindows.GetNext(pos);
        SCOPED_TRACE(e.pszApp);
        EXPECT_STREQ(data.csAppName, e.pszApp);
        EXPECT_STREQ(data.csMonitorValueName, e.pszWindow);
        EXPECT_EQ(data.uExitMsg, e.uMsg);
        EXPECT_EQ(data.dwFlags, e.dwFlags);
    }
    // "-SM", "-SWTM" and "-SRM" all begin with the letter of the silent switch and must not be
    // taken for it.
    EXPECT_EQ(app.m_SetupParms.dwMode & SILENT_MODE, 0u);
}

// The error needs all of these: the root run, update-package mode, verify-only, no co-installer
// caller, and text that is really left. Each row after the first lacks one of them and must
// succeed.
TEST(SetupSwitches, LeftoverTextFailsOnlyTheRootOfAVerifyOnlyUpdatePackageRun)
{
    struct LeftoverCase {
        const char* pszRow;
        const char* pszLine;
        BOOL bRoot;
        BOOL bError;
    } cases[] = {
        {"root verify-only", "-MUP -VERIFY_CMDLINE_ONLY -BOGUS", TRUE, TRUE},
        {"child verify-only", "-MUP -VERIFY_CMDLINE_ONLY -BOGUS", FALSE, FALSE},
        {"root, not verify-only", "-MUP -BOGUS", TRUE, FALSE},
        {"co-installer caller", "-MUP -VERIFY_CMDLINE_ONLY -PNPID_FROM_RQI=X -BOGUS", TRUE, FALSE},
        {"the INI's own keys", "-MUP -VERIFY_CMDLINE_ONLY -S1-S2-S4-S4-PB0-PB1-GDSO -EUPGRADEUI", TRUE, FALSE},
        {"nothing left", "-MUP -VERIFY_CMDLINE_ONLY", TRUE, FALSE},
    };
    for (const LeftoverCase& c : cases) {
        SCOPED_TRACE(c.pszRow);
        CSetupApp app;
        // Any non-null handle marks the root for the parser.
        app.m_SetupParms.hRootMutex = c.bRoot ? GetCurrentProcess() : NULL;
        CString csLine(c.pszLine);
        // The steps of Parse are repeated here without the normaliser, as the lines are in upper
        // case already, and because Parse throws away the return value this test is about.
        app.GetISEmulationParms(csLine);
        app.GetSetupModeInfo(csLine);
        // Returns FALSE only for the left-over error, which is also put into nRetVal and into a
        // start-up message. The checks below hold the three together.
        BOOL bRet = app.GetSetupConfigInfo(csLine);
        // Reset before the checks, so the object never ends with a handle that is no mutex.
        app.m_SetupParms.hRootMutex = NULL;
        EXPECT_EQ(bRet, !c.bError);
        EXPECT_EQ((app.m_SetupParms.nRetVal & RETVAL_CMDLINE_LEFTOVER) != 0, c.bError != FALSE);
        EXPECT_EQ(app.m_csStartupMessages[STARTUP_MSG_LEFTOVER].IsEmpty(), !c.bError);
        // The message quotes just the unknown part: "-MUP" and "-VERIFY_CMDLINE_ONLY" have been
        // cut out by then.
        if (c.bError) {
            EXPECT_STREQ(app.m_csStartupMessages[STARTUP_MSG_LEFTOVER], "ERROR : csTemp = -BOGUS");
        }
    }
}

// A silent run has nobody to ask about a restart. The root settles it for the whole tree by
// setting NO_REBOOT for itself and adding " -NR" to the line kept for its children; a child adds
// nothing of its own.
TEST(SetupSwitches, SilentRootRefusesToRestartAndTellsItsChildren)
{
    for (BOOL bRoot : {TRUE, FALSE}) {
        SCOPED_TRACE(bRoot ? "root" : "child");
        CSetupApp app;
        // Has to be set before the parse, which is where root and child part ways.
        app.m_SetupParms.hRootMutex = bRoot ? GetCurrentProcess() : NULL;
        Parse(app, "-S");
        app.m_SetupParms.hRootMutex = NULL;
        EXPECT_EQ((app.m_SetupParms.dwMode & NO_REBOOT) != 0, bRoot != FALSE);
        // The search includes the blank, so the switch must have been added as a separate word.
        EXPECT_EQ(Text(app.m_SetupParms.csCmdLine).find(" -NR") != std::string::npos, bRoot != FALSE);
    }
}

// The code becomes one key directly below "Software". A backslash would lead to some other key, so
// it is refused, as are "..", a blank and "*". A refused or missing code leaves the default key
// and an empty csProdCode, never a part of the value. A code with hyphens has to be quoted,
// because a bare value ends at the next "-".
TEST(SetupSwitches, ProductCodeIsOneKeyNameOrRefused)
{
    struct ProdCodeCase {
        const char* pszLine;
        const char* pszKey;
        const char* pszProdCode;
    } cases[] = {
        {"-PRODCODE=TLVR_AUDIO.2", "Software\\TLVR_AUDIO.2", "TLVR_AUDIO.2"},
        {"-PRODCODE=\"{1CAB4BF9-BDFF-4FDA-9633-F22EEB518488}\"", "Software\\{1CAB4BF9-BDFF-4FDA-9633-F22EEB518488}",
         "{1CAB4BF9-BDFF-4FDA-9633-F22EEB518488}"},
        {"-PRODCODE", DEFAULT_PARMS_REG_KEY, ""},
        {"-PRODCODE=\"..\\Microsoft\"", DEFAULT_PARMS_REG_KEY, ""},
        {"-PRODCODE=\"A B\"", DEFAULT_PARMS_REG_KEY, ""},
        {"-PRODCODE=..", DEFAULT_PARMS_REG_KEY, ""},
        {"-PRODCODE=\"A*\"", DEFAULT_PARMS_REG_KEY, ""},
    };
    for (const ProdCodeCase& c : cases) {
        SCOPED_TRACE(c.pszLine);
        CSetupApp app;
        std::string rest = Parse(app, c.pszLine);
        EXPECT_STREQ(app.m_SetupParms.szParmsRegKey, c.pszKey);
        EXPECT_STREQ(app.m_SetupParms.csProdCode, c.pszProdCode);
        // A refused value is not left-over text, so it cannot make a verify-only run fail.
        EXPECT_EQ(rest, "") << "the switch is taken, its value refused";
    }
}

TEST(SetupSwitches, SelfDeletingCopyKnowsItselfByNameAndLeavesTheOtherModeSwitches)
{
    char szTemp[MAX_PATH] = {};
    // The folder comes back with its closing backslash, so the names below are put straight behind
    // it.
    ASSERT_TRUE(GetWindowsTempFolder(szTemp, MAX_PATH, FALSE));
    CSetupApp app;
    // Only the path is looked at: no such file is made for this test.
    app.m_csProgramPath = (std::string(szTemp) + "Audio.ZOZE-1A\\ZOZE.EXE").c_str();
    CString csLine("-U -SAVE");
    app.GetSetupModeInfo(csLine);
    // The whole word is compared, not a mask: neither UNINSTALL_MODE nor SAVE_MODE may come in
    // from the line.
    EXPECT_EQ(app.m_SetupParms.dwMode, SELF_DELETE_COPY_MODE);
    EXPECT_STREQ(app.m_SetupParms.LogCfgParms.csLogFileName, "YOR_UNINSTALL_SDEL.LOG");
    // The copy's mode is settled by its path before any switch is read, so the line comes back
    // untouched.
    EXPECT_STREQ(csLine, "-U -SAVE");
}

TEST(SetupSwitches, EveryUninstallSwitchMakesTheSelfDeletingCopyAndNoOtherRunDoes)
{
    testbed::ScratchFolder scratch("swsdel");
    const std::string program = scratch / "Audio\\Setup.exe";
    // A real program file is needed, since the uninstall rows copy the file that m_csProgramPath
    // names.
    ASSERT_TRUE(testbed::CopyTestProgram("OwnX86Hw.exe", program));
    // The uninstall switches are tried with and without application mode. The other rows, the
    // clean-up after a crash among them, must leave no copy behind.
    const struct {
        const char* pszLine;
        bool bCopy;
    } rows[] = {
        {"-U", true},           {"-U -APP_MODE", true}, {"-UA -ITLVAPP7E2D", true}, {"-UDCH", true},
        {"-UDCHU", true},       {"", false},            {"-APP_MODE", false},       {"-SAVE", false},
        {"-CLEAN_UP_AFTER_CRASH", false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.pszLine);
        CSetupApp app;
        // Set before GetSetupModeInfo, which both chooses the mode and makes the copy.
        app.m_csProgramPath = program.c_str();
        CString csLine(row.pszLine);
        app.GetSetupModeInfo(csLine);
        // The path is empty when no copy was made, so it serves as the test for both kinds of row.
        const std::string copy = app.m_SelfDeleteCopy.GetPath().GetString();
        EXPECT_EQ(!copy.empty(), row.bCopy) << copy;
        if (row.bCopy) {
            // Checked while app is still alive, since the copy belongs to one of its members. A
            // path alone would not prove that the file was written.
            EXPECT_TRUE(testbed::FileExists(copy)) << copy;
        }
    }
}

// The self-deleting copy runs as a silent job of its own whatever its line says: only the file the
// uninstall makes - named "ZOZE.EXE", in a folder of its own in the Windows temporary folder whose
// name carries the copy's mark - is taken for it. A program in a folder whose name holds the
// copy's name, a file of that name anywhere else (the copy of a package's program of that name
// too), or another file in a copy's folder runs as what its line asks.
TEST(SetupSwitches, OnlyAFileOfTheCopysNameWhereCopiesAreMadeIsTheSelfDeletingCopy)
{
    char szTemp[MAX_PATH] = {};
    ASSERT_TRUE(GetWindowsTempFolder(szTemp, MAX_PATH, FALSE));
    const std::string temp = szTemp; // with its backslash
    testbed::ScratchFolder scratch("swzoze");
    const std::string uninstaller = scratch / "Audio\\Setup.exe";
    ASSERT_TRUE(testbed::CopyTestProgram("OwnX86Hw.exe", uninstaller));
    // The copy an uninstall really makes.
    CSelfDeleteCopyFile made;
    ASSERT_TRUE(made.Create(UNINSTALL_MODE, uninstaller.c_str()));
    // Apart from the first, the programs named here need not exist: the decision rests on the
    // path. Each false row breaks one condition, be it the file name, the mark in the folder's
    // name, the depth, or the place. The row with "X" behind the temporary folder's name catches a
    // comparison of beginnings that forgets the backslash: "Temp" also begins "TempX".
    const struct {
        const char* what;
        std::string program;
        bool bCopy;
    } rows[] = {
        {"the copy an uninstall made", made.GetPath().GetString(), true},
        {"the copy's name and place in lower case", temp + "audio.zoze-7\\zoze.exe", true},
        {"the copy of a package whose program is called so", temp + "Audio.7\\ZOZE.EXE", false},
        {"a launch folder named like the copy", scratch / "ZOZE.EXE\\Setup.exe", false},
        {"a launch folder holding the name", scratch / "Get ZOZE.EXE here\\Setup.exe", false},
        {"a copy's folder named like the copy", temp + "ZOZE.EXE\\Setup.exe", false},
        {"the right name in a download folder", scratch / "ZOZE.EXE", false},
        {"the right name directly in the temporary folder", temp + "ZOZE.EXE", false},
        {"the right name two folders deep", temp + "Audio.ZOZE-7\\Sub\\ZOZE.EXE", false},
        {"the right name beside a folder named like the temporary one",
         temp.substr(0, temp.size() - 1) + "X\\Audio.ZOZE-7\\ZOZE.EXE", false},
        {"the right folder, another name", temp + "Audio.ZOZE-7\\Setup.exe", false},
        {"the right folder, the name with more before it", temp + "Audio.ZOZE-7\\XZOZE.EXE", false},
        {"the right folder, the name with more after it", temp + "Audio.ZOZE-7\\ZOZE.EXE.EXE", false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(std::string(row.what) + ": " + row.program);
        CSetupApp app;
        app.m_csProgramPath = row.program.c_str();
        // ReadRunMode and GetSetupModeInfo must come to the same answer. If they differed, the
        // start-up would choose its files for another kind of run than the one that follows.
        EXPECT_EQ((app.ReadRunMode("-S") & SELF_DELETE_COPY_MODE) != 0, row.bCopy) << "the start-up's reading";
        CString csLine("-S -SAVE");
        app.GetSetupModeInfo(csLine);
        EXPECT_EQ((app.m_SetupParms.dwMode & SELF_DELETE_COPY_MODE) != 0, row.bCopy) << "the run's mode";
        // "-SAVE" is the counter-check: it must count in an ordinary run and be ignored in the
        // copy.
        EXPECT_EQ((app.m_SetupParms.dwMode & SAVE_MODE) != 0, !row.bCopy) << "the line's own mode";
    }
}

namespace {

// The program file is taken to carry a package (or not) while the object lives.
struct OwnArchiveTakenAs {
    // The function in use is kept in saved before the body replaces it, which the initialiser list
    // guarantees.
    explicit OwnArchiveTakenAs(bool bPacked) : saved(GetArchiveAccess().pfnFindOwnArchive)
    {
        // The table of archive functions is shared by the process, so the change reaches every
        // application object made while this one lives.
        GetArchiveAccess().pfnFindOwnArchive = bPacked ? CarriesOne : CarriesNone;
    }
    // Done in the destructor so that later tests get the real function back however the scope is
    // left.
    ~OwnArchiveTakenAs() { GetArchiveAccess().pfnFindOwnArchive = saved; }
    static BOOL CarriesOne(DWORD* pdwTrailerDistance)
    {
        *pdwTrailerDistance = 16;
        return TRUE;
    }
    static BOOL CarriesNone(DWORD*) { return FALSE; }
    BOOL (*saved)(DWORD*);
};

} // namespace

// The start-up reads the mode of the typed line before anything of the program's folder is read,
// to decide whether the run may read that folder at all: it is the mode the run's own parse gives,
// odd quotes included, and a packed program takes the files of every run that needs its package
// from its archive.
TEST(SetupSwitches, TheModeReadAtStartUpIsTheModeTheParseGives)
{
    // Only these bits are compared. "-S" also sets SILENT_MODE and "-UA" an application bit, which
    // have no part in this decision and would otherwise have to be listed in each row.
    const DWORD kRoadBits = INSTALL_MODE | UNINSTALL_MODE | SAVE_MODE | RESTORE_MODE | PREINSTALL_MODE |
                            CLEAN_UP_AFTER_CRASH_MODE | ARP_WINDOW_CLOSE_MODE | INSTALL_CERT_MODE | COMPRESS_MODE |
                            INSTALL_SELF_EXTRACT_MODE | SELF_DELETE_COPY_MODE;
    // The last three rows are about quotes. In "-PRODCODE="a"b" -U" the "-U" counts, although the
    // number of quotes is odd. Inside the quoted "-PPATH" value it is part of a folder name, and
    // behind "-FNAME="x" y" it is not taken for a switch either. Both readings have to agree on
    // each of them.
    const struct {
        const char* pszLine;
        DWORD dwUnpacked;   // the road bits of the mode, unpacked; packed adds the self-extract bit
        bool bPackedExtracts;
    } rows[] = {
        {"-S", INSTALL_MODE, true},
        {"-S -SAVE", INSTALL_MODE | SAVE_MODE, true},
        {"-S -ZPREINSTALL", INSTALL_MODE | PREINSTALL_MODE, true},
        {"-S -PRE -APP_MODE", INSTALL_MODE, true},
        {"-COMPRESS -S", INSTALL_MODE | COMPRESS_MODE, false},
        {"-S -RESTORE", INSTALL_MODE | RESTORE_MODE, false},
        {"-S -U", UNINSTALL_MODE, false},
        {"-S -UA -IX", UNINSTALL_MODE, false},
        {"-S -UDCH", UNINSTALL_MODE, false},
        {"-S -CLEAN_UP_AFTER_CRASH", CLEAN_UP_AFTER_CRASH_MODE, false},
        {"-S -ARPWCLOSE2", ARP_WINDOW_CLOSE_MODE, false},
        {"-S -SCERT", INSTALL_CERT_MODE, false},
        {"-S -PRODCODE=\"a\"b\" -U -IX", UNINSTALL_MODE, false},
        {"-S -PPATH=\"C:\\a -U b\" -PRODCODE=x", INSTALL_MODE, true},
        {"-S -FNAME=\"x\" y -U", INSTALL_MODE, true},
    };
    testbed::ScratchFolder scratch("swread");
    for (const bool bPacked : {false, true}) {
        // Declared outside the inner loop, so it is in place before each application object is
        // built and outlasts it.
        OwnArchiveTakenAs archive(bPacked);
        for (const auto& row : rows) {
            SCOPED_TRACE(std::string(bPacked ? "packed: " : "unpacked: ") + row.pszLine);
            CSetupApp app;
            // An ordinary name outside the temporary folder's copy folders, so that the line and
            // not the path decides the mode.
            app.m_csProgramPath = (scratch / "Setup.exe").c_str();
            CString csLine(row.pszLine);
            NormalizeCommandLine(csLine);
            // Called before Parse, as at start-up: the result cannot lean on anything the parse
            // stores in the object. The line is normalised first, because Parse does the same with
            // its own copy.
            const DWORD dwRead = app.ReadRunMode(csLine);
            Parse(app, row.pszLine);
            // For "-S -SAVE" a packed program is expected to have INSTALL_SELF_EXTRACT_MODE on top
            // of the two install bits; for "-S -U" the mode is the same packed or not.
            const DWORD dwExpected =
                row.dwUnpacked | (bPacked && row.bPackedExtracts ? INSTALL_SELF_EXTRACT_MODE : 0);
            // Both readings are held against the expected value and not just against each other,
            // so a mistake they share is found as well.
            EXPECT_EQ(app.m_SetupParms.dwMode & kRoadBits, dwExpected);
            EXPECT_EQ(dwRead & kRoadBits, dwExpected);
        }
    }
}

TEST(SetupSwitches, AudioServiceMarkerLivesWithTheRunAndOthersMayOnlyWaitOnIt)
{
    // The marker's name is global to the machine, so tests using it must not overlap. The lock
    // stands outside the inner block and still covers the last check.
    testbed::SharedStateLock lock("QvAudioSvcMutex");
    {
        // The inner block ends the life of the object, and with it the marker, before the check
        // that follows the block.
        CSetupApp app;
        Parse(app, "-DQVAUDIOSVC");
        EXPECT_TRUE(app.m_SetupParms.dwSetupConfig & DQVAUDIOSVC_MODE);
        // READ_CONTROL is all that is needed to read the access list.
        HANDLE hRead = OpenMutexA(READ_CONTROL, FALSE, "Global\\YOR_DQVAUDIOSVC");
        ASSERT_NE(hRead, (HANDLE)NULL);
        PACL pDacl = nullptr;
        PSECURITY_DESCRIPTOR pSD = nullptr;
        // pDacl points into the block returned in pSD, so only pSD is freed below, and not before
        // the loop is done with the list.
        ASSERT_EQ(GetSecurityInfo(hRead, SE_KERNEL_OBJECT, DACL_SECURITY_INFORMATION, nullptr, nullptr, &pDacl,
                                  nullptr, &pSD),
                  (DWORD)ERROR_SUCCESS);
        ASSERT_NE(pDacl, nullptr) << "a NULL access list lets anyone take the marker over";
        PSID pEveryone = nullptr;
        // "S-1-1-0" is the well-known identifier of Everyone; unlike the group's name it is the
        // same in each language of Windows.
        ASSERT_TRUE(ConvertStringSidToSidA("S-1-1-0", &pEveryone));
        for (DWORD i = 0; i < pDacl->AceCount; ++i) {
            ACCESS_ALLOWED_ACE* pAce = nullptr;
            ASSERT_TRUE(GetAce(pDacl, i, reinterpret_cast<void**>(&pAce)));
            // The identifier is stored inside the entry, beginning at SidStart, which is why that
            // member's address is passed on.
            if (EqualSid(&pAce->SidStart, pEveryone)) {
                // Compared for equality, so any additional right, such as changing the access
                // list, fails the test.
                EXPECT_EQ(pAce->Mask, (DWORD)(SYNCHRONIZE | READ_CONTROL)) << "others may wait on it and read its owner, nothing more";
            }
        }
        LocalFree(pEveryone);
        LocalFree(pSD);
        // Must come before the block ends: a named mutex lives until its last handle is closed,
        // and this one would keep it open for the check below.
        CloseHandle(hRead);
    }
    // Opening by name fails once no handle is left, which shows that the run closed its own.
    EXPECT_EQ(OpenMutexA(SYNCHRONIZE, FALSE, "Global\\YOR_DQVAUDIOSVC"), (HANDLE)NULL) << "closed with the run";
}

TEST(SetupSwitches, AnAudioServiceMarkerAnotherAccountMadeIsNotTakenOver)
{
    testbed::SharedStateLock lock("QvAudioSvcMutex");
    // The name has to be taken before the parse, so that the run meets an existing object instead
    // of making one.
    testbed::SquattedName squatter("Global\\YOR_DQVAUDIOSVC");
    ASSERT_TRUE(squatter.IsHeld());
    // Started before the run, to catch the line that the parse writes.
    testbed::ScopedRunLog log;
    CSetupApp app;
    Parse(app, "-DQVAUDIOSVC");
    // The switch itself still counts; only the marker is given up.
    EXPECT_TRUE(app.m_SetupParms.dwSetupConfig & DQVAUDIOSVC_MODE);
    // An invalid handle means the run has let go of the object it found. Holding on would keep the
    // name in existence even after the other account had closed it.
    EXPECT_FALSE(app.m_hDQVAudioSvcMutex.IsValid()) << "the run keeps another account's object alive as its marker";
    EXPECT_TRUE(log.Contains("the mutex Global\\YOR_DQVAUDIOSVC exists and it is owned by another account: not used"));
}
