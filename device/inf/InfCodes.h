// The fixed texts, sizes and bits of the INF reader (CInf), named once for the reader and its callers.
#pragma once

#include <windows.h>

// Every field is read into a buffer of this many bytes; a longer field counts as absent.
constexpr DWORD INF_FIELD_SIZE = 260;
// The wide reader's field buffer, in wide characters.
constexpr DWORD INF_WIDE_FIELD_CHARS = 520;
// Buffers of the path helpers.
constexpr DWORD INF_PATH_BUFFER = 500;
// Section names of the decoration readers are held in buffers of this size too.
constexpr DWORD INF_NAME_SIZE = 260;

// The models-section name an open file has before the [Manufacturer] step: no file holds it.
#define INF_NO_MODELS_SECTION "TLVR_XYZ_INF"
// The text of a field an AddReg or DelReg line lacks.
#define INF_EMPTY_FIELD "EMPTY"
// A flag text that no registry writer acts on.
#define INF_REG_MARKER_FLAG "0x11111111"
constexpr DWORD INF_REG_MARKER_TYPE = 0x11111111;

// Filter bits of CInf::GetRegEntries.
constexpr DWORD INF_FILTER_SUBKEY = 0x4;
constexpr DWORD INF_FILTER_VALUE_NAME = 0x8;
constexpr DWORD INF_FILTER_DATA = 0x10;
constexpr DWORD INF_FILTER_CONTAINS = 0x20;
constexpr DWORD INF_FILTER_APPLY_DELREG = 0x40;

// Line kinds of CInf::GetRegEntriesByFlags.
constexpr DWORD INF_REGLINES_ADDREG = 0x1;
constexpr DWORD INF_REGLINES_DELREG = 0x2;
constexpr DWORD INF_REGLINES_VALUE_NAME = 0x8;

// KCopyFile kinds and operations.
constexpr DWORD INF_FILE_KIND_OTHER = 0;
constexpr DWORD INF_FILE_KIND_CATALOG = 1;
constexpr DWORD INF_FILE_KIND_INF = 2;
constexpr DWORD INF_FILE_OPERATION_COPY = 0;
constexpr DWORD INF_FILE_OPERATION_DELETE = 1;

// eINFType of CInf::HasIntelAudioBusFile.
enum INF_AUDIO_BUS_TYPE { INF_AUDIO_BUS_NONE = 0, INF_AUDIO_BUS_INTC = 1, INF_AUDIO_BUS_OED = 2 };
#define INF_AUDIO_BUS_FILE "IntcAudioBus.sys"
#define INF_AUDIO_OED_FILE "IntcOED.sys"

// The pause after closing a file (SetupAPI lets go of it a moment later on some systems).
constexpr DWORD INF_CLOSE_PAUSE_MS = 100;
// How often the decoration fall-back cuts the decoration back at its last dot.
constexpr int INF_DECORATION_CUTS = 5;
// Build bands of the decoration scan on Windows 10.
constexpr DWORD INF_SCAN_FIRST_BUILD = 16201;
constexpr DWORD INF_SCAN_BUILD_15063 = 15063;
constexpr DWORD INF_SCAN_BUILD_14310 = 14310;

// A device's section family: its install section (with the decoration appended) and these.
inline constexpr const char* INF_SECTION_FAMILY[] = {"", ".Services", ".HW", ".CoInstallers"};

// Where a driver package's Add/Remove entry lives, and the switches by which this program's own
// uninstall command is told from any other.
#define INF_UNINSTALL_KEY "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall"
#define INF_UNINSTALL_SWITCH "-U"
#define INF_INF_SWITCH "-I"
#define INF_KILLAPPS_KEY_PART "\\INSTALLCONTROL\\KILLAPPSLIST"
