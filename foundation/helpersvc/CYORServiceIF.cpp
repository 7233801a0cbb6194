// The helper service by type: load (with an update when the program carries a newer one), unload,
// and the endpoint-removal request with the endpoints logged before and after.
#include "foundation/helpersvc/CYORServiceIF.h"

#include "foundation/files/AdminOnlyFolder.h"
#include "foundation/files/CFileUtils.h"
#include "foundation/registry/CRegistryKey.h"
#include "foundation/registry/RegistryView.h"
#include "foundation/helpersvc/HelperServiceClient.h"
#include "foundation/helpersvc/HelperServiceCodes.h"
#include "foundation/helpersvc/HelperServiceProtocol.h"
#include "foundation/core/KStringList.h"
#include "foundation/log/LogScope.h"
#include "foundation/system/OSVersion.h"
#include "foundation/core/SystemClock.h"

#include <shlwapi.h>

namespace {

// The name of the folder that holds the carried program while its version is read: this text and
// a number no one can guess.
#define CARRIED_HELPER_FOLDER_PREFIX "YORCarried"

// The service of a type; NULL for an unknown type.
const HELPER_SERVICE_INFO* ServiceOfType(DWORD dwServiceType)
{
    if (dwServiceType == YOR_SERVICE_TYPE_MP)
        return &GetHelperServiceInfo(HELPER_YORMPSERVICE);
    if (dwServiceType == YOR_SERVICE_TYPE_YOR)
        return &GetHelperServiceInfo(HELPER_YORSERVICE);
    return NULL;
}

// TRUE when the installed program is older than the one the program carries. FALSE when either
// version cannot be read: then the running service stays.
BOOL IsInstalledServiceOlder(const HELPER_SERVICE_INFO& service, DWORD dwResourceSource, CLogScope& log)
{
    char szTempFolder[MAX_PATH];
    DWORD n = GetTempPathA(MAX_PATH, szTempFolder);
    CString csInstalled;
    if (n == 0 || n >= MAX_PATH || !GetHelperProgramPath(service.pszExeName, csInstalled))
        return FALSE;
    // The carried program goes into a fresh folder of its own that only administrators can reach:
    // under SYSTEM the temporary folder is the Windows one, where anyone may plant a file or a
    // link at a fixed name first.
    CString csFolder;
    if (!CreateUniqueAdminOnlyFolder(szTempFolder, CARRIED_HELPER_FOLDER_PREFIX, csFolder)) {
        log.Failure("CreateUniqueAdminOnlyFolder(%s) : GetLastError() = %lu", szTempFolder, GetLastError());
        return FALSE;
    }
    CString csCarried = csFolder + "\\" + service.pszExeName;
    BOOL bExtracted = CFileUtils().ExtractFromRCFile(service.wResourceId, csCarried, dwResourceSource == 1);
    char szInstalled[MAX_PATH] = "";
    char szCarried[MAX_PATH] = "";
    BOOL bRead = bExtracted && CFileUtils().GetFileVersionString(csInstalled, szInstalled, sizeof szInstalled) &&
                 CFileUtils().GetFileVersionString(csCarried, szCarried, sizeof szCarried);
    DeleteFileA(csCarried);
    RemoveDirectoryA(csFolder);
    if (!bExtracted) {
        log.Failure("Failed ExtractFromRCFile");
        return FALSE;
    }
    log.Detail("szInstalledVersion = %s, szCarriedVersion = %s", szInstalled, szCarried);
    return bRead && CompareVersionTexts(szInstalled, szCarried) < 0;
}

} // namespace

void CYORServiceIF::LoadYORService(DWORD dwResourceSource, DWORD dwServiceType)
{
    LOG_SCOPE("CYORServiceIF::LoadYORService : dwResourceSource = %lu, dwServiceType = %lu", dwResourceSource,
              dwServiceType);
    const HELPER_SERVICE_INFO* pService = ServiceOfType(dwServiceType);
    if (pService == NULL)
        return;
    CHelperPipe pipe;
    if (pipe.Open(pService->pszPipeName)) {
        pipe.Close();
        if (!IsInstalledServiceOlder(*pService, dwResourceSource, _log))
            return;
        UnloadYORService(dwServiceType);
    }
    InstallHelperService(*pService, dwResourceSource);
}

void CYORServiceIF::UnloadYORService(DWORD dwServiceType)
{
    LOG_SCOPE("CYORServiceIF::UnloadYORService : dwServiceType = %lu", dwServiceType);
    const HELPER_SERVICE_INFO* pService = ServiceOfType(dwServiceType);
    CString csProgram;
    if (pService == NULL || !GetHelperProgramPath(pService->pszExeName, csProgram) || !CFileUtils().IsFileExist(csProgram))
        return;
    RunNetForHelperService("stop", pService->pszServiceName);
    RunHelperProgram(csProgram, HELPER_SWITCH_REMOVE);
    CFileUtils().DeleteAFile(csProgram, 0);
    DeleteRunAsUserValues();
}

BOOL CYORServiceIF::DeleteMMDeviceSpkrMic(LPCSTR pszDeviceID)
{
    LOG_SCOPE("CYORServiceIF::DeleteMMDeviceSpkrMic: pszDeviceID = %s", pszDeviceID != NULL ? pszDeviceID : "");
    // The service takes only identifiers of the device-identifier characters, and of a length
    // that fits the request; anything else is refused here already.
    if (!IsDeviceIdText(pszDeviceID)) {
        _log.Failure("Invalid pszDeviceID");
        _log.Exit("CYORServiceIF::DeleteMMDeviceSpkrMic : bRetVal = 0");
        return FALSE;
    }
    if (!m_bServiceLoaded) {
        LoadYORService(0, YOR_SERVICE_TYPE_YOR);
        m_bServiceLoaded = TRUE;
    }
    CHelperPipe pipe;
    // The service may just have been started: it serves its pipe a moment after.
    if (!pipe.OpenWhenServed(GetHelperServiceInfo(HELPER_YORSERVICE).pszPipeName)) {
        _log.Failure("Failed CreateFile");
        _log.Exit("CYORServiceIF::DeleteMMDeviceSpkrMic : bRetVal = 0");
        return FALSE;
    }
    _log.Detail("Before");
    FindMMDevicesRegKey(MMDEVICES_CAPTURE, MMDEVICE_MICROPHONE, pszDeviceID);
    FindMMDevicesRegKey(MMDEVICES_RENDER, MMDEVICE_SPEAKERS, pszDeviceID);
    BOOL bRetVal = FALSE;
    if (pipe.Send(CString(HELPER_REQUEST_TEXT_REMOVE_ENDPOINTS) + pszDeviceID)) {
        ClockSleep(HELPER_ENDPOINT_REQUEST_PAUSE_MS);
        bRetVal = TRUE;
    } else {
        _log.Failure("Failed WriteFile");
    }
    pipe.Close();
    _log.Detail("After");
    FindMMDevicesRegKey(MMDEVICES_CAPTURE, MMDEVICE_MICROPHONE, pszDeviceID);
    FindMMDevicesRegKey(MMDEVICES_RENDER, MMDEVICE_SPEAKERS, pszDeviceID);
    _log.Exit("CYORServiceIF::DeleteMMDeviceSpkrMic : bRetVal = %d", bRetVal);
    return bRetVal;
}

BOOL CYORServiceIF::FindMMDevicesRegKey(LPCSTR pszDirection, LPCSTR pszEndpointName, LPCSTR pszDeviceID)
{
    LOG_SCOPE("CYORServiceIF::FindMMDevicesRegKey : pszDirection = %s, pszEndpointName = %s", pszDirection,
              pszEndpointName);
    BOOL bRetVal = FALSE;
    CRegistryKey registry(HKEY_LOCAL_MACHINE, GetSystemKeyView());
    CString csDirectionKey = CString(MMDEVICES_AUDIO_KEY) + pszDirection;
    KStringList endpoints;
    registry.EnumSubKeys(csDirectionKey, &endpoints);
    KPOSITION pos = endpoints.GetHeadPosition();
    while (pos != NULL) {
        CString csEndpointKey = csDirectionKey + "\\" + endpoints.GetNext(pos);
        CString csProperties = csEndpointKey + "\\" MMDEVICES_PROPERTIES;
        CString csName;
        CString csDevicePath;
        if (registry.ReadString(csProperties, MMDEVICE_NAME_PROPERTY, csName) == 0 ||
            csName.CompareNoCase(pszEndpointName) != 0 ||
            registry.ReadString(csProperties, MMDEVICE_PATH_PROPERTY, csDevicePath) == 0 ||
            StrStrIA(csDevicePath, pszDeviceID) == NULL)
            continue;
        bRetVal = TRUE;
        _log.Detail("CYORServiceIF::FindMMDevicesRegKey: %s = %s", pszEndpointName, csEndpointKey.GetString());
    }
    _log.Exit("CYORServiceIF::FindMMDevicesRegKey : bRetVal = %d", bRetVal);
    return bRetVal;
}
