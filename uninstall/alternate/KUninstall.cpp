// KUninstall: the uninstaller files the device INFs registered, and this program's Add/Remove
// entries that the self-deleting copy removes.
#include "uninstall/alternate/KUninstall.h"

#include "device/inf/CInf.h"
#include "foundation/files/HeldFileWrites.h"
#include "foundation/files/RemovalGuards.h"
#include "foundation/log/LogScope.h"
#include "foundation/registry/CRegistryKey.h"
#include "foundation/setup/UninstallerRecords.h"
#include "setupfile/panels/CAddRmv.h"
#include "setupfile/panels/CCPanel.h"
#include "uninstall/alternate/UninstallEntryWalk.h"
#include "uninstall/devicelist/UninstallCandidates.h"

namespace {

// The program lies below the maker's folder in one of the Program Files folders.
BOOL IsBelowMakerFolder(const CString& csProgram)
{
    // Both sides are compared in canonical form, so a path that enters the maker's folder and
    // leaves it again through ".." is not taken as lying below it. A path that cannot be resolved
    // counts as outside.
    CString csFullProgram;
    if (!GetCanonicalPath(csProgram.GetString(), csFullProgram))
        return FALSE;
    CStringList cslProgramFiles;
    CStringList cslProtected;
    GetProgramFilesFolders(cslProgramFiles, cslProtected);
    for (POSITION pos = cslProgramFiles.GetHeadPosition(); pos != NULL;) {
        CString csMaker;
        // The backslash and MAKER_PROGRAM_FOLDER are joined by the compiler as adjacent literals,
        // so the macro must remain a string literal.
        if (GetCanonicalPath(cslProgramFiles.GetNext(pos) + "\\" MAKER_PROGRAM_FOLDER, csMaker) &&
            IsPathBelow(csFullProgram, csMaker))
            return TRUE;
    }
    return FALSE;
}

BOOL HasUninstallSwitch(const UNINSTALL_COMMAND& command)
{
    // The added spaces let one search find the switch at the start, in the middle or at the end:
    // "-u" becomes " -U " and matches, while "-UX" does not. Tabs are turned into spaces for the
    // same reason.
    CString csArgs = " " + command.csArgs + " ";
    csArgs.Replace('\t', ' ');
    csArgs.MakeUpper();
    return csArgs.Find(" -U ") >= 0;
}

} // namespace

// For each device whose setup status counts as on the system, reads the HKLM entries its INF
// registers and picks the uninstall strings below the uninstall root. The program files they name
// are deleted; the registry entries themselves are not touched here.
void KUninstall::DeleteINFRegisteredUninstallers(DEVICE_DATA_LIST* pDeviceList)
{
    LOG_SCOPE("KUninstall :: DeleteINFRegisteredUninstallers");
    for (POSITION pos = pDeviceList->GetHeadPosition(); pos != NULL;) {
        const _DEVICE_DATA& d = pDeviceList->GetNext(pos);
        if (!IsSetupStatusOnSystem(d.SetupStatus))
            continue;
        CInf inf;
        KRegEntryList klEntries;
        if (!inf.Initialize(d.csEnumFileName.GetString(), TRUE))
            continue;
        inf.GetRegEntriesAllDecorations(d.csBusTypeAndDeviceID.GetString(), "HKLM", &klEntries, NULL, 0);
        for (KPOSITION posEntry = klEntries.GetHeadPosition(); posEntry != NULL;) {
            const KRegEntry& entry = *klEntries.GetNext(posEntry);
            CString csSubKey = entry.ksSubKey.GetText();
            csSubKey.MakeUpper();
            CString csRoot = UNINSTALL_ENTRIES_ROOT;
            csRoot.MakeUpper();
            UNINSTALL_COMMAND command;
            if (csSubKey.Find(csRoot) < 0 || lstrcmpiA(entry.ksValueName.GetText(), ENTRY_UNINSTALL_STRING) != 0 ||
                !SplitUninstallCommand(entry.ksData.GetText(), command))
                continue;
            const CString csFolder = command.csProgram.Left(command.csProgram.ReverseFind('\\'));
            if (IsOwnProgramPath(command.csProgram)) {
                _log.Line("the running program, kept : %s", command.csProgram.GetString());
            } else if (!IsRemovableProgramFolder(csFolder.GetString())) {
                _log.Failure("the INF's uninstaller is in no program folder of ours, kept : %s",
                             command.csProgram.GetString());
            } else {
                // The deletion happens while the arguments of this log call are evaluated, so
                // removing or disabling the line would also stop the file from being deleted.
                _log.Line("DeleteFile(%s) : %d", command.csProgram.GetString(), HeldDeleteFile(command.csProgram.GetString()));
            }
        }
    }
}

// Removes at most one Add/Remove entry of this program. A null or blank ID deletes nothing, but
// the windows are still refreshed at the end.
void KUninstall::DeleteUninstallerInfo(LPCSTR pszDeviceID)
{
    LOG_SCOPE("KUninstall::DeleteUninstallerInfo : pszDeviceID=%s", pszDeviceID != NULL ? pszDeviceID : "");
    CString csID = pszDeviceID;
    csID.Trim();
    csID.MakeUpper();
    if (csID.IsEmpty()) {
        _log.Line("no device ID: no entry is this device's");
    } else {
        const BOOL bAll = csID == UNINSTALL_ALL;
        for (const UNINSTALL_ENTRY_REF& entry : ListUninstallEntries()) {
            _log.Line("csSubKey = %s", entry.csKey.GetString());
            UNINSTALL_COMMAND command;
            if (!SplitUninstallCommand(ReadEntryValue(entry, ENTRY_UNINSTALL_STRING), command) ||
                !HasUninstallSwitch(command))
                continue;
            // "ALL" names no device to compare, so the place of the program decides instead: it
            // must lie below the maker's folder. For any other value, the command's "-I" list must
            // hold the ID.
            if (bAll ? !IsBelowMakerFolder(command.csProgram)
                     : !DeviceListHoldsID(GetCommandIDList(command.csArgs), csID, FALSE))
                continue;
            // Opened with the entry's own registry view, so that the delete reaches the key that
            // was listed and not one of the same name in the other view.
            CRegistryKey key(HKEY_LOCAL_MACHINE, entry.samView);
            // As with the file deletion above, the key is deleted inside the log call's arguments.
            _log.Line("Delete %s : %d", entry.csKey.GetString(), key.DeleteKeyTree(entry.csKey, FALSE, FALSE, FALSE));
            // Only the first matching entry goes, whether or not its deletion succeeded; further
            // matches stay.
            break;
        }
    }
    CCPanel().SendF5ToWindow();
    CAddRmv().SendF5ToWindow();
}
