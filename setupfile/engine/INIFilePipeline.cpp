// The per-INI install pipeline: one setup INI file installed for the device through all its
// directives in their fixed order, the device's disable and re-enable around it, a
// registry-operations file, and the bit-field edits left for after the install.
#include "setupfile/engine/KINIFile.h"

#include "foundation/core/SystemClock.h"
#include "foundation/helpersvc/HelperServiceCodes.h"
#include "foundation/log/LogScope.h"
#include "foundation/setup/SetupBits.h"

namespace {

// The custom preprocessing may replace the file by a copy whose name is longer than the original's.
constexpr DWORD INI_FILE_COPY_SIZE = 2 * INI_TEXT_SIZE;

} // namespace

// Installs one setup INI file for the current device in a fixed order: choose the section, disable
// the device, run the pre-install directives, apply the section through ProcessINIFile, run the
// remaining directives, re-enable the device. The open INI file is state of the object, so the
// order in which files are opened decides what section-only steps read. dwAppInstallState in the
// shared setup parameters is the abort signal and is read live between steps. The bit-field edits
// and driver key work go through WithDriverKey, which owns the key handle.
DWORD KINIFile::InstallSingleINIFile(LPCSTR pszINIFileName, LPCSTR pszSectionTag, DWORD* pdwReboot,
                                     BOOL bInstallApps, BOOL bShortcuts, DWORD dwAppPassMode)
{
    LOG_SCOPE("KINIFile::InstallSingleINIFile : pszINIFileName = %s, pszSectionTag = %s", pszINIFileName,
              pszSectionTag != NULL ? pszSectionTag : "");
    _log.Detail("bInstallApps = %d, bShortcuts = %d, dwAppPassMode = %lu", bInstallApps, bShortcuts, dwAppPassMode);
    DWORD dwRetVal = INI_PIPELINE_NOT_INSTALLED;
    if (!m_bInitialized) {
        _log.Exit("KINIFile::InstallSingleINIFile : dwRetVal = %lu", dwRetVal);
        return dwRetVal;
    }

    CInf::Initialize(pszINIFileName, TRUE);
    char szSection[INI_TEXT_SIZE] = {};
    DWORD dwFlags = 0;
    // GetINIInfo must run first, because it fills the flags that IsValidINIFile judges. A rejected
    // file leaves the device untouched and *pdwReboot unwritten, so the caller has to preset it,
    // as InstallINIFiles does with 0.
    if (!GetINIInfo(pszSectionTag, szSection, &dwFlags, 0) || !IsValidINIFile(dwFlags, pszINIFileName)) {
        _log.Exit("KINIFile::InstallSingleINIFile : dwRetVal = %lu", dwRetVal);
        return dwRetVal;
    }

    CheckComPort(dwFlags);
    // Remembers whether a re-enable is due at the end. It is also TRUE when an earlier file
    // already re-enabled the device, and then neither call changes its state.
    const BOOL bDisabled = EnableDisableDevice(dwFlags, FALSE);
    SaveDriverDesc(dwFlags);
    SaveWaveHardwareID(dwFlags);

    char szINIFile[INI_FILE_COPY_SIZE] = {};
    // SetupInstallINIFile gets this writable copy of the name and may replace it; pszINIFileName
    // keeps the original for the steps that need it.
    lstrcpynA(szINIFile, pszINIFileName, INI_FILE_COPY_SIZE);
    BOOL bCustomBitMapped = FALSE;
    BOOL bCustom = FALSE;
    SP_DEVINFO_DATA devInfoData = GetDevInfoData();
    if (SetupInstallINIFile(szINIFile, GetDevInfo(), &devInfoData, &bCustomBitMapped, szSection)) {
        // The section has to be read from the file now named in szINIFile, so that file is opened
        // before ProcessINIFile runs.
        CInf::Initialize(szINIFile, TRUE);
        bCustom = TRUE;
    }

    char szLocalParent[INI_TEXT_SIZE] = {};
    GetLocalPath(szLocalParent, 1);
    AddHKCURegItems(pszINIFileName, szSection);
    InstallPreCopyFiles(szSection);
    InstallDefinedApps(szSection, INI_KEY_PREINSTALLAPP, dwAppPassMode);
    ProcessServicesPreInstall(pszINIFileName, szSection);
    UninstallSetSearchIndex();

    SETUP_PARMS* pParms = m_pSetupParms;
    // Reads the state afresh at each call, so a change made by the steps in between is seen.
    // Without setup parameters nothing counts as an abort.
    auto isAborted = [pParms]() { return pParms != NULL && pParms->dwAppInstallState != 0; };
    // The own-registry flags need both conditions: b64BitOS 1 with bPINI 0 still gives
    // INI_PROCESS_FLAGS_INSTALL.
    const DWORD dwProcessFlags = pParms != NULL && pParms->b64BitOS == 1 && pParms->bPINI == 1
                                     ? INI_PROCESS_FLAGS_INSTALL_OWN_REGISTRY
                                     : INI_PROCESS_FLAGS_INSTALL;
    const DWORD dwSectionResult = ProcessINIFile(szSection, dwProcessFlags);
    BOOL bSectionReboot = FALSE;
    BOOL bAborted = FALSE;
    // The result is a set of bits. Without INI_PROCESS_DONE the directives inside are skipped and
    // the file counts as not installed, yet the tail below still runs, so a disabled device is
    // enabled again.
    if ((dwSectionResult & INI_PROCESS_DONE) != 0) {
        dwRetVal = INI_PIPELINE_INSTALLED;
        bSectionReboot = (dwSectionResult & INI_PROCESS_REBOOT) != 0;
        if (bCustom) {
            // The directives from here on are read from the original file again, not from the
            // replacement.
            CInf::Initialize(pszINIFileName, TRUE);
        }
        InstallIniDefinedCabs(pszINIFileName, szSection, szLocalParent, 0);
        InstallDirectiveInstallInf(szSection);
        if (bInstallApps) {
            InstallDefinedApps(szSection, INI_KEY_INSTALLAPP, dwAppPassMode);
        }
        // An abort raised by now skips shortcuts, services and the uninstall record, but dwRetVal
        // stays INI_PIPELINE_INSTALLED because the section itself was applied.
        bAborted = isAborted();
        if (!bAborted) {
            if (bShortcuts) {
                CreateShortcut(pszINIFileName, szSection);
            }
            WriteHardwareIDValue(szSection);
            ProcessServicesInstall(pszINIFileName, szSection);
            InstallINFRegisterDLLsSection(szSection, 1 /* register */);
            ReplaceSystemRegWithUserReg(szSection);
            InstallAudioEndpointCfg(szSection);
            // RecordInstalledFile reads m_pSetupParms without a test of its own, so this check is
            // its precondition.
            if (pParms != NULL) {
                RecordInstalledFile(szINIFile, szSection);
            }
        }
    }

    // An abort seen earlier is kept, and the state is tested again for the steps since. bAborted
    // can be TRUE only with pParms set, which the log line below relies on.
    bAborted = bAborted || isAborted();
    if (bAborted) {
        _log.Detail("dwAppInstallState = %lu: the rest of the file's steps are skipped", pParms->dwAppInstallState);
        // On an abort only the section's own restart request is reported; otherwise the caller's
        // value stays. The normal path writes 0 or 1 in either case.
        if (bSectionReboot && pdwReboot != NULL) {
            *pdwReboot = 1;
        }
    } else {
        if (bCustomBitMapped) {
            DoCustomFileBitMappedRegEntries(pszINIFileName, szSection);
        }
        BOOL bModemReboot = FALSE;
        CheckDriverDesc(dwFlags, &bModemReboot);
        CheckWaveDriver(dwFlags);
        if (bDisabled) {
            EnableDisableDevice(dwFlags, TRUE);
        }
        if (pdwReboot != NULL) {
            *pdwReboot = bSectionReboot || bModemReboot || (dwFlags & INI_FLAG_REBOOT) != 0 ? 1 : 0;
        }
        DoMicPerchVerification(pszINIFileName);
        DeleteRollbackFiles(pszINIFileName);
    }
    _log.Exit("KINIFile::InstallSingleINIFile : dwRetVal = %lu", dwRetVal);
    return dwRetVal;
}

void KINIFile::RecordInstalledFile(LPCSTR pszINIFileCopy, LPCSTR pszInstallSection)
{
    LOG_SCOPE("KINIFile::RecordInstalledFile : pszInstallSection = %s", pszInstallSection);
    SETUP_PARMS* pParms = m_pSetupParms;
    // DISABLE_INI_SETUP_UNINSTALL wins over RECORD_FOR_UNINSTALL, and a section without a first
    // line is not recorded. The folder pass sets the record bit in SetRecordForUninstall before
    // its first file.
    if ((pParms->dwSetupConfig & RECORD_FOR_UNINSTALL) != 0 &&
        (pParms->dwSetupConfig & DISABLE_INI_SETUP_UNINSTALL) == 0 && FindFirstLine(pszInstallSection)) {
        SetupForUninstall(pszINIFileCopy, pszInstallSection);
    }
    if ((pParms->dwMSIAppModeUninstall & MSI_APP_MODE_UNINSTALL) != 0) {
        SetupMSIAppModeUnInstall(pszInstallSection);
    }
    if (!pParms->cs3InstAppFileName.IsEmpty()) {
        BindApplicationToDevice(pParms->cs3InstAppFileName);
    }
    if ((pParms->dwMode & INSTALL_INI_FILE_MODE) != 0) {
        SetAddRemoveEntrySize(pszInstallSection);
    }
}

void KINIFile::BindApplicationToDevice(LPCSTR pszDisplayName)
{
    LOG_SCOPE("KINIFile::BindApplicationToDevice : pszDisplayName = %s", pszDisplayName);
    CDevNode device;
    char szDriver[INI_TEXT_SIZE] = {};
    // One byte of the zero-filled buffer is held back, so a value that fills the rest still ends
    // in a null.
    DWORD dwSize = sizeof(szDriver) - 1;
    if (!device.FindDevice(m_pSetupParms->csPNPIDFromRQI, TRUE, TRUE, NULL) ||
        !device.GetDeviceRegistryProperty(SPDRP_DRIVER, reinterpret_cast<BYTE*>(szDriver), &dwSize)) {
        _log.Detail("no driver key for the device %s, the application is not bound",
                     m_pSetupParms->csPNPIDFromRQI.GetString());
        return;
    }
    // The same binding is written under both uninstall roots, with the device's driver value tying
    // the application to it.
    SetupUninstallAppWithDevice(APPSYNC_UNINSTALL_ROOT, pszDisplayName, "", "", szDriver, 0);
    SetupUninstallAppWithDevice(APPSYNC_UNINSTALL_ROOT_WOW64, pszDisplayName, "", "", szDriver, 0);
}

// TRUE means the state change was accepted or the device had already been re-enabled. It does not
// say the new state was confirmed, since running out of tries also ends in TRUE.
BOOL KINIFile::EnableDisableDevice(DWORD dwFlags, BOOL bEnableFlag)
{
    LOG_SCOPE("KINIFile::EnableDisableDevice : bEnableFlag = %d", bEnableFlag);
    BOOL bRetVal = FALSE;
    // After one successful re-enable this object changes the device state no more, so later files
    // of a folder pass do not disable it again.
    if (m_bDeviceReEnabled) {
        bRetVal = TRUE;
    } else if ((dwFlags & INI_FLAG_DISABLE_DEVICE) != 0 && ChangeDeviceState(bEnableFlag)) {
        // Each try waits before it checks, and a confirmed state gets one more wait to settle. The
        // longest total is INI_DEVICE_STATE_TRIES + 1 waits, when the last try confirms.
        for (int nTry = 0; nTry < INI_DEVICE_STATE_TRIES; ++nTry) {
            ClockSleep(INI_DEVICE_STATE_WAIT_MS);
            if (CheckDeviceState(bEnableFlag)) {
                ClockSleep(INI_DEVICE_STATE_WAIT_MS);
                break;
            }
        }
        if (bEnableFlag) {
            m_bDeviceReEnabled = TRUE;
        }
        bRetVal = TRUE;
    }
    _log.Exit("KINIFile::EnableDisableDevice : bRetVal = %d", bRetVal);
    return bRetVal;
}

BOOL KINIFile::InstallRegOpsINIFile(LPCSTR pszINIFileName)
{
    LOG_SCOPE("KINIFile::InstallRegOpsINIFile : pszINIFileName = %s", pszINIFileName);
    BOOL bRetVal = FALSE;
    CInf::Initialize(pszINIFileName, TRUE);
    char szSection[INI_TEXT_SIZE] = {};
    DWORD dwFlags = 0;
    // Always takes the TASKS section and does no validity check or device disable. Any nonzero
    // result counts as success here, whereas the pipeline tests INI_PROCESS_DONE.
    if (GetINIInfo(INI_SECTION_TAG_TASKS, szSection, &dwFlags, 0) &&
        ProcessINIFile(szSection, INI_PROCESS_FLAGS_INSTALL) != 0) {
        ReplaceSystemRegWithUserReg(szSection);
        bRetVal = TRUE;
    }
    _log.Exit("KINIFile::InstallRegOpsINIFile : bRetVal = %d", bRetVal);
    return bRetVal;
}

void KINIFile::DoCustomFileBitMappedRegEntries(LPCSTR pszINIFileName, LPCSTR pszInstallSection)
{
    LOG_SCOPE("KINIFile::DoCustomFileBitMappedRegEntries : pszInstallSection = %s", pszInstallSection);
    WithDriverKey([&](HKEY hDriverKey) -> DWORD {
        // WithDriverKey turns both kinds of failed open into NULL, so one test is enough. The
        // failure is only logged, and the lines are still handed on with the NULL key.
        if (hDriverKey == NULL) {
            _log.Detail("ERROR: hClassDeviceKey == INVALID_HANDLE_VALUE");
        }
        return ApplyBitMappedRegLines(pszINIFileName, pszInstallSection, hDriverKey);
    });
}
