// Whether the open setup INI file is processed in this run (type, PINI files, registry-operation
// files in an uninstall, pre-device-install files), and whether a file of the same text was
// already installed by this object.
#include "setupfile/engine/KINIFile.h"

#include "foundation/files/CFileUtils.h"
#include "foundation/log/LogScope.h"

#include <cstring>

BOOL KINIFile::GetPINIFilePath(CString& csPath)
{
    if (m_pSetupParms == NULL || m_pSetupParms->csPINIFile.IsEmpty()) {
        return FALSE;
    }
    LOG_SCOPE("KINIFile::GetPINIFilePath : csPINIFile = %s", m_pSetupParms->csPINIFile.GetString());
    // The switch names a file of the setup folder: a plain name, never a way out of it.
    const CString& csPINIFile = m_pSetupParms->csPINIFile;
    int nSlash = csPINIFile.ReverseFind('\\');
    CString csName = csPINIFile.Mid(nSlash + 1);
    CString csFolder = nSlash < 0 ? CString() : csPINIFile.Left(nSlash);
    if (csName.IsEmpty() || csName.FindOneOf("/:") >= 0 || csName.Find("..") >= 0 ||
        !IsSamePath(csFolder, m_pSetupParms->szSetupSrcDir)) {
        _log.Failure("the PINI file must be a plain file name of the setup folder, ignored: %s", csPINIFile.GetString());
        return FALSE;
    }
    csPath = csPINIFile;
    return TRUE;
}

BOOL KINIFile::IsValidINIFile(DWORD dwFlags, LPCSTR pszINIFileName)
{
    LOG_SCOPE("KINIFile::IsValidINIFile : pszINIFileName = %s", pszINIFileName);
    BOOL bRetVal = CheckIfValidINIFile(dwFlags, pszINIFileName) && (dwFlags & INI_FLAG_PINI_FILE) == 0;
    const BOOL bUninstall = m_pSetupParms != NULL && (m_pSetupParms->dwMode & UNINSTALL_MODE) != 0;
    char szValue[INF_FIELD_SIZE] = {};
    if (bUninstall && GetLineFieldWhere(INI_SECTION_VERSION, INI_KEY_REG_OPS_PATH, 0, szValue, 0, 0)) {
        // Registry-operation files are not replayed by an uninstall.
        bRetVal = FALSE;
    }
    if (dwFlags & INI_FLAG_PRE_DEVICE_INSTALL) {
        bRetVal = TRUE;
    }
    if (m_pSetupParms != NULL && (dwFlags & INI_FLAG_PINI_FILE) != 0) {
        if (m_pSetupParms->bPINI == 1) {
            CString csPINIFile;
            if (m_pSetupParms->csPINIFile.IsEmpty() ||
                (GetPINIFilePath(csPINIFile) && IsSamePath(csPINIFile, GetINFFileName()))) {
                bRetVal = TRUE;
            }
        }
        if (bUninstall) {
            bRetVal = TRUE;
        }
    }
    _log.Exit("KINIFile::IsValidINIFile : bRetVal = %d", bRetVal);
    return bRetVal;
}

BOOL KINIFile::IsVerifyIfProcessedINIFile(LPCSTR pszINIFileName)
{
    LOG_SCOPE("KINIFile::IsVerifyIfProcessedINIFile : pszINIFileName = %s", pszINIFileName);
    BOOL bRetVal = FALSE;
    if (m_bVerifyIfProcessed) {
        CFileUtils fileUtils;
        for (POSITION pos = m_ProcessedINIFiles.GetHeadPosition(); pos != NULL && !bRetVal;) {
            bRetVal = fileUtils.IsSameTextFile(m_ProcessedINIFiles.GetNext(pos), pszINIFileName);
        }
        if (!bRetVal) {
            m_ProcessedINIFiles.AddTail(pszINIFileName);
        }
    }
    _log.Exit("KINIFile::IsVerifyIfProcessedINIFile : bRetVal = %d", bRetVal);
    return bRetVal;
}
