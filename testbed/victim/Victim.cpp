// The test bed's stand-in for "some other program" that the installer must close, find, count or
// terminate. Plain Win32 and no product code. What it does is chosen on its command line:
//
//   -ready NAME        set the named event once everything below is in place
//   -exit CODE         the exit code of every normal end (default 0)
//   -sleep MS          end after this long (default and upper limit: VICTIM_MAX_LIFETIME_MS times
//                      the run's scale on the tests' waits, testbed/WaitScale.h)
//   -window TITLE      show a top-level window with this title
//   -close honour|ignore      what WM_CLOSE does (default honour: the window goes, the program ends)
//   -sysclose honour|ignore   what WM_SYSCOMMAND SC_CLOSE does (default honour)
//   -message N         window message N also ends the program
//   -hang              the window's thread stops handling messages (a hung application)
//   -watch VALUE -bit MASK    end when a bit of MASK is set in the DWORD VALUE under
//                              HKLM "SOFTWARE\Telvoric\Sync" (64-bit view)
//   -hold PATH -share NONE|R|W|D (any of R, W, D)   keep PATH open with that sharing
//   -child CMDLINE     start this command line as a child process (not waited for)
//   -record PATH       append a line to PATH for each WM_COMMAND ("WM_COMMAND <wParam> <lParam>"),
//                      WM_KEYDOWN ("WM_KEYDOWN <wParam> <lParam>") and WM_CLOSE ("WM_CLOSE") the
//                      window receives
//   -recordsettings    with -record, also a line "WM_WININICHANGE" for each settings broadcast
//
// When the environment names a file in TESTBED_VICTIM_STARTED, every start first appends its
// command line to that file (whatever the switches), so a test sees that a copy was started at all.
//
// Copies of it carry other names and, built with other resources, other version blocks.
#include "testbed/WaitScale.h"

#include <windows.h>

#include <cstdlib>
#include <cstring>

namespace {

const DWORD VICTIM_MAX_LIFETIME_MS = 120000;
const DWORD VICTIM_POLL_MS = 20;
const char* const VICTIM_WINDOW_CLASS = "TestbedVictimWindow";
const char* const SYNC_KEY = "SOFTWARE\\Telvoric\\Sync";

struct Options {
    const char* pszReadyEvent = nullptr;
    int nExitCode = 0;
    // A victim outlives the test that started it at most by this long, the run's scale on waits
    // included (it inherits the test's environment).
    DWORD dwLifetimeMs = testbed::ScaledWait(VICTIM_MAX_LIFETIME_MS);
    const char* pszWindowTitle = nullptr;
    bool bHonourClose = true;
    bool bHonourSysClose = true;
    UINT uEndMessage = 0;
    bool bHang = false;
    const char* pszWatchValue = nullptr;
    DWORD dwWatchMask = 0;
    const char* pszHoldPath = nullptr;
    DWORD dwHoldShare = 0;
    const char* pszChildCommand = nullptr;
    const char* pszRecordPath = nullptr;
    bool bRecordSettings = false;
};

Options g_options;

bool ParseOptions(int argc, char** argv)
{
    for (int i = 1; i < argc; ++i) {
        const char* pszSwitch = argv[i];
        const char* pszValue = i + 1 < argc ? argv[i + 1] : nullptr;
        if (lstrcmpiA(pszSwitch, "-hang") == 0) {
            g_options.bHang = true;
            continue;
        }
        if (lstrcmpiA(pszSwitch, "-recordsettings") == 0) {
            g_options.bRecordSettings = true;
            continue;
        }
        if (pszValue == nullptr)
            return false;
        ++i;
        if (lstrcmpiA(pszSwitch, "-ready") == 0) {
            g_options.pszReadyEvent = pszValue;
        } else if (lstrcmpiA(pszSwitch, "-exit") == 0) {
            g_options.nExitCode = atoi(pszValue);
        } else if (lstrcmpiA(pszSwitch, "-sleep") == 0) {
            DWORD dwMs = strtoul(pszValue, nullptr, 10);
            const DWORD dwLongest = testbed::ScaledWait(VICTIM_MAX_LIFETIME_MS);
            g_options.dwLifetimeMs = dwMs < dwLongest ? dwMs : dwLongest;
        } else if (lstrcmpiA(pszSwitch, "-window") == 0) {
            g_options.pszWindowTitle = pszValue;
        } else if (lstrcmpiA(pszSwitch, "-close") == 0) {
            g_options.bHonourClose = lstrcmpiA(pszValue, "ignore") != 0;
        } else if (lstrcmpiA(pszSwitch, "-sysclose") == 0) {
            g_options.bHonourSysClose = lstrcmpiA(pszValue, "ignore") != 0;
        } else if (lstrcmpiA(pszSwitch, "-message") == 0) {
            g_options.uEndMessage = strtoul(pszValue, nullptr, 0);
        } else if (lstrcmpiA(pszSwitch, "-watch") == 0) {
            g_options.pszWatchValue = pszValue;
        } else if (lstrcmpiA(pszSwitch, "-bit") == 0) {
            g_options.dwWatchMask = strtoul(pszValue, nullptr, 0);
        } else if (lstrcmpiA(pszSwitch, "-child") == 0) {
            g_options.pszChildCommand = pszValue;
        } else if (lstrcmpiA(pszSwitch, "-record") == 0) {
            g_options.pszRecordPath = pszValue;
        } else if (lstrcmpiA(pszSwitch, "-hold") == 0) {
            g_options.pszHoldPath = pszValue;
        } else if (lstrcmpiA(pszSwitch, "-share") == 0) {
            DWORD dwShare = 0;
            for (const char* p = pszValue; *p; ++p) {
                if (*p == 'R' || *p == 'r') dwShare |= FILE_SHARE_READ;
                if (*p == 'W' || *p == 'w') dwShare |= FILE_SHARE_WRITE;
                if (*p == 'D' || *p == 'd') dwShare |= FILE_SHARE_DELETE;
            }
            g_options.dwHoldShare = dwShare;
        } else {
            return false;
        }
    }
    return true;
}

void RecordMessage(UINT uMsg, WPARAM wParam, LPARAM lParam)
{
    char szLine[96];
    if (uMsg == WM_COMMAND)
        wsprintfA(szLine, "WM_COMMAND %lu %ld\r\n", static_cast<unsigned long>(wParam), static_cast<long>(lParam));
    else if (uMsg == WM_KEYDOWN)
        wsprintfA(szLine, "WM_KEYDOWN %lu %ld\r\n", static_cast<unsigned long>(wParam), static_cast<long>(lParam));
    else if (uMsg == WM_CLOSE)
        lstrcpyA(szLine, "WM_CLOSE\r\n");
    else if (uMsg == WM_WININICHANGE && g_options.bRecordSettings)
        lstrcpyA(szLine, "WM_WININICHANGE\r\n");
    else
        return;
    HANDLE hFile = CreateFileA(g_options.pszRecordPath, FILE_APPEND_DATA, FILE_SHARE_READ, nullptr, OPEN_ALWAYS,
                               FILE_ATTRIBUTE_NORMAL, nullptr);
    if (hFile == INVALID_HANDLE_VALUE)
        return;
    DWORD dwWritten = 0;
    WriteFile(hFile, szLine, lstrlenA(szLine), &dwWritten, nullptr);
    CloseHandle(hFile);
}

LRESULT CALLBACK VictimWindowProc(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam)
{
    if (g_options.pszRecordPath != nullptr)
        RecordMessage(uMsg, wParam, lParam);
    if (g_options.uEndMessage != 0 && uMsg == g_options.uEndMessage) {
        DestroyWindow(hWnd);
        return 0;
    }
    switch (uMsg) {
    case WM_SYSCOMMAND:
        if ((wParam & 0xFFF0) == SC_CLOSE) {
            if (g_options.bHonourSysClose)
                DestroyWindow(hWnd);
            return 0;
        }
        break;
    case WM_CLOSE:
        if (g_options.bHonourClose)
            DestroyWindow(hWnd);
        return 0;
    case WM_DESTROY:
        PostQuitMessage(g_options.nExitCode);
        return 0;
    }
    return DefWindowProcA(hWnd, uMsg, wParam, lParam);
}

HWND CreateVictimWindow(HINSTANCE hInstance)
{
    WNDCLASSA wc = {};
    wc.lpfnWndProc = VictimWindowProc;
    wc.hInstance = hInstance;
    wc.lpszClassName = VICTIM_WINDOW_CLASS;
    wc.hCursor = LoadCursor(nullptr, IDC_ARROW);
    wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_WINDOW + 1);
    RegisterClassA(&wc);
    HWND hWnd = CreateWindowA(VICTIM_WINDOW_CLASS, g_options.pszWindowTitle, WS_OVERLAPPEDWINDOW,
                              10, 10, 300, 120, nullptr, nullptr, hInstance, nullptr);
    if (hWnd != nullptr)
        ShowWindow(hWnd, SW_SHOWNOACTIVATE);
    return hWnd;
}

bool WatchedBitIsSet()
{
    HKEY hKey = nullptr;
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, SYNC_KEY, 0, KEY_QUERY_VALUE | KEY_WOW64_64KEY, &hKey) != ERROR_SUCCESS)
        return false;
    DWORD dwValue = 0, dwSize = sizeof dwValue, dwType = 0;
    LONG lResult = RegQueryValueExA(hKey, g_options.pszWatchValue, nullptr, &dwType,
                                    reinterpret_cast<BYTE*>(&dwValue), &dwSize);
    RegCloseKey(hKey);
    return lResult == ERROR_SUCCESS && dwType == REG_DWORD && (dwValue & g_options.dwWatchMask) != 0;
}

void SignalReady()
{
    if (g_options.pszReadyEvent == nullptr)
        return;
    HANDLE hEvent = OpenEventA(EVENT_MODIFY_STATE, FALSE, g_options.pszReadyEvent);
    if (hEvent != nullptr) {
        SetEvent(hEvent);
        CloseHandle(hEvent);
    }
}

bool StartChild(const char* pszCommand)
{
    char szCommand[1024];
    if (lstrlenA(pszCommand) >= static_cast<int>(sizeof szCommand))
        return false;
    lstrcpyA(szCommand, pszCommand);
    STARTUPINFOA si = {};
    si.cb = sizeof si;
    PROCESS_INFORMATION pi = {};
    if (!CreateProcessA(nullptr, szCommand, nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi))
        return false;
    CloseHandle(pi.hThread);
    CloseHandle(pi.hProcess);
    return true;
}

// The start note of TESTBED_VICTIM_STARTED.
void NoteStart()
{
    char szPath[MAX_PATH] = "";
    const DWORD cch = GetEnvironmentVariableA("TESTBED_VICTIM_STARTED", szPath, MAX_PATH);
    if (cch == 0 || cch >= MAX_PATH)
        return;
    HANDLE hFile = CreateFileA(szPath, FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_ALWAYS,
                               FILE_ATTRIBUTE_NORMAL, nullptr);
    if (hFile == INVALID_HANDLE_VALUE)
        return;
    const char* pszLine = GetCommandLineA();
    DWORD dwWritten = 0;
    WriteFile(hFile, pszLine, lstrlenA(pszLine), &dwWritten, nullptr);
    WriteFile(hFile, "\r\n", 2, &dwWritten, nullptr);
    CloseHandle(hFile);
}

} // namespace

int WINAPI WinMain(HINSTANCE hInstance, HINSTANCE, LPSTR, int)
{
    NoteStart();
    if (!ParseOptions(__argc, __argv))
        return 87; // ERROR_INVALID_PARAMETER: a test passed a switch this program does not know

    HANDLE hHeld = INVALID_HANDLE_VALUE;
    if (g_options.pszHoldPath != nullptr) {
        hHeld = CreateFileA(g_options.pszHoldPath, GENERIC_READ | GENERIC_WRITE, g_options.dwHoldShare,
                            nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (hHeld == INVALID_HANDLE_VALUE)
            return 2;
    }
    HWND hWnd = nullptr;
    if (g_options.pszWindowTitle != nullptr) {
        hWnd = CreateVictimWindow(hInstance);
        if (hWnd == nullptr)
            return 3;
    }
    if (g_options.pszChildCommand != nullptr && !StartChild(g_options.pszChildCommand))
        return 4;
    SignalReady();

    const DWORD dwStart = GetTickCount();
    int nExitCode = g_options.nExitCode;
    for (;;) {
        if (GetTickCount() - dwStart >= g_options.dwLifetimeMs)
            break;
        if (g_options.pszWatchValue != nullptr && WatchedBitIsSet())
            break;
        if (g_options.bHang) {
            Sleep(VICTIM_POLL_MS);
            continue;
        }
        MsgWaitForMultipleObjects(0, nullptr, FALSE, VICTIM_POLL_MS, QS_ALLINPUT);
        MSG msg;
        bool bQuit = false;
        while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
            if (msg.message == WM_QUIT) {
                bQuit = true;
                nExitCode = static_cast<int>(msg.wParam);
                break;
            }
            TranslateMessage(&msg);
            DispatchMessageA(&msg);
        }
        if (bQuit)
            break;
    }
    if (hHeld != INVALID_HANDLE_VALUE)
        CloseHandle(hHeld);
    return nExitCode;
}
