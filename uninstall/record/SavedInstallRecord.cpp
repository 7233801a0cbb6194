// The saved install record: its readers and its removal.
#include "uninstall/record/SavedInstallRecord.h"

#include "foundation/files/CFileUtils.h"
#include "foundation/files/FileOperationCodes.h"
#include "foundation/files/RemovalGuards.h"
#include "foundation/files/TempInstallCopy.h"
#include "foundation/log/LogScope.h"
#include "foundation/registry/CRegistryKey.h"
#include "foundation/registry/RegistryView.h"
#include "foundation/registry/RegistryViews.h"
#include "foundation/registry/SoftwareKeyGuards.h"
#include "foundation/setup/SetupBits.h"
#include "framework/CStringList.h"
#include "setupfile/files/FileDirectiveCodes.h"
#include "setupfile/uninstall/UninstallRecordCodes.h"

#include <vector>

namespace {

// The views the record's writers use: the 64-bit view (hand-over values, the cabinet record) and
// the program's own 32-bit view (the uninstaller values); one view on 32-bit Windows.
std::vector<REGSAM> GetRecordViews()
{
    // The list has at least one view, and comparing the two keeps the removal from walking the
    // same view twice.
    std::vector<REGSAM> views{GetSystemKeyView()};
    if (GetProgramOwnView() != GetSystemKeyView())
        views.push_back(GetProgramOwnView());
    return views;
}

LPCSTR ViewName(REGSAM view)
{
    // The 64-bit flag is tested first; a view with neither flag, as a plain access mask has, logs
    // as "default".
    return (view & KEY_WOW64_64KEY) ? "64-bit" : (view & KEY_WOW64_32KEY) ? "32-bit" : "default";
}

// Deletes a folder tree that a record names when the removal guard accepts it.
void DeleteRecordedFolder(CLogScope& log, LPCSTR pszWhat, const CString& csFolder)
{
    // A refusal is logged and not reported back, so callers carry on with their remaining steps
    // either way.
    if (!IsRemovableProgramFolder(csFolder)) {
        log.Failure("%s = %s is no removable program folder: left as it is", pszWhat, csFolder.GetString());
        return;
    }
    const int nResult = CFileUtils().DeleteFolder(csFolder, DELETE_FOLDER_UPPER_FOLDERS);
    log.Line("DeleteFolder(%s) = %d", csFolder.GetString(), nResult);
}

// The folder lies below the maker's folder of one of the Program Files folders (given canonical):
// the saved copies the install makes are the product's own, never another program's folder.
BOOL IsBelowMakerFolder(const CString& csFolder, const CStringList& cslProgramFiles)
{
    // Both sides are compared in canonical form; a folder that has none counts as not below, so it
    // is kept.
    CString csFull;
    if (!GetCanonicalPath(csFolder.GetString(), csFull))
        return FALSE;
    for (POSITION pos = cslProgramFiles.GetHeadPosition(); pos != NULL;) {
        CString csMaker;
        // The two literals join at compile time, before the + runs. A Program Files folder without
        // a canonical form is passed over and the next one tried.
        if (GetCanonicalPath(cslProgramFiles.GetNext(pos) + "\\" UNINSTALL_DEFAULT_MAKER_FOLDER, csMaker) &&
            IsPathBelow(csFull, csMaker))
            return TRUE;
    }
    return FALSE;
}

// A device ID that, joined below the maker's folder, stays one folder of it.
BOOL IsPlainFolderName(const CString& csName)
{
    // "ABC1" passes, while "A\B", "C:" and "A..B" are refused. An empty name is refused too, since
    // the joined path would then skip the device level and point straight below the maker's
    // folder.
    return !csName.IsEmpty() && csName.Find("..") < 0 && csName.Find(':') < 0 && csName.Find('/') < 0 &&
           csName.Find('\\') < 0;
}

} // namespace

BOOL ReadSavedInstallPath(const SETUP_PARMS* pSetupParms, CString& csPath)
{
    LOG_SCOPE("CUninstall :: GetSavedInstallPathFromReg");
    // Reads one view only, whereas DeleteSavedInstallRecord clears the value in each of the
    // record's views.
    CRegistryKey registry(HKEY_LOCAL_MACHINE, GetSavedInstallRecordView());
    const BOOL bRetVal = registry.ReadString(CString(pSetupParms->szParmsRegKey), CString(SAVED_INSTALL_PATH_VALUE), csPath);
    _log.Exit("CUninstall :: GetSavedInstallPathFromReg : bRetVal=%d", bRetVal);
    return bRetVal;
}

BOOL ReadSavedUninstallParms(const SETUP_PARMS* pSetupParms, CString& csPath, CString& csCmdLine)
{
    LOG_SCOPE("CUninstall :: GetSavedUninstallParmsFromReg");
    CRegistryKey registry(HKEY_LOCAL_MACHINE, GetSavedInstallRecordView());
    const CString csKey(pSetupParms->szParmsRegKey);
    BOOL bRetVal = registry.ReadString(csKey, CString(SAVED_UNINSTALL_PATH_VALUE), csPath);
    if (bRetVal) {
        // Trimmed before the second read, so csPath already holds the trimmed path even when the
        // command line is missing and the result is FALSE.
        csPath.Trim();
        bRetVal = registry.ReadString(csKey, CString(SAVED_UNINSTALL_CMDLINE_VALUE), csCmdLine);
        if (bRetVal)
            csCmdLine.Trim();
    }
    _log.Exit("CUninstall :: GetSavedUninstallParmsFromReg : bRetVal=%d", bRetVal);
    return bRetVal;
}

void DeleteSavedInstallRecord(SETUP_PARMS* pSetupParms, const DEVICE_DATA_LIST& kDeviceDataList,
                              SAVED_RECORD_OWNER eOwner)
{
    LOG_SCOPE("CUninstall :: DeleteSavedInstallInfo : eOwner = %lu", (DWORD)eOwner);
    if (pSetupParms->hRootMutex == NULL) {
        _log.Line("not the root instance: nothing deleted");
        return;
    }
    // A nested engine skips the steps below that would take away what the outer run still needs.
    const BOOL bNested = eOwner == SAVED_RECORD_NESTED_ENGINE;
    const CString csParmsKey(pSetupParms->szParmsRegKey);
    CStringList cslProgramFiles;
    CStringList cslProtected;
    // Collected once, before the view loop: the list serves both the InstallPath check in each
    // view and the folder pass at the end.
    GetProgramFilesFolders(cslProgramFiles, cslProtected);

    for (REGSAM view : GetRecordViews()) {
        _log.Line("registry view: %s", ViewName(view));
        CRegistryKey registry(HKEY_LOCAL_MACHINE, view);

        CString csCabFolder;
        // The folder path has to be read before its key is deleted. The key then goes even when
        // the path is empty or the folder was refused.
        if (registry.ReadString(CString(DEVICE_CAB_INFO_KEY), CString(DEVICE_CAB_FILE_PATH_VALUE), csCabFolder)) {
            if (!csCabFolder.IsEmpty())
                DeleteRecordedFolder(_log, DEVICE_CAB_FILE_PATH_VALUE, csCabFolder);
            // The install made the record's key along its path: a parent left empty goes with it.
            registry.DeleteKeyTree(DEVICE_CAB_INFO_KEY, TRUE, FALSE, TRUE);
        }

        // Deleted one by one because the parameter key itself may stay: a nested engine keeps it,
        // and the key guard can refuse it.
        const char* const apszValues[] = {SAVED_ORIGINAL_PATH_VALUE, SAVED_ORIGINAL_CMDLINE_VALUE,
                                          SAVED_UNINSTALL_PATH_VALUE, SAVED_UNINSTALL_CMDLINE_VALUE,
                                          PARMS_USER_NAME_VALUE};
        for (LPCSTR pszValue : apszValues) {
            if (bNested && lstrcmpA(pszValue, PARMS_USER_NAME_VALUE) == 0)
                continue;
            registry.DeleteValue(csParmsKey, pszValue);
        }

        CString csInstallPath;
        if (registry.ReadString(csParmsKey, CString(SAVED_INSTALL_PATH_VALUE), csInstallPath) && !csInstallPath.IsEmpty()) {
            // The value goes first and whatever happens to the folder, as csInstallPath already
            // holds the path. A folder that is refused or fails to delete is therefore no longer
            // recorded in this view.
            registry.DeleteValue(csParmsKey, SAVED_INSTALL_PATH_VALUE);
            // Two checks apply here: the folder must lie below a maker's folder, and
            // DeleteRecordedFolder then asks the general removal guard as well.
            if (IsBelowMakerFolder(csInstallPath, cslProgramFiles))
                DeleteRecordedFolder(_log, SAVED_INSTALL_PATH_VALUE, csInstallPath);
            else
                _log.Failure("%s = %s is no folder of the product: left as it is", SAVED_INSTALL_PATH_VALUE,
                             csInstallPath.GetString());
        }

        if (!bNested) {
            CString csPreInstallPath;
            if (registry.ReadBoundedString(csParmsKey, PRE_INSTALL_PATH_VALUE, PRE_INSTALL_PATH_BUFFER_SIZE,
                                           csPreInstallPath) &&
                !csPreInstallPath.IsEmpty()) {
                registry.DeleteValue(csParmsKey, PRE_INSTALL_PATH_VALUE);
                CString csCopyRoot;
                // The recorded path only leads to the copy's root, and the root is what gets
                // deleted. Without a root there is nothing to delete, which is logged as a plain
                // line and not as a failure.
                if (!GetTempInstallCopyRoot(csPreInstallPath, csCopyRoot)) {
                    _log.Line("%s = %s names no package copy: no folder deleted", PRE_INSTALL_PATH_VALUE,
                              csPreInstallPath.GetString());
                } else if (!IsOwnTempInstallCopy(csCopyRoot)) {
                    _log.Failure("%s is no package copy of this program: left as it is", csCopyRoot.GetString());
                } else {
                    // Calls DeleteFolder directly: IsOwnTempInstallCopy is the guard for this
                    // folder, in place of the program folder check in DeleteRecordedFolder.
                    const int nResult = CFileUtils().DeleteFolder(csCopyRoot, DELETE_FOLDER_UPPER_FOLDERS);
                    _log.Line("DeleteFolder(%s) = %d", csCopyRoot.GetString(), nResult);
                }
            }

            // Comes after the reads above because deleting the tree takes any remaining values
            // with it. The guard is asked before the key is even looked up, so a refused name is
            // logged whether or not the key exists.
            if (!IsDeletableParmsRegKey(csParmsKey)) {
                _log.Failure("HKLM\\%s is no product key below Software: not deleted", csParmsKey.GetString());
            } else if (registry.IsKeyPresent(csParmsKey)) {
                const BOOL bDeleted = registry.DeleteKeyTree(csParmsKey, FALSE, FALSE, TRUE);
                _log.Line("DeleteKeyTree(HKLM\\%s) = %d", csParmsKey.GetString(), bDeleted);
            }
        }

        // Checked last in each view, since a parameter key below the maker's key keeps it from
        // being empty until that key is gone. Another product's subkey keeps it in place.
        if (registry.IsKeyEmpty(MAKER_SOFTWARE_KEY))
            registry.DeleteKeyTree(MAKER_SOFTWARE_KEY, FALSE, FALSE, TRUE);
    }

    // Folders do not depend on the registry view, so this pass stands outside the view loop and
    // runs once per Program Files folder.
    for (POSITION pfPos = cslProgramFiles.GetHeadPosition(); pfPos != NULL;) {
        const CString csMakerFolder = cslProgramFiles.GetNext(pfPos) + "\\" UNINSTALL_DEFAULT_MAKER_FOLDER;
        if (!bNested) {
            // Joined without a separator, unlike the saved copy's path below, so the constant has
            // to bring its own. A trailing backslash is trimmed before the attribute query.
            CString csAppFolder = csMakerFolder + UNINSTALL_NO_RECORD_FOLDER;
            csAppFolder.TrimRight('\\');
            // Tested first so that a folder that does not exist causes neither a guard failure nor
            // a delete line in the log.
            if (GetFileAttributesA(csAppFolder) != INVALID_FILE_ATTRIBUTES)
                DeleteRecordedFolder(_log, "TLVRAPP", csAppFolder);
        }
        // Skips only the device copies; the application folder above has been handled by then, and
        // the loop goes on to the next Program Files folder.
        if (pSetupParms->dwMode & APP_MODE)
            continue;
        for (POSITION pos = kDeviceDataList.GetHeadPosition(); pos != nullptr;) {
            const _DEVICE_DATA& DeviceData = kDeviceDataList.GetNext(pos);
            if (!IsSetupStatusOnSystem(DeviceData.SetupStatus))
                continue;
            // The ID becomes part of a path that is deleted, so one that could lead elsewhere is
            // refused. Only this device is skipped.
            if (!IsPlainFolderName(DeviceData.csDeviceID)) {
                _log.Failure("csDeviceID = %s is no folder name: no saved copy deleted for it",
                             DeviceData.csDeviceID.GetString());
                continue;
            }
            // With "C:\Program Files" and the ID "ABC1" this gives the maker's folder there, then
            // "ABC1", then SAVED_REINSTALL_FOLDER. Only that last folder is handed on for
            // deletion.
            const CString csSavedCopy = csMakerFolder + "\\" + DeviceData.csDeviceID + "\\" SAVED_REINSTALL_FOLDER;
            if (GetFileAttributesA(csSavedCopy) != INVALID_FILE_ATTRIBUTES)
                DeleteRecordedFolder(_log, SAVED_REINSTALL_FOLDER, csSavedCopy);
        }
    }
}
