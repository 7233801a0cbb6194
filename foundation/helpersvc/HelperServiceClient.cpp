// Installing the helper services from the program's resources and talking to them through pipes
// whose server is checked first.
#include "foundation/helpersvc/HelperServiceClient.h"

#include "foundation/files/CFileUtils.h"
#include "foundation/files/SameFile.h"
#include "foundation/services/CService.h"
#include "foundation/helpersvc/HelperServiceCodes.h"
#include "foundation/log/LogScope.h"
#include "foundation/core/OwnedHandles.h"
#include "foundation/launch/SpawnAppCodes.h"
#include "foundation/system/SystemTools.h"
#include "foundation/core/SystemClock.h"
#include "foundation/core/SystemExports.h"

#include <shlobj.h>

namespace {

// While another client holds the one pipe instance, an open tries again this often, this long.
const DWORD PIPE_BUSY_POLL_MS = 100;
const DWORD PIPE_BUSY_WAIT_MS = 2000;
// How long a freshly started service is given to serve its pipe, and how often it is looked for
// meanwhile.
const DWORD HELPER_PIPE_START_WAIT_MS = 5000;
const DWORD HELPER_PIPE_START_POLL_MS = 100;

typedef BOOL(WINAPI* PFN_GETNAMEDPIPESERVERPROCESSID)(HANDLE, PULONG);
typedef BOOL(WINAPI* PFN_QUERYFULLPROCESSIMAGENAMEA)(HANDLE, DWORD, LPSTR, PDWORD);

// TRUE when the process runs the program file at pszProgramPath.
BOOL IsProcessOfProgram(DWORD dwProcessId, LPCSTR pszProgramPath)
{
    // A missing export, a process that cannot be opened or an image path too long for the buffer
    // all give FALSE, so the caller ends up refusing the pipe.
    PFN_QUERYFULLPROCESSIMAGENAMEA pfnQueryImage =
        GetSystemExportAs<PFN_QUERYFULLPROCESSIMAGENAMEA>("Kernel32.dll", "QueryFullProcessImageNameA");
    if (pfnQueryImage == NULL)
        return FALSE;
    CKernelHandle hProcess(OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, dwProcessId));
    if (!hProcess.IsValid())
        return FALSE;
    char szImage[MAX_PATH];
    DWORD cchImage = MAX_PATH;
    // The paths are compared with IsSameFile instead of as text, since one file can be reached
    // under several spellings.
    return pfnQueryImage(hProcess.Get(), 0, szImage, &cchImage) && IsSameFile(szImage, pszProgramPath);
}

// TRUE when the server of the open pipe is one of the helper services that serve it.
BOOL IsHelperServiceServer(LPCSTR pszPipeName, HANDLE hPipe, CLogScope& log)
{
    // A server that cannot be identified is treated like a wrong one: the answer is FALSE and Open
    // closes the connection.
    PFN_GETNAMEDPIPESERVERPROCESSID pfnServerProcessId =
        GetSystemExportAs<PFN_GETNAMEDPIPESERVERPROCESSID>("Kernel32.dll", "GetNamedPipeServerProcessId");
    ULONG ulServer = 0;
    if (pfnServerProcessId == NULL || !pfnServerProcessId(hPipe, &ulServer)) {
        log.Failure("The pipe's server cannot be identified");
        return FALSE;
    }
    // The loop goes on after a row that fails, because two services share one pipe name: for
    // HELPER_PIPE_YORCHANNEL, rows 0 and 2 are both candidates and row 1 drops out by name.
    for (int i = 0; i < HELPER_SERVICE_COUNT; ++i) {
        const HELPER_SERVICE_INFO& service = GetHelperServiceInfo(static_cast<HELPER_SERVICE_ID>(i));
        if (lstrcmpiA(service.pszPipeName, pszPipeName) != 0 || GetServiceProcessId(service.pszServiceName) != ulServer)
            continue;
        CString csProgram;
        // The process id ties the pipe to the service, and the image check ties that process to
        // the installed program; both must hold.
        if (GetHelperProgramPath(service.pszExeName, csProgram) && IsProcessOfProgram(ulServer, csProgram))
            return TRUE;
    }
    log.Failure("The pipe's server (process %lu) is no helper service", ulServer);
    return FALSE;
}

// Reads the next number of a version text and moves past it and its separator.
DWORD NextVersionField(LPCSTR& psz)
{
    // Leading blanks are skipped so that "7, 10" reads as 7 and 10.
    while (*psz == ' ')
        ++psz;
    DWORD dwValue = 0;
    while (*psz >= '0' && *psz <= '9') {
        dwValue = dwValue * 10 + static_cast<DWORD>(*psz - '0');
        ++psz;
    }
    // Whatever follows the digits is dropped up to the separator. At the end of the text the
    // pointer stays on the zero byte, so further calls return 0 without reading past it.
    while (*psz != '\0' && *psz != '.' && *psz != ',')
        ++psz;
    if (*psz != '\0')
        ++psz;
    return dwValue;
}

} // namespace

BOOL GetHelperProgramFolder(CString& csFolder)
{
    return GetOwnBitnessSystemFolder(csFolder);
}

// InstallHelperService writes the program to this path and IsHelperServiceServer expects the
// server to run from it. If the two used different paths, a freshly installed service would be
// refused.
BOOL GetHelperProgramPath(LPCSTR pszExeName, CString& csPath)
{
    return GetOwnBitnessSystemToolPath(pszExeName, csPath);
}

BOOL RunNetForHelperService(LPCSTR pszVerb, LPCSTR pszServiceName)
{
    LOG_SCOPE("RunNetForHelperService : pszVerb = %s, pszServiceName = %s", pszVerb, pszServiceName);
    BOOL bRetVal = RunNetServiceCommand(pszVerb, pszServiceName, HELPER_INSTALL_TIMEOUT_MS, SPAWNAPP_SHOW_HIDDEN);
    _log.Exit("RunNetForHelperService : bRetVal = %d", bRetVal);
    return bRetVal;
}

BOOL RunHelperProgram(LPCSTR pszProgramPath, LPCSTR pszSwitch)
{
    LOG_SCOPE("RunHelperProgram : pszProgramPath = %s, pszSwitch = %s", pszProgramPath, pszSwitch);
    BOOL bRetVal = CFileUtils().SpawnApp(pszProgramPath, pszSwitch, TRUE, FALSE, HELPER_INSTALL_TIMEOUT_MS, SPAWNAPP_SHOW_HIDDEN, 0) != 0;
    _log.Exit("RunHelperProgram : bRetVal = %d", bRetVal);
    return bRetVal;
}

BOOL InstallHelperService(const HELPER_SERVICE_INFO& service, DWORD dwResourceSource)
{
    LOG_SCOPE("InstallHelperService : pszServiceName = %s, dwResourceSource = %lu", service.pszServiceName,
              dwResourceSource);
    BOOL bRetVal = FALSE;
    CString csProgram;
    // The order matters: the program must be on disk before it can run with the install switch,
    // and the service must be installed before it can be started by name. The first failing step
    // ends the chain, and what the earlier steps did stays in place.
    if (!GetHelperProgramPath(service.pszExeName, csProgram) ||
        !CFileUtils().ExtractFromRCFile(service.wResourceId, csProgram, dwResourceSource == 1)) {
        _log.Failure("Failed ExtractFromRCFile");
    } else if (!RunHelperProgram(csProgram, HELPER_SWITCH_INSTALL)) {
        _log.Failure("Failed SpawnApp (Service Install)");
    } else if (!RunNetForHelperService("start", service.pszServiceName)) {
        _log.Failure("Failed SpawnApp (Service Start)");
    } else {
        bRetVal = TRUE;
    }
    _log.Exit("InstallHelperService : bRetVal = %d", bRetVal);
    return bRetVal;
}

BOOL CHelperPipe::Open(LPCSTR pszPipeName)
{
    LOG_SCOPE("CHelperPipe::Open : pszPipeName = %s", pszPipeName);
    // An earlier connection of this object is dropped first; with one client served at a time, it
    // would keep the pipe busy for the new open.
    m_hPipe.Reset();
    // Only a busy pipe is retried; any other error, such as a pipe that does not exist, ends the
    // loop at once. With 100 and 2000 ms that makes at most 21 opens with 20 pauses between them.
    for (DWORD dwWaited = 0;; dwWaited += PIPE_BUSY_POLL_MS) {
        // SECURITY_IDENTIFICATION counts only together with SECURITY_SQOS_PRESENT. It lets the
        // server see who the client is but not act as that client.
        m_hPipe.Reset(CreateFileA(pszPipeName, GENERIC_READ | GENERIC_WRITE, 0, NULL, OPEN_EXISTING,
                                  SECURITY_SQOS_PRESENT | SECURITY_IDENTIFICATION, NULL));
        // The service serves one client at a time: a busy pipe is waited for a little.
        if (m_hPipe.IsValid() || GetLastError() != ERROR_PIPE_BUSY || dwWaited >= PIPE_BUSY_WAIT_MS)
            break;
        ClockSleep(PIPE_BUSY_POLL_MS);
    }
    if (!m_hPipe.IsValid()) {
        _log.Detail("No answer : GetLastError() = %d", (int)GetLastError());
    } else if (!IsHelperServiceServer(pszPipeName, m_hPipe.Get(), _log)) {
        // Closing here makes a later Send fail on its handle check, so no request reaches a server
        // that did not pass.
        m_hPipe.Reset();
    }
    BOOL bRetVal = m_hPipe.IsValid();
    _log.Exit("CHelperPipe::Open : bRetVal = %d", bRetVal);
    return bRetVal;
}

BOOL CHelperPipe::OpenWhenServed(LPCSTR pszPipeName)
{
    // dwWaited counts only the pauses of this loop, not the time spent inside Open, which can
    // itself wait about two seconds on a busy pipe. The limit is tested after the attempt, so one
    // last open follows the final pause.
    for (DWORD dwWaited = 0;; dwWaited += HELPER_PIPE_START_POLL_MS) {
        if (Open(pszPipeName))
            return TRUE;
        if (dwWaited >= HELPER_PIPE_START_WAIT_MS)
            return FALSE;
        // A real pause: the service starts in its own process, whatever clock this one keeps.
        Sleep(HELPER_PIPE_START_POLL_MS);
    }
}

BOOL CHelperPipe::Send(LPCSTR pszRequest)
{
    LOG_SCOPE("CHelperPipe::Send : pszRequest = %s", pszRequest);
    BYTE abMessage[HELPER_PIPE_MESSAGE_SIZE];
    DWORD dwWritten = 0;
    // The whole buffer is written, not just the text, because ParseHelperRequest refuses any other
    // length: "c" goes out as one letter and 1023 zeros. TRUE means that all bytes were written,
    // not that the service has acted.
    BOOL bRetVal = m_hPipe.IsValid() && BuildHelperMessage(pszRequest, abMessage) &&
                   WriteFile(m_hPipe.Get(), abMessage, sizeof abMessage, &dwWritten, NULL) && dwWritten == sizeof abMessage;
    _log.Exit("CHelperPipe::Send : bRetVal = %d", bRetVal);
    return bRetVal;
}

int CompareVersionTexts(LPCSTR pszFirst, LPCSTR pszSecond)
{
    LPCSTR pszA = pszFirst != NULL ? pszFirst : "";
    LPCSTR pszB = pszSecond != NULL ? pszSecond : "";
    for (int i = 0; i < 4; ++i) {
        DWORD dwA = NextVersionField(pszA);
        DWORD dwB = NextVersionField(pszB);
        if (dwA != dwB)
            return dwA < dwB ? -1 : 1;
    }
    return 0;
}
