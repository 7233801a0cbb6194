// The review of what a run did to its devices: each device tested afresh (present, described as
// the package says, carrying the package's driver), the statuses the progress dialog shows, and
// the application-install result a child left.
#include "install/engine/CInstall.h"

#include "device/devnode/CDevNode.h"
#include "device/inf/CInf.h"
#include "foundation/core/SystemClock.h"
#include "foundation/files/EncodedText.h"
#include "foundation/log/LogScope.h"
#include "foundation/registry/CRegistryKey.h"
#include "foundation/registry/RegistryViews.h"

#include <string>

namespace {

// Judges what the run did to the listed devices and turns it into a SetupStatus per device and one
// answer for the run. ReviewInstallCompletionStatus tests each device through
// TestIfInstalledSuccessfull, which relies on CarriesPackageDriver, and then collects the
// application result from the registry. ReviewUpgradeCompletionStatus works on the statuses the
// run has left so far, so it has to come before that review, which writes them anew.
// IsUpgradeScenario and IsInstallNonStandardDevice are asked earlier, to decide whether the driver
// pass runs.
#define INSTALL_APP_STATUS_KEY "Software\\Tlvr_Yor_Parms2"
#define INSTALL_APP_STATUS_VALUE "InstallAppStatus"
#define REQUIRED_DOTNET_VER_VALUE "RequiredDotNetVer"
constexpr DWORD REQUIRED_DOTNET_VER_SIZE = 261;
// Windows gets this long to settle the devices before the review tests them.
constexpr DWORD REVIEW_SETTLE_MS = 5000;

// The device's driver is the package's: its "DriverVersion" is the package's version, or the INF
// that "InfPath" names in the INF folder has the package INF's bytes. A handed-over package's
// extraction goes before the root reviews its devices: with the package INF gone, the installed
// INF's own DriverVer must be the package's version.
BOOL CarriesPackageDriver(CDevNode& node, const _DEVICE_DATA& DeviceData, CLogScope& _log)
{
    DWORD adwInstalled[4] = {};
    const DWORD* pdwPackage = DeviceData.DriverVer.dwVersion;
    const BOOL bPackageVersion = pdwPackage[0] | pdwPackage[1] | pdwPackage[2] | pdwPackage[3];
    if (bPackageVersion && node.GetDriverVersion(adwInstalled) &&
        CompareDriverVersions(adwInstalled, pdwPackage) == 0)
        return TRUE;
    CString csInfPath;
    char szWindows[MAX_PATH] = {};
    // The function returns 0 on failure and the needed size when the buffer is too small, hence
    // both tests of cch below.
    const UINT cch = GetWindowsDirectoryA(szWindows, MAX_PATH);
    // InfPath must be a bare file name: "oem12.inf" becomes "C:\Windows\INF\oem12.inf". A value
    // with a backslash is refused, as it could lead out of the INF folder.
    if (node.GetDevRegValueString("InfPath", csInfPath) && !csInfPath.IsEmpty() && csInfPath.Find('\\') < 0 &&
        cch != 0 && cch < MAX_PATH) {
        const CString csInstalledInf = CString(szWindows) + "\\INF\\" + csInfPath;
        std::string installed;
        std::string package;
        DWORD dwError = 0;
        // Reading the package INF decides the branch. When it can be read, only equal bytes will
        // do, and differing bytes go straight to the failure below; the version in the installed
        // INF is consulted only when the package INF cannot be read.
        if (ReadWholeFileBytes(DeviceData.csEnumFileName.GetString(), package, ENCODED_TEXT_MAX_SIZE, dwError)) {
            if (ReadWholeFileBytes(csInstalledInf.GetString(), installed, ENCODED_TEXT_MAX_SIZE, dwError) &&
                installed == package)
                return TRUE;
        } else if (bPackageVersion) {
            CInf inf;
            DWORD adwInf[4] = {};
            if (inf.Initialize(csInstalledInf.GetString(), FALSE) && inf.GetDriverVer(adwInf) &&
                CompareDriverVersions(adwInf, pdwPackage) == 0)
                return TRUE;
        }
    }
    _log.Failure("ERROR: the device does not carry the package's driver (InfPath = %s, DriverVersion = %lu.%lu.%lu.%lu)",
                 csInfPath.GetString(), adwInstalled[0], adwInstalled[1], adwInstalled[2], adwInstalled[3]);
    return FALSE;
}

} // namespace

// TRUE unless the device is found, is installed and still bears the package's description. A
// device whose description cannot be read, or which now has another one, therefore counts as
// uninstalled.
BOOL CInstall::TestIfUninstalledSuccessfull(const _DEVICE_DATA& DeviceData)
{
    LOG_SCOPE("CInstall :: TestIfUninstalledSuccessfull");
    _log.Detail("csBusTypeAndDeviceID = %s, csDeviceDesc = %s", DeviceData.csBusTypeAndDeviceID.GetString(),
                DeviceData.csDeviceDesc.GetString());
    BOOL bRetVal = TRUE;
    CDevNode node;
    CString csDesc;
    if (node.FindDevice(DeviceData.csBusTypeAndDeviceID.GetString(), FALSE, TRUE, NULL) && node.IsDeviceInstalled(TRUE) &&
        node.GetDeviceDesc(csDesc) && csDesc.CompareNoCase(DeviceData.csDeviceDesc.GetString()) == 0)
        bRetVal = FALSE;
    _log.Exit("CInstall :: TestIfUninstalledSuccessfull : bRetVal = %d", bRetVal);
    return bRetVal;
}

// Stops at the first test that fails, from the parent's presence, description and driver to its
// children and wave device. Nothing is changed on the machine or in DeviceData, so it can be
// repeated.
BOOL CInstall::TestIfInstalledSuccessfull(const _DEVICE_DATA& DeviceData)
{
    LOG_SCOPE("CInstall :: TestIfInstalledSuccessfull : pDeviceData->csBusTypeAndDeviceID = %s",
              DeviceData.csBusTypeAndDeviceID.GetString());
    CDevNode node;
    if (!node.FindDevice(DeviceData.csBusTypeAndDeviceID.GetString(), TRUE, TRUE, NULL)) {
        _log.Failure("ERROR: IsExistDevNode() == FALSE");
        return FALSE;
    }
    CString csDesc;
    if (!node.GetDeviceDesc(csDesc)) {
        _log.Failure("ERROR: GetDeviceDesc() == FALSE");
        return FALSE;
    }
    // Case does not matter, but the text must otherwise be the same. A device running under
    // another driver's description fails here, before any driver version or INF is compared.
    if (csDesc.CompareNoCase(DeviceData.csDeviceDesc.GetString()) != 0) {
        _log.Failure("ERROR: csDeviceDesc = %s, pDeviceData->csDeviceDesc = %s", csDesc.GetString(),
                     DeviceData.csDeviceDesc.GetString());
        return FALSE;
    }
    if (!CarriesPackageDriver(node, DeviceData, _log))
        return FALSE;
    _log.Detail("Parent Device Installed = %s, %s", DeviceData.csBusTypeAndDeviceID.GetString(), csDesc.GetString());
    // With slots A, empty, C, both A and C are tested; with an empty first slot, none is.
    if (!DeviceData.ChildDevice[0].csChildBusTypeAndDeviceID.IsEmpty()) {
        for (const _CHILD_DEVICE_DATA& child : DeviceData.ChildDevice) {
            if (child.csChildBusTypeAndDeviceID.IsEmpty())
                continue;
            // A new object for each child, so that nothing found for one child can carry over to
            // the next.
            CDevNode childNode;
            if (!childNode.FindDevice(child.csChildBusTypeAndDeviceID.GetString(), FALSE, TRUE, NULL)) {
                _log.Failure("ERROR: child device missing = %s", child.csChildBusTypeAndDeviceID.GetString());
                return FALSE;
            }
            _log.Detail("Child Device Installed = %s", child.csChildBusTypeAndDeviceID.GetString());
        }
    }
    // The wave device is optional: an entry without an ID for it passes on its parent and
    // children.
    if (!DeviceData.csWaveBusTypeAndDeviceID.IsEmpty()) {
        CDevNode waveNode;
        if (!waveNode.FindDevice(DeviceData.csWaveBusTypeAndDeviceID.GetString(), FALSE, TRUE, NULL)) {
            _log.Failure("ERROR: wave device missing = %s", DeviceData.csWaveBusTypeAndDeviceID.GetString());
            return FALSE;
        }
        _log.Detail("Wave Device Installed = %s", DeviceData.csWaveBusTypeAndDeviceID.GetString());
    }
    _log.Exit("CInstall :: TestIfInstalledSuccessfull : bRetVal = 1");
    return TRUE;
}

// Once one device of a class was installed, the other entries of that class are marked
// DEVICE_INSTALLED_IGNORE. With two MEDIA entries and one NET entry, of which only the first MEDIA
// entry was installed, the second becomes ignored and NET keeps its status. The return value is
// FALSE in every case.
BOOL CInstall::ReviewUpgradeCompletionStatus()
{
    LOG_SCOPE("CInstall :: ReviewUpgradeCompletionStatus");
    CStringList cslClasses;
    // The classes are gathered in a pass of their own, because the installed device may stand
    // later in the list than the entries it affects.
    for (POSITION pos = m_kDeviceDataList.GetHeadPosition(); pos != nullptr;) {
        const _DEVICE_DATA& d = m_kDeviceDataList.GetNext(pos);
        if (d.SetupStatus != DEVICE_INSTALLED_BY_RUN)
            continue;
        _log.Detail("Successfully Upgraded [%s] Device", d.csClassType.GetString());
        // A class can be added twice; the second round then only sets the same status and logs it
        // again.
        cslClasses.AddTail(d.csClassType);
    }
    for (POSITION cls = cslClasses.GetHeadPosition(); cls != nullptr;) {
        const CString csClass = cslClasses.GetNext(cls);
        for (POSITION pos = m_kDeviceDataList.GetHeadPosition(); pos != nullptr;) {
            _DEVICE_DATA& d = m_kDeviceDataList.GetNext(pos);
            if (d.SetupStatus == DEVICE_INSTALLED_BY_RUN || d.csClassType.CompareNoCase(csClass.GetString()) != 0)
                continue;
            d.SetupStatus = DEVICE_INSTALLED_IGNORE;
            _log.Failure("Flag as DEVICE_INSTALLED_IGNORE = %s", d.csBusTypeAndDeviceID.GetString());
        }
    }
    _log.Exit("CInstall :: ReviewUpgradeCompletionStatus : bRetVal = %d", 0);
    return FALSE;
}

// TRUE when at least one device passes and no plugged-in device was left without its driver. An
// empty list gives FALSE, but the application result is still collected.
BOOL CInstall::ReviewInstallCompletionStatus()
{
    LOG_SCOPE("CInstall :: ReviewInstallCompletionStatus");
    SETUP_PARMS* sp = m_pSetupParms;
    BOOL bRetVal = FALSE;
    // In these modes the devices are not tested and count as passed, unless the run was aborted.
    const BOOL bExempt = sp->ePreInstallMode == PREINSTALL_NORMAL || sp->ePreInstallMode == PREINSTALL_FORCED ||
                         sp->ePreInstallMode == PREINSTALL_NORMAL_CONTINUED ||
                         (sp->dwSetupConfig & UNINSTALL_REBOOT_INSTALL) || (sp->dwMode & (FROM_URI_MODE | APP_MODE));
    if (!m_kDeviceDataList.IsEmpty())
        ClockSleep(REVIEW_SETTLE_MS);
    BOOL bPresentWithoutDriver = FALSE;
    for (POSITION pos = m_kDeviceDataList.GetHeadPosition(); pos != nullptr;) {
        _DEVICE_DATA& d = m_kDeviceDataList.GetNext(pos);
        // The modes above skip the test entirely, so their devices cannot reach the failure
        // branch.
        if (!bExempt && !TestIfInstalledSuccessfull(d)) {
            d.SetupStatus = DEVICE_INSTALL_FAILED;
            // A plugged-in device of the package left without its driver fails the run, whatever
            // the other devices got (another model's update does not reach it).
            CDevNode node;
            // This second lookup separates the reasons for a failed test: an absent device loses
            // only its own status, a present one fails the whole run.
            if (node.FindDevice(d.csBusTypeAndDeviceID.GetString(), TRUE, TRUE, NULL)) {
                _log.Failure("%s is plugged in without the package's driver: the run fails",
                             d.csBusTypeAndDeviceID.GetString());
                bPresentWithoutDriver = TRUE;
            }
            continue;
        }
        if (sp->dwHWRetVal == HW_RETVAL_ABORTED) {
            // An install aborted from outside fails the run, whatever the devices show.
            d.SetupStatus = DEVICE_INSTALL_FAILED;
            continue;
        }
        // One passing device is enough. Of three entries, one passing and two absent still give
        // TRUE; if one of those two is plugged in, the flag below turns it back to FALSE.
        bRetVal = TRUE;
        // A new install keeps its own final status; whatever else the entry held, including
        // DEVICE_INSTALLED_IGNORE, becomes DEVICE_INSTALLED_BY_RUN.
        d.SetupStatus = d.SetupStatus == DEVICE_NEW_INSTALL ? DEVICE_NEW_INSTALLED : DEVICE_INSTALLED_BY_RUN;
    }

    CRegistryKey registry(HKEY_LOCAL_MACHINE, GetParmsHandOverView());
    DWORD dwStatus = 0;
    // Without a stored status the earlier nInstallAppResultCode stays, and the version value is
    // not looked at.
    if (registry.ReadDword(INSTALL_APP_STATUS_KEY, INSTALL_APP_STATUS_VALUE, dwStatus)) {
        sp->nInstallAppResultCode = dwStatus;
        _log.Detail("m_pSetupParms->nInstallAppResultCode = %lx", dwStatus);
        CString csVersion;
        if (registry.ReadBoundedString(INSTALL_APP_STATUS_KEY, REQUIRED_DOTNET_VER_VALUE, REQUIRED_DOTNET_VER_SIZE,
                                       csVersion))
            sp->VerifyDotNetData.csInstallAppRequiredVerStr = csVersion;
        // Only the process holding the root mutex removes the result; another one reads it and
        // leaves it in place for the root.
        if (sp->hRootMutex != NULL) {
            // The values go before the key, so the result is not bound to the key's deletion
            // succeeding.
            registry.DeleteValue(INSTALL_APP_STATUS_KEY, INSTALL_APP_STATUS_VALUE);
            registry.DeleteValue(INSTALL_APP_STATUS_KEY, REQUIRED_DOTNET_VER_VALUE);
            if (!registry.DeleteKeyTree(INSTALL_APP_STATUS_KEY, FALSE, FALSE, TRUE))
                _log.Failure("FAILED DeleteKey: %s", INSTALL_APP_STATUS_KEY);
        }
    }
    SetupAlternateUninstallerFileCase4();
    // Applied after the loop, as a later device that passes would otherwise set the answer back to
    // TRUE.
    if (bPresentWithoutDriver)
        bRetVal = FALSE;
    _log.Exit("CInstall :: ReviewInstallCompletionStatus : bRetVal = %d", bRetVal);
    return bRetVal;
}

void CInstall::SetFinalISStatus(BOOL bInstallationStatus)
{
    LOG_SCOPE("CInstall :: SetFinalISStatus : bInstallationStatus = %d", bInstallationStatus);
    // Modes 1 to 5 clear the code even after a failed install; otherwise a failure leaves it as it
    // was. The modes are compared as numbers, so renumbering them changes which ones clear it.
    if (bInstallationStatus || (m_pSetupParms->ePreInstallMode >= 1 && m_pSetupParms->ePreInstallMode <= 5))
        m_pSetupParms->nISResultCode = 0;
}

BOOL CInstall::IsUpgradeScenario()
{
    LOG_SCOPE("CInstall :: IsUpgradeScenario");
    for (POSITION pos = m_kDeviceDataList.GetHeadPosition(); pos != nullptr;) {
        const _DEVICE_DATA& d = m_kDeviceDataList.GetNext(pos);
        // Root-enumerated devices are created by software, so finding one would not show that the
        // package's hardware is there.
        if (IsRootEnumSoftwareDevice(&d))
            continue;
        CDevNode node;
        if (node.FindDevice(d.csBusTypeAndDeviceID.GetString(), TRUE, TRUE, NULL)) {
            _log.Exit("CInstall :: IsUpgradeScenario : bRetVal = 1");
            return TRUE;
        }
    }
    _log.Exit("CInstall :: IsUpgradeScenario : bRetVal = 0");
    return FALSE;
}

// One flagged entry is enough. Install then runs the driver pass even where IsUpgradeScenario
// finds nothing.
BOOL CInstall::IsInstallNonStandardDevice()
{
    for (POSITION pos = m_kDeviceDataList.GetHeadPosition(); pos != nullptr;)
        if (m_kDeviceDataList.GetNext(pos).dwDeviceSetupMode & DEVICE_SETUP_MODE_NOT_FROM_ENUM_INF)
            return TRUE;
    return FALSE;
}
