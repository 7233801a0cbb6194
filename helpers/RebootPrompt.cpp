// "RebootPrompt.exe": runs in the logged-on user's session (started there by the helper service)
// and does the user-side work the setup program asks for on its command line. "closeal3" asks the
// maker's third-generation audio control panel to close its windows.
#include "helpers/HelperJournal.h"

#include "foundation/helpersvc/HelperServiceProtocol.h"
#include "foundation/core/OwnedHandles.h"
#include "foundation/core/SystemExports.h"

#include <windows.h>
#include <shellapi.h>
#include <tlhelp32.h>

#include <string.h>
#include <vector>

namespace {

// Passed through EnumWindows' LPARAM: the process IDs go in, the number of windows asked comes
// out.
struct CLOSE_REQUEST {
    const std::vector<DWORD>* pProcesses;
    int nWindows;
};

// Returns TRUE even after a match, since FALSE would end the enumeration and a process can own
// several top-level windows.
BOOL CALLBACK CloseWindowOfProcess(HWND hWnd, LPARAM lParam)
{
    CLOSE_REQUEST* pRequest = reinterpret_cast<CLOSE_REQUEST*>(lParam);
    DWORD dwProcess = 0;
    GetWindowThreadProcessId(hWnd, &dwProcess);
    for (DWORD dwWanted : *pRequest->pProcesses) {
        if (dwWanted == dwProcess) {
            // Posted rather than sent, so a window that does not respond cannot hold up this
            // program. The count therefore says how many were asked, not how many closed.
            PostMessageA(hWnd, WM_CLOSE, 0, 0);
            pRequest->nWindows++;
            break;
        }
    }
    return TRUE;
}

// Collects the IDs of all processes with the panel's program name, then goes through the top-level
// windows once. Finding no such process is also a success and returns 0.
int CloseAl3()
{
    std::vector<DWORD> processes;
    CKernelHandle hSnapshot(CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0));
    if (hSnapshot.IsValid()) {
        PROCESSENTRY32 entry = {};
        // Process32First fails unless the structure's size is filled in beforehand.
        entry.dwSize = sizeof entry;
        for (BOOL bMore = Process32First(hSnapshot.Get(), &entry); bMore; bMore = Process32Next(hSnapshot.Get(), &entry))
            if (_stricmp(entry.szExeFile, AL3_PROCESS_NAME) == 0)
                processes.push_back(entry.th32ProcessID);
    }
    CLOSE_REQUEST request = {&processes, 0};
    if (!processes.empty())
        EnumWindows(CloseWindowOfProcess, reinterpret_cast<LPARAM>(&request));
    // The request lives on this stack frame; that works because EnumWindows returns only after its
    // last callback.
    Journal("closeal3: asked %d windows of %d processes to close", request.nWindows,
            static_cast<int>(processes.size()));
    return 0;
}

} // namespace

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int)
{
    RestrictLibrarySearchToSystemFolder();
    int argc = 0;
    // The split into arguments exists only in a wide form, so the first argument is converted
    // below for the comparison. Without one the text stays empty.
    LPWSTR* argv = CommandLineToArgvW(GetCommandLineW(), &argc);
    char szArgument[64] = "";
    if (argv != NULL && argc >= 2)
        WideCharToMultiByte(CP_ACP, 0, argv[1], -1, szArgument, sizeof szArgument, NULL, NULL);
    // The argument array is a single block, freed with one call; LocalFree accepts NULL.
    LocalFree(argv);
    if (_stricmp(szArgument, REBOOT_PROMPT_CLOSE_AL3) == 0)
        return CloseAl3();
    Journal("unknown argument \"%s\"", szArgument);
    return 1;
}
