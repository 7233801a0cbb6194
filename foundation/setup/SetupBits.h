// The bits of the setup parameters' three flag words: dwMode (what the run does), dwSetupConfig
// (how, one 64-bit word) and dwSetupConfig3. Each bit is named here once; code everywhere else
// names it. The switch that sets a bit is given where one does.
#pragma once

#include <windows.h>

// ---- dwMode (32 bits) ----
constexpr DWORD INSTALL_MODE               = 0x00000001; // default; "SAVE", "RESTORE", "ZPREINSTALL"
constexpr DWORD UNINSTALL_MODE             = 0x00000002; // "-U", "UA", "UDCH", "UDCHU"
constexpr DWORD SELF_DELETE_COPY_MODE      = 0x00000004; // running as the self-deleting copy "ZOZE.EXE"
constexpr DWORD CONTINUED_INSTALL_MODE     = 0x00000008; // "CNTNDINST"
constexpr DWORD INSTALL_INI_FILE_MODE      = 0x00000010; // set together with APP_MODE
constexpr DWORD VERIFY_HW_PLUGGEDIN_MODE   = 0x00000020; // "VERIFY_HW_PLUGGEDIN_ONLY"
constexpr DWORD INSTALL_INF_DIRECTIVE_MODE = 0x00000040; // an InstallInf directive pass
constexpr DWORD SAVE_MODE                  = 0x00000080; // "SAVE"
constexpr DWORD RESTORE_MODE               = 0x00000100; // "RESTORE"
constexpr DWORD CHECK_VERSION_MODE         = 0x00000200; // "CHECK_VERSION"
constexpr DWORD CLEAN_UP_AFTER_CRASH_MODE  = 0x00000400; // "CLEAN_UP_AFTER_CRASH"
constexpr DWORD STANDARD_PROGBAR           = 0x00000800; // "PB0"
constexpr DWORD BUSY_PROGBAR               = 0x00001000; // "PB1"
constexpr DWORD NO_SPLASH                  = 0x00002000; // "S1"
constexpr DWORD NO_INITIAL_PROGBAR         = 0x00004000; // "S2"
constexpr DWORD UNINSTALL_DCH_MODE         = 0x00008000; // "UDCH", "UDCHU"
constexpr DWORD PREINSTALL_MODE            = 0x00010000; // "ZPREINSTALL"
constexpr DWORD APP_MODE                   = 0x00020000; // "APP_MODE"
constexpr DWORD INSTALL_32_ON_64_MODE      = 0x00040000; // "CNTNDINST" on 64-bit Windows
constexpr DWORD FROM_URI_MODE              = 0x00080000; // "FROM_URI"
constexpr DWORD INSTALL_CERT_MODE          = 0x00100000; // "SCERT"
constexpr DWORD UNINSTALL_APP_MODE         = 0x00200000; // "UA"; "-U" in application mode
// 0x00400000 is not used.
constexpr DWORD INSTALL_INSTALL_PATH_MODE  = 0x00800000; // an install path names its own installer
constexpr DWORD COMPRESS_MODE              = 0x01000000; // "-COMPRESS"
constexpr DWORD INSTALL_SELF_EXTRACT_MODE  = 0x02000000; // the own file carries an archive
constexpr DWORD MUP_MODE                   = 0x04000000; // "MUP"
constexpr DWORD ARP_WINDOW_CLOSE_MODE      = 0x08000000; // "ARPWCLOSE2"
constexpr DWORD INSTALL_32TO64_MODE        = 0x10000000; // "32TO64"
constexpr DWORD NO_REBOOT_UNINSTALL        = 0x20000000; // "NRU"
constexpr DWORD NO_REBOOT                  = 0x40000000; // "NR"
constexpr DWORD SILENT_MODE                = 0x80000000; // "S"

// ---- dwSetupConfig (one 64-bit word; bit n has the mask 1 << n) ----
constexpr ULONGLONG SETUP_CONFIG_BIT(int n) { return 1ULL << n; }

constexpr ULONGLONG DO_DISABLE_DIFX_INSTALL        = SETUP_CONFIG_BIT(0);  // "DDIFX"
constexpr ULONGLONG RETURN_SUCCESS_OR_FAILURE_ONLY = SETUP_CONFIG_BIT(1);  // "RCSF", "S=0"
constexpr ULONGLONG DISPLAY_EULA                   = SETUP_CONFIG_BIT(2);  // INI DisplayEULA=1
constexpr ULONGLONG CFG_DRH                        = SETUP_CONFIG_BIT(3);  // "DRH"
constexpr ULONGLONG DETECT_USB                     = SETUP_CONFIG_BIT(4);  // "DETECTUSB"
constexpr ULONGLONG DISABLE_SELF_DELETE            = SETUP_CONFIG_BIT(5);  // "2"
constexpr ULONGLONG UNINSTALL_REBOOT_INSTALL       = SETUP_CONFIG_BIT(6);  // "URI"
constexpr ULONGLONG CFG_UDF                        = SETUP_CONFIG_BIT(8);  // "UDF"
constexpr ULONGLONG REFRESH_CONTROL_PANEL          = SETUP_CONFIG_BIT(9);
constexpr ULONGLONG CFG_UBI                        = SETUP_CONFIG_BIT(11); // "UBI"
constexpr ULONGLONG CFG_PBI                        = SETUP_CONFIG_BIT(12); // "PBI"
constexpr ULONGLONG ENGINE_FLAG_13                 = SETUP_CONFIG_BIT(13);
constexpr ULONGLONG UNINSTALLING_OLD_DRIVERS       = SETUP_CONFIG_BIT(15);
constexpr ULONGLONG ENGINE_FLAG_16                 = SETUP_CONFIG_BIT(16);
constexpr ULONGLONG IS_LOG_REQUESTED               = SETUP_CONFIG_BIT(17); // "F2", "F3"
constexpr ULONGLONG FORCE_PREINSTALL_UNINSTALL     = SETUP_CONFIG_BIT(18); // "I" with FORCEPREINSTALL
constexpr ULONGLONG CFG_FCTI                       = SETUP_CONFIG_BIT(19); // "FCTI"
constexpr ULONGLONG ADMIN_WARNING_BOX              = SETUP_CONFIG_BIT(20); // "AWB"
constexpr ULONGLONG REBOOT_REQUIRED                = SETUP_CONFIG_BIT(21);
constexpr ULONGLONG CFG_FR                         = SETUP_CONFIG_BIT(22); // "FR", "R"
constexpr ULONGLONG INF_UNINSTALL                  = SETUP_CONFIG_BIT(23); // "I" with .INF
constexpr ULONGLONG NORMAL_PREINSTALL_UNINSTALL    = SETUP_CONFIG_BIT(24); // "I" with NORMALPREINSTALL
constexpr ULONGLONG CLOSE_ARP_WINDOW_AT_EXIT       = SETUP_CONFIG_BIT(25);
constexpr ULONGLONG SELF_DELETE_AT_EXIT            = SETUP_CONFIG_BIT(26);
constexpr ULONGLONG NO_DEVICE_RESCAN               = SETUP_CONFIG_BIT(27); // "DPME"
constexpr ULONGLONG CFG_DDG                        = SETUP_CONFIG_BIT(28); // "DDG"
constexpr ULONGLONG SELF_DELETE_BY_NAME            = SETUP_CONFIG_BIT(29); // "1"
constexpr ULONGLONG ENGINE_FLAG_30                 = SETUP_CONFIG_BIT(30);
constexpr ULONGLONG URI_SET_UP                     = SETUP_CONFIG_BIT(31);
constexpr ULONGLONG EXTRACT_ONLY                   = SETUP_CONFIG_BIT(32); // "EXTRACT", "EXTRACT_ALL"
constexpr ULONGLONG MUP_FORCE                      = SETUP_CONFIG_BIT(33); // keyword FORCE
constexpr ULONGLONG RECORD_FOR_UNINSTALL           = SETUP_CONFIG_BIT(34);
constexpr ULONGLONG MUP_EXTRACT                    = SETUP_CONFIG_BIT(35); // keyword EXTRACTDRIVERS
constexpr ULONGLONG VERIFY_CMDLINE_ONLY            = SETUP_CONFIG_BIT(36); // "VERIFY_CMDLINE_ONLY"
constexpr ULONGLONG SETUP_FOR_RUNONCE              = SETUP_CONFIG_BIT(39);
constexpr ULONGLONG CALLED_BY_INSTALLSHIELD        = SETUP_CONFIG_BIT(40); // "CBIS"
constexpr ULONGLONG ENGINE_FLAG_43                 = SETUP_CONFIG_BIT(43);
constexpr ULONGLONG ROOT_INSTANCE                  = SETUP_CONFIG_BIT(44);
constexpr ULONGLONG CFG_ESRP                       = SETUP_CONFIG_BIT(45); // "ESRP"
constexpr ULONGLONG REINSTALL                      = SETUP_CONFIG_BIT(46); // "REINSTALL"
constexpr ULONGLONG FROM_COINST_UNINST             = SETUP_CONFIG_BIT(47); // "FROM_COINST_UNINST"
constexpr ULONGLONG ALT_UNINSTALLER                = SETUP_CONFIG_BIT(48);
constexpr ULONGLONG FROM_IS_MSI_UNINSTALL          = SETUP_CONFIG_BIT(49); // "FROM_IS_UNINSTALL", "FROM_MSI_UNINSTALL"
constexpr ULONGLONG FROM_IS_REFRESH                = SETUP_CONFIG_BIT(50); // "FROM_IS_REFRESH_CP_AR"
constexpr ULONGLONG INSTALL_RUN                    = SETUP_CONFIG_BIT(51);
constexpr ULONGLONG ENABLE_UPGRADE_UI              = SETUP_CONFIG_BIT(52); // "EUPGRADEUI"
constexpr ULONGLONG ENABLE_REINSTALL_UI            = SETUP_CONFIG_BIT(53); // "EREINSTALLUI"
constexpr ULONGLONG FROM_RQI                       = SETUP_CONFIG_BIT(54); // "PNPID_FROM_RQI"
constexpr ULONGLONG HIDE_UNINSTALLER               = SETUP_CONFIG_BIT(55); // "HIDE_YOR_UNINSTALLER", "DUNINSTALLER"
constexpr ULONGLONG DISABLE_INI_SETUP_UNINSTALL    = SETUP_CONFIG_BIT(56); // "DISABLE_INI_SETUP_UNINSTALL"
constexpr ULONGLONG DISABLE_REFRESH                = SETUP_CONFIG_BIT(57); // "DISABLE_REFRESH"
constexpr ULONGLONG SSE_GIVEN                      = SETUP_CONFIG_BIT(58); // INI SSE
constexpr ULONGLONG CFG_DSVI                       = SETUP_CONFIG_BIT(59); // "DSVI"
constexpr ULONGLONG DUNINSTALLER                   = SETUP_CONFIG_BIT(60); // "DUNINSTALLER"
constexpr ULONGLONG DQVAUDIOSVC_MODE               = SETUP_CONFIG_BIT(61); // "DQVAUDIOSVC"
// Bits 7, 10, 14, 37, 38, 41, 42, 62 and 63 are not used.

// ---- dwSetupConfig3 (64-bit word, low bits only) ----
constexpr ULONGLONG PREINSTALL_IF_NO_DEVICE = 0x1; // "PI"
constexpr ULONGLONG EXTRACT_RAW             = 0x2; // "EXTRACT=RAW"
constexpr ULONGLONG MMDEVICE_SPKR_MIC_WA    = 0x4; // INI MMDeviceSpkrMicWA
