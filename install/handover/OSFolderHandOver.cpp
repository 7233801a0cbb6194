// The install handed to the installer of each device's install location: the device lists saved
// for the children, one child per device (per distinct installer in the pre-install modes), and
// every child's result kept in the run's.
#include "install/engine/CInstall.h"

#include "foundation/launch/SpawnAnotherYOR.h"
#include "foundation/log/LogScope.h"
#include "foundation/setup/RetValBits.h"
#include "foundation/system/OSPlatform.h"
#include "install/engine/InstallAppServices.h"

namespace {

// The children's arguments: silent, the run's command line, the package folder as parent folder.
// Before Windows 10 the child continues the install ("-CNTNDINST").
#define OS_FOLDER_ARGS_FORMAT "-S %s -PPATH=%c%s%c"
#define OS_FOLDER_CONTINUED_ARGS_FORMAT "-S -CNTNDINST %s -PPATH=%c%s%c"
// The switch asking for the maker's certificate; the first child that gets it adds it.
#define INSTALL_CERT_SWITCH "ZINSTTLVRCERT"

BOOL IsPreInstallStart(DWORD ePreInstallMode)
{
    return ePreInstallMode == PREINSTALL_NORMAL || ePreInstallMode == PREINSTALL_FORCED;
}

} // namespace

BOOL CInstall::InstallViaOSFolderSetup(SETUP_PARMS* pSetupParms)
{
    m_pSetupParms = pSetupParms;
    SETUP_PARMS* sp = pSetupParms;
    LOG_SCOPE("CInstall::InstallViaOSFolderSetup : ePreInstallMode = %lu", sp->ePreInstallMode);
    const BOOL bAudioSrvWA = (sp->dwWAFlags & WA_AUDIO_SRV) != 0;
    if (bAudioSrvWA)
        AudioSrvWA(FALSE);
    // A run that stops early still gives the audio services back.
    auto StopEarly = [&](LPCSTR pszWhy) {
        if (bAudioSrvWA)
            AudioSrvWA(TRUE);
        _log.Exit("CInstall::InstallViaOSFolderSetup : %s, bRetVal = 0", pszWhy);
        return FALSE;
    };
    CString csArgs;
    csArgs.Format(GetOSPlatform() >= OS_WIN10_32 ? OS_FOLDER_ARGS_FORMAT : OS_FOLDER_CONTINUED_ARGS_FORMAT,
                  sp->csCmdLine.GetString(), '"', sp->szSetupSrcDir, '"');
    _log.Detail("csArgs = %s", csArgs.GetString());
    if (GetCancelState() != 0)
        return StopEarly("cancelled");
    // A child that continues the install reads these lists: without them it has nothing to do.
    const CString csKey(sp->szParmsRegKey);
    if (!SaveDeviceDataListToRegistry(m_kDeviceDataList, csKey + "\\" SAVED_DEVICE_DATA_KEY) ||
        !SaveDeviceDataListToRegistry(m_kAllPosDeviceDataList, csKey + "\\" SAVED_ALL_POS_DEVICE_DATA_KEY)) {
        _log.Failure("the device lists were not saved, no installer started");
        sp->nRetVal |= RETVAL_FAILURE;
        return StopEarly("no device lists");
    }

    const BOOL bPreInstall = IsPreInstallStart(sp->ePreInstallMode);
    CStringList cslStarted;
    for (POSITION pos = m_kDeviceDataList.GetHeadPosition(); pos != nullptr;) {
        if (GetCancelState() != 0)
            return StopEarly("cancelled");
        _DEVICE_DATA& d = m_kDeviceDataList.GetNext(pos);
        CString csInstaller = d.csInstallPathExe;
        CString csInstallPath = d.csInstallPath;
        if (bPreInstall) {
            csInstaller.MakeUpper();
            csInstallPath.MakeUpper();
            if (cslStarted.Find(csInstaller) != nullptr)
                continue;
            cslStarted.AddTail(csInstaller);
            // A location found in the package's OS data is started from a copy of its folder.
            char szCopy[MAX_PATH] = {};
            if ((sp->dwSetupConfig & INSTALL_PATH_FROM_OS_DATA) && SetupTempInstallPath(csInstallPath, szCopy)) {
                CString csCopy(szCopy);
                csCopy.TrimRight('\\');
                csInstaller.Replace(csInstallPath, csCopy);
            }
        }
        if (csInstaller.IsEmpty() || csInstaller.CompareNoCase(DEVICE_DATA_NO_FILE) == 0) {
            _log.Failure("%s has no installer of its own, not started", d.csDeviceID.GetString());
            sp->nRetVal |= RETVAL_FAILURE;
            continue;
        }
        if (IsOwnProgramFile(csInstaller, _log)) {
            sp->nRetVal |= RETVAL_FAILURE;
            continue;
        }
        if (sp->dwInstallCertMode & INSTALL_CERT_ADD) {
            VistaCertWARun(d.csInstallPath + "\\", !(sp->dwInstallCertMode & INSTALL_CERT_NO_CATALOG_MATCH));
            CString csValue;
            TakeOptionalSwitch(sp->csCmdLine, INSTALL_CERT_SWITCH, csValue);
        }
        const DWORD dwChild =
            SpawnAnotherYOR(csInstaller.GetString(), csArgs.GetString(), sp->ePreInstallMode != PREINSTALL_FORCED);
        _log.Line("%s : dwChild = %lX", csInstaller.GetString(), dwChild);
        if (!(dwChild & RETVAL_SPAWNAPP_SUCCESS)) {
            _log.Failure("FAILED to start %s", csInstaller.GetString());
            sp->nRetVal |= RETVAL_FAILURE;
            continue;
        }
        // Every child's failure stays in the run's result, whatever the later ones report.
        sp->nRetVal |= TakeChildResult(dwChild, nullptr);
        if (!bPreInstall) {
            const DWORD dwHWRetVal = ReadRegHWRetVal();
            if (sp->dwHWRetVal != HW_RETVAL_ABORTED)
                sp->dwHWRetVal = dwHWRetVal;
        }
    }
    if (bAudioSrvWA)
        AudioSrvWA(TRUE);
    ReviewInstallCompletionStatus();
    if (GetCancelState() != 0) {
        _log.Exit("CInstall::InstallViaOSFolderSetup : cancelled, bRetVal = 0");
        return FALSE;
    }
    WindowsUpdateWA(TRUE);
    _log.Exit("CInstall::InstallViaOSFolderSetup : bRetVal = 1, nRetVal = %lX, dwHWRetVal = %lu", sp->nRetVal,
              sp->dwHWRetVal);
    return TRUE;
}
