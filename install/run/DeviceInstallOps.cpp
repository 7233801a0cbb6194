// The install operations on one device or on the device list: the root-enumerated device, the
// child devices, the remove-and-reinstall of the "qvvaren.sys" family, the nested uninstalls and
// the setup-file engine's INF directive.
#include "install/engine/CInstall.h"

#include "device/CDynamicApi.h"
#include "device/devnode/CDevNode.h"
#include "device/inf/CInf.h"
#include "foundation/launch/SpawnAppCodes.h"
#include "foundation/log/LogScope.h"
#include "foundation/setup/NestedUninstall.h"
#include "foundation/system/SystemTools.h"

#include <newdev.h>
#include <setupapi.h>

#include <stdio.h>

#include <vector>

namespace {

// Installs, removes and reinstalls drivers for single devices or the whole list, mostly by trying
// DIFx first and UpdateDriver when that fails; the INF directive can go on to pnputil. Uninstalls
// are handed to a registered engine and skipped when there is none. DIFx and UpdateDriver report
// success as 0, the BOOL methods as TRUE, so the two kinds of result must not be mixed. Where a
// method takes pdwReboot, it sets it to TRUE when a restart is wanted and never clears it, so
// requests add up over several calls and the caller must initialize it.
#define VAREN_DRIVER_FILE "qvvaren.sys"
// pnputil's answers that count: installed, and installed with a restart to come.
constexpr DWORD PNPUTIL_SUCCESS = 0;
constexpr DWORD PNPUTIL_SUCCESS_REBOOT = 3010;
// The pnputil call passes half of this, 120000.
constexpr DWORD PNPUTIL_TIME_OUT_MS = 240000;
// Set by the uninstall of the devices before an install for its own use; cleared after it.
constexpr ULONGLONG UNINSTALLING_OLD_DRIVERS_STEP = SETUP_CONFIG_BIT(14);

// The INF's setup class: its [Version] "Class", and "ClassGuid" or else the GUID the system knows
// for that name. SetupAPI is reached only through the run-time loader.
BOOL GetINFClass(LPCSTR pszINFFileName, GUID& classGuid, char (&szClassName)[MAX_CLASS_NAME_LEN])
{
    CInf inf;
    char szGuid[INF_FIELD_SIZE] = {};
    // A missing or empty class name ends the search even if the INF has a ClassGuid, because the
    // caller needs the name as well to create the device.
    if (!inf.Initialize(pszINFFileName, FALSE) || !inf.GetKeyValueEx("Version", "Class", szClassName, 1, TRUE) ||
        szClassName[0] == '\0')
        return FALSE;
    unsigned long ulData1 = 0;
    // sscanf stores a plain %x as an unsigned int, so the fields are read into wider variables and
    // narrowed afterwards. Scanning straight into the WORD and BYTE members would overwrite their
    // neighbours.
    unsigned int auData[10] = {};
    // All eleven fields must be read. "{4d36e96c-e325-11ce-bfc1-08002be10318}" gives 4d36e96c,
    // e325 and 11ce, then the bytes bf, c1, 08, 00, 2b, e1, 03 and 18. A malformed text gives a
    // lower count and goes on to the name lookup with classGuid untouched.
    if (inf.GetKeyValueEx("Version", "ClassGuid", szGuid, 1, TRUE) &&
        sscanf(szGuid, "{%8lx-%4x-%4x-%2x%2x-%2x%2x%2x%2x%2x%2x}", &ulData1, &auData[0], &auData[1], &auData[2],
               &auData[3], &auData[4], &auData[5], &auData[6], &auData[7], &auData[8], &auData[9]) == 11) {
        classGuid.Data1 = ulData1;
        classGuid.Data2 = static_cast<WORD>(auData[0]);
        classGuid.Data3 = static_cast<WORD>(auData[1]);
        // The first two elements went into Data2 and Data3, so the eight bytes come from auData[2]
        // to auData[9].
        for (int i = 0; i < 8; ++i)
            classGuid.Data4[i] = static_cast<BYTE>(auData[2 + i]);
        return TRUE;
    }
    DWORD dwCount = 0;
    // The call can succeed without finding a class, so the count is tested too.
    return GetDynamicApi()->KSetupDiClassGuidsFromName(szClassName, &classGuid, 1, &dwCount) && dwCount > 0;
}

} // namespace

// The callers here take 0 as success, so the result must not be tested like a BOOL. A null
// pbReboot is allowed; otherwise it is written on failure too.
DWORD CInstall::UpdateDriver(LPCSTR pszHardwareID, LPCSTR pszINFFileName, BOOL* pbReboot)
{
    BOOL bReboot = FALSE;
    // INSTALLFLAG_FORCE makes Windows use this INF even when the device's present driver is the
    // better match.
    const DWORD dwRetVal =
        GetDynamicApi()->KUpdateDriverForPlugAndPlayDevices(NULL, pszHardwareID, pszINFFileName, INSTALLFLAG_FORCE, &bReboot);
    if (pbReboot != nullptr)
        *pbReboot = bReboot;
    return dwRetVal;
}

// Only creates and registers the device node. The INF serves just to find the setup class, so the
// driver itself still has to be installed afterwards.
BOOL CInstall::InstallRootEnumeratedDriver(LPCSTR pszHardwareID, LPCSTR pszINFFileName)
{
    LOG_SCOPE("CInstall :: InstallRootEnumeratedDriver : %s, %s", pszHardwareID, pszINFFileName);
    CDynamicApi* pApi = GetDynamicApi();
    GUID classGuid = {};
    char szClassName[MAX_CLASS_NAME_LEN] = {};
    if (!GetINFClass(pszINFFileName, classGuid, szClassName)) {
        _log.Failure("FAILED: the INF's setup class could not be read : %s", pszINFFileName);
        return FALSE;
    }
    HDEVINFO hDevInfo = pApi->KSetupDiCreateDeviceInfoList(&classGuid, NULL);
    if (hDevInfo == NULL || hDevInfo == INVALID_HANDLE_VALUE) {
        _log.Failure("FAILED SetupDiCreateDeviceInfoList : GetLastError() = %lu", GetLastError());
        return FALSE;
    }
    BOOL bRetVal = FALSE;
    SP_DEVINFO_DATA devInfo{};
    devInfo.cbSize = sizeof devInfo;
    // The hardware ID as a one-entry multi-string.
    std::vector<BYTE> ids(lstrlenA(pszHardwareID) + 2, 0);
    // The vector starts zero-filled, so the copied text is followed by two zeros: "ABC" takes 3 of
    // 5 bytes. The first ends the string, the second the list.
    CopyMemory(ids.data(), pszHardwareID, lstrlenA(pszHardwareID));
    // The order is fixed: the element must exist before it can take a property, and the hardware
    // ID must be on it before registration, since an INF is matched by that ID. DICD_GENERATE_ID
    // gives a fresh instance each time, so a repeated call adds another device.
    if (!pApi->KSetupDiCreateDeviceInfo(hDevInfo, szClassName, &classGuid, NULL, NULL, DICD_GENERATE_ID, &devInfo))
        _log.Failure("FAILED SetupDiCreateDeviceInfo : GetLastError() = %lu", GetLastError());
    else if (!pApi->KSetupDiSetDeviceRegistryProperty(hDevInfo, &devInfo, SPDRP_HARDWAREID, ids.data(),
                                                      static_cast<DWORD>(ids.size())))
        _log.Failure("FAILED SetupDiSetDeviceRegistryProperty : GetLastError() = %lu", GetLastError());
    else if (!pApi->KSetupDiCallClassInstaller(DIF_REGISTERDEVICE, hDevInfo, &devInfo))
        _log.Failure("FAILED SetupDiCallClassInstaller(DIF_REGISTERDEVICE) : GetLastError() = %lu", GetLastError());
    else
        bRetVal = TRUE;
    // Reached after success and failure alike. A registered device outlives the list; an element
    // that was not registered goes with it.
    pApi->KSetupDiDestroyDeviceInfoList(hDevInfo);
    _log.Exit("CInstall :: InstallRootEnumeratedDriver : bRetVal = %d", bRetVal);
    return bRetVal;
}

// TRUE means at least one child was installed, not that all were. A device whose children name no
// INF gives FALSE.
BOOL CInstall::InstallChildDevices(const _DEVICE_DATA& DeviceData, DWORD* pdwReboot)
{
    LOG_SCOPE("CInstall :: InstallChildDevices");
    BOOL bRetVal = FALSE;
    for (const _CHILD_DEVICE_DATA& child : DeviceData.ChildDevice) {
        if (child.csChildFileName.IsEmpty())
            continue;
        LPCSTR pszID = child.csChildBusTypeAndDeviceID.GetString();
        LPCSTR pszINF = child.csChildFileName.GetString();
        _log.Detail("Attempting to install %s : %s", pszID, pszINF);
        BOOL bReboot = FALSE;
        // UpdateDriver overwrites bReboot, so the restart request that counts is the one of the
        // attempt that succeeded.
        DWORD dwResult = InstallViaDifxApi(pszINF, pszID, &bReboot);
        if (dwResult != 0)
            dwResult = UpdateDriver(pszID, pszINF, &bReboot);
        if (dwResult == 0) {
            if (bReboot && pdwReboot != nullptr)
                *pdwReboot = TRUE;
            bRetVal = TRUE;
            _log.Detail("Succedded in installing child device");
        } else if (!bRetVal) {
            _log.Failure("Failed to install child device : GetLastError() = %lu", dwResult);
        }
    }
    _log.Exit("CInstall :: InstallChildDevices : bRetVal = %d", bRetVal);
    return bRetVal;
}

// Works in three passes: checks whether a listed device that is not yet successfully installed
// uses the driver file, removes the devices of m_kAllPosDeviceDataList, then installs until one
// succeeds. DeviceData is an output: it takes each entry tried, so after success it is the
// installed one and after a failed search the last one. It stays untouched when the first pass
// finds nothing.
BOOL CInstall::VarenWA(DWORD* pdwReboot, _DEVICE_DATA& DeviceData)
{
    LOG_SCOPE("CInstall::VarenWA");
    BOOL bApplies = FALSE;
    for (POSITION pos = m_kDeviceDataList.GetHeadPosition(); pos != nullptr && !bApplies;) {
        const _DEVICE_DATA d = m_kDeviceDataList.GetNext(pos);
        if (TestIfInstalledSuccessfull(d))
            continue;
        CInf inf;
        if (!inf.Initialize(d.csEnumFileName.GetString(), TRUE))
            continue;
        KCopyFileList files;
        inf.GetCopyFilesInfoAllDecorations(d.csBusTypeAndDeviceID.GetString(), &files);
        for (KPOSITION kpos = files.GetHeadPosition(); kpos != NULL;) {
            const KCopyFile* pFile = files.GetNext(kpos);
            // The comparison ignores case. The break leaves the inner loop only; bApplies then
            // ends the outer one through its condition.
            if (pFile != NULL && lstrcmpiA(pFile->ksSourceName.GetText(), VAREN_DRIVER_FILE) == 0) {
                _log.Detail("csDeviceID = %s", d.csDeviceID.GetString());
                bApplies = TRUE;
                break;
            }
        }
    }
    if (!bApplies) {
        _log.Exit("CInstall::VarenWA : bRetVal = 0");
        return FALSE;
    }
    // Goes through the complete list, not just the device that matched. An entry that is not found
    // or cannot be removed does not stop the pass.
    for (POSITION pos = m_kAllPosDeviceDataList.GetHeadPosition(); pos != nullptr;) {
        const _DEVICE_DATA& d = m_kAllPosDeviceDataList.GetNext(pos);
        CDevNode node;
        BOOL bReboot = FALSE;
        if (node.FindDevice(d.csDeviceID.GetString(), FALSE, FALSE, NULL) && node.RemoveDeviceMethod1(&bReboot) &&
            bReboot && pdwReboot != nullptr)
            *pdwReboot = TRUE;
    }
    Install2KWA5DoWA(TRUE);
    BOOL bRetVal = FALSE;
    for (POSITION pos = m_kAllPosDeviceDataList.GetHeadPosition(); pos != nullptr && !bRetVal;) {
        DeviceData = m_kAllPosDeviceDataList.GetNext(pos);
        CDevNode node;
        if (!node.FindDevice(DeviceData.csDeviceID.GetString(), FALSE, TRUE, NULL))
            continue;
        BOOL bReboot = FALSE;
        LPCSTR pszINF = DeviceData.csEnumFileName.GetString();
        LPCSTR pszID = DeviceData.csBusTypeAndDeviceID.GetString();
        // dwHWRetVal keeps the result of the last attempt; when no device is found, this loop
        // leaves it as it was.
        m_pSetupParms->dwHWRetVal = InstallViaDifxApi(pszINF, pszID, &bReboot);
        if (m_pSetupParms->dwHWRetVal != 0)
            m_pSetupParms->dwHWRetVal = UpdateDriver(pszID, pszINF, &bReboot);
        if (m_pSetupParms->dwHWRetVal == 0) {
            bRetVal = TRUE;
            if (bReboot && pdwReboot != nullptr)
                *pdwReboot = TRUE;
        }
    }
    _log.Exit("CInstall::VarenWA : bRetVal = %d", bRetVal);
    return bRetVal;
}

// Supplies the member list to the CDIFxInstall version and carries its BOOL restart answer over
// into the caller's DWORD.
BOOL CInstall::InstallViaDifxApiWithDeviceNotEnumerated(DWORD* pdwReboot)
{
    LOG_SCOPE("CInstall :: InstallViaDifxApiWithDeviceNotEnumerated");
    BOOL bReboot = FALSE;
    BOOL bRetVal = CDIFxInstall::InstallViaDifxApiWithDeviceNotEnumerated(&m_kDeviceDataList, &bReboot);
    if (bReboot && pdwReboot != nullptr)
        *pdwReboot = TRUE;
    _log.Exit("CInstall :: InstallViaDifxApiWithDeviceNotEnumerated : bRetVal = %d", bRetVal);
    return bRetVal;
}

void CInstall::UninstallInstalledDevices()
{
    LOG_SCOPE("CInstall :: UninstallInstalledDevices");
    INestedUninstaller* pUninstaller = GetNestedUninstaller();
    SETUP_PARMS* sp = m_pSetupParms;
    for (POSITION pos = m_kDeviceDataList.GetHeadPosition(); pos != nullptr;) {
        const _DEVICE_DATA d = m_kDeviceDataList.GetNext(pos);
        if (d.SetupStatus != DEVICE_INSTALLED_UPGRADE)
            continue;
        // Tested inside the loop so that the log names each device that was left alone.
        if (pUninstaller == nullptr) {
            _log.Failure("no uninstall engine is registered for an outer run: %s not uninstalled, nothing done",
                         d.csDeviceID.GetString());
            continue;
        }
        // The engine receives only the parameter block, so these fields tell it which device is
        // meant and must be set before each call. They are not restored afterwards.
        sp->csUninstallDeviceID = d.csDeviceID;
        sp->csUninstallBusType = d.csBusType;
        sp->csUninstallClassType = d.csClassType;
        _log.Detail("csDeviceID = %s, csBusType = %s, csClassType = %s", d.csDeviceID.GetString(),
                    d.csBusType.GetString(), d.csClassType.GetString());
        if (pos == nullptr)
            sp->dwSetupConfig |= UNINSTALLING_OLD_DRIVERS;
        pUninstaller->UninstallForOuterRun(sp);
    }
    // Runs even when nothing was uninstalled, so the caller goes on with both bits clear.
    sp->dwSetupConfig &= ~(UNINSTALLING_OLD_DRIVERS_STEP | UNINSTALLING_OLD_DRIVERS);
}

// Makes no choice by status, unlike UninstallInstalledDevices: all listed devices go to the
// engine, which gets each record directly instead of through the uninstall fields.
void CInstall::UninstallUnpluggedDevice()
{
    LOG_SCOPE("CInstall :: UninstallUnpluggedDevice");
    INestedUninstaller* pUninstaller = GetNestedUninstaller();
    if (pUninstaller == nullptr) {
        _log.Failure("no uninstall engine is registered for an outer run, nothing done");
        return;
    }
    for (POSITION pos = m_kDeviceDataList.GetHeadPosition(); pos != nullptr;)
        pUninstaller->UninstallUnpluggedDeviceForOuterRun(m_pSetupParms, m_kDeviceDataList.GetNext(pos));
}

// Tries its ways in turn until one succeeds. DIFx and the update by hardware ID are for the
// "System" and "Media" classes only; other classes go straight to pnputil. csUninstallClassType
// must therefore hold the INF's class before the call.
BOOL CInstall::DoInstallInfDirectiveInstall(SETUP_PARMS* pSetupParms)
{
    // The object keeps this pointer after the return, so the parameters must live as long as it
    // uses them.
    m_pSetupParms = pSetupParms;
    const CString csINF = pSetupParms->csInstallInfDirective;
    const CString csClass = pSetupParms->csUninstallClassType;
    LOG_SCOPE("CInstall :: DoInstallInfDirectiveInstall : %s", csINF.GetString());
    BOOL bRetVal = FALSE;
    if (csClass.CompareNoCase("System") == 0 || csClass.CompareNoCase("Media") == 0) {
        BOOL bReboot = FALSE;
        pSetupParms->dwHWRetVal = InstallViaDifxApi(csINF.GetString(), &bReboot);
        bRetVal = pSetupParms->dwHWRetVal == 0;
        if (!bRetVal) {
            CInf inf;
            CStringList cslIDs;
            // An INF that cannot be read leaves the ID list empty, so the loop does nothing and
            // pnputil gets its turn.
            if (inf.Initialize(csINF.GetString(), TRUE))
                inf.GetModelHardwareIDList(cslIDs);
            for (POSITION pos = cslIDs.GetHeadPosition(); pos != nullptr;) {
                const CString csID = cslIDs.GetNext(pos);
                CDevNode node;
                // IDs without a device are skipped. One success is enough for TRUE, yet the loop
                // goes on so that other devices of the INF get the driver too; dwHWRetVal ends
                // with the result of the last update tried.
                if (!node.FindDevice(csID.GetString(), FALSE, TRUE, NULL))
                    continue;
                pSetupParms->dwHWRetVal = UpdateDriver(csID.GetString(), csINF.GetString(), &bReboot);
                _log.Detail("UpdateDriver(%s) = %lu", csID.GetString(), pSetupParms->dwHWRetVal);
                if (pSetupParms->dwHWRetVal == 0)
                    bRetVal = TRUE;
            }
        }
    }
    if (!bRetVal) {
        // pnputil of the native system folder, by full path; only its own success counts.
        CString csTool;
        CString csQuoted;
        if (!GetSystemToolPath("pnputil.exe", csTool)) {
            _log.Failure("FAILED: the system folder could not be read, pnputil.exe not run");
        } else if (!QuotePathArgument(csINF.GetString(), csQuoted)) {
            _log.Failure("FAILED: the INF path cannot be quoted, pnputil.exe not run");
        } else {
            const DWORD dwSpawn = SpawnApp(csTool.GetString(), ("-i -a " + csQuoted).GetString(), TRUE, FALSE,
                                           PNPUTIL_TIME_OUT_MS / 2, SW_HIDE, 0);
            // The value carries a started flag beside the exit code. The flag is tested before the
            // code because a 0 without it would otherwise pass for PNPUTIL_SUCCESS.
            const DWORD dwExit = dwSpawn & ~SPAWNAPP_STARTED;
            if (!(dwSpawn & SPAWNAPP_STARTED))
                _log.Failure("FAILED: pnputil.exe was not started");
            else if (dwExit == PNPUTIL_SUCCESS || dwExit == PNPUTIL_SUCCESS_REBOOT)
                bRetVal = TRUE;
            else
                _log.Failure("FAILED: pnputil.exe ended with %lu", dwExit);
            // There is no pdwReboot here, so an exit code of 3010 counts as success and records
            // the restart in dwSetupConfig.
            if (bRetVal && dwExit == PNPUTIL_SUCCESS_REBOOT)
                pSetupParms->dwSetupConfig |= REBOOT_REQUIRED;
        }
    }
    _log.Exit("CInstall :: DoInstallInfDirectiveInstall : bRetVal = %d", bRetVal);
    return bRetVal;
}
