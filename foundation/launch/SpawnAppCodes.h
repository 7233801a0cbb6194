// The flag bits, result bits, limits and waits of the process launcher (CFileUtils::SpawnApp and
// its ways of starting a program), named once for the launcher and its callers.
#pragma once

#include <windows.h>

#include <shellapi.h>

// ---- Result word of SpawnApp ----
// The program was started (or its start was arranged); ORed with the child's exit code.
constexpr DWORD SPAWNAPP_STARTED = 0x10000000;

// ---- Flag bits of SpawnApp (dwFlags); all other bits are passed through unread ----
// Before anything is started, every "SWTM" switch of the program text asks a window to close.
constexpr DWORD SPAWNAPP_FLAG_CLOSE_WINDOWS = 0x8000000;
// Vista and later: register the program to run at the next logon instead of starting it now.
constexpr DWORD SPAWNAPP_FLAG_RUN_ON_REBOOT = 0x40000;
// Vista and later: start the program as the logged-on user through the helper service.
constexpr DWORD SPAWNAPP_FLAG_AS_LOGGED_ON_USER_MASK = 0x2400;
// Suppresses the start as the logged-on user.
constexpr DWORD SPAWNAPP_FLAG_NOT_AS_LOGGED_ON_USER = 0x1000;
// Vista and later: start the program with the desktop shell's token.
constexpr DWORD SPAWNAPP_FLAG_AS_DESKTOP_USER = 0x20000;
// After a waited start: wait a while for a running self-deleting uninstaller copy to end.
constexpr DWORD SPAWNAPP_FLAG_WAIT_FOR_ZOZE = 0x4000000;

// The switch of the program text that names a window to close, and the process name of the
// self-deleting uninstaller copy.
#define SPAWNAPP_CLOSE_WINDOW_SWITCH "SWTM"
#define SPAWNAPP_ZOZE_PROCESS_NAME "ZOZE.EXE"

// The shell's execute call keeps the process handle, shows no error box and returns only once
// the start is done.
constexpr ULONG SPAWNAPP_SHELL_EXECUTE_MASK =
    SEE_MASK_NOCLOSEPROCESS | SEE_MASK_FLAG_NO_UI | SEE_MASK_NOASYNC;

// ---- Show commands that callers pass ----
constexpr int SPAWNAPP_SHOW_HIDDEN = SW_HIDE;
constexpr int SPAWNAPP_SHOW_NORMAL = SW_SHOWNORMAL;

// ---- Text limits (characters, without the terminator) ----
constexpr int SPAWNAPP_MAX_PROGRAM = 259;       // the program path or text
constexpr int SPAWNAPP_MAX_COMMAND_LINE = 779;  // the command line of a plain process creation

// ---- Waits ----
// A waited-for child is polled in steps of this length; the limit is twice the caller's time-out.
constexpr DWORD SPAWNAPP_WAIT_STEP_MS = 1000;
// What a time-out of 0 ("no limit") allows at most, so that no child can hold the run forever.
constexpr DWORD SPAWNAPP_LONGEST_WAIT_MS = 2 * 60 * 60 * 1000;
// A start that is not waited for comes after this pause.
constexpr DWORD SPAWNAPP_UNWAITED_START_PAUSE_MS = 500;
// The wait for the self-deleting uninstaller copy: a first pause, then up to this many polls.
constexpr DWORD SPAWNAPP_ZOZE_POLL_MS = 500;
constexpr int SPAWNAPP_ZOZE_POLL_COUNT = 11;
// The logged wait counter of those polls: it starts here and grows by one poll per pass.
constexpr DWORD SPAWNAPP_ZOZE_COUNTER_START = 1000;
