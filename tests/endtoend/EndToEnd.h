// What the end-to-end tests share: the built program, looking for texts in its log, and a user who
// answers the run's windows.
#pragma once

#include "app/dialogs/SetupResources.h"
#include "foundation/launch/SpawnAppCodes.h"
#include "foundation/setup/ProgBarData.h"
#include "foundation/setup/SetupParms.h"
#include "testbed/FakeDeviceApi.h"
#include "testbed/NewDevStandIn.h"
#include "testbed/OwnViewProgramFiles.h"
#include "testbed/RawRegistry.h"
#include "testbed/RunLog.h"
#include "testbed/SharedStateLock.h"
#include "testbed/TestBed.h"
#include "testbed/TestPrograms.h"
#include "testbed/WaitScale.h"
#include "testbed/WindowShots.h"

#include <map>
#include <string>
#include <vector>

#include <windows.h>

#include <tlhelp32.h>

namespace endtoend {

// A file of the build as Wine sees it (the Linux file system is drive Z:).
inline std::string WinePath(std::string path)
{
    for (char& c : path)
        if (c == '/')
            c = '\\';
    return "Z:" + path;
}

// The build's Setup.exe, for the tests of the program itself (a package carries both programs:
// PlaceSetupPrograms).
inline std::string BuiltSetupExe()
{
    return WinePath(SETUP_EXE_PATH);
}

// Held while the program runs: only one run at a time (two would be root and child), no test
// sets the abort request meanwhile (a root run collects and deletes the key that holds it), and no
// test reads the machine's progress record while the run's steps write it, and no test's tracked
// temporary folders are there for a root run's end to remove.
struct SetupRunLocks {
    testbed::SharedStateLock run{"SetupRun"};
    testbed::AbortRequestKeyLock abortKey;
    testbed::SharedStateLock progBar{"ProgBar"};
    testbed::SharedStateLock trackedTemp{"TrackedTemp"};
};

// Where a run started by a user writes its run log: under ProgramData, the root's directly in the
// log folder, a child's in a sub-folder named after the program's folder. Every run writes there,
// so a test reads it while it still holds the run lock.
inline std::string RunLogPath(const std::string& name, const std::string& programFolder = std::string())
{
    char szProgramData[MAX_PATH] = {};
    ExpandEnvironmentStringsA("%ProgramData%", szProgramData, MAX_PATH);
    std::string path = std::string(szProgramData) + "\\YOR\\InstallerLogs\\";
    if (!programFolder.empty())
        path += programFolder.substr(programFolder.find_last_of('\\') + 1) + "\\";
    return path + name;
}

// The run log of an install started as Setup.exe.
const char kInstallLogName[] = "YOR_INSTALL.Setupexe.LOG";

inline bool HasText(const std::vector<std::string>& lines, const std::string& text)
{
    for (const auto& line : lines)
        if (testbed::LogText(line).find(text) != std::string::npos)
            return true;
    return false;
}

// The lines a run log marks as failures, one a line: what a test shows beside an unexpected exit
// code, so the run's own account of it lands in the test's output.
inline std::string FailureLines(const std::vector<std::string>& lines)
{
    std::string text;
    for (const auto& line : lines)
        if (line.find("***FAILURE***") != std::string::npos)
            text += "\n  " + testbed::LogText(line);
    return text.empty() ? std::string("\n  (no failure line)") : text;
}

// A program started without waiting for it (in the given current folder, else the test's own);
// ended when the test leaves before it did.
struct StartedProgram {
    PROCESS_INFORMATION pi = {};
    bool Start(std::string commandLine, const std::string& currentDir = std::string())
    {
        STARTUPINFOA si = {};
        si.cb = sizeof(si);
        return CreateProcessA(nullptr, &commandLine[0], nullptr, nullptr, FALSE, 0, nullptr,
                              currentDir.empty() ? nullptr : currentDir.c_str(), &si, &pi) != FALSE;
    }
    // Waits up to dwMs, scaled for the run (testbed/WaitScale.h).
    bool Ended(DWORD dwMs) const { return WaitForSingleObject(pi.hProcess, testbed::ScaledWait(dwMs)) == WAIT_OBJECT_0; }
    ~StartedProgram()
    {
        if (pi.hProcess == nullptr)
            return;
        if (!Ended(0))
            TerminateProcess(pi.hProcess, 999);
        CloseHandle(pi.hProcess);
        CloseHandle(pi.hThread);
    }
};

// True when the process is the one given or was started by it, directly or further down.
inline bool DescendsFrom(DWORD dwPid, DWORD dwRootPid)
{
    HANDLE hSnapshot = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
    if (hSnapshot == INVALID_HANDLE_VALUE)
        return false;
    bool bFound = false;
    for (int nDepth = 0; nDepth < 16 && !bFound; ++nDepth) {
        if (dwPid == dwRootPid) {
            bFound = true;
            break;
        }
        PROCESSENTRY32 entry = {};
        entry.dwSize = sizeof entry;
        DWORD dwParent = 0;
        for (BOOL bMore = Process32First(hSnapshot, &entry); bMore; bMore = Process32Next(hSnapshot, &entry))
            if (entry.th32ProcessID == dwPid)
                dwParent = entry.th32ParentProcessID;
        if (dwParent == 0 || dwParent == dwPid)
            break;
        dwPid = dwParent;
    }
    CloseHandle(hSnapshot);
    return bFound;
}

struct RunDialogSearch {
    DWORD dwRootPid;
    std::vector<HWND> found;
};

inline BOOL CALLBACK CollectRunDialog(HWND hWnd, LPARAM lParam)
{
    RunDialogSearch* p = reinterpret_cast<RunDialogSearch*>(lParam);
    DWORD dwPid = 0;
    GetWindowThreadProcessId(hWnd, &dwPid);
    char szClass[16] = "";
    GetClassNameA(hWnd, szClass, sizeof szClass);
    if (IsWindowVisible(hWnd) && lstrcmpA(szClass, "#32770") == 0 && DescendsFrom(dwPid, p->dwRootPid))
        p->found.push_back(hWnd);
    return TRUE;
}

// The shown dialog windows of a run: its program's and those of the programs it started.
inline std::vector<HWND> RunDialogs(DWORD dwRootPid)
{
    RunDialogSearch search{dwRootPid, {}};
    EnumWindows(CollectRunDialog, reinterpret_cast<LPARAM>(&search));
    return search.found;
}

inline std::string NarrowText(const std::wstring& text)
{
    std::string narrow;
    for (wchar_t c : text)
        narrow += c < 128 ? static_cast<char>(c) : '?';
    return narrow;
}

inline bool ButtonReady(HWND hDlg, int nID)
{
    HWND hButton = GetDlgItem(hDlg, nID);
    return hButton != NULL && IsWindowVisible(hButton) && IsWindowEnabled(hButton);
}

inline void PressButton(HWND hDlg, int nID)
{
    PostMessageW(hDlg, WM_COMMAND, MAKEWPARAM(nID, BN_CLICKED), reinterpret_cast<LPARAM>(GetDlgItem(hDlg, nID)));
}

inline BOOL CALLBACK KeepLongestStatic(HWND hWnd, LPARAM lParam)
{
    std::wstring* pText = reinterpret_cast<std::wstring*>(lParam);
    wchar_t szClass[16] = L"";
    GetClassNameW(hWnd, szClass, 16);
    wchar_t szText[1024] = L"";
    GetWindowTextW(hWnd, szText, 1024);
    if (_wcsicmp(szClass, L"Static") == 0 && wcslen(szText) > pText->size())
        *pText = szText;
    return TRUE;
}

// The longest static text of a dialog: a message box's message.
inline std::string LongestStaticText(HWND hDlg)
{
    std::wstring text;
    EnumChildWindows(hDlg, KeepLongestStatic, reinterpret_cast<LPARAM>(&text));
    return NarrowText(text);
}

// A user before the run's windows (its program's and those of the programs it starts) until it
// has ended or the bound has passed, as one who goes on would answer them:
// - the progress dialog: once a page shows its title and its OK button is ready, OK; a page is
//   answered once while its title stays, since its button stays while the next step runs, and
//   the button of the dialog's first moments, before any title, is none;
// - any other dialog (a message box): "Yes" when it asks, else OK, else Cancel; pressed again
//   while it stays, read once.
// What was answered, in order: "page: <title>" or "box: <message>". Each is saved as a window
// shot "<shotName>-<n>".
inline std::vector<std::string> AnswerAsAUser(const StartedProgram& program, DWORD dwBoundMs,
                                              const std::string& shotName)
{
    std::vector<std::string> seen;
    std::map<HWND, std::string> lastPage; // the title last answered on each progress dialog
    std::map<HWND, bool> boxesRead;
    const DWORD dwStart = GetTickCount();
    const DWORD dwBound = testbed::ScaledWait(dwBoundMs);
    while (!program.Ended(100) && GetTickCount() - dwStart < dwBound) {
        for (HWND hWnd : RunDialogs(program.pi.dwProcessId)) {
            if (GetDlgItem(hWnd, IDC_STATUS_DEVICES) != NULL) {
                const std::string title = NarrowText(testbed::ControlText(hWnd, IDC_STATUS_TITLE));
                if (title.empty() || !ButtonReady(hWnd, IDOK) || lastPage[hWnd] == title)
                    continue;
                lastPage[hWnd] = title;
                seen.push_back("page: " + title);
                testbed::SaveWindowShot(hWnd, shotName + "-" + std::to_string(seen.size()));
                PressButton(hWnd, IDOK);
                continue;
            }
            if (!boxesRead[hWnd]) {
                boxesRead[hWnd] = true;
                seen.push_back("box: " + LongestStaticText(hWnd));
                testbed::SaveWindowShot(hWnd, shotName + "-" + std::to_string(seen.size()));
            }
            PressButton(hWnd, ButtonReady(hWnd, IDYES) ? IDYES : GetDlgItem(hWnd, IDOK) != NULL ? IDOK : IDCANCEL);
        }
    }
    return seen;
}

// The answers, one a line, for a failure message.
inline std::string Lines(const std::vector<std::string>& lines)
{
    std::string text;
    for (const std::string& line : lines)
        text += line + "\n";
    return text;
}

// A round trip starts from a machine without the product: what earlier runs in the prefix left of
// its parameter record, its progress state and the maker's key goes first (an uninstall takes them
// whoever wrote them).
inline void ForgetProductKeys()
{
    for (const REGSAM view : {KEY_WOW64_32KEY, KEY_WOW64_64KEY}) {
        testbed::RawDeleteTree(HKEY_LOCAL_MACHINE, DEFAULT_PARMS_REG_KEY, view);
        testbed::RawDeleteTree(HKEY_LOCAL_MACHINE, PROGBAR_REG_KEY, view);
        testbed::RawDeleteTree(HKEY_LOCAL_MACHINE, "Software\\Telvoric", view);
    }
}

// Why a round trip cannot run here, empty when it can: it compares the whole machine, so it needs
// a private prefix to itself.
inline std::string WhyNoRoundTripHere()
{
    if (!testbed::RunsInPrefix(testbed::SOLO_PREFIX))
        return std::string("machine-wide: runs in ") + testbed::SOLO_PREFIX + " only";
    return std::string();
}

// What every 64-bit Windows has and a new prefix may lack, given before a round trip's first
// snapshot and left there (as the main job does): the Add/Remove key in both views, the media
// class's key, and Windows' driver-search setting at its default (1), which an install turns off
// and puts back at that default.
inline void GiveThePrefixWhatWindowsHas()
{
    for (const REGSAM view : {KEY_WOW64_32KEY, KEY_WOW64_64KEY})
        testbed::RawCreateKey(HKEY_LOCAL_MACHINE, "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall", view);
    testbed::RawCreateKey(HKEY_LOCAL_MACHINE,
                          "System\\CurrentControlSet\\Control\\Class\\{4d36e96c-e325-11ce-bfc1-08002be10318}",
                          KEY_WOW64_64KEY);
    const char kDriverSearching[] = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\DriverSearching";
    DWORD dwValue = 0;
    if (!testbed::RawGetDword(HKEY_LOCAL_MACHINE, kDriverSearching, KEY_WOW64_64KEY, "SearchOrderConfig", dwValue))
        testbed::RawSetDword(HKEY_LOCAL_MACHINE, kDriverSearching, KEY_WOW64_64KEY, "SearchOrderConfig", 1);
}

// The machine a round trip takes to itself: the runs and the INF folder, the stand-in
// device-install library that removes the device, the program's own Program Files folder; and what
// Windows has that the prefix may lack, given once the rest is held.
struct RoundTripMachine {
    RoundTripMachine() { GiveThePrefixWhatWindowsHas(); }
    SetupRunLocks runLocks;
    testbed::SharedStateLock infFolder{"InfFolder"};
    testbed::NewDevStandIn newDev;
    testbed::OwnViewProgramFiles programFilesDir;
};

// A value of the device's driver key below the class keys, in the 64-bit view where Windows keeps
// it; empty when the device has no driver key or the key no such value.
inline std::string DeviceDriverValue(const std::string& instanceId, const std::string& name)
{
    std::string driver;
    std::string text;
    if (testbed::RawGetString(HKEY_LOCAL_MACHINE, "System\\CurrentControlSet\\Enum\\" + instanceId, KEY_WOW64_64KEY,
                              "Driver", driver) &&
        !driver.empty())
        testbed::RawGetString(HKEY_LOCAL_MACHINE, "System\\CurrentControlSet\\Control\\Class\\" + driver,
                              KEY_WOW64_64KEY, name, text);
    return text;
}

// What a round trip leaves out of its machine comparison, as the main job does: the runs' logs,
// the compatibility marks of each started program, Windows' list of installation sources and the
// co-installer's flag setting, which the install leaves for that program.
inline std::vector<std::string> RoundTripNotCompared()
{
    const std::string sources = "Microsoft\\Windows\\CurrentVersion\\Setup : Installation Sources";
    return {"FILE C:\\ProgramData\\YOR\\InstallerLogs",
            "DIR C:\\ProgramData\\YOR",
            "FILE C:\\ProgramData\\YOR\\UninstallerLogs",
            "REG HKCU\\Software\\Microsoft\\Windows NT\\CurrentVersion\\AppCompatFlags",
            "REG HKLM64\\SOFTWARE\\" + sources,
            "REG HKLM32\\SOFTWARE\\" + sources,
            "REG HKLM64\\SOFTWARE\\Wow6432Node\\" + sources,
            "REG HKLM32\\SOFTWARE\\YORRQIFlags",
            "REG HKLM64\\SOFTWARE\\Wow6432Node\\YORRQIFlags",
            "REG HKLM64\\SOFTWARE\\YORRQIFlags"};
}

// Set while a test runs: a planted program that is started (the test bed's victim program), or
// the planted patch library when it is loaded, notes it in its file.
struct StartNotes {
    StartNotes()
    {
        SetEnvironmentVariableA("TESTBED_VICTIM_STARTED", programs.c_str());
        SetEnvironmentVariableA("STAND_IN_PATCH_MARKER", library.c_str());
    }
    ~StartNotes()
    {
        SetEnvironmentVariableA("TESTBED_VICTIM_STARTED", nullptr);
        SetEnvironmentVariableA("STAND_IN_PATCH_MARKER", nullptr);
    }
    testbed::ScratchFolder folder{"notes"};
    const std::string programs = folder / "programs.txt";
    const std::string library = folder / "library.txt";
};

// Waits, bounded, until no self-deleting copy of the program runs: it outlives the uninstall that
// started it (which waits only for its signal) and still works on the machine meanwhile, so a
// round trip compares the machine, and the next test starts, only once it has ended.
inline bool NoSelfDeletingCopyRunsWithin(DWORD dwBoundMs)
{
    const DWORD dwStart = GetTickCount();
    const DWORD dwBound = testbed::ScaledWait(dwBoundMs);
    for (;;) {
        HANDLE hSnapshot = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
        bool bRuns = hSnapshot == INVALID_HANDLE_VALUE;
        PROCESSENTRY32 entry = {};
        entry.dwSize = sizeof entry;
        for (BOOL bMore = !bRuns && Process32First(hSnapshot, &entry); bMore && !bRuns;
             bMore = Process32Next(hSnapshot, &entry))
            bRuns = lstrcmpiA(entry.szExeFile, SPAWNAPP_ZOZE_PROCESS_NAME) == 0;
        if (hSnapshot != INVALID_HANDLE_VALUE)
            CloseHandle(hSnapshot);
        if (!bRuns)
            return true;
        if (GetTickCount() - dwStart > dwBound)
            return false;
        Sleep(200);
    }
}

} // namespace endtoend
