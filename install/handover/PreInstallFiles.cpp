// The temporary package copy that pre-installs and restart continuations run from: the companion
// applications the devices' setup INI files start travel with it, and its setup INI files are
// brought to the current marker line.
#include "install/engine/CInstall.h"

#include "foundation/files/FileList.h"
#include "foundation/files/RemovalGuards.h"
#include "foundation/files/TempInstallCopy.h"
#include "foundation/log/LogScope.h"

namespace {

// The path, made full, is the folder itself or lies below it.
BOOL IsAtOrBelow(const CString& csPath, const CString& csFolder)
{
    CString csFullPath = GetFullPathText(csPath);
    CString csFullFolder = GetFullPathText(csFolder);
    csFullPath.TrimRight('\\');
    csFullFolder.TrimRight('\\');
    if (csFullPath.IsEmpty() || csFullFolder.IsEmpty())
        return FALSE;
    return csFullPath.CompareNoCase(csFullFolder) == 0 || IsPathBelow(csFullPath, csFullFolder);
}

} // namespace

void CInstall::SetupFilesForPreInstall(LPCSTR pszTempInstallPath, DEVICE_DATA_LIST* pDevices)
{
    LOG_SCOPE("CInstall::SetupFilesForPreInstall : csTempInstallPath = %s", pszTempInstallPath);
    CString csLocalPath(m_pSetupParms->szSetupSrcDir);
    csLocalPath.TrimRight('\\');
    _log.Line("csLocalPath = %s", csLocalPath.GetString());
    CString csTempInstallPath(pszTempInstallPath != nullptr ? pszTempInstallPath : "");
    csTempInstallPath.TrimRight('\\');
    CString csCopyRoot;
    // The folder texts come from the package's INI files: a copy never leaves the package nor
    // lands outside one of this program's own package copies.
    if (csLocalPath.IsEmpty() || !GetTempInstallCopyRoot(csTempInstallPath + "\\", csCopyRoot) ||
        !IsOwnTempInstallCopy(csCopyRoot)) {
        _log.Failure("%s is no package copy of this program: nothing copied", csTempInstallPath.GetString());
        return;
    }
    ReInitialize(INI_PATH_NONE);
    for (POSITION pos = pDevices->GetHeadPosition(); pos != nullptr;) {
        const _DEVICE_DATA& d = pDevices->GetNext(pos);
        CList<INSTALL_APP_INFO> apps;
        CINIFile::GetAllInstallAppSectionInfo(d.csDeviceID, csTempInstallPath, &apps);
        for (POSITION app = apps.GetHeadPosition(); app != nullptr;) {
            CString csInstallAppPath = apps.GetNext(app).csText[INSTALL_APP_INFO_TOP_FOLDER];
            csInstallAppPath.Trim();
            _log.Line("csInstallAppPath = %s", csInstallAppPath.GetString());
            const CString csJoin = csInstallAppPath.Left(1) == "\\" ? CString() : CString("\\");
            const CString csSource = csLocalPath + csJoin + csInstallAppPath;
            const CString csDestination = csTempInstallPath + csJoin + csInstallAppPath;
            if (!IsAtOrBelow(csSource, csLocalPath) || !IsAtOrBelow(csDestination, csCopyRoot)) {
                _log.Failure("%s leaves the package or its copy: not copied", csInstallAppPath.GetString());
                continue;
            }
            if (!CopyFolderUsingShell(csSource.GetString(), csDestination.GetString()))
                _log.Failure("Failed to Copy Folder %s to %s", csSource.GetString(), csDestination.GetString());
        }
    }
}

void CInstall::ConvertTempInstallPathINIFiles()
{
    LOG_SCOPE("CInstall::ConvertTempInstallPathINIFiles");
    ReInitialize(INI_PATH_NONE);
    CString csTempInstallPath;
    GetTempInstallPath(csTempInstallPath);
    if (csTempInstallPath.IsEmpty()) {
        _log.Failure("no temporary package copy: nothing converted");
        return;
    }
    csTempInstallPath.TrimRight('\\');
    CStringList cslFiles;
    GetFileList(cslFiles, csTempInstallPath + "\\*.INI", FALSE, TRUE, TRUE);
    for (POSITION pos = cslFiles.GetHeadPosition(); pos != nullptr;)
        CINIFile::ConvertLegacyINIFile(cslFiles.GetNext(pos).GetString());
}
