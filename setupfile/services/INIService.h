// CINIService: the services a setup INI file describes on its "Service" lines: removed before an
// install when they already exist, created and started by the install, stopped and deleted by the
// uninstall. It keeps no state; the installed services are the state.
#pragma once

#include "device/inf/CInf.h"
#include "foundation/services/ServiceIniData.h"

#include <windows.h>

// What one pass does with every "Service" line.
constexpr DWORD INI_SERVICE_MODE_STOP_REMOVE = 1;   // stop by name and delete
constexpr DWORD INI_SERVICE_MODE_CREATE_START = 2;  // create, then start
constexpr DWORD INI_SERVICE_MODE_REMOVE_EXISTING = 4; // delete a matching installed service

class CINIService {
public:
    // One pass per mode over the install section's service sections.
    void ProcessServicesPreInstall(LPCSTR pszINIFileName, LPCSTR pszInstallSection);
    void ProcessServicesInstall(LPCSTR pszINIFileName, LPCSTR pszInstallSection);
    void ProcessServicesUninstall(LPCSTR pszINIFileName, LPCSTR pszInstallSection);

    // Opens its own reader on the file and applies the mode to every "Service" line of every
    // service section the install section names (or of its default service section).
    void ProcessServiceSection(LPCSTR pszINIFileName, LPCSTR pszInstallSection, DWORD dwMode);
    // Reads each "Service" line of the section and applies the mode; a line without display name
    // or program path, or with a start type other than 2, 3 or 4, is skipped.
    void InstallService(CInf* pInf, LPCSTR pszServiceSection, DWORD dwMode);

    void CreateStartService(_SERVICE_INI_DATA* pData);
    void StopRemoveService(_SERVICE_INI_DATA* pData);
    // Looks the service up by name, display name, then program path (as written and as it is
    // registered) and, when found, stops and deletes it.
    void RemoveExistingService(_SERVICE_INI_DATA* pData);

private:
    // Reads line K into the record; FALSE with bEnd set when there is no line K or it has no name.
    BOOL ReadServiceLine(CInf* pInf, LPCSTR pszServiceSection, DWORD dwLine, _SERVICE_INI_DATA* pData,
                         BOOL* pbEnd);
};
