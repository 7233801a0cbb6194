// CUninstall: the Add/Remove entries of this program and the uninstaller folders they name. Only
// entries this program wrote go: the one named by the device ID, one whose recorded device lists
// or "-I" switch hold the device as a whole element, one whose command starts the given program.
#include "uninstall/run/CUninstall.h"

#include "foundation/core/KStringList.h"
#include "foundation/files/CFileUtils.h"
#include "foundation/files/FileOperationCodes.h"
#include "foundation/files/RemovalGuards.h"
#include "foundation/log/LogScope.h"
#include "foundation/registry/CRegistryKey.h"
#include "foundation/registry/RegistryViews.h"
#include "foundation/system/SystemFolders.h"
#include "uninstall/alternate/UninstallEntryWalk.h"
#include "uninstall/run/UninstallNames.h"

namespace {

constexpr DWORD ENTRY_TEXT_SIZE = 1024;

// The program a command starts, upper case: the quoted text, else the text up to and including
// the first ".EXE"; empty when it names none.
CString CommandProgramPath(const CString& csCommand)
{
    CString csText = csCommand;
    csText.Trim();
    csText.MakeUpper();
    if (csText.Left(1) == "\"") {
        const int iEnd = csText.Find('"', 1);
        return iEnd > 1 ? csText.Mid(1, iEnd - 1) : CString();
    }
    const int iExe = csText.Find(".EXE");
    return iExe > 0 ? csText.Left(iExe + 4) : CString();
}

// The list holds the device as a whole element, with or without its bus part.
BOOL ListHoldsDevice(const CString& csList, const CString& csDeviceID)
{
    return DeviceListHoldsID(csList, csDeviceID, FALSE);
}

// The "-I" switch of a command holds the device.
BOOL CommandNamesDevice(const CString& csCommand, const CString& csDeviceID)
{
    BOOL bQuoted = FALSE;
    CString csToken;
    for (int i = 0; i <= csCommand.GetLength(); ++i) {
        const char c = i < csCommand.GetLength() ? csCommand[i] : ' ';
        if (c == '"')
            bQuoted = !bQuoted;
        if ((c == ' ' || c == '\t') && !bQuoted) {
            if (csToken.GetLength() > 2 && (csToken[0] == '-' || csToken[0] == '/') &&
                (csToken[1] == 'I' || csToken[1] == 'i') && ListHoldsDevice(csToken.Mid(2), csDeviceID))
                return TRUE;
            csToken.Empty();
        } else if (c != '"') {
            csToken += c;
        }
    }
    return FALSE;
}

// The program path is the given path, or lies in the given folder.
BOOL ProgramMatchesPath(const CString& csProgram, CString csPath)
{
    if (csProgram.IsEmpty() || csPath.IsEmpty())
        return FALSE;
    csPath.MakeUpper();
    while (csPath.Right(1) == "\\")
        csPath = csPath.Left(csPath.GetLength() - 1);
    return csProgram == csPath || csProgram.Left(csPath.GetLength() + 1) == csPath + "\\";
}

CString ReadEntryText(CRegistryKey& key, const CString& csEntry, LPCSTR pszValue)
{
    CString csText;
    if (!key.ReadBoundedString(csEntry.GetString(), pszValue, ENTRY_TEXT_SIZE, csText))
        csText.Empty();
    return csText;
}

} // namespace

BOOL CUninstall::DeleteAddRemoveEntryByUninstallString(LPCSTR pszText)
{
    const CString csText = pszText != NULL ? CString(pszText) : GetModulePath();
    LOG_SCOPE("CUninstall :: DeleteAddRemoveEntryByUninstallString : %s", csText.GetString());
    BOOL bRetVal = FALSE;
    CRegistryKey key(HKEY_LOCAL_MACHINE, GetProgramOwnView());
    KStringList kslEntries;
    key.EnumSubKeys(UNINSTALL_ENTRIES_ROOT, &kslEntries);
    for (KPOSITION pos = kslEntries.GetHeadPosition(); pos != NULL;) {
        const CString csEntry = CString(UNINSTALL_ENTRIES_ROOT "\\") + kslEntries.GetNext(pos);
        const CString csProgram = CommandProgramPath(ReadEntryText(key, csEntry, ENTRY_UNINSTALL_STRING));
        if (!ProgramMatchesPath(csProgram, csText))
            continue;
        bRetVal = key.DeleteKeyTree(csEntry, FALSE, FALSE, FALSE);
        _log.Line("Delete %s : %d", csEntry.GetString(), bRetVal);
        break;
    }
    _log.Exit("CUninstall :: DeleteAddRemoveEntryByUninstallString : bRetVal = %d", bRetVal);
    return bRetVal;
}

BOOL CUninstall::DeleteAddRemoveEntryAndUninstaller(CString& csDeviceID, CString& csDescription)
{
    LOG_SCOPE("CUninstall :: DeleteAddRemoveEntryAndUninstaller : %s, %s", csDeviceID.GetString(),
              csDescription.GetString());
    BOOL bRetVal = FALSE;
    CString csID = csDeviceID;
    csID.Trim();
    if (csID.IsEmpty()) {
        _log.Line("no device ID: no entry is this device's");
        return FALSE;
    }
    CRegistryKey key(HKEY_LOCAL_MACHINE, GetProgramOwnView());
    KStringList kslEntries;
    key.EnumSubKeys(UNINSTALL_ENTRIES_ROOT, &kslEntries);
    for (KPOSITION pos = kslEntries.GetHeadPosition(); pos != NULL;) {
        const CString csName = kslEntries.GetNext(pos);
        const CString csEntry = CString(UNINSTALL_ENTRIES_ROOT "\\") + csName;
        const CString csCommand = ReadEntryText(key, csEntry, ENTRY_UNINSTALL_STRING);
        if (csName.CompareNoCase(csID) != 0 &&
            !ListHoldsDevice(ReadEntryText(key, csEntry, ENTRY_INSTALL_DEVICE_ID), csID) &&
            !ListHoldsDevice(ReadEntryText(key, csEntry, ENTRY_PREINSTALL_DEVICE_ID), csID) &&
            !CommandNamesDevice(csCommand, csID))
            continue;
        bRetVal = key.DeleteKeyTree(csEntry, FALSE, FALSE, FALSE);
        _log.Line("Delete %s : %d", csEntry.GetString(), bRetVal);
        const CString csProgram = CommandProgramPath(csCommand);
        if (bRetVal && !csProgram.IsEmpty()) {
            const CString csFolder = csProgram.Left(csProgram.ReverseFind('\\'));
            if (IsRemovableProgramFolder(csFolder.GetString())) {
                CFileUtils fileUtils;
                fileUtils.DeleteFolder(csFolder, DELETE_FOLDER_UPPER_FOLDERS);
            } else {
                _log.Failure("the uninstaller folder is no program folder of ours, kept : %s", csFolder.GetString());
            }
        }
        break;
    }
    _log.Exit("CUninstall :: DeleteAddRemoveEntryAndUninstaller : bRetVal = %d", bRetVal);
    return bRetVal;
}
