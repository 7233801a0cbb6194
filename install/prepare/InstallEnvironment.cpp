// The environment set-up before an in-process install: the device part runs once per object, the
// root's preparation each time; and the pseudo device of an application install.
#include "install/engine/CInstall.h"

#include "foundation/log/LogScope.h"
#include "foundation/registry/CRegKeyHandle.h"
#include "foundation/registry/CRegistryKey.h"
#include "foundation/registry/RegistryViews.h"
#include "foundation/setup/RetValBits.h"
#include "foundation/setup/SwitchListElements.h"
#include "install/engine/MultiSzValues.h"
#include "install/workarounds/CInstallHDAudioBus.h"

#include <string>
#include <vector>

namespace {

// Ends the close-window thread on every way out of the set-up that started it.
class CClosePNPWindowThreadGuard {
public:
    // Takes a borrowed pointer: the guard calls through it from its destructor, so the object must
    // outlive the guard.
    explicit CClosePNPWindowThreadGuard(CInstallWA2* pInstallWA2) : m_pInstallWA2(pInstallWA2) {}
    ~CClosePNPWindowThreadGuard()
    {
        // A guard that was never started ends nothing, so a run without the root mutexes leaves
        // the thread functions alone.
        if (m_bStarted)
            m_pInstallWA2->EndClosePNPWindowThread();
    }
    void Start()
    {
        m_pInstallWA2->StartClosePNPWindowThread();
        m_bStarted = TRUE;
    }

private:
    CInstallWA2* m_pInstallWA2;
    BOOL m_bStarted = FALSE;
};

} // namespace

// Returns TRUE only when the device list holds something at the end and no cancel was seen. The
// system preparation depends on the two root mutexes and is done on every call that has them; the
// device part fills the member lists on the first call only, and later calls answer from what
// those lists still hold.
BOOL CInstall::SetupInstallEnviroment(SETUP_PARMS* pSetupParms)
{
    LOG_SCOPE("CInstall :: SetupInstallEnviroment");
    m_pSetupParms = pSetupParms;
    SETUP_PARMS* sp = pSetupParms;
    // Asked between the steps, so a cancel takes effect after the running step ends, not in the
    // middle of it.
    auto Cancelled = [&]() {
        if (GetCancelState() == 0)
            return false;
        _log.Detail("CInstall :: SetupInstallEnviroment : cancelled");
        return true;
    };

    // Declared at function level, outside the mutex test, so that the thread runs on through the
    // device part and is ended by whichever return is taken.
    CClosePNPWindowThreadGuard closeWindowThread(this);
    if (sp->hRootMutex != NULL && sp->hRootNoRQIMutex != NULL) {
        UnloadYORService();
        closeWindowThread.Start();
        WindowsUpdateWA(FALSE);
        ReenumerateSystem(FALSE);
    }

    // The application mode has no package devices to collect: one made-up record stands in for
    // them, and m_bEnvironmentSetUp is neither read nor set.
    if (sp->dwMode & INSTALL_INI_FILE_MODE) {
        SetupAppModeDeviceData();
    } else if (!m_bEnvironmentSetUp) {
        // Set before the work, not after it: a device part that was cancelled or left early is not
        // started again by a later call on the same object.
        m_bEnvironmentSetUp = TRUE;
        DeleteRegInstallSource();
        if (Cancelled())
            return FALSE;
        // The path list must be filled before the collection below, which reads it.
        GetInstallPaths(sp, &m_kInstallPathList);
        if (sp->ePreInstallMode == PREINSTALL_NONE)
            IsExistOSFolderPreInstallINI();
        if (Cancelled())
            return FALSE;
        GetDeviceINIBasedInstallParms(sp, &m_kDeviceINIInstallDataList);
        if (Cancelled())
            return FALSE;
        {
            // The block destroys this object before the collection starts. Only a result of
            // exactly TRUE together with SETUP_FOR_RUNONCE ends the set-up here, with FALSE;
            // otherwise the collection goes on.
            CInstallHDAudioBus hdAudioBus(sp);
            if (hdAudioBus.InstallHDAudioController() == TRUE && (sp->dwSetupConfig & SETUP_FOR_RUNONCE)) {
                _log.Detail("CInstall :: SetupInstallEnviroment : m_kDeviceDataList.GetCount() = %d",
                            m_kDeviceDataList.GetCount());
                return FALSE;
            }
        }
        if (Cancelled())
            return FALSE;
        // Three outcomes: TRUE goes on with the list; FALSE with records left in it clears them;
        // FALSE with an empty list sets a no-device bit, unless nRetVal already carries a refusal
        // bit. For example, an empty list with RETVAL_NOT_NEWER set keeps that result and gains no
        // second reason.
        if (CollectInstallDeviceInfo(&m_kInstallPathList, sp, &m_kDeviceDataList, &m_kAllPosDeviceDataList,
                                     &m_kEnumINFDeviceDataList, sp->csMainInfName)) {
            if (Cancelled())
                return FALSE;
            if (sp->dwSetupConfig & CFG_PBI)
                SetupProgBarIcons();
            LogDeviceDataList();
        } else if (!m_kDeviceDataList.IsEmpty()) {
            // A refused collection (a downgrade or the same version) leaves nothing to install.
            _log.Detail("CInstall :: SetupInstallEnviroment : the collection refused the install");
            m_kDeviceDataList.RemoveAll();
        } else if (!(sp->nRetVal & (RETVAL_DOWNGRADE_REFUSED | RETVAL_MUP_DOWNGRADE_REFUSED | RETVAL_NOT_NEWER))) {
            // No device of the package: the run must not end as a success.
            sp->nRetVal |= (sp->dwMode & MUP_MODE) ? RETVAL_MUP_NO_DEVICE : RETVAL_NO_DEVICE;
        }
        if (m_kDeviceDataList.IsEmpty()) {
            // With no record to take a name from, the device class kept by the collection tells
            // the caller what was missing.
            sp->csMissingDeviceName = m_csDeviceClass;
        } else {
            if (Cancelled())
                return FALSE;
            SetUserInfoReg();
            if (Cancelled())
                return FALSE;
        }
        // The emptiness test comes first so that the criteria are asked only about real records. A
        // refusal empties the list, which turns the final result into FALSE.
        if (!m_kDeviceDataList.IsEmpty() && !AreInstallCriteriaMet(&m_kDeviceDataList))
            m_kDeviceDataList.RemoveAll();
    }

    // This check also covers the application mode and repeated calls, which pass none of the
    // checks above.
    if (Cancelled())
        return FALSE;
    _log.Detail("CInstall :: SetupInstallEnviroment : m_kDeviceDataList.GetCount() = %d", m_kDeviceDataList.GetCount());
    return m_kDeviceDataList.IsEmpty() ? FALSE : TRUE;
}

void CInstall::LogDeviceDataList()
{
    LOG_SCOPE("CInstall :: LogDeviceDataList");
    int n = 0;
    // GetNext moves the position inside the body, so the loop header only advances n, the record
    // number that ties the lines of one device together.
    for (POSITION pos = m_kDeviceDataList.GetHeadPosition(); pos != nullptr; ++n) {
        const _DEVICE_DATA& d = m_kDeviceDataList.GetNext(pos);
        _log.Detail("#%d : DeviceData.csInstallPath = %s", n, d.csInstallPath.GetString());
        _log.Detail("#%d : DeviceData.csInstallPathExe = %s", n, d.csInstallPathExe.GetString());
        _log.Detail("#%d : DeviceData.csClassType = %s", n, d.csClassType.GetString());
        _log.Detail("#%d : DeviceData.csEnumFileName = %s", n, d.csEnumFileName.GetString());
        _log.Detail("#%d : DeviceData.csBusTypeAndDeviceID = %s", n, d.csBusTypeAndDeviceID.GetString());
        _log.Detail("#%d : DeviceData.csBusType = %s", n, d.csBusType.GetString());
        _log.Detail("#%d : DeviceData.csDeviceID = %s", n, d.csDeviceID.GetString());
        _log.Detail("#%d : DeviceData.csDeviceDesc = %s", n, d.csDeviceDesc.GetString());
        _log.Detail("#%d : DeviceData.DriverVer = %lu.%lu.%lu.%lu", n, d.DriverVer.dwVersion[0],
                    d.DriverVer.dwVersion[1], d.DriverVer.dwVersion[2], d.DriverVer.dwVersion[3]);
        _log.Detail("#%d : DeviceData.CurrentDriverVer = %lu.%lu.%lu.%lu", n, d.CurrentDriverVer.dwVersion[0],
                    d.CurrentDriverVer.dwVersion[1], d.CurrentDriverVer.dwVersion[2], d.CurrentDriverVer.dwVersion[3]);
        for (int i = 0; i < DEVICE_DATA_CHILD_SLOTS; ++i) {
            // Empty slots are skipped but keep their index: with slots 0 and 2 filled, the log
            // shows ChildDevice[0] and ChildDevice[2].
            if (d.ChildDevice[i].csChildFileName.IsEmpty())
                continue;
            _log.Detail("#%d : DeviceData.ChildDevice[%d].csChildFileName = %s", n, i,
                        d.ChildDevice[i].csChildFileName.GetString());
            _log.Detail("#%d : DeviceData.ChildDevice[%d].csChildBusTypeAndDeviceID = %s", n, i,
                        d.ChildDevice[i].csChildBusTypeAndDeviceID.GetString());
        }
        _log.Detail("#%d : DeviceData.csWaveFileName = %s", n, d.csWaveFileName.GetString());
        _log.Detail("#%d : DeviceData.csWaveBusTypeAndDeviceID = %s", n, d.csWaveBusTypeAndDeviceID.GetString());
        _log.Detail("#%d : DeviceData.SetupStatus = %lu", n, d.SetupStatus);
        _log.Detail("#%d : DeviceData.dwDeviceSetupMode = %lX", n, d.dwDeviceSetupMode);
    }
}

// Both texts are expected in upper case, as the caller passes them, because Find is
// case-sensitive. The uninstall switch needs a space on each side, so a command that ends in "-U"
// does not match.
BOOL IsAppUninstallCommandFor(const CString& csUninstallString, const CString& csAppId)
{
    return csUninstallString.Find(" -U ") >= 0 && HasIdentifierAfterSwitch(csUninstallString, " -I", csAppId);
}

// Builds the single record of an application install. It starts as a new install and becomes an
// upgrade when an uninstall entry's command carries the application's identifier.
void CInstall::SetupAppModeDeviceData()
{
    LOG_SCOPE("CInstall :: SetupAppModeDeviceData");
    _DEVICE_DATA DeviceData;
    DeviceData.csDeviceDesc = m_pSetupParms->csFriendlyName;
    DeviceData.SetupStatus = DEVICE_NEW_INSTALL;
    DeviceData.dwDeviceSetupMode = DEVICE_SETUP_MODE_NOT_FROM_ENUM_INF;
    CString csAppId = m_pSetupParms->sINIFileParms.csAltUninstallerCmdLine;
    csAppId.MakeUpper();
    // Without an identifier the registry is not searched and the record stays a new install.
    if (!csAppId.IsEmpty()) {
        CRegistryKey registry(HKEY_LOCAL_MACHINE, GetSystemSettingsView());
        CStringList cslEntries;
        registry.GetSubKeyList(UNINSTALL_ENTRIES_KEY, cslEntries);
        for (POSITION pos = cslEntries.GetHeadPosition(); pos != nullptr;) {
            const CString csEntry = CString(UNINSTALL_ENTRIES_KEY "\\") + cslEntries.GetNext(pos);
            CString csUninstall;
            // Entries that yield no uninstall command cannot be matched and are passed over.
            if (registry.ReadString(csEntry.GetString(), "UninstallString", csUninstall) <= 0)
                continue;
            csUninstall.MakeUpper();
            if (IsAppUninstallCommandFor(csUninstall, csAppId)) {
                _log.Detail("installed: %s", csEntry.GetString());
                DeviceData.SetupStatus = DEVICE_INSTALLED_UPGRADE;
                // One match settles the status, so the remaining entries are not read.
                break;
            }
        }
    }
    m_kDeviceDataList.AddTail(DeviceData);
    _log.Exit("CInstall :: SetupAppModeDeviceData : SetupStatus = %lu", DeviceData.SetupStatus);
}

// When the check fails, both Windows' source list and this program's record stay untouched.
void CInstall::DeleteRegInstallSource()
{
    LOG_SCOPE("CInstall :: DeleteRegInstallSource");
    if (IsOnlyHWYORRunning())
        RemoveRecordedInstallSources();
}

// Takes the recorded folders out of Windows' installation sources, then deletes the record. With
// D:\A recorded and d:\a and E:\B in the list, E:\B alone is written back.
void CInstall::RemoveRecordedInstallSources()
{
    LOG_SCOPE("CInstall :: RemoveRecordedInstallSources");
    CRegistryKey parms(HKEY_LOCAL_MACHINE, GetParmsHandOverView());
    std::vector<std::string> ours;
    if (!ReadMultiSzValue(parms, m_pSetupParms->szParmsRegKey, REG_INSTALL_SOURCES_VALUE, ours)) {
        _log.Detail("no installation source of this program is recorded");
        return;
    }
    CRegistryKey setup(HKEY_LOCAL_MACHINE, GetSystemSettingsView());
    std::vector<std::string> sources;
    // If the system's list cannot be read there is nothing to take out, and the record is still
    // deleted below.
    if (ReadMultiSzValue(setup, WINDOWS_SETUP_KEY, INSTALLATION_SOURCES_VALUE, sources)) {
        std::vector<std::string> kept;
        for (const std::string& source : sources) {
            bool bOurs = false;
            // Whole entries are compared without regard to case, so a folder recorded without a
            // trailing backslash does not match the same folder listed with one.
            for (const std::string& own : ours)
                bOurs = bOurs || lstrcmpiA(own.c_str(), source.c_str()) == 0;
            if (bOurs)
                _log.Detail("removed: %s", source.c_str());
            else
                kept.push_back(source);
        }
        BOOL bDone = TRUE;
        if (kept.empty()) {
            // The system's key stays, whatever else it holds.
            CRegKeyHandle key;
            // The order matters: the key handle is usable only once the open succeeded. The view
            // flag is the one given to the setup object, so the value is deleted from the same
            // registry view it was read from.
            bDone = RegOpenKeyExA(HKEY_LOCAL_MACHINE, WINDOWS_SETUP_KEY, 0, KEY_SET_VALUE | GetSystemSettingsView(),
                                  key.Receive()) == ERROR_SUCCESS &&
                    RegDeleteValueA(key.Get(), INSTALLATION_SOURCES_VALUE) == ERROR_SUCCESS;
        } else {
            bDone = WriteMultiSzValue(setup, WINDOWS_SETUP_KEY, INSTALLATION_SOURCES_VALUE, kept);
        }
        if (!bDone) {
            _log.Failure("FAILED to update %s", INSTALLATION_SOURCES_VALUE);
            // Leaving here keeps the record, so a later set-up still knows which folders to
            // remove.
            return;
        }
    }
    if (!parms.DeleteValue(m_pSetupParms->szParmsRegKey, REG_INSTALL_SOURCES_VALUE))
        _log.Failure("FAILED DeleteValue: ValueName = %s", REG_INSTALL_SOURCES_VALUE);
}
