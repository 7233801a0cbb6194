// Process descent read from Toolhelp snapshots; each running descendant is waited for through its
// handle, so the wait ends as soon as the last one does.
#include "testbed/StartedProcesses.h"
#include "testbed/WaitScale.h"

#include <tlhelp32.h>

#include <map>

namespace testbed {

namespace {

// Process id -> parent id of every running process.
std::map<DWORD, DWORD> RunningProcesses()
{
    std::map<DWORD, DWORD> parents;
    HANDLE hSnapshot = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
    if (hSnapshot == INVALID_HANDLE_VALUE)
        return parents;
    PROCESSENTRY32 entry = {};
    entry.dwSize = sizeof entry;
    for (BOOL bMore = Process32First(hSnapshot, &entry); bMore; bMore = Process32Next(hSnapshot, &entry))
        parents[entry.th32ProcessID] = entry.th32ParentProcessID;
    CloseHandle(hSnapshot);
    return parents;
}

} // namespace

std::vector<DWORD> ChildProcessesOf(DWORD dwParent)
{
    std::vector<DWORD> children;
    for (const auto& process : RunningProcesses())
        if (process.second == dwParent)
            children.push_back(process.first);
    return children;
}

StartedProcesses::StartedProcesses()
{
    for (const auto& process : RunningProcesses())
        m_before.insert(process.first);
}

bool StartedProcesses::WaitAllEnded(DWORD dwBoundMs) const
{
    const ULONGLONG ullEnd = GetTickCount64() + ScaledWait(dwBoundMs);
    for (;;) {
        // This process's descendants, found by walking down the parents; one not there before.
        const std::map<DWORD, DWORD> parents = RunningProcesses();
        std::set<DWORD> family = {GetCurrentProcessId()};
        for (bool bGrew = true; bGrew;) {
            bGrew = false;
            for (const auto& process : parents) {
                if (family.count(process.first) == 0 && family.count(process.second) != 0) {
                    family.insert(process.first);
                    bGrew = true;
                }
            }
        }
        DWORD dwWaitFor = 0;
        for (DWORD dwId : family) {
            if (dwId != GetCurrentProcessId() && m_before.count(dwId) == 0)
                dwWaitFor = dwId;
        }
        if (dwWaitFor == 0)
            return true;
        const ULONGLONG ullNow = GetTickCount64();
        if (ullNow >= ullEnd)
            return false;
        HANDLE hProcess = OpenProcess(SYNCHRONIZE, FALSE, dwWaitFor);
        if (hProcess != NULL) {
            WaitForSingleObject(hProcess, static_cast<DWORD>(ullEnd - ullNow));
            CloseHandle(hProcess);
        } else {
            // Gone between the snapshot and the open.
            Sleep(10);
        }
    }
}

} // namespace testbed
