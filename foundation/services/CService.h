// CService: the program's access to the Windows service control manager: stop (and delete),
// start, create, look up, test, and the setup-level service list of the setup INI files. It holds
// no state; every operation loads the service functions it needs and frees them before it returns.
#pragma once

#include "foundation/services/ServiceIniData.h"
#include "framework/CList.h"
#include "framework/CString.h"

#include <windows.h>

class CService {
public:
    // The service is stopped (or was not running) and, when asked, deleted. A service whose stop
    // is refused answers TRUE only when it was asked to be deleted and the deletion went through.
    BOOL StopAService(LPCSTR lpszServiceName, BOOL bDoDeleteService);
    // The service reached the running state (a service that already runs answers FALSE).
    BOOL StartAService(const CString& csServiceName);
    // net.exe was run with "stop" or "start" and the (quoted) name.
    BOOL StopAWindowsService(LPCSTR lpszServiceName);
    BOOL StartAWindowsService(LPCSTR lpszServiceName);
    BOOL IsServiceRunning(LPCSTR lpszServiceName);
    // The service was created (own process, LocalSystem); description and start trigger are best
    // effort and only logged. An image path with a blank is put in double quotes.
    BOOL CreateAService(const _SERVICE_INI_DATA& serviceData);
    // The GUID from eleven comma-separated hexadecimal fields (Data1, Data2, Data3, Data4[0..7]);
    // FALSE, GUID zeroed, when the text has another number of fields.
    BOOL ConvertCStringToGUID(LPCSTR szGuidClass, GUID* pguidClass);
    // Finds an installed service by key name, display name or image path (LOCATE_SERVICE_BY_*) and
    // fills name, display name and image path of the record.
    BOOL LocateAService(const CString& csFindStr, DWORD dwLocateServiceType, _SERVICE_INI_DATA& serviceData);
    // The service's image is a ".SYS" file.
    BOOL IsDriverBasedService(LPCSTR lpszServiceName);
    // Runs the list's "Service" lines whose flags share a bit with dwWhen.
    void StartStopServices(const CList<_SERVICE_INI_DATA>& lstServices, DWORD dwWhen);

private:
    // A value of the service's registry key into csValue; FALSE when missing, not a string, or not
    // shorter than SERVICE_VALUE_BUFFER.
    BOOL ReadServiceValue(LPCSTR pszServiceKey, LPCSTR pszName, CString& csValue);
};

// Runs the system's net.exe (by full path from the system folder) with the verb and the quoted
// service name, waited for as SpawnApp waits with dwTimeOut; TRUE when it ran. FALSE with
// ERROR_PATH_NOT_FOUND when the tool's path is unknown, ERROR_INVALID_NAME when the name cannot
// be quoted.
BOOL RunNetServiceCommand(LPCSTR pszVerb, LPCSTR pszServiceName, DWORD dwTimeOut, int nShowCmd);

// The process id of the running service; 0 when it does not run or cannot be asked. Nothing is
// logged.
DWORD GetServiceProcessId(LPCSTR pszServiceName);

// The image path as it has to be registered: in double quotes when it holds a blank and does not
// start with a quote already, else unchanged.
CString QuoteServiceImagePath(LPCSTR pszImagePath);
