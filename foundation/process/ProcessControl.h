// Getting running programs out of the way and recognising them: asking an application to exit,
// finding and terminating processes by executable name, and telling the program's own running
// copies by their version block. None of these ever terminates the calling process.
#pragma once

#include "foundation/process/CloseAppWindowData.h"
#include "framework/CString.h"

#include <windows.h>

// A process terminated by this program ends with this code (never STILL_ACTIVE, which would make
// it look as if it still ran to anyone reading its exit code).
constexpr UINT KILLED_PROCESS_EXIT_CODE = 1;
// An exit message is sent with this time-out, and left unanswered by a hung window.
constexpr UINT EXIT_MSG_SEND_TIMEOUT_MS = 5000;
// Windows and processes asked to exit are looked for in these steps, up to the limit.
constexpr DWORD EXIT_WAIT_STEP_MS = 500;
constexpr DWORD EXIT_WAIT_LIMIT_MS = 5000;
// After each write of a monitor value, the watching application gets this long to react.
constexpr DWORD MONITOR_VALUE_SETTLE_MS = 1000;
// The key of the monitor values (64-bit view on 64-bit Windows).
#define CLOSE_MONITOR_KEY "SOFTWARE\\Telvoric\\Sync"

// What SendExitMsgToAppCallBack is handed for each top-level window.
struct SEND_EXIT_MSG_DATA {
    DWORD dwProcessId;          // the process whose windows get the message
    UINT uExitMsg;              // as in _CLOSE_APP_WINDOW_DATA
    BOOL bMessageSentSuccess;   // the last post's result
};

// Asks the application to exit by the record's method, waits for it, and terminates it when it
// stays. TRUE only when the window named by title went within the wait. Methods by monitor value
// and by process leave csAppName upper-cased.
BOOL SendExitMsgToApp(_CLOSE_APP_WINDOW_DATA* pCloseAppWindowData);
// Window enumeration callback: posts the exit message to a window of the process. lParam is a
// SEND_EXIT_MSG_DATA*. Always TRUE.
BOOL CALLBACK SendExitMsgToAppCallBack(HWND hWnd, LPARAM lParam);

// Terminates every process whose executable name contains the request or is contained in it
// (upper case); TRUE when at least one was terminated.
BOOL KillThisGuy(CString csAppToTerminate);
// Terminates the first process it can open whose executable name contains the request.
BOOL KillThisGuyAlt(CString csAppName);
// The first other process whose executable name contains the name; upper-cases csAppName.
BOOL FindProcessID(CString& csAppName, DWORD* pdwProcessId);

// TRUE when the executable's description in the US-English Unicode block is one of the program's
// own (the first four own descriptions). Logs only a TRUE answer.
BOOL IsThisTheYOR(LPCSTR szFileName);
