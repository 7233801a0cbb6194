// The driver update pass of the main install run: each device of the list, in order, gets its
// driver update (until the first success), with the values and the mutex the co-installer looks
// for while Windows installs it.
#include "install/engine/CInstall.h"

#include "device/devnode/CDevNode.h"
#include "foundation/core/OwnedHandles.h"
#include "foundation/core/SystemClock.h"
#include "foundation/files/CFileUtils.h"
#include "foundation/log/LogScope.h"
#include "foundation/registry/CRegistryKey.h"
#include "foundation/registry/RegistryViews.h"
#include "foundation/system/MarkerMutexes.h"
#include "foundation/system/OSVersion.h"
#include "setupfile/facade/INIFileFlagOps.h"

namespace {

#define INSTALL_MUTEX_NAME "Global\\DEVICE_INSTALL_FROM_YOR"
#define CMDLINE_VALUE "CmdLine"
#define RQI_FLAGS_KEY "Software\\YORRQIFlags"
#define RQI_FLAGS_VALUE "YORRQIFlags"
constexpr DWORD RQI_FLAG_NO_RESTART = 0x1;
constexpr DWORD USB_WA_SETTLE_MS = 1000;

// The mutex's handle stays open until the process ends: it marks the install for outside
// components for as long as this program runs.
HANDLE g_hInstallMutex = NULL;

void CreateInstallMutex(CLogScope& _log)
{
    // This runs once per device. A handle obtained for an earlier device is kept, so later calls
    // end here and the process holds one handle at most.
    if (g_hInstallMutex != NULL)
        return;
    MARKER_MUTEX_TRUST eFound = MARKER_MUTEX_NOT_FOUND;
    g_hInstallMutex = CreateMarkerMutex(INSTALL_MUTEX_NAME, eFound);
    // A NULL handle counts as a creation failure only while eFound still says that nothing was
    // found. With another result the trust check below decides and logs the reason.
    if (g_hInstallMutex == NULL && eFound == MARKER_MUTEX_NOT_FOUND) {
        _log.Failure("FAILED CreateMutex(%s) : GetLastError() = %lu", INSTALL_MUTEX_NAME, GetLastError());
        return;
    }
    // One that someone else made first counts only when an account that may install made it.
    if (eFound != MARKER_MUTEX_NOT_FOUND && eFound != MARKER_MUTEX_TRUSTED) {
        _log.Failure("the mutex %s exists and %s: not used", INSTALL_MUTEX_NAME, MarkerMutexTrustReason(eFound));
        if (g_hInstallMutex != NULL)
            CloseHandle(g_hInstallMutex);
        // Back to NULL, so that the global does not keep a closed handle and the call for the next
        // device tries again.
        g_hInstallMutex = NULL;
    }
}

// "CmdLine" for the co-installer while one device installs; gone on every way out of the step.
class CCmdLineValue {
public:
    explicit CCmdLineValue(SETUP_PARMS* sp) : m_sp(sp), m_registry(HKEY_LOCAL_MACHINE, GetParmsCmdLineView()) {}
    // The deletion does not depend on Write having been called, so a "CmdLine" left under the key
    // by an earlier run goes too.
    ~CCmdLineValue() { Delete(); }
    void Write(CLogScope& _log)
    {
        m_registry.CreateKey(m_sp->szParmsRegKey);
        if (!m_registry.WriteString(CString(m_sp->szParmsRegKey), CString(CMDLINE_VALUE), m_sp->csPINISwitch))
            _log.Failure("FAILED WriteValue: ValueName = %s", CMDLINE_VALUE);
    }
    void Delete()
    {
        // The explicit Delete is followed by the one in the destructor; the presence test turns
        // the second into a no-op.
        if (m_registry.IsValueNamePresent(m_sp->szParmsRegKey, CMDLINE_VALUE))
            m_registry.DeleteValue(m_sp->szParmsRegKey, CMDLINE_VALUE);
    }

private:
    // Borrowed, not owned: the parameters must outlive this object, because the destructor still
    // reads the key name from them.
    SETUP_PARMS* m_sp;
    CRegistryKey m_registry;
};

void SetRQIFlags(CLogScope& _log)
{
    CRegistryKey registry(HKEY_LOCAL_MACHINE, GetProgramOwnView());
    DWORD dwFlags = 0;
    registry.ReadDword(RQI_FLAGS_KEY, RQI_FLAGS_VALUE, dwFlags);
    // The bit is added to what was read, so other bits survive: a stored 0x4 becomes 0x5, and a
    // value that already has 0x1 is written back unchanged.
    dwFlags |= RQI_FLAG_NO_RESTART;
    registry.CreateKey(RQI_FLAGS_KEY);
    if (registry.WriteValue(RQI_FLAGS_KEY, RQI_FLAGS_VALUE, &dwFlags, REG_DWORD, sizeof dwFlags))
        _log.Detail("Set YORRQIFlags to %lX", dwFlags);
    else
        _log.Failure("FAILED WriteValue: ValueName = %s", RQI_FLAGS_VALUE);
}

} // namespace

// The one state object goes through all devices, so a driver installed, a restart request or a
// cancel from one device is seen by the next. A cancel set inside the device step ends the walk at
// the loop condition.
void CInstall::RunUpdatePass(UPDATE_PASS_STATE& state)
{
    LOG_SCOPE("CInstall :: RunUpdatePass");
    for (POSITION pos = m_kDeviceDataList.GetHeadPosition(); pos != nullptr && !state.bCancelled;) {
        // GetNext moves pos on to the following device, so the current position is saved first;
        // the device step needs it to write its changed record back.
        const POSITION here = pos;
        m_kDeviceDataList.GetNext(pos);
        RunUpdatePassDevice(here, state);
    }
}

// A USB device whose friendly name differs from the description in the list is removed, its driver
// is installed while it is absent, and it is enumerated again. Success is judged by finding the
// device again in a good state, and sets bDriverInstalled, which makes the caller skip its
// UpdateDriver call. The early returns leave the state as it was, so the normal update still gets
// its turn.
void CInstall::DoUSBFriendlyNameWA(const _DEVICE_DATA& DeviceData, UPDATE_PASS_STATE& state)
{
    CDevNode node;
    if (!node.FindDevice(DeviceData.csDeviceID.GetString(), FALSE, TRUE, NULL))
        return;
    LOG_SCOPE("CInstall :: DoUSBFriendlyNameWA");
    char szFriendlyName[MAX_PATH] = {};
    // One byte less than the zero-filled buffer: a text of the full 259 bytes still ends in a
    // zero.
    DWORD dwSize = sizeof szFriendlyName - 1;
    node.GetDeviceRegistryProperty(SPDRP_FRIENDLYNAME, reinterpret_cast<BYTE*>(szFriendlyName), &dwSize);
    _log.Detail("Testing if USB Win10 Friendly Name WA: csDeviceDesc=%s, szFriendlyName=%s",
                DeviceData.csDeviceDesc.GetString(), szFriendlyName);
    // The comparison ignores case. An empty friendly name equals only an empty description, so a
    // described device without a friendly name goes through the steps below.
    if (DeviceData.csDeviceDesc.CompareNoCase(szFriendlyName) == 0)
        return;
    _log.Detail("Doing USB Win10 Friendly Name WA for %s", DeviceData.csDeviceID.GetString());
    BOOL bReboot = FALSE;
    if (!node.RemoveDeviceMethod1(&bReboot)) {
        _log.Failure("Doing USB Win10 Friendly Name WA: Failed to remove device");
        return;
    }
    DWORD dwReboot = FALSE;
    // The driver goes in before the enumeration, so that it is already there when the device comes
    // back.
    InstallViaDifxApiWithDeviceNotEnumerated(&dwReboot);
    ReenumerateSystem(TRUE);
    // The enumerated device gets one second to appear and start; an immediate lookup could miss it
    // and report an error.
    ClockSleep(USB_WA_SETTLE_MS);
    // A fresh node object, because the first one was bound to the device that has just been
    // removed.
    CDevNode again;
    if (!again.FindDevice(DeviceData.csDeviceID.GetString(), FALSE, TRUE, NULL) || !again.CheckDeviceState(TRUE)) {
        _log.Failure("Doing USB Win10 Friendly Name WA: Device error");
        return;
    }
    state.bDriverInstalled = TRUE;
    // SetUSBSelectiveSuspend has to stay the left operand: with state.bReboot first, an already
    // pending restart would short-circuit the call and leave the setting undone.
    if (SetUSBSelectiveSuspend(DeviceData) || state.bReboot) {
        _log.Detail("bRebootAfterInstall = TRUE : Setting for Reboot");
        state.bReboot = TRUE;
    }
}

// Only the UpdateDriver call stops after the first success; the preparation before it and the
// follow-up after it run for each device that is not skipped or cancelled. The order is: prepare
// the registry, files and flags, install, apply the INI operations for after the install, then
// start the deferred program, install child devices and mark the device.
void CInstall::RunUpdatePassDevice(POSITION pos, UPDATE_PASS_STATE& state)
{
    SETUP_PARMS* sp = m_pSetupParms;
    if (GetCancelState() != 0) {
        state.bCancelled = TRUE;
        return;
    }
    // A working copy: changes to it reach the list only through SetAt.
    _DEVICE_DATA DeviceData = m_kDeviceDataList.GetAt(pos);
    LOG_SCOPE("CInstall :: RunUpdatePassDevice : %s", DeviceData.csDeviceID.GetString());
    Win10RS4InstallWARun(DeviceData);
    SetupRegInstallSource(DeviceData.csInstallPath);
    // The two calls above have already run for a skipped device, but it gets no "CmdLine", no
    // mutex and no installed status.
    if (IsRootEnumSoftwareDevice(&DeviceData)) {
        _log.Detail("a root-enumerated software device: skipped");
        return;
    }
    const CString csINF = DeviceData.csEnumFileName;
    CString csHardwareID;
    if (!CInstall2KWA4::DoWA(DeviceData.csBusTypeAndDeviceID.GetString(), csHardwareID))
        csHardwareID = DeviceData.csBusTypeAndDeviceID;
    _log.Detail("Attempting to install %s - %s", csHardwareID.GetString(), csINF.GetString());
    if (IsInstallNonStandardDevice() && !IsUpgradeScenario())
        InstallRootEnumeratedDriver(csHardwareID.GetString(), csINF.GetString());
    // Done before the update, so that a deletion already scheduled for the next restart does not
    // take away the files this INF is about to copy.
    ResetDeleteOnRebootList(csINF, csHardwareID);

    // Declared before the first step that may need the value, so that each return below, a cancel
    // included, removes it through the destructor.
    CCmdLineValue cmdLine(sp);
    if (sp->bPINI)
        cmdLine.Write(_log);
    // The same call with TRUE follows the installation. A cancel right after a successful update
    // returns between the two, and the second call is then not made.
    CINIFileFlagOps::ProcessFlagsOpsINIFile(sp, &m_kDeviceDataList, FALSE);
    DoInstallAppCloseAppWindow();
    DoPreDeviceInstallINIFiles(DeviceData.csDeviceID.GetString());
    // This has to come before the update, because its success sets bDriverInstalled and so
    // replaces UpdateDriver for this device.
    if ((sp->dwWAFlags & WA_USB_FRIENDLY_NAME) && IsWindows10() && DeviceData.csBusType.CompareNoCase("USB") == 0)
        DoUSBFriendlyNameWA(DeviceData, state);
    CreateInstallMutex(_log);
    // From two devices on the flag is forced; with a single device the caller's choice stands. It
    // is set in the shared parameters and this pass does not clear it.
    if (m_kDeviceDataList.GetCount() > 1)
        sp->dwSetupConfig |= DO_DISABLE_DIFX_INSTALL;
    if (sp->dwSetupConfig & DO_DISABLE_DIFX_INSTALL)
        _log.Detail("Set to DO_DISABLE_DIFX_INSTALL");
    if (sp->dwMode & NO_REBOOT)
        SetRQIFlags(_log);

    // With devices A, B and C, where A fails and B returns 0, C gets no update. An aborted result
    // is kept in the shared parameters and likewise stops the attempts for later devices, while
    // another failure lets the next one try.
    if (!state.bDriverInstalled && sp->dwHWRetVal != HW_RETVAL_ABORTED) {
        BOOL bReboot = FALSE;
        // Cleared first, so that an error code left by an earlier call is not logged as the
        // update's own.
        SetLastError(0);
        sp->dwHWRetVal = UpdateDriver(csHardwareID.GetString(), csINF.GetString(), &bReboot);
        // Saved at once, because the calls below, logging included, may overwrite the thread's
        // last error.
        const DWORD dwLastError = GetLastError();
        if (sp->dwHWRetVal == 0) {
            state.bDriverInstalled = TRUE;
            MonitorAppSync(FALSE);
            if (GetCancelState() != 0) {
                state.bCancelled = TRUE;
                return;
            }
            _log.Detail("SUCCESS : KUpdateDriverForPlugAndPlayDevices");
            if (bReboot) {
                _log.Detail("Fom KUpdateDriverForPlugAndPlayDevices");
                state.bReboot = TRUE;
            }
            if (SetUSBSelectiveSuspend(DeviceData))
                state.bReboot = TRUE;
            if (state.bReboot)
                _log.Detail("bRebootAfterInstall = TRUE : Setting for Reboot");
        } else {
            _log.Failure("FAILED : KUpdateDriverForPlugAndPlayDevices call Failed : GetLastError() = %lX, dwHWRetVal = %lu",
                         dwLastError, sp->dwHWRetVal);
        }
    }
    _DEVICE_DATA VarenData;
    DWORD dwVarenReboot = FALSE;
    // Tried whatever the update returned, so it can turn a failed device into an installed one.
    // Its IDs then replace those in the list, and the steps below work with the new ones.
    if (VarenWA(&dwVarenReboot, VarenData)) {
        state.bDriverInstalled = TRUE;
        if (dwVarenReboot)
            state.bReboot = TRUE;
        DeviceData.csBusTypeAndDeviceID = VarenData.csBusTypeAndDeviceID;
        DeviceData.csDeviceID = VarenData.csDeviceID;
        m_kDeviceDataList.SetAt(pos, DeviceData);
    }
    CINIFileFlagOps::ProcessFlagsOpsINIFile(sp, &m_kDeviceDataList, TRUE);
    // Removed here rather than at the end of the scope, so that the deferred program and the child
    // device installs below run without the value.
    cmdLine.Delete();

    // The flag belongs to the whole pass: after a success on an earlier device, this block also
    // runs for a device that had no update of its own.
    if (state.bDriverInstalled) {
        // A deferred start is no restart request.
        CINIFile(CString(sp->szSetupSrcDir)).LaunchDeferStartAnApp(DeviceData.csDeviceID.GetString());
        if (GetCancelState() != 0) {
            state.bCancelled = TRUE;
            return;
        }
        DWORD dwChildReboot = FALSE;
        if (InstallChildDevices(DeviceData, &dwChildReboot) && dwChildReboot)
            state.bReboot = TRUE;
        state.bAnyDevice = TRUE;
        // The uninstaller steps pick their devices by this status. It is written last, so a cancel
        // before this point leaves the device unmarked.
        DeviceData.SetupStatus = DEVICE_INSTALLED_BY_RUN;
        m_kDeviceDataList.SetAt(pos, DeviceData);
    }
}
