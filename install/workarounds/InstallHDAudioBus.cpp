// The HD Audio bus hotfix of Windows XP.
#include "install/workarounds/CInstallHDAudioBus.h"

#include "device/CDynamicApi.h"
#include "foundation/core/SystemClock.h"
#include "foundation/files/CFileUtils.h"
#include "foundation/files/PathText.h"
#include "foundation/launch/SpawnAppCodes.h"
#include "foundation/log/LogScope.h"
#include "foundation/registry/CRegistryKey.h"
#include "foundation/registry/RegistryView.h"
#include "foundation/setup/SetupBits.h"
#include "foundation/system/OSPlatform.h"
#include "install/prerequisites/PrerequisitePackage.h"

#include <algorithm>
#include <string>
#include <vector>

// Installs the HD Audio bus hotfix on Windows XP when its package is there, the controller check
// passes and the bus is not running yet. InstallHDAudioController must come first, since it sets
// the driver name and, through the file search, the package path that the other methods read from
// members. While the package runs, m_InstallWA2 closes new-hardware wizards. Afterwards 64-bit XP
// is marked for a restart in the shared setup parameters, whereas 32-bit XP waits for Plug and
// Play and looks at the bus again.
CInstallHDAudioBus::CInstallHDAudioBus(SETUP_PARMS* pSetupParms) : m_pSetupParms(pSetupParms)
{
    m_YORDLL.SetEngineCalls(GetInstall2KWA5EngineCalls());
}

BOOL CInstallHDAudioBus::InstallHDAudioController()
{
    LOG_SCOPE("CInstallHDAudioBus::InstallHDAudioController");
    const DWORD dwPlatform = GetPrerequisitePlatform();
    // The methods called from here use m_pSetupParms without a test of their own, so NULL has to
    // be turned away at this point.
    if (m_pSetupParms == NULL || (dwPlatform != OS_WINXP && dwPlatform != OS_WINXP64)) {
        _log.Exit("CInstallHDAudioBus::InstallHDAudioController : not Windows XP : bRetVal = 0");
        return FALSE;
    }
    m_csBusDriverFileName =
        m_pSetupParms->csHDAudioBusDriverName.IsEmpty() ? HDAUDIO_BUS_DRIVER_DEFAULT : m_pSetupParms->csHDAudioBusDriverName;
    BOOL bRetVal = FALSE;
    // The order matters: the file search fills m_csQFEFile, and IsHDAudioBusRunning can remove
    // devices, so it is asked last, once package and hardware are known to be there.
    if (IsHDAudioQFEExist() && CheckForHDAudioControllerHW() && !IsHDAudioBusRunning()) {
        _log.Detail("QFEName = %s, BusDriverName = %s", m_csQFEFile.GetString(), m_csBusDriverFileName.GetString());
        bRetVal = InstallHDAudioBusQFE();
    }
    _log.Exit("CInstallHDAudioBus::InstallHDAudioController : bRetVal = %d", bRetVal);
    return bRetVal;
}

BOOL CInstallHDAudioBus::IsHDAudioQFEExist()
{
    LOG_SCOPE("CInstallHDAudioBus::IsHDAudioQFEExist");
    const CString csPattern =
        m_pSetupParms->csHDAudioBusQFEName.IsEmpty() ? HDAUDIO_QFE_DEFAULT_PATTERN : m_pSetupParms->csHDAudioBusQFEName;
    const CString csSearch = PackagePathInSetupFolder(m_pSetupParms, csPattern);
    if (csSearch.IsEmpty())
        return FALSE;
    std::vector<std::string> names;
    WIN32_FIND_DATAA findData = {};
    CFindHandle hFind(FindFirstFileA(csSearch, &findData));
    if (hFind.IsValid()) {
        do {
            if (!IsFolderEntry(findData))
                names.push_back(findData.cFileName);
        } while (FindNextFileA(hFind.Get(), &findData));
    }
    if (names.empty())
        return FALSE;
    // A folder lists its files in an order that depends on the file system; sorting makes the
    // choice repeatable. Of B.EXE and A.EXE, A.EXE is taken.
    std::sort(names.begin(), names.end());
    // The search gives bare names, so the folder of the search path is put in front again.
    m_csQFEFile = FolderOf(csSearch) + "\\" + names.front().c_str();
    m_csQFEFile.MakeUpper();
    _log.Exit("CInstallHDAudioBus::IsHDAudioQFEExist : %s", m_csQFEFile.GetString());
    return TRUE;
}

BOOL CInstallHDAudioBus::ValidateService(LPCSTR szServiceName, LPCSTR szServiceFileName)
{
    if (szServiceName == NULL || *szServiceName == '\0' || szServiceFileName == NULL || *szServiceFileName == '\0')
        return FALSE;
    CString csImagePath;
    if (!CRegistryKey(HKEY_LOCAL_MACHINE, GetSystemKeyView())
             .ReadBoundedString(CString(SERVICES_KEY) + szServiceName, "ImagePath", HDAUDIO_IMAGE_PATH_BUFFER,
                                csImagePath))
        return FALSE;
    CString csFile(szServiceFileName);
    csImagePath.MakeUpper();
    csFile.MakeUpper();
    // A substring match, since an ImagePath can hold a folder before the file name; both texts are
    // in upper case by now.
    return csImagePath.Find(csFile) >= 0;
}

// Looks at the present devices of the bus class whose service uses m_csBusDriverFileName. One
// without a problem makes the answer TRUE, and one with a problem is handed to the class installer
// for removal, so this query can change the device tree.
BOOL CInstallHDAudioBus::IsHDAudioBusRunning()
{
    LOG_SCOPE("CInstallHDAudioBus::IsHDAudioBusRunning");
    CDynamicApi* pApi = GetDynamicApi();
    GUID classGuid = {};
    DWORD dwGuids = 0;
    // There is room for one GUID, so a class name that gives none or several is not accepted.
    if (!pApi->KSetupDiClassGuidsFromName(HDAUDIO_BUS_CLASS_NAME, &classGuid, 1, &dwGuids) || dwGuids != 1) {
        _log.Failure("the %s class could not be found", HDAUDIO_BUS_CLASS_NAME);
        return FALSE;
    }
    HDEVINFO hDevInfo = pApi->KSetupDiGetClassDevs(&classGuid, NULL, NULL, DIGCF_PRESENT);
    if (hDevInfo == NULL || hDevInfo == INVALID_HANDLE_VALUE)
        return FALSE;
    BOOL bRetVal = FALSE;
    SP_DEVINFO_DATA devInfo = {};
    devInfo.cbSize = sizeof devInfo;
    for (DWORD dwIndex = 0; pApi->KSetupDiEnumDeviceInfo(hDevInfo, dwIndex, &devInfo); ++dwIndex) {
        // One byte more than the call is told of keeps the text terminated even when the property
        // fills the buffer.
        char szService[HDAUDIO_SERVICE_NAME_BUFFER + 1] = {};
        if (!pApi->KSetupDiGetDeviceRegistryProperty(hDevInfo, &devInfo, SPDRP_SERVICE, NULL,
                                                     reinterpret_cast<PBYTE>(szService), HDAUDIO_SERVICE_NAME_BUFFER,
                                                     NULL) ||
            !ValidateService(szService, m_csBusDriverFileName))
            continue;
        ULONG ulStatus = 0;
        ULONG ulProblem = 0;
        if (pApi->KCM_Get_DevInst_Status_Ex(&ulStatus, &ulProblem, devInfo.DevInst, 0, NULL) != CR_SUCCESS)
            continue;
        if (ulStatus & DN_HAS_PROBLEM) {
            if (pApi->KSetupDiCallClassInstaller(DIF_REMOVE, hDevInfo, &devInfo))
                _log.Detail("Success to Delete Device");
            else
                _log.Failure("Failed to Delete Device : GetLastError() = %lu", GetLastError());
        } else {
            // The loop goes on after a hit, so that later devices with a problem are still
            // removed.
            bRetVal = TRUE;
        }
    }
    pApi->KSetupDiDestroyDeviceInfoList(hDevInfo);
    _log.Exit("CInstallHDAudioBus::IsHDAudioBusRunning : bRetVal = %d", bRetVal);
    return bRetVal;
}

void CInstallHDAudioBus::WaitForQuietPlugAndPlay()
{
    LOG_SCOPE("CInstallHDAudioBus::WaitForQuietPlugAndPlay");
    CDynamicApi* pApi = GetDynamicApi();
    int nQuiet = 0;
    // Returns as soon as enough checks in a row find nothing pending. If three were needed, quiet,
    // quiet, busy, quiet would leave the count at 1. Reaching the limit is only logged, and the
    // caller goes on.
    for (DWORD dwElapsed = 0; dwElapsed < HDAUDIO_QUIET_WAIT_LIMIT_MS; dwElapsed += HDAUDIO_QUIET_STEP_MS) {
        ClockSleep(HDAUDIO_QUIET_STEP_MS);
        if (pApi->KCMP_WaitNoPendingInstallEvents(0) != WAIT_OBJECT_0)
            nQuiet = 0;
        else if (++nQuiet >= HDAUDIO_QUIET_CHECKS)
            return;
    }
    _log.Failure("Plug and Play did not go quiet within %lu ms", HDAUDIO_QUIET_WAIT_LIMIT_MS);
}

BOOL CInstallHDAudioBus::InstallHDAudioBusQFE()
{
    LOG_SCOPE("CInstallHDAudioBus::InstallHDAudioBusQFE");
    // Started before the package so that a wizard it raises is met. Each path below must reach
    // EndClosePNPWindowThread, which also restores the user's balloon tips.
    m_InstallWA2.StartClosePNPWindowThread();
    BOOL bRetVal = FALSE;
    // Waited for under the launcher's own cap.
    if (!(CFileUtils().SpawnApp(m_csQFEFile, HDAUDIO_QFE_ARGUMENTS, TRUE, FALSE, 0, SW_SHOWNORMAL, 0) &
          SPAWNAPP_STARTED)) {
        _log.Failure("%s could not be started", m_csQFEFile.GetString());
    } else if (GetPrerequisitePlatform() == OS_WINXP64) {
        // The restart flags are added to those already set, and the launch alone counts as success
        // here, without a look at the bus.
        m_pSetupParms->dwSetupConfig |= REBOOT_REQUIRED | SETUP_FOR_RUNONCE;
        bRetVal = TRUE;
    } else {
        // A pre-install run skips the re-enumeration but still waits and checks the bus.
        if (m_pSetupParms->ePreInstallMode == PREINSTALL_NONE) {
            CDynamicApi* pApi = GetDynamicApi();
            DEVINST dnRoot = 0;
            // A failure is only logged, because the state of the bus after the wait decides the
            // result.
            if (pApi->KCM_Locate_DevInst(&dnRoot, NULL, CM_LOCATE_DEVNODE_NORMAL) != CR_SUCCESS ||
                pApi->KCM_Reenumerate_DevInst(dnRoot, 0) != CR_SUCCESS)
                _log.Failure("the device tree could not be re-enumerated");
        }
        WaitForQuietPlugAndPlay();
        bRetVal = IsHDAudioBusRunning();
    }
    m_InstallWA2.EndClosePNPWindowThread();
    _log.Exit("CInstallHDAudioBus::InstallHDAudioBusQFE : bRetVal = %d", bRetVal);
    return bRetVal;
}
