// The setup-file engine's bits and numbers, named once: the INI flag word that a setup INI file's
// [Version] and flag keys make, the mode words of the file test and of the engine's start, the
// order numbers of the file ordering, and the limits of the engine's lists and buffers.
#pragma once

#include <windows.h>

// INI flag word (KINIFile::GetINIInfo adds bits, never clears one).
constexpr DWORD INI_FLAG_REBOOT = 0x1;                  // flag key REBOOT = 1
constexpr DWORD INI_FLAG_SAVE_INI = 0x2;                // flag key SAVE_INI = 1
constexpr DWORD INI_FLAG_DISABLE_DEVICE = 0x4;          // never read from a file; the device step's
constexpr DWORD INI_FLAG_PREINSTALL_FLAG = 0x10;        // flag key PREINSTALL_FLAG = 1
constexpr DWORD INI_FLAG_REFRESH_DESKTOP = 0x80;        // flag key REFRESH_DESKTOP = 1
constexpr DWORD INI_FLAG_REFRESH_CPANEL = 0x100;        // flag key REFRESH_CPANEL = 1
constexpr DWORD INI_FLAG_NO_REFRESH_PNP = 0x200;        // flag key REFRESH_PNP = 0
constexpr DWORD INI_FLAG_PREINSTALL_INI = 0x400;        // Version key PREINSTALL_INI present
constexpr DWORD INI_FLAG_INSTAPPPATH_INI = 0x800;       // Version key INSTAPPPATH_INI present
constexpr DWORD INI_FLAG_RESET_UPGRADE = 0x1000;        // flag key RESET_UPGRADE = 1
constexpr DWORD INI_FLAG_DEFER_INSTALL = 0x2000;        // flag key DEFER_INSTALL = 1
constexpr DWORD INI_FLAG_PINI_FILE = 0x4000;            // flag key PINI_FILE = 1
constexpr DWORD INI_FLAG_DISABLEPUMA = 0x8000;          // flag key DISABLEPUMA = 1
constexpr DWORD INI_FLAG_IS_PRODUCT_CODE = 0x10000;     // flag key ISPRODUCTCODE present (a GUID)
constexpr DWORD INI_FLAG_DEVTYPE = 0x100000;            // a type key in [Version]
constexpr DWORD INI_FLAG_PRE_DEVICE_INSTALL = 0x400000; // Version key PRE_DEVICE_INSTALL_INI (mode 0x1)
constexpr DWORD INI_FLAG_UNTYPED_ACCEPTED = 0x1000000;  // no type key, accepted by the caller's mode
constexpr DWORD INI_FLAG_CTY_PARMS = 0x8000000;         // flag key CTY_PARMS = 1, modems only
constexpr DWORD INI_FLAG_OVERRIDE_DVEMODEM = 0x10000000; // flag key OVERRIDE_DVEMODEM = 1, modems only
constexpr DWORD INI_FLAG_MODEM_STEP_A = 0x20000000;     // never read from a file; the modem steps'
constexpr DWORD INI_FLAG_MODEM_STEP_B = 0x40000000;     // never read from a file; the modem steps'
constexpr DWORD INI_FLAG_FORCE_COMPORT = 0x80000000;    // flag key FORCE_COMPORT present

// Mode word of KINIFile::GetINIInfo.
constexpr DWORD INI_INFO_PRE_DEVICE_INSTALL = 0x1;      // the file must be a pre-device-install file
constexpr DWORD INI_INFO_NO_TYPE_TEST = 0x4;            // the file's type is not tested
constexpr DWORD INI_INFO_ACCEPT_UNTYPED = 0x1000000;    // a file without a type key is accepted

// Mode word of KINIFile::Initialize: the device is looked for also when it is not present, and
// without the bus filter.
constexpr DWORD INI_INIT_ANY_DEVICE = 0x2000000;

// Sort modes of KINIFile::SortINIFiles.
constexpr DWORD INI_SORT_ASCENDING = 1;
constexpr DWORD INI_SORT_DESCENDING = 2;

// Order numbers: without INI_ORDER, with INI_ORDER = LAST, and of a PINI file whatever it says.
constexpr LONG INI_ORDER_NONE = 0x0FFFFFFF;
constexpr LONG INI_ORDER_LAST = 0x1FFFFFFF;
constexpr LONG INI_ORDER_PINI = 10;

// m_ClassType: no class read yet, a modem, any other class.
constexpr DWORD INI_CLASS_NONE = 0;
constexpr DWORD INI_CLASS_MODEM = 1;
constexpr DWORD INI_CLASS_OTHER = 2;

// Fixed text buffers of the engine (259 characters and the terminating zero).
constexpr DWORD INI_TEXT_SIZE = MAX_PATH;
// The lists of files and records stop here; further entries are dropped with a log line.
constexpr DWORD INI_LIST_LIMIT = 1500;

// Result bits of KINIFile::ProcessINIFile.
constexpr DWORD INI_PROCESS_DONE = 0x1;
constexpr DWORD INI_PROCESS_REBOOT = 0x2;

// The section tag from which a file's install section is chosen when no models line names the
// device, and the sections and keys the engine reads itself.
#define INI_SECTION_TAG_TASKS "TASKS"
#define INI_SECTION_VERSION "Version"
#define INI_SECTION_FLAGS "FLAGS"
#define INI_KEY_FLAGS "FLAGS"
#define INI_KEY_DEVTYPE "DEVTYPE_YOR_INI_FILE"
#define INI_KEY_DEVTYPE_COINST "DEVTYPE_YOR_COINST_INI_FILE"
#define INI_KEY_PRE_DEVICE_INSTALL "PRE_DEVICE_INSTALL_INI"
#define INI_KEY_INI_ORDER "INI_ORDER"
#define INI_KEY_REG_OPS_PATH "REG_OPS_PATH"
#define INI_ORDER_LAST_TEXT "LAST"
#define INI_AMD64_SUFFIX ".NTamd64"

// Results of KINIFile::InstallSingleINIFile.
constexpr DWORD INI_PIPELINE_INSTALLED = 0;
constexpr DWORD INI_PIPELINE_NOT_INSTALLED = 1;

// ---- Per-INI install pipeline ----
// The application-line keys of the two application steps of a file's install.
#define INI_KEY_PREINSTALLAPP "PreInstallApp"
#define INI_KEY_INSTALLAPP "InstallApp"
// Section-processing flags of the install: the program copies the files itself; with the
// 64-bit and PINI flags of the run it writes the HKLM registry entries itself as well.
constexpr DWORD INI_PROCESS_FLAGS_INSTALL = 0x100;
constexpr DWORD INI_PROCESS_FLAGS_INSTALL_OWN_REGISTRY = 0x500;
// While another component holds this mutex, the audio service's own setup INI file is left alone.
#define INI_QVAUDIOSVC_MUTEX "Global\\YOR_DQVAUDIOSVC"
#define INI_QVAUDIOSVC_FILE "QVAUDIOSVC.INI"
// The abort word's value that stops the folder pass after the current file.
constexpr DWORD INI_ABORT_FOLDER_PASS = 1;
// The device's state change: how often it is tested, and the pause before each test and after
// the one that found the change.
constexpr int INI_DEVICE_STATE_TRIES = 5;
constexpr DWORD INI_DEVICE_STATE_WAIT_MS = 1000;

// ---- The facade's action methods ----
// Result bits of CINIFile::InstallINIFiles.
constexpr DWORD INI_FILES_INSTALLED = 0x1;
constexpr DWORD INI_FILES_REBOOT = 0x2;
// The device IDs of runs that hold no device: a folder read for its application lines, and the
// MSI application-mode uninstall.
#define INI_DEVICE_ID_NONE "NULL"
#define INI_DEVICE_ID_MSI_APP_UNINSTALL "MSIAppUninstall"
// The pause before the Add/Remove window is refreshed.
constexpr DWORD INI_REFRESH_ADDREMOVE_WAIT_MS = 1000;
