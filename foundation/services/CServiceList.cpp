// The plain Windows-service stop and start through the system's net.exe, and the setup-level
// service list that the "Service" lines of the setup INI files describe.
#include "foundation/services/CService.h"

#include "foundation/log/LogScope.h"
#include "foundation/files/CFileUtils.h"
#include "foundation/launch/SpawnAppCodes.h"
#include "foundation/system/SystemTools.h"
#include "foundation/services/ServiceCodes.h"

BOOL RunNetServiceCommand(LPCSTR pszVerb, LPCSTR pszServiceName, DWORD dwTimeOut, int nShowCmd)
{
    // The tool comes from the system folder by its full path, never through the search path
    // (which starts at the program's own folder), and the name is one quoted argument.
    CString csNetTool;
    CString csQuotedName;
    if (!GetSystemToolPath(SERVICE_NET_TOOL, csNetTool)) {
        SetLastError(ERROR_PATH_NOT_FOUND);
        return FALSE;
    }
    if (!QuotePathArgument(pszServiceName, csQuotedName)) {
        SetLastError(ERROR_INVALID_NAME);
        return FALSE;
    }
    CString csArgs = CString(pszVerb) + " " + csQuotedName;
    return CFileUtils().SpawnApp(csNetTool, csArgs, TRUE, FALSE, dwTimeOut, nShowCmd, 0) != 0;
}

BOOL CService::StopAWindowsService(LPCSTR lpszServiceName)
{
    LOG_SCOPE("CService::StopAWindowsService : lpszServiceName = %s", lpszServiceName != NULL ? lpszServiceName : "");
    BOOL bRetVal = RunNetServiceCommand("stop", lpszServiceName, 0, SPAWNAPP_SHOW_NORMAL);
    if (!bRetVal)
        _log.Failure("Failed SpawnApp : GetLastError() = %d", (int)GetLastError());
    _log.Exit("CService::StopAWindowsService : bRetVal = %d", bRetVal);
    return bRetVal;
}

BOOL CService::StartAWindowsService(LPCSTR lpszServiceName)
{
    LOG_SCOPE("CService::StartAWindowsService : lpszServiceName = %s", lpszServiceName != NULL ? lpszServiceName : "");
    BOOL bRetVal = RunNetServiceCommand("start", lpszServiceName, 0, SPAWNAPP_SHOW_NORMAL);
    if (!bRetVal)
        _log.Failure("Failed SpawnApp : GetLastError() = %d", (int)GetLastError());
    _log.Exit("CService::StartAWindowsService : bRetVal = %d", bRetVal);
    return bRetVal;
}

void CService::StartStopServices(const CList<_SERVICE_INI_DATA>& lstServices, DWORD dwWhen)
{
    LOG_SCOPE("CService::StartStopServices : dwWhen = %lu", dwWhen);
    POSITION pos = lstServices.GetHeadPosition();
    while (pos != NULL) {
        const _SERVICE_INI_DATA& service = lstServices.GetNext(pos);
        if ((service.dwServiceFlags & dwWhen) == 0)
            continue;
        _log.Detail("csServiceName = %s, dwServiceFlags = %lu", service.csServiceName.GetString(),
                    service.dwServiceFlags);
        BOOL bWindowsService = (service.dwServiceFlags & SERVICE_INI_WINDOWSSERVICE) != 0;
        if (service.dwServiceFlags & SERVICE_INI_STOP) {
            // A "stop" line stops the service and keeps its registration, so that a later "start"
            // line (after the install) still finds it.
            if (bWindowsService)
                StopAWindowsService(service.csServiceName);
            else
                StopAService(service.csServiceName, FALSE);
        } else if (service.dwServiceFlags & SERVICE_INI_START) {
            if (bWindowsService)
                StartAWindowsService(service.csServiceName);
            else
                StartAService(service.csServiceName);
        }
    }
}
