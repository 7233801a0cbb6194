// The helpers around the environment set-up: Windows Update's driver search switched off for the
// run, the device tree re-enumerated, the wait for installs Windows started itself, and the
// progress state and icons the progress window shows.
#include "install/engine/CInstall.h"

#include "device/CDynamicApi.h"
#include "foundation/core/SystemClock.h"
#include "foundation/files/FileList.h"
#include "foundation/helpersvc/HelperServiceCodes.h"
#include "foundation/log/LogScope.h"
#include "foundation/registry/CRegistryKey.h"
#include "foundation/registry/RegistryViews.h"

namespace {

const DWORD REENUMERATE_STEP_MS = 1000;
// Quiet time after the first quiet answer that ends the re-enumeration wait.
const DWORD REENUMERATE_QUIET_MS = 2000;
const DWORD WU_STEP_MS = 500;
// Idle answers in a row after which Windows Update counts as done.
const int WU_IDLE_ANSWERS = 4;
const DWORD WU_INSTANCE_SETTLE_MS = 1000;
// More instances of the program than this mean the co-installer's own copies are still at work.
const DWORD WU_INSTANCES_SETTLED = 2;

} // namespace

// A FALSE call and a TRUE call form a pair on the same object: the first writes 0 and keeps the
// earlier value in members, the second writes that value back. A TRUE call without a successful
// FALSE call before it changes nothing.
void CInstall::WindowsUpdateWA(BOOL bEnable)
{
    LOG_SCOPE("CInstall :: WindowsUpdateWA");
    _log.Detail("CInstall :: WindowsUpdateWA : bEnable = %d", bEnable);
    BOOL bStatus = FALSE;
    CRegistryKey registry(HKEY_LOCAL_MACHINE, GetSystemSettingsView());
    if (!bEnable) {
        DWORD dwFound = 0;
        const BOOL bFound = registry.ReadDword(DRIVER_SEARCHING_KEY, SEARCH_ORDER_CONFIG_VALUE, dwFound);
        // A value that is already 0 is left alone and not marked as ours, so a later TRUE call
        // does not switch on what was off before the run. Testing the flag as well keeps a second
        // FALSE call from saving our own 0 as the earlier value.
        if (!m_bWindowsUpdateWASet && !(bFound && dwFound == 0)) {
            bStatus = TRUE;
            const DWORD dwOff = 0;
            registry.CreateKey(DRIVER_SEARCHING_KEY);
            if (registry.WriteValue(DRIVER_SEARCHING_KEY, SEARCH_ORDER_CONFIG_VALUE, &dwOff, REG_DWORD, sizeof dwOff)) {
                m_bWindowsUpdateWASet = TRUE;
                m_bSearchOrderConfigFound = bFound;
                m_dwSearchOrderConfigFound = dwFound;
            } else {
                _log.Failure("FAILED WriteValue: ValueName = %s", SEARCH_ORDER_CONFIG_VALUE);
            }
        }
    } else if (m_bWindowsUpdateWASet) {
        bStatus = TRUE;
        // What was there before; a missing value becomes Windows' default, 1.
        const DWORD dwRestore = m_bSearchOrderConfigFound ? m_dwSearchOrderConfigFound : 1;
        // The flag falls only after a successful write, so after a failure a further TRUE call
        // tries again.
        if (registry.WriteValue(DRIVER_SEARCHING_KEY, SEARCH_ORDER_CONFIG_VALUE, &dwRestore, REG_DWORD, sizeof dwRestore))
            m_bWindowsUpdateWASet = FALSE;
        else
            _log.Failure("FAILED WriteValue: ValueName = %s", SEARCH_ORDER_CONFIG_VALUE);
    }
    _log.Detail("CInstall :: WindowsUpdateWA : bStatus = %d", bStatus);
}

// With bWait FALSE the result only says that the request was accepted. With bWait TRUE it also
// needs Plug and Play to go quiet, so FALSE can mean a time-out after a request that went through.
BOOL CInstall::ReenumerateSystem(BOOL bWait)
{
    LOG_SCOPE("CInstall :: ReenumerateSystem : bWait = %d", bWait);
    CDynamicApi* pApi = GetDynamicApi();
    DEVINST dnRoot = 0;
    if (pApi->KCM_Locate_DevInst(&dnRoot, NULL, 0) != CR_SUCCESS) {
        _log.Failure("FAILED KCM_Locate_DevInst");
        return FALSE;
    }
    if (pApi->KCM_Reenumerate_DevInst(dnRoot, 0) != CR_SUCCESS) {
        _log.Failure("FAILED KCM_Reenumerate_DevInst");
        return FALSE;
    }
    if (!bWait)
        return TRUE;
    BOOL bArmed = FALSE;
    DWORD dwQuietMs = 0;
    // Sleeping before the first poll gives Plug and Play time to queue installs. If the polls are
    // quiet from the start, the one at 1000 ms arms, those at 2000 and 3000 ms bring the quiet
    // time to 1000 and 2000, and the one at 4000 ms reaches 3000, which is above 2000, and ends
    // the wait.
    for (DWORD dwElapsed = 0; dwElapsed < REENUMERATE_WAIT_LIMIT_MS;) {
        ClockSleep(REENUMERATE_STEP_MS);
        dwElapsed += REENUMERATE_STEP_MS;
        if (pApi->KCMP_WaitNoPendingInstallEvents(0) != WAIT_OBJECT_0) {
            bArmed = FALSE;
            dwQuietMs = 0;
        } else if (!bArmed) {
            bArmed = TRUE;
        } else if ((dwQuietMs += REENUMERATE_STEP_MS) > REENUMERATE_QUIET_MS) {
            _log.Exit("CInstall :: ReenumerateSystem : bRetVal = 1, dwElapsed = %lu", dwElapsed);
            return TRUE;
        }
    }
    _log.Failure("CInstall :: ReenumerateSystem : Plug and Play did not go quiet within %lu ms", REENUMERATE_WAIT_LIMIT_MS);
    return FALSE;
}

void CInstall::WaitForPossibleWindowsUpdateInstallToComplete(BOOL bWaitForApp)
{
    LOG_SCOPE("CInstall :: WaitForPossibleWindowsUpdateInstallToComplete : bWaitForApp = %d", bWaitForApp);
    CDynamicApi* pApi = GetDynamicApi();
    // A time-out answer is what shows that installs are pending; a failed call also returns here.
    // Inside the loop the test is the other way round, and whatever is not a signalled answer
    // counts as still busy.
    if (pApi->KCMP_WaitNoPendingInstallEvents(0) != WAIT_TIMEOUT)
        return;
    _log.Detail("WU Running...");
    SetRegProgBarInfo(PROGBAR_STATE_WU_RUNNING, "NULL", 0);
    ClockSleep(WU_STEP_MS);
    DWORD dwElapsed = WU_STEP_MS;
    int nIdle = 0;
    // An add-on that is not installed has nothing to wait for; an installed one counts as settled
    // once its program runs.
    auto Settled = [&](DWORD eApp, LPCSTR pszProgram) {
        return !IsTLVRAddOnAppInstalled(eApp) || IsProcessRunning(pszProgram);
    };
    LPCSTR pszFinished = nullptr;
    while (pszFinished == nullptr) {
        if (pApi->KCMP_WaitNoPendingInstallEvents(0) != WAIT_OBJECT_0) {
            _log.Detail("WU Still Running...");
            nIdle = 0;
        } else {
            _log.Detail("WU CheckInstance = %d", nIdle);
            // The fifth idle answer in a row passes: nIdle goes from 4 to 5, which is above 4. It
            // is not reset when the checks below fail, so the next idle answer repeats them.
            if (++nIdle > WU_IDLE_ANSWERS) {
                if (!bWaitForApp) {
                    pszFinished = "Completed : Normal (NonEvent)";
                } else if (GetNumOfYORsRunning() <= WU_INSTANCES_SETTLED) {
                    // Counting again after a pause catches a copy that starts just after the first
                    // count.
                    ClockSleep(WU_INSTANCE_SETTLE_MS);
                    if (GetNumOfYORsRunning() > WU_INSTANCES_SETTLED ||
                        (Settled(TLVR_ADDON_AL3, "Auralith3.exe") && Settled(TLVR_ADDON_EDDY, "Eddy.exe")))
                        pszFinished = "Completed : Normal (Event)";
                }
            }
        }
        if (pszFinished != nullptr)
            break;
        ClockSleep(WU_STEP_MS);
        dwElapsed += WU_STEP_MS;
        if (dwElapsed > WU_WAIT_LIMIT_MS)
            pszFinished = "Completed : Time out";
    }
    _log.Detail("%s", pszFinished);
}

void CInstall::SetRegProgBarInfo(DWORD dwState, CString csINFFilePath, DWORD dwValue)
{
    LOG_SCOPE("CInstall :: SetRegProgBarInfo : dwState = %lX, csINFFilePath = %s", dwState, csINFFilePath.GetString());
    // The bit is a condition, not part of the state, so it is cleared before the state is stored.
    // With it set, the state changes only if IsRQI7File accepts a matching DLL beside the INF
    // file; otherwise the earlier state stays.
    if (dwState & PROGBAR_STATE_IF_RQI7) {
        dwState &= ~PROGBAR_STATE_IF_RQI7;
        CStringList cslCoInstallers;
        GetFileList(cslCoInstallers, csINFFilePath.Left(csINFFilePath.ReverseFind('\\') + 1) + "*RQI*.DLL", FALSE,
                    FALSE, TRUE);
        BOOL bRQI7 = FALSE;
        for (POSITION pos = cslCoInstallers.GetHeadPosition(); pos != nullptr && !bRQI7;)
            bRQI7 = IsRQI7File(cslCoInstallers.GetNext(pos).GetString());
        if (!bRQI7)
            return;
    }
    m_pSetupParms->m_ProgBarData.SetProgBarState2(dwState, dwValue);
}

void CInstall::SetupProgBarIcons()
{
    LOG_SCOPE("CInstall::SetupProgBarIcons");
    PROGBAR_ICON_DATA& icons = m_pSetupParms->sProgBarIconData;
    ReInitialize(INI_PATH_NONE);
    for (POSITION pos = m_kDeviceDataList.GetHeadPosition(); pos != nullptr;)
        CINIFile::SetupProgBarIcons(m_kDeviceDataList.GetNext(pos).csDeviceID, &icons);
    // Set after the INI calls, so their loop cannot leave a class behind. The first MODEM or MEDIA
    // device in list order then decides, and with neither the class stays ICON_CLASS_NONE.
    icons.dwIconClass = ICON_CLASS_NONE;
    for (POSITION pos = m_kDeviceDataList.GetHeadPosition(); pos != nullptr;) {
        const CString& csClass = m_kDeviceDataList.GetNext(pos).csClassType;
        if (csClass.CompareNoCase("MODEM") == 0) {
            icons.dwIconClass = ICON_CLASS_MODEM;
            break;
        }
        if (csClass.CompareNoCase("MEDIA") == 0) {
            icons.dwIconClass = ICON_CLASS_MEDIA;
            break;
        }
    }
    // The two parts are joined without a separator, so szSetupSrcDir must end in a backslash.
    const CString csIcon = CString(m_pSetupParms->szSetupSrcDir) + "DEVICE.ICO";
    lstrcpynA(icons.szIconFile[0], csIcon.GetString(), SETUP_PARMS_PATH_SIZE);
    _log.Detail("CInstall::SetupProgBarIcons : nIconFileCnt = %lu", icons.nIconFileCnt);
}
