// Process and module snapshots for the foundation's process finders. Those calls belong to the
// device layer's run-time loader (it loads KERNEL32.DLL by name and copes with a missing export),
// which sits above this layer; the loader hands its forwarders over through this table when the
// program starts. Until then every entry answers as a missing export does.
#pragma once

#include "foundation/core/OwnedHandles.h"
#include "framework/CString.h"

#include <windows.h>
#include <tlhelp32.h>

struct TOOLHELP_API_TABLE {
    HANDLE (*pfnCreateToolhelp32Snapshot)(DWORD dwFlags, DWORD th32ProcessID);
    BOOL (*pfnProcess32First)(HANDLE hSnapshot, LPPROCESSENTRY32 lppe);
    BOOL (*pfnProcess32Next)(HANDLE hSnapshot, LPPROCESSENTRY32 lppe);
    BOOL (*pfnModule32First)(HANDLE hSnapshot, LPMODULEENTRY32 lpme);
    BOOL (*pfnModule32Next)(HANDLE hSnapshot, LPMODULEENTRY32 lpme);
};

// The table in use; the loader fills it, tests may replace entries and must restore them.
TOOLHELP_API_TABLE& GetToolhelpApi();
// The table of a program without the loader: no snapshot (INVALID_HANDLE_VALUE), no entries (FALSE).
const TOOLHELP_API_TABLE& GetMissingToolhelpApi();

// Walks the process snapshot of the table in use; pfnVisit gets each entry with its upper-cased
// executable name and answers TRUE to stop. FALSE when no snapshot can be taken; the snapshot's
// error is then still the thread's last error.
template <typename Visit>
BOOL WalkProcessSnapshot(Visit pfnVisit)
{
    const TOOLHELP_API_TABLE& toolhelp = GetToolhelpApi();
    CKernelHandle hSnapshot(toolhelp.pfnCreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0));
    if (!hSnapshot.IsValid())
        return FALSE;
    PROCESSENTRY32 entry;
    entry.dwSize = sizeof entry;
    for (BOOL bMore = toolhelp.pfnProcess32First(hSnapshot.Get(), &entry); bMore;
         bMore = toolhelp.pfnProcess32Next(hSnapshot.Get(), &entry)) {
        CString csExeName(entry.szExeFile);
        csExeName.MakeUpper();
        if (pfnVisit(entry, csExeName))
            break;
        entry.dwSize = sizeof entry;
    }
    return TRUE;
}
