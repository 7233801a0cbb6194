// The smaller steps the install run takes around its devices: the Windows audio services, the
// endpoint clean-up, the firmware directives, the setup INI files before a device's install, USB
// selective suspend, the run's own service and the first installation source.
#include "install/engine/CInstall.h"

#include "foundation/helpersvc/CYORServiceIF.h"
#include "foundation/log/LogScope.h"
#include "foundation/registry/CRegistryKey.h"
#include "foundation/registry/RegistryViews.h"
#include "foundation/setup/RetValBits.h"
#include "foundation/services/CService.h"
#include "foundation/setup/SetupBits.h"
#include "install/engine/MultiSzValues.h"

#include <string>
#include <vector>

namespace {

// Small steps the install run calls one by one, each taking its switches and input from the shared
// m_pSetupParms and the device lists. Several return without touching the machine when their flag
// or value is absent. The endpoint clean-up records a failure as a bit in nRetVal, while the
// suspend, service and installation source steps answer with a BOOL.
#define AUDIO_SERVICE "audiosrv"
#define AUDIO_ENDPOINT_BUILDER_SERVICE "audioendpointbuilder"

} // namespace

void CInstall::AudioSrvWA(BOOL bEnable)
{
    LOG_SCOPE("CInstall :: AudioSrvWA : bEnable = %d", bEnable);
    CService service;
    if (bEnable) {
        // One start is enough here: Windows starts the endpoint builder itself, as the audio
        // service depends on it.
        service.StartAService(AUDIO_SERVICE);
        return;
    }
    // The dependent service goes first, since Windows refuses to stop a service while another that
    // depends on it is running.
    service.StopAService(AUDIO_SERVICE, FALSE);
    service.StopAService(AUDIO_ENDPOINT_BUILDER_SERVICE, FALSE);
}

void CInstall::MMDeviceSpkrMicWA()
{
    LOG_SCOPE("CInstall :: MMDeviceSpkrMicWA");
    if (!(m_pSetupParms->dwSetupConfig3 & MMDEVICE_SPKR_MIC_WA))
        return;
    CYORServiceIF service;
    for (POSITION pos = m_kAllPosDeviceDataList.GetHeadPosition(); pos != nullptr;) {
        const CString csDeviceID = m_kAllPosDeviceDataList.GetNext(pos).csDeviceID;
        // The old endpoints stay when the service did not take the request: the run failed.
        if (!service.DeleteMMDeviceSpkrMic(csDeviceID.GetString())) {
            _log.Failure("FAILED DeleteMMDeviceSpkrMic: %s", csDeviceID.GetString());
            // The bit is ORed in, so results recorded earlier stay, and the loop goes on to the
            // remaining devices.
            m_pSetupParms->nRetVal |= RETVAL_FAILURE;
        }
    }
}

void CInstall::DoUpgradeFWDirectives()
{
    LOG_SCOPE("CInstall::DoUpgradeFWDirectives");
    const CString csFolder = m_pSetupParms->szSetupSrcDir;
    CINIFile iniFile(csFolder);
    for (POSITION pos = m_kDeviceDataList.GetHeadPosition(); pos != nullptr;) {
        const CString csDeviceID = m_kDeviceDataList.GetNext(pos).csDeviceID;
        iniFile.InstallDirectiveUpgradeFW(csDeviceID.GetString(), csFolder.GetString(), NULL, NULL);
    }
}

void CInstall::DoPreDeviceInstallINIFiles(LPCSTR pszDeviceID)
{
    LOG_SCOPE("CInstall :: DoPreDeviceInstallINIFiles : %s", pszDeviceID);
    KINIFile::DoPreDeviceInstallINIFiles(pszDeviceID, m_pSetupParms->szSetupSrcDir);
}

BOOL CInstall::SetUSBSelectiveSuspend(const _DEVICE_DATA& DeviceData)
{
    LOG_SCOPE("CInstall :: SetUSBSelectiveSuspend");
    if (!(m_pSetupParms->dwSetupConfig & SSE_GIVEN))
        return FALSE;
    // Only the value 1 passes TRUE; 0 or 2 passes FALSE.
    const BOOL bReboot = SetUSBSelectiveSuspendEnabled(&DeviceData, m_pSetupParms->dwSSEValue == 1);
    _log.Exit("CInstall :: SetUSBSelectiveSuspend : bReboot = %d", bReboot);
    return bReboot;
}

BOOL CInstall::StartUserDefinedService()
{
    LOG_SCOPE("CInstall :: StartUserDefinedService");
    // An empty name gives the same FALSE as a failed start, so the answer alone does not tell the
    // two apart.
    if (m_pSetupParms->csStartServiceName.IsEmpty())
        return FALSE;
    CService service;
    const BOOL bRetVal = service.StartAService(m_pSetupParms->csStartServiceName);
    _log.Exit("CInstall :: StartUserDefinedService : bRetVal = %d", bRetVal);
    return bRetVal;
}

// The caller's buffer must hold MAX_PATH characters; it is written only when the answer is TRUE.
BOOL CInstall::GetDeviceInstallPath(char* pszDeviceInstallPath)
{
    LOG_SCOPE("CInstall :: GetDeviceInstallPath");
    CRegistryKey registry(HKEY_LOCAL_MACHINE, GetSystemSettingsView());
    std::vector<std::string> sources;
    // The emptiness test must come before sources[0] is touched. A path of 259 characters still
    // fits with its terminator; one of 260 is refused, because lstrcpynA would silently cut it
    // short.
    if (!ReadMultiSzValue(registry, WINDOWS_SETUP_KEY, INSTALLATION_SOURCES_VALUE, sources) || sources.empty() ||
        sources[0].size() >= MAX_PATH)
        return FALSE;
    const std::string& first = sources[0];
    lstrcpynA(pszDeviceInstallPath, first.c_str(), MAX_PATH);
    _log.Exit("pszDeviceInstallPath = %s", pszDeviceInstallPath);
    return TRUE;
}
