// Looking services up through their registry keys: by name, display name or image path, and
// whether a service is a driver.
#include "foundation/services/CService.h"

#include "foundation/registry/CRegistryKey.h"
#include "foundation/core/KStringList.h"
#include "foundation/log/LogScope.h"
#include "foundation/registry/RegistryViews.h"
#include "foundation/services/ServiceCodes.h"

#include <string.h>

namespace {

// An empty name would give the path of the Services key itself with a trailing backslash, so
// callers rule it out before they read a value.
CString ServiceKeyPath(LPCSTR pszServiceName)
{
    return CString(SERVICES_REGISTRY_KEY "\\") + pszServiceName;
}

} // namespace

// FALSE covers both a missing value and one that does not fit the 260-byte buffer (259 characters
// plus terminator); callers treat the two alike.
BOOL CService::ReadServiceValue(LPCSTR pszServiceKey, LPCSTR pszName, CString& csValue)
{
    return CRegistryKey(HKEY_LOCAL_MACHINE, GetRunningProgramView()).ReadBoundedString(pszServiceKey, pszName, SERVICE_VALUE_BUFFER, csValue);
}

// Fills the display name, file name and service name of serviceData, and only on success; its
// other fields are never touched. Both registry values must be readable for a service to count as
// found. An unknown dwLocateServiceType falls through both branches and gives FALSE.
BOOL CService::LocateAService(const CString& csFindStr, DWORD dwLocateServiceType, _SERVICE_INI_DATA& serviceData)
{
    LOG_SCOPE("CService::LocateAService : csFindStr = %s, dwLocateServiceType = %lu", csFindStr.GetString(),
              dwLocateServiceType);
    BOOL bRetVal = FALSE;
    CString csDisplayName;
    CString csImagePath;
    if (dwLocateServiceType == LOCATE_SERVICE_BY_NAME) {
        CString csKey = ServiceKeyPath(csFindStr);
        if (!csFindStr.IsEmpty() && ReadServiceValue(csKey, "DisplayName", csDisplayName) &&
            ReadServiceValue(csKey, "ImagePath", csImagePath)) {
            serviceData.csServiceDisplayName = csDisplayName;
            serviceData.csServiceFileName = csImagePath;
            serviceData.csServiceName = csFindStr;
            bRetVal = TRUE;
        }
    } else if (dwLocateServiceType == LOCATE_SERVICE_BY_DISPLAY_NAME ||
               dwLocateServiceType == LOCATE_SERVICE_BY_IMAGE_PATH) {
        LPCSTR pszCompared = dwLocateServiceType == LOCATE_SERVICE_BY_DISPLAY_NAME ? "DisplayName" : "ImagePath";
        CRegistryKey registry(HKEY_LOCAL_MACHINE, GetRunningProgramView());
        KStringList serviceKeys;
        registry.EnumSubKeys(SERVICES_REGISTRY_KEY, &serviceKeys);
        KPOSITION pos = serviceKeys.GetHeadPosition();
        // The first full match ends the search, so when services share a display name or image
        // path the enumeration order decides.
        while (pos != NULL && !bRetVal) {
            LPCSTR pszKeyName = serviceKeys.GetNext(pos);
            CString csKey = ServiceKeyPath(pszKeyName);
            CString csCompared;
            // The whole stored text is compared, ignoring case only. An ImagePath stored with
            // quotes or arguments, such as C:\a\b.exe -k, is not matched by C:\a\b.exe.
            if (!ReadServiceValue(csKey, pszCompared, csCompared) || csCompared.CompareNoCase(csFindStr) != 0)
                continue;
            // A match whose other value cannot be read is skipped and the search goes on. The
            // locals may then hold leftovers, which is why serviceData is filled only after both
            // reads succeed.
            if (!ReadServiceValue(csKey, "DisplayName", csDisplayName) || !ReadServiceValue(csKey, "ImagePath", csImagePath))
                continue;
            serviceData.csServiceDisplayName = csDisplayName;
            serviceData.csServiceFileName = csImagePath;
            serviceData.csServiceName = pszKeyName;
            bRetVal = TRUE;
        }
    }
    if (bRetVal)
        _log.Detail("csServiceName = %s", serviceData.csServiceName.GetString());
    _log.Exit("CService::LocateAService : bRetVal = %d", bRetVal);
    return bRetVal;
}

BOOL CService::IsDriverBasedService(LPCSTR lpszServiceName)
{
    LOG_SCOPE("CService::IsDriverBasedService : lpszServiceName = %s", lpszServiceName != NULL ? lpszServiceName : "");
    BOOL bRetVal = FALSE;
    CString csImagePath;
    // The NULL and empty tests must come first, since the path is built from the name.
    if (lpszServiceName == NULL || *lpszServiceName == '\0' ||
        !ReadServiceValue(ServiceKeyPath(lpszServiceName), "ImagePath", csImagePath)) {
        _log.Failure("ERROR: ReadValue, GetLastError() = %d", (int)GetLastError());
    } else {
        csImagePath.MakeUpper();
        // ReverseFind gives -1 without a backslash, so Mid(0) keeps the whole text;
        // \SystemRoot\drivers\disk.sys becomes DISK.SYS. Cutting the folders off keeps a folder
        // name containing .SYS from counting.
        CString csFile = csImagePath.Mid(csImagePath.ReverseFind('\\') + 1);
        _log.Detail("szBuffer = %s", csFile.GetString());
        bRetVal = csFile.Find(".SYS") >= 0;
    }
    _log.Exit("CService::IsDriverBasedService : bRetVal = %d", bRetVal);
    return bRetVal;
}
