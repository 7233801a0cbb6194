// Clean-up of the folders that uninstaller copies leave behind, at the end of an uninstall. The
// folders come from registry records, so each one must pass the uninstaller-folder rule before
// anything is deleted, and no ownership is taken of folders this program did not create.
#include "foundation/files/CFileUtils.h"

#include "foundation/registry/CRegistryKey.h"
#include "foundation/registry/RegistryView.h"
#include "foundation/files/FileList.h"
#include "foundation/files/FileOperationCodes.h"
#include "foundation/core/KStringList.h"
#include "foundation/log/LogScope.h"
#include "foundation/files/RemovalGuards.h"
#include "foundation/core/SystemClock.h"

#include <cstdlib>
#include <memory>

namespace {

// The maker's folder below Program Files and its sub-folder of installed uninstallers.
#define PROGRAM_FILES_ENV "ProgramFiles"
#define MAKER_FOLDER_NAME "\\Telvoric"
#define MAKER_INSTALL_FOLDER_NAME "\\Install"
// A folder whose deletion met a sharing violation is tried once more after this pause.
constexpr DWORD UNINSTALLER_FOLDER_RETRY_MS = 2000;
// The shell's answer for a sharing violation.
constexpr int SHELL_SHARING_VIOLATION = 32;
// Plain tree deletion: no ownership change, no removal of parents.
constexpr DWORD DELETE_FOLDER_TREE_ONLY = 0;

} // namespace

void CFileUtils::DeleteUninstallerFolders(const CString& csUninstallerFolderPath)
{
    LOG_SCOPE("CFileUtils::DeleteUninstallerFolders : csUninstallerFolderPath=%s", csUninstallerFolderPath.GetString());
    CRegistryKey key(HKEY_LOCAL_MACHINE, GetSystemKeyView());
    std::unique_ptr<KStringList> pUninstallers(new KStringList);
    key.EnumValueDataStrings(ISDEL_KEY, pUninstallers.get());

    for (KPOSITION pos = pUninstallers->GetHeadPosition(); pos != NULL;) {
        CString csUninstallAppPath(pUninstallers->GetNext(pos));
        csUninstallAppPath.Remove('"');
        int nLast = csUninstallAppPath.ReverseFind('\\');
        if (nLast < 0)
            continue;
        csUninstallAppPath = csUninstallAppPath.Left(nLast);
        _log.Detail("csUninstallAppPath = %s", csUninstallAppPath.GetString());
        if (!IsRemovableProgramFolder(csUninstallAppPath)) {
            _log.Failure("Refused to delete %s", csUninstallAppPath.GetString());
            continue;
        }
        if (DeleteFolder(csUninstallAppPath, DELETE_FOLDER_UPPER_FOLDERS) == SHELL_SHARING_VIOLATION) {
            ClockSleep(UNINSTALLER_FOLDER_RETRY_MS);
            DeleteFolder(csUninstallAppPath, DELETE_FOLDER_UPPER_FOLDERS);
        }
    }
    key.DeleteKeyTree(ISDEL_KEY, TRUE, FALSE, TRUE);

    if (pUninstallers->GetCount() > 0) {
        const char* pszProgramFiles = getenv(PROGRAM_FILES_ENV);
        CString csUninstallPath = CString(pszProgramFiles) + MAKER_FOLDER_NAME;
        _log.Detail("UninstallPath = %s", csUninstallPath.GetString());
        // The environment names the folder; the rule (on the registry's Program Files) decides.
        if (pszProgramFiles != NULL && IsRemovableProgramFolder(csUninstallPath)) {
            DeleteFolder(csUninstallPath + MAKER_INSTALL_FOLDER_NAME, DELETE_FOLDER_TREE_ONLY);
            if (IsFolderEmpty(csUninstallPath))
                DeleteFolder(csUninstallPath, DELETE_FOLDER_TREE_ONLY);
        }
    }

    // The root is the parent of the uninstaller folder. It goes only when nothing in it, at any
    // depth, is a file: then nothing but empty folders is removed.
    CString csRoot = csUninstallerFolderPath;
    if (!csRoot.IsEmpty() && csRoot[csRoot.GetLength() - 1] == '\\')
        csRoot = csRoot.Left(csRoot.GetLength() - 1);
    int nLast = csRoot.ReverseFind('\\');
    csRoot = nLast < 0 ? CString() : csRoot.Left(nLast);
    CString csBuffer = csRoot + "\\*.*";
    _log.Detail("csBuffer = %s", csBuffer.GetString());
    BOOL bDeleteRootFolder = !csRoot.IsEmpty() && IsFolderExist(csRoot);
    if (bDeleteRootFolder && !IsFolderFreeOfFiles(csRoot)) {
        _log.Detail("!bDeleteRootFolder = %s", csRoot.GetString());
        bDeleteRootFolder = FALSE;
    }
    if (bDeleteRootFolder) {
        CStringList cslFolders(FILE_LIST_BLOCK_SIZE);
        GetFolderList(cslFolders, csBuffer, FALSE, TRUE);
        for (POSITION pos = cslFolders.GetHeadPosition(); pos != NULL && bDeleteRootFolder;) {
            const CString& csFolder = cslFolders.GetNext(pos);
            if (!IsFolderFreeOfFiles(csFolder)) {
                _log.Detail("!bDeleteRootFolder = %s", csFolder.GetString());
                bDeleteRootFolder = FALSE;
            }
        }
    }
    if (bDeleteRootFolder) {
        if (IsRemovableProgramFolder(csRoot))
            DeleteFolder(csRoot, DELETE_FOLDER_TREE_ONLY);
        else
            _log.Failure("Refused to delete %s", csRoot.GetString());
    }
}
