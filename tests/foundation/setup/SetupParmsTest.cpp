// The setup-parameters record: its defaults, its flag words and the values that land in its
// fixed-size fields.
#include "foundation/setup/SetupParms.h"

#include "testbed/RunLog.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Checks the setup record from three sides: the values it holds after ApplySetupParmsDefaults, how
// the calls that write its folder and key fields take or refuse text, and which bits its flag
// words use. The cases build a fresh SETUP_PARMS, and where a later setter is under test the
// defaults go in first, so that a refused value leaves a known text behind. A refusal has to show
// in the return value, in the field and as a failure line in the run log. The tests share
// constants and a bit counter but no changing state, so they can run in any order.
struct TextDefault {
    const char* pszField;
    // Held by value as a CString, so that one table takes both the CString members and the plain
    // character field szSetupSrcDir.
    CString csActual;
    const char* pszExpected;
};

// Every value is widened to 64 bits, so flags, enums, counts and handles fit one table and one
// comparison loop. The widest entry, dwSetupConfig, has flags above bit 31 and would lose them in
// a DWORD.
struct NumberDefault {
    const char* pszField;
    ULONGLONG ullActual;
    ULONGLONG ullExpected;
};

// Has no closing backslash, so the expected C:\windows\Temp\SETUP.LOG also shows that a separator
// is put in.
const char kWindows[] = "C:\\windows";
// Already ends in a backslash and is expected back unchanged; a folder without one is a row of the
// next test.
const char kProgramFolder[] = "C:\\Pkg\\Setup\\";

// Returns how many bits are set, 0 for 0. The flag tests use it to prove that a constant is
// exactly one bit.
int CountBits(ULONGLONG ull)
{
    int n = 0;
    // Each pass clears the lowest set bit, so the loop runs once per set bit. For 12 (1100): 12 &
    // 11 gives 8, 8 & 7 gives 0, and n ends at 2.
    for (; ull; ull &= ull - 1)
        ++n;
    return n;
}

} // namespace

TEST(SetupParms, DefaultsOfARunOn64BitWindows)
{
    SETUP_PARMS sp;
    // An ASSERT, because after a failed call the long tables below would only report follow-on
    // mismatches.
    ASSERT_TRUE(ApplySetupParmsDefaults(&sp, kWindows, kProgramFolder, TRUE));

    // The table copies the fields when it is built, so it has to come after the defaults have been
    // applied.
    const TextDefault texts[] = {
        {"csInstallTag", sp.csInstallTag, ""},
        {"csISLogPath", sp.csISLogPath, "C:\\windows\\Temp\\SETUP.LOG"},
        {"csUninstallClassType", sp.csUninstallClassType, ""},
        {"csUninstallBusType", sp.csUninstallBusType, ""},
        {"csUninstallDeviceID", sp.csUninstallDeviceID, ""},
        {"csParentFilePath", sp.csParentFilePath, ","},
        {"csFriendlyName", sp.csFriendlyName, ""},
        {"csCertFileName", sp.csCertFileName, "telvoric.cer"},
        {"csCmdLine", sp.csCmdLine, ""},
        {"csExtractDriversPath", sp.csExtractDriversPath, ""},
        {"csAltUninstallerFilePath", sp.sAltUninstallerFileParms.csAltUninstallerFilePath, ""},
        {"csAltUninstallerFriendlyName", sp.sAltUninstallerFileParms.csAltUninstallerFriendlyName,
         "Application"},
        {"csYORName", sp.csYORName, ""},
        {"szParmsRegKey", sp.szParmsRegKey, "Software\\Tlvr_Yor_Parms"},
        {"szSetupSrcDir", sp.szSetupSrcDir, "C:\\Pkg\\Setup\\"},
        {"csMUPLogFile", sp.csMUPLogFile, ""},
        {"csProdCode", sp.csProdCode, ""},
        {"csSetup32FileName", sp.FileCfgParms.csSetup32FileName, "SETUP.EXE"},
        {"csSetup64FileName", sp.FileCfgParms.csSetup64FileName, "SETUP64.EXE"},
        {"csEncodedDIFxFileName", sp.FileCfgParms.csEncodedDIFxFileName, "DIFAPI64.DLL"},
        {"csNet3InstallFileName", sp.FileCfgParms.csNet3InstallFileName, "dotnetfx3setup.exe"},
        {"csNet3Install32FileName", sp.FileCfgParms.csNet3Install32FileName, "dotnetfx3.exe"},
        {"csNet3Install64FileName", sp.FileCfgParms.csNet3Install64FileName,
         "dotnetfx3_x64.exe"},
        {"csSplashScreenFile", sp.FileCfgParms.csSplashScreenFile, ""},
        {"csProgramFileSubPath", sp.FileCfgParms.csProgramFileSubPath, "Telvoric"},
        {"csDirectXInstallFileName", sp.FileCfgParms.csDirectXInstallFileName, ""},
        {"csLogFileName", sp.LogCfgParms.csLogFileName, ""},
        {"csLogCopyPath", sp.LogCfgParms.csLogCopyPath, ""},
        {"csISResultLogPath", sp.LogCfgParms.csISResultLogPath, ""},
        {"csPINISwitch", sp.csPINISwitch, ""},
        {"csEULATitle", sp.csEULATitle, ""},
        {"szIconFile[0]", sp.sProgBarIconData.szIconFile[0], ""},
    };
    // EXPECT rather than ASSERT lets one run report each wrong field, and the field name in the
    // message is the only hint to which row failed.
    for (const TextDefault& t : texts)
        EXPECT_STREQ(t.pszExpected, (LPCSTR)t.csActual) << "field: " << t.pszField;

    // Handles go through ULONG_PTR first, because a pointer has to become an integer of its own
    // size before it is widened. The two list entries compare element counts, so 0 means an empty
    // list.
    const NumberDefault numbers[] = {
        {"dwMode", sp.dwMode, 0},
        {"dwSetupConfig", sp.dwSetupConfig, 0},
        {"dwSetupConfig3", sp.dwSetupConfig3, 0},
        {"nRetVal", sp.nRetVal, 0},
        {"dwTimeOut", sp.dwTimeOut, 180000},
        {"dwUserDefineEnumDeviceToInstall", sp.dwUserDefineEnumDeviceToInstall, 239},
        {"nISResultCode", sp.nISResultCode, 1},
        {"dwFNameDeviceStatus", sp.dwFNameDeviceStatus, 4},
        {"dwIconClass", sp.sProgBarIconData.dwIconClass, 0},
        {"nIconFileCnt", sp.sProgBarIconData.nIconFileCnt, 1},
        {"ePreInstallMode", sp.ePreInstallMode, 0},
        {"bDeviceUninstalled", sp.bDeviceUninstalled, 0},
        {"dwHWRetVal", sp.dwHWRetVal, 0},
        {"nInstallAppResultCode", sp.nInstallAppResultCode, 0},
        {"hRootMutex", (ULONGLONG)(ULONG_PTR)sp.hRootMutex, 0},
        {"hRootNoRQIMutex", (ULONGLONG)(ULONG_PTR)sp.hRootNoRQIMutex, 0},
        {"hResInstance", (ULONGLONG)(ULONG_PTR)sp.hResInstance, 0},
        {"bVerify", sp.VerifyDotNetData.bVerify, 0},
        {"b64BitOS", sp.b64BitOS, 1},
        {"bPINI", sp.bPINI, 0},
        {"bL2Given", sp.LogCfgParms.bL2Given, 0},
        {"bDetailLog", sp.LogCfgParms.bDetailLog, 0},
        {"bCommonAppDataLog", sp.LogCfgParms.bCommonAppDataLog, 0},
        {"nDisableAppRollback", sp.nDisableAppRollback, 2},
        {"nDisableLogging", sp.nDisableLogging, 2},
        {"nDisableInstallAppSection", sp.nDisableInstallAppSection, 2},
        {"wLangID", sp.wLangID, 0},
        {"dwRunPhase", sp.dwRunPhase, 0},
        {"dwWAFlags", sp.dwWAFlags, 0},
        {"dwRebootChoice", sp.dwRebootChoice, 0},
        {"dwSSEValue", sp.dwSSEValue, 0},
        {"dwSetup64FileNameFlags", sp.FileCfgParms.dwSetup64FileNameFlags, 0},
        {"dwInstallCertMode", sp.dwInstallCertMode, 0},
        {"dwAppInstallState", sp.dwAppInstallState, 0},
        {"bYORNameGiven", sp.bYORNameGiven, 0},
        {"lstServiceIniData count", (ULONGLONG)sp.lstServiceIniData.GetCount(), 0},
        {"lstSplashPictures count", (ULONGLONG)sp.SplashCfg.lstSplashPictures.GetCount(), 0},
        {"m_ProgBarData.m_nMax", sp.m_ProgBarData.m_nMax, 100},
        {"m_ProgBarData.m_nStart", sp.m_ProgBarData.m_nStart, 1},
        {"m_ProgBarData.m_nTicksPerStep", sp.m_ProgBarData.m_nTicksPerStep, 20},
    };
    for (const NumberDefault& n : numbers)
        EXPECT_EQ(n.ullExpected, n.ullActual) << "field: " << n.pszField;

    // This prompt is wide text, so it cannot join the CString table above and is compared as a
    // std::wstring.
    EXPECT_EQ(std::wstring(L"USB Device not plugged in. Please plug in device to continue, or "
                           L"click Cancel to abort installation"),
              sp.csPromptPlugInDevice);
    EXPECT_STREQ("Software\\TlvrGYORProgBar", (LPCSTR)sp.m_ProgBarData.m_csRegKey);
    EXPECT_EQ(nullptr, sp.pInstall);
    EXPECT_EQ(nullptr, sp.pUninstall);
}

TEST(SetupParms, DefaultsThatFollowTheFoldersAndBitness)
{
    struct Case {
        const char* pszRow;
        const char* pszWindows;
        const char* pszProgram;
        BOOL b64BitOS;
        const char* pszISLogPath;
        const char* pszSetupSrcDir;
        const char* pszDIFx;
    } cases[] = {
        {"32-bit Windows", "C:\\WINNT", "D:\\Pkg\\", FALSE, "C:\\WINNT\\Temp\\SETUP.LOG",
         "D:\\Pkg\\", "DIFAPI32.DLL"},
        {"program folder gets its backslash", "C:\\windows", "D:\\Pkg", TRUE,
         "C:\\windows\\Temp\\SETUP.LOG", "D:\\Pkg\\", "DIFAPI64.DLL"},
        {"Windows folder ending in a backslash", "C:\\windows\\", "D:\\", TRUE,
         "C:\\windows\\Temp\\SETUP.LOG", "D:\\", "DIFAPI64.DLL"},
    };
    for (const Case& c : cases) {
        // A new record for each row keeps a value from the row before from passing as this row's
        // result.
        SETUP_PARMS sp;
        EXPECT_TRUE(ApplySetupParmsDefaults(&sp, c.pszWindows, c.pszProgram, c.b64BitOS))
            << "row: " << c.pszRow;
        EXPECT_STREQ(c.pszISLogPath, (LPCSTR)sp.csISLogPath) << "row: " << c.pszRow;
        EXPECT_STREQ(c.pszSetupSrcDir, sp.szSetupSrcDir) << "row: " << c.pszRow;
        EXPECT_STREQ(c.pszDIFx, (LPCSTR)sp.FileCfgParms.csEncodedDIFxFileName)
            << "row: " << c.pszRow;
        // Turns the BOOL into exactly 1 or 0, the two values the field is expected to hold.
        EXPECT_EQ(c.b64BitOS ? 1u : 0u, sp.b64BitOS) << "row: " << c.pszRow;
    }
}

TEST(SetupParms, ProgramFolderTooLongForTheFieldIsRefusedNotCut)
{
    // 258 characters and the backslash added make 259: the most the field holds.
    std::string fits = "C:\\" + std::string(255, 'a');
    // 259 characters with no closing backslash: adding one would make 260, a single character over
    // the limit.
    std::string tooLong = fits + "b";
    SETUP_PARMS sp;
    EXPECT_TRUE(ApplySetupParmsDefaults(&sp, kWindows, fits.c_str(), TRUE));
    // The closing backslash must survive at the very limit, since dropping it would be another way
    // of cutting the path.
    EXPECT_EQ(fits + "\\", std::string(sp.szSetupSrcDir));

    // A second record, because the first already holds the folder that fitted and could not show
    // an empty field.
    SETUP_PARMS spLong;
    // Opened after the call that succeeds, so the failure line looked for belongs to the refused
    // call.
    testbed::ScopedRunLog runLog;
    EXPECT_FALSE(ApplySetupParmsDefaults(&spLong, kWindows, tooLong.c_str(), TRUE));
    EXPECT_TRUE(runLog.Contains("[***FAILURE***]: ApplySetupParmsDefaults"));
    // The field stays empty instead of holding the first 259 characters, which would name a
    // different folder.
    EXPECT_STREQ("", spLong.szSetupSrcDir);
    EXPECT_STREQ("telvoric.cer", (LPCSTR)spLong.csCertFileName);  // the rest is still set
}

TEST(SetupParms, ProductCodeMakesTheParameterKey)
{
    // The prefix and the code together fill the array but for the terminating zero: 9 + (size - 1
    // - 9) = size - 1. With a size of 260 that would be 250 characters of code and a key of 259.
    const std::string longestCode(SETUP_PARMS_PATH_SIZE - 1 - 9, 'P');  // "Software\" is 9
    // Each refused row expects the default key in full, so neither a shortened nor a half-written
    // key would pass.
    const struct Case {
        const char* pszRow;
        std::string code;
        BOOL bExpected;
        std::string key;
    } cases[] = {
        {"a product code", "{1A2B-3C}", TRUE, "Software\\{1A2B-3C}"},
        {"the longest code that fits", longestCode, TRUE, "Software\\" + longestCode},
        {"one character too many", longestCode + "Q", FALSE, "Software\\Tlvr_Yor_Parms"},
        {"empty code would name HKLM\\Software", "", FALSE, "Software\\Tlvr_Yor_Parms"},
        {"a backslash would reach another key", "..\\Microsoft", FALSE,
         "Software\\Tlvr_Yor_Parms"},
    };
    for (const Case& c : cases) {
        SETUP_PARMS sp;
        // Puts the default key in place first; the refused rows prove that it is still there
        // afterwards.
        ApplySetupParmsDefaults(&sp, kWindows, kProgramFolder, TRUE);
        // Created for each row after the defaults, so that a failure line from an earlier row
        // cannot satisfy this one.
        testbed::ScopedRunLog runLog;
        EXPECT_EQ(c.bExpected, SetParmsRegKeyFromProdCode(&sp, c.code.c_str()))
            << "row: " << c.pszRow;
        EXPECT_EQ(c.key, std::string(sp.szParmsRegKey)) << "row: " << c.pszRow;
        // Checks both directions: a refused code must leave a failure line and an accepted one
        // must not.
        EXPECT_EQ(!c.bExpected, runLog.Contains("[***FAILURE***]: SetParmsRegKeyFromProdCode"))
            << "row: " << c.pszRow;
    }
}

TEST(SetupParms, FolderFrom32To64BecomesTheSetupSourceFolder)
{
    // The drive part and the closing backslash take 4 characters, so the whole text is 3 + (size -
    // 5) + 1 = size - 1, which leaves room for the terminating zero.
    const std::string longest = "C:\\" + std::string(SETUP_PARMS_PATH_SIZE - 1 - 4, 'a') + "\\";
    // For the two refused rows the expected folder is kProgramFolder, the one the defaults have
    // just stored.
    const struct Case {
        const char* pszRow;
        std::string folder;
        BOOL bExpected;
        std::string setupSrcDir;
    } cases[] = {
        {"a folder", "C:\\WINDOWS\\Tlvr\\x86\\", TRUE, "C:\\WINDOWS\\Tlvr\\x86\\"},
        {"the longest folder that fits", longest, TRUE, longest},
        {"one character too many", longest + "b", FALSE, kProgramFolder},
        {"empty folder", "", FALSE, kProgramFolder},
    };
    for (const Case& c : cases) {
        SETUP_PARMS sp;
        // Without this call a refused folder would leave nothing recognisable to compare with.
        ApplySetupParmsDefaults(&sp, kWindows, kProgramFolder, TRUE);
        testbed::ScopedRunLog runLog;
        EXPECT_EQ(c.bExpected, SetSetupSrcDirFromSwitch(&sp, c.folder.c_str()))
            << "row: " << c.pszRow;
        EXPECT_EQ(c.setupSrcDir, std::string(sp.szSetupSrcDir)) << "row: " << c.pszRow;
        EXPECT_EQ(!c.bExpected, runLog.Contains("[***FAILURE***]: SetSetupSrcDirFromSwitch"))
            << "row: " << c.pszRow;
    }
}

TEST(SetupParms, ModeBitsAreDistinctAndLeaveOnlyTheUnusedBitFree)
{
    // The list is kept by hand: a flag that exists only in the header is not checked until it is
    // added here, and the expected mask at the end then has to change with it.
    const DWORD adwMode[] = {
        INSTALL_MODE, UNINSTALL_MODE, SELF_DELETE_COPY_MODE, CONTINUED_INSTALL_MODE,
        INSTALL_INI_FILE_MODE, VERIFY_HW_PLUGGEDIN_MODE, INSTALL_INF_DIRECTIVE_MODE, SAVE_MODE,
        RESTORE_MODE, CHECK_VERSION_MODE, CLEAN_UP_AFTER_CRASH_MODE, STANDARD_PROGBAR,
        BUSY_PROGBAR, NO_SPLASH, NO_INITIAL_PROGBAR, UNINSTALL_DCH_MODE, PREINSTALL_MODE,
        APP_MODE, INSTALL_32_ON_64_MODE, FROM_URI_MODE, INSTALL_CERT_MODE, UNINSTALL_APP_MODE,
        INSTALL_INSTALL_PATH_MODE, COMPRESS_MODE, INSTALL_SELF_EXTRACT_MODE, MUP_MODE,
        ARP_WINDOW_CLOSE_MODE, INSTALL_32TO64_MODE, NO_REBOOT_UNINSTALL, NO_REBOOT, SILENT_MODE,
    };
    DWORD dwAll = 0;
    for (DWORD dw : adwMode) {
        EXPECT_EQ(1, CountBits(dw)) << std::hex << dw;
        // Has to come before the OR below; afterwards each bit would look as if it had been named
        // twice.
        EXPECT_EQ(0u, dwAll & dw) << "bit named twice: " << std::hex << dw;
        dwAll |= dw;
    }
    // 0x400000 is bit 22, the one bit no mode uses, so the union must be 0xFFBFFFFF. Together with
    // the single-bit check this means 31 modes on 31 bits.
    EXPECT_EQ(0xFFFFFFFFu & ~0x400000u, dwAll);
}

TEST(SetupParms, SetupConfigBitsAreDistinctAndLeaveOnlyTheUnusedBitsFree)
{
    const ULONGLONG aullConfig[] = {
        DO_DISABLE_DIFX_INSTALL, RETURN_SUCCESS_OR_FAILURE_ONLY, DISPLAY_EULA, CFG_DRH,
        DETECT_USB, DISABLE_SELF_DELETE, UNINSTALL_REBOOT_INSTALL, CFG_UDF, REFRESH_CONTROL_PANEL,
        CFG_UBI, CFG_PBI, ENGINE_FLAG_13, UNINSTALLING_OLD_DRIVERS, ENGINE_FLAG_16,
        IS_LOG_REQUESTED, FORCE_PREINSTALL_UNINSTALL, CFG_FCTI, ADMIN_WARNING_BOX, REBOOT_REQUIRED,
        CFG_FR, INF_UNINSTALL, NORMAL_PREINSTALL_UNINSTALL, CLOSE_ARP_WINDOW_AT_EXIT,
        SELF_DELETE_AT_EXIT, NO_DEVICE_RESCAN, CFG_DDG, SELF_DELETE_BY_NAME, ENGINE_FLAG_30,
        URI_SET_UP, EXTRACT_ONLY, MUP_FORCE, RECORD_FOR_UNINSTALL, MUP_EXTRACT,
        VERIFY_CMDLINE_ONLY, SETUP_FOR_RUNONCE, CALLED_BY_INSTALLSHIELD, ENGINE_FLAG_43,
        ROOT_INSTANCE, CFG_ESRP, REINSTALL, FROM_COINST_UNINST, ALT_UNINSTALLER,
        FROM_IS_MSI_UNINSTALL, FROM_IS_REFRESH, INSTALL_RUN, ENABLE_UPGRADE_UI,
        ENABLE_REINSTALL_UI, FROM_RQI, HIDE_UNINSTALLER, DISABLE_INI_SETUP_UNINSTALL,
        DISABLE_REFRESH, SSE_GIVEN, CFG_DSVI, DUNINSTALLER, DQVAUDIOSVC_MODE,
    };
    // Bit numbers, not masks. A new flag that takes one of these bits has to be added to the list
    // above and its number removed here, or the final comparison fails.
    const int anUnused[] = {7, 10, 14, 37, 38, 41, 42, 62, 63};
    ULONGLONG ullAll = 0;
    for (ULONGLONG ull : aullConfig) {
        EXPECT_EQ(1, CountBits(ull)) << std::hex << ull;
        EXPECT_EQ(0u, ullAll & ull) << "bit named twice: " << std::hex << ull;
        ullAll |= ull;
    }
    // Starts from all 64 bits and takes out the free ones: n = 7 clears 0x80. That leaves 55 bits,
    // one for each flag listed.
    ULONGLONG ullExpected = ~0ULL;
    // The shift needs 1ULL, because a plain int 1 cannot be moved to bit 37 or beyond.
    for (int n : anUnused)
        ullExpected &= ~(1ULL << n);
    EXPECT_EQ(ullExpected, ullAll);

    const ULONGLONG aullConfig3[] = {PREINSTALL_IF_NO_DEVICE, EXTRACT_RAW, MMDEVICE_SPKR_MIC_WA};
    ULONGLONG ullAll3 = 0;
    for (ULONGLONG ull : aullConfig3)
        ullAll3 |= ull;
    // Only the union is compared here: the three flags together must fill the lowest three bits
    // and set nothing above them.
    EXPECT_EQ(0x7u, ullAll3);
}

TEST(SetupParms, UpperHalfOfSetupConfigLeavesTheLowerHalfAlone)
{
    // nBit repeats the position as a plain number, so the constant is checked against something
    // other than itself.
    const struct Case {
        const char* pszName;
        ULONGLONG ullBit;
        int nBit;
    } cases[] = {
        {"EXTRACT_ONLY", EXTRACT_ONLY, 32},
        {"CALLED_BY_INSTALLSHIELD", CALLED_BY_INSTALLSHIELD, 40},
        {"ROOT_INSTANCE", ROOT_INSTANCE, 44},
        {"FROM_RQI", FROM_RQI, 54},
        {"DQVAUDIOSVC_MODE", DQVAUDIOSVC_MODE, 61},
    };
    for (const Case& c : cases) {
        SETUP_PARMS sp;
        // Starts with low-half flags only. The last check of the loop depends on this, as it
        // compares the whole 64-bit word with the saved low half.
        sp.dwSetupConfig = REBOOT_REQUIRED | DO_DISABLE_DIFX_INSTALL | URI_SET_UP;
        const DWORD dwLowBefore = (DWORD)(sp.dwSetupConfig & 0xFFFFFFFFu);
        sp.dwSetupConfig |= c.ullBit;
        EXPECT_EQ(dwLowBefore, (DWORD)(sp.dwSetupConfig & 0xFFFFFFFFu)) << c.pszName;
        // Comparing the entire upper half shows that no other bit came along: for ROOT_INSTANCE,
        // 44 - 32 = 12, so it must read 0x1000.
        EXPECT_EQ(1u << (c.nBit - 32), (DWORD)(sp.dwSetupConfig >> 32)) << c.pszName;
        // The complement has to be made at 64 bits. That of a 32-bit value would widen with zeros
        // above and wipe the upper half along with the flag.
        sp.dwSetupConfig &= ~c.ullBit;
        EXPECT_EQ((ULONGLONG)dwLowBefore, sp.dwSetupConfig) << c.pszName;
    }
}
