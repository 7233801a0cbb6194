// What the end-to-end tests share: the built program, and looking for texts in its log.
#pragma once

#include "foundation/launch/SpawnAppCodes.h"
#include "foundation/setup/SetupParms.h"
#include "testbed/FakeDeviceApi.h"
#include "testbed/RawRegistry.h"
#include "testbed/RunLog.h"
#include "testbed/SharedStateLock.h"

#include <string>
#include <vector>

#include <windows.h>

#include <tlhelp32.h>

namespace endtoend {

// The build's Setup.exe as Wine sees it (the Linux file system is drive Z:).
inline std::string BuiltSetupExe()
{
    std::string path = "Z:" + std::string(SETUP_EXE_PATH);
    for (char& c : path)
        if (c == '/')
            c = '\\';
    return path;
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
    bool Ended(DWORD dwMs) const { return WaitForSingleObject(pi.hProcess, dwMs) == WAIT_OBJECT_0; }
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

// A round trip starts from a machine without the product: what earlier runs in the prefix left of
// its parameter record and the maker's key goes first (an uninstall takes them whoever wrote them).
inline void ForgetProductKeys()
{
    for (const REGSAM view : {KEY_WOW64_32KEY, KEY_WOW64_64KEY}) {
        testbed::RawDeleteTree(HKEY_LOCAL_MACHINE, DEFAULT_PARMS_REG_KEY, view);
        testbed::RawDeleteTree(HKEY_LOCAL_MACHINE, "Software\\Telvoric", view);
    }
}

// Waits, bounded, until no self-deleting copy of the program runs: it outlives the uninstall that
// started it (which waits only for its signal) and still works on the machine meanwhile, so a
// round trip compares the machine, and the next test starts, only once it has ended.
inline bool NoSelfDeletingCopyRunsWithin(DWORD dwBoundMs)
{
    const DWORD dwStart = GetTickCount();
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
        if (GetTickCount() - dwStart > dwBoundMs)
            return false;
        Sleep(200);
    }
}

} // namespace endtoend
