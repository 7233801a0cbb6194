// The folder pass of the install: every setup INI file of a driver package's folder installed for
// the device in its order, with the decision whether the installed files are recorded for a later
// uninstall.
#include "setupfile/engine/KINIFile.h"

#include "foundation/log/LogScope.h"
#include "foundation/setup/SetupBits.h"
#include "foundation/system/MarkerMutexes.h"

BOOL KINIFile::InstallINIFiles(LPCSTR pszINIPath, DWORD* pdwReboot, LPCSTR pszSectionTag, DWORD dwAppPassMode)
{
    LOG_SCOPE("KINIFile::InstallINIFiles : pszINIPath = %s", pszINIPath);
    KStringList files;
    if (!m_bInitialized || !LocateINIFileNames(pszINIPath, &files)) {
        _log.Exit("KINIFile::InstallINIFiles : dwRetVal = %d", 1);
        return FALSE;
    }
    *pdwReboot = 0;
    SortINIFiles(&files, INI_SORT_ASCENDING);
    // The records follow the section the pass runs: an application's own section, else TASKS.
    LPCSTR pszTag = pszSectionTag != NULL ? pszSectionTag : INI_SECTION_TAG_TASKS;
    GetUninstallerPath(pszINIPath, pszTag);
    SetRecordForUninstall(&files, pszTag);

    BOOL bInstalled = FALSE;
    for (KPOSITION pos = files.GetHeadPosition(); pos != NULL;) {
        LPCSTR pszINIFile = files.GetNext(pos);
        if (IsVerifyIfProcessedINIFile(pszINIFile) || IsLeftToAudioService(pszINIFile)) {
            continue;
        }
        // Each file starts without a restart request: one whose tail was skipped never inherits
        // the previous file's.
        DWORD dwFileReboot = 0;
        if (InstallSingleINIFile(pszINIFile, pszTag, &dwFileReboot, TRUE, TRUE, dwAppPassMode) ==
            INI_PIPELINE_INSTALLED) {
            bInstalled = TRUE;
            if (dwFileReboot != 0) {
                *pdwReboot = 1;
            }
        }
        if (m_pSetupParms != NULL && m_pSetupParms->dwAppInstallState == INI_ABORT_FOLDER_PASS) {
            _log.Detail("dwAppInstallState = %lu: the pass stops", m_pSetupParms->dwAppInstallState);
            break;
        }
    }
    _log.Exit("KINIFile::InstallINIFiles : dwRetVal = %d", bInstalled ? 0 : 1);
    return bInstalled;
}

void KINIFile::SetRecordForUninstall(KStringList* pFiles, LPCSTR pszSectionTag)
{
    if (m_pSetupParms == NULL) {
        return;
    }
    LOG_SCOPE("KINIFile::SetRecordForUninstall : pszSectionTag = %s", pszSectionTag != NULL ? pszSectionTag : "");
    BOOL bRecord = (m_pSetupParms->dwMode & APP_MODE) == 0;
    for (KPOSITION pos = pFiles->GetHeadPosition(); !bRecord && pos != NULL;) {
        bRecord = HasUninstallStringAddReg(pFiles->GetNext(pos), pszSectionTag);
    }
    if (bRecord) {
        m_pSetupParms->dwSetupConfig |= RECORD_FOR_UNINSTALL;
    }
    _log.Exit("KINIFile::SetRecordForUninstall : bRecord = %d", bRecord);
}

BOOL KINIFile::IsLeftToAudioService(LPCSTR pszINIFileName)
{
    if (m_pSetupParms == NULL) {
        return FALSE;
    }
    // The mutex is never waited on; it counts when an account that may install holds it.
    if (!IsMarkerMutexPresent(INI_QVAUDIOSVC_MUTEX)) {
        return FALSE;
    }
    LOG_SCOPE("KINIFile::IsLeftToAudioService : pszINIFileName = %s", pszINIFileName);
    _log.Detail("Found (InstallINIFiles [%s]): %s", pszINIFileName, INI_QVAUDIOSVC_MUTEX);
    CString csName(pszINIFileName);
    csName.MakeUpper();
    const BOOL bLeft = csName.Find(INI_QVAUDIOSVC_FILE) >= 0;
    if (bLeft) {
        _log.Detail("Found (QVAUDIOSVC.INI): %s", INI_QVAUDIOSVC_MUTEX);
    }
    return bLeft;
}
