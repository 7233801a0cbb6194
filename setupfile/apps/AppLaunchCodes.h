// The bits of an application line's launch-flag word that the engine's own starter reads (the
// process launcher's bits are in foundation/launch/SpawnAppCodes.h), and the text it adds.
#pragma once

#include <windows.h>

constexpr DWORD APP_LAUNCH_NO_WAIT = 0x4;                 // do not wait for the program
constexpr DWORD APP_LAUNCH_AS_WRITTEN = 0x20;             // the program text is the whole command, kept as written
constexpr DWORD APP_LAUNCH_HIDDEN = 0x100;                // start the program with its window hidden
constexpr DWORD APP_LAUNCH_ADD_DEVICE_ID = 0x800;         // append the device's matching ID to the arguments
constexpr DWORD APP_LAUNCH_MSI = 0x1000;                  // an MSI package run through msiexec.exe
constexpr DWORD APP_LAUNCH_NEEDS_HD_AUDIO = 0x8000;       // start only while the maker's HD-audio device runs
constexpr DWORD APP_LAUNCH_ASYNC_INSTALL = 0x2000000;     // asynchronous install: not waited for
constexpr DWORD APP_LAUNCH_FOREIGN_PROGRAM = 0x10000000;  // not this product's own program

// The switch that carries the device's matching ID to this product's own programs.
#define APP_LAUNCH_DEVICE_ID_SWITCH " -PNPID_FROM_RQI="
// The driver-key value that holds it, and how many bytes of it are read.
#define APP_LAUNCH_DEVICE_ID_VALUE "MatchingDeviceId"
constexpr DWORD APP_LAUNCH_DEVICE_ID_SIZE = 260;

// Search the native Framework folder ("Framework64") on 64-bit Windows.
constexpr DWORD APP_LAUNCH_NATIVE_FRAMEWORK = 0x400000;
// The command placeholders: the newest Framework folder, and the newest one that holds the tool.
#define NGEN_PLACEHOLDER_NEWEST "+20000+"
#define NGEN_PLACEHOLDER_WITH_TOOL "+20001+"
// The tool of a command that names none.
#define NGEN_DEFAULT_TOOL "NGEN.EXE"

// The start at the next log-on: the copy's folder (in the Windows temporary folder) and file, the
// record's key and identifier prefix, and the switch that makes the copy replay the record.
#define RUN_ONCE_FOLDER_PREFIX "SetupRO"
#define RUN_ONCE_COPY_NAME "YOR.EXE"
#define RUN_ONCE_RECORD_KEY "SOFTWARE\\YORRO"
#define RUN_ONCE_ID_PREFIX "YORRO"
#define RUN_ONCE_SWITCH "-DO_RUN_ONCE"

// The deferred starts: one group of five values per start, numbered from 1.
#define DEFER_START_KEY "Software\\Telvoric\\DeferStartAnApp"
#define DEFER_START_PROGRAM "ExeArgInfo_"
#define DEFER_START_FLAGS "FlagsInfo_"
#define DEFER_START_DISPLAY_NAME "UninstallInfo4_"
#define DEFER_START_UNINSTALL_ARGS "UninstallInfo5_"
#define DEFER_START_DRIVER_PATH "UninstallInfo6_"
// A pending start is never overwritten: past this many groups the writer gives up.
constexpr DWORD DEFER_START_MAX_SLOTS = 10000;

// ---- The replay of the deferred starts ----
// The line's deferral for the co-installer: a replayed start is never deferred again.
constexpr DWORD APP_LAUNCH_DEFER_FOR_COINSTALLER = 0x80000;
// How long a replayed start may take, for the starts that are waited for.
constexpr DWORD DEFER_START_TIMEOUT_MS = 240000;
