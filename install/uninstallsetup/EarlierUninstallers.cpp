// Earlier Add/Remove entries: the INF entries an InstallShield-mode install takes over, the
// pre-install entries of devices now installed for real, and the marking of other entries whose
// uninstaller is a copy of this program.
#include "install/engine/CInstall.h"

#include "foundation/files/FileList.h"
#include "foundation/log/LogScope.h"
#include "foundation/registry/CRegistryKey.h"
#include "foundation/registry/RegistryViews.h"
#include "foundation/setup/UninstallerRecords.h"
#include "install/uninstallsetup/EarlierEntryTexts.h"

namespace {

// The INF families whose earlier copies in the INF folder may name entries of the same device.
constexpr const char* EARLIER_INF_PATTERNS[] = {"\\INF\\OEM*.INF", "\\INF\\MARO*.INF", "\\INF\\MDM*.INF"};
// An entry counts as the maker's when its upper-cased display name holds one of these.
constexpr const char* MAKER_NAME_MARKS[] = {"TELVORIC", "TLVR"};

// Both statuses count for the InstallShield clean-up. CleanUpPreviousPreInstall is stricter and
// tests DEVICE_INSTALLED_BY_RUN alone.
BOOL IsInstalledByThisRun(DWORD dwSetupStatus)
{
    return dwSetupStatus == DEVICE_INSTALLED_BY_RUN || dwSetupStatus == DEVICE_NEW_INSTALLED;
}

// GetSubKeyList yields bare names, while reads, writes and deletions need the path below
// HKEY_LOCAL_MACHINE.
CString EntryKey(const CString& csName)
{
    return CString(UNINSTALL_ENTRIES_ROOT "\\") + csName;
}

// The elements of a comma-separated device list, trimmed and upper-cased, empty ones left out.
void SplitIdList(const CString& csList, CStringList& cslIds)
{
    int nStart = 0;
    // The bound includes the length itself, so a list's end needs no special case. For "A,B," the
    // passes start at 0, 2 and 4; the last finds no comma, yields an empty element that is
    // dropped, and sets nStart to 5, which ends the loop.
    while (nStart <= csList.GetLength()) {
        int nComma = csList.Find(DEVICE_LIST_SEPARATOR, nStart);
        if (nComma < 0)
            nComma = csList.GetLength();
        CString csId = csList.Mid(nStart, nComma - nStart);
        csId.Trim();
        csId.MakeUpper();
        if (!csId.IsEmpty())
            cslIds.AddTail(csId);
        nStart = nComma + 1;
    }
}

// The list names the device as a whole element, with or without the element's bus part.
BOOL IdListHoldsDevice(const CString& csList, const CString& csDeviceID)
{
    // The ID gets the same trimming and upper-casing as the elements from SplitIdList, so a plain
    // comparison ignores case. An empty ID matches nothing.
    CString csId = csDeviceID;
    csId.Trim();
    csId.MakeUpper();
    if (csId.IsEmpty())
        return FALSE;
    CStringList cslIds;
    SplitIdList(csList, cslIds);
    for (POSITION pos = cslIds.GetHeadPosition(); pos != NULL;) {
        const CString& csElement = cslIds.GetNext(pos);
        const int nSlash = csElement.ReverseFind('\\');
        // Only the part after the last backslash may stand alone: the element "BUS\DEV_1" matches
        // "BUS\DEV_1" and "DEV_1", but not "DEV_10", which a plain text search the other way round
        // would confuse.
        if (csElement == csId || (nSlash >= 0 && csElement.Mid(nSlash + 1) == csId))
            return TRUE;
    }
    return FALSE;
}

// Deletes the first (bAll: every) key of the list that exists; the number deleted.
int DeleteExistingEntries(const CStringList& cslKeys, BOOL bAll, CLogScope& log)
{
    CRegistryKey key(HKEY_LOCAL_MACHINE, GetAddRemoveEntriesView());
    int nDeleted = 0;
    for (POSITION pos = cslKeys.GetHeadPosition(); pos != NULL;) {
        const CString& csKey = cslKeys.GetNext(pos);
        // A missing key neither counts nor ends the search, even when only one deletion is wanted.
        if (!key.IsKeyPresent(csKey.GetString()))
            continue;
        // The Uninstall key above is the system's: it stays even when this was its last entry.
        const BOOL bDeleted = key.DeleteKeyTree(csKey, FALSE, FALSE, TRUE);
        log.Line("DeleteKeyTree(%s) : %d", csKey.GetString(), bDeleted);
        // Only successful deletions count, because DeletePreviousDeviceAddRemoveEntry takes the
        // number off its budget.
        if (bDeleted)
            ++nDeleted;
        // Without bAll the first existing key ends the walk even if its deletion failed, so the
        // result is 0 or 1. With A missing and B and C present, B is tried and C stays.
        if (!bAll)
            break;
    }
    return nDeleted;
}

} // namespace

// The order matters: the second step counts the entries still present, so the one the first step
// deleted is no longer in its budget.
void CInstall::SetupForISUninstall()
{
    LOG_SCOPE("CInstall::SetupForISUninstall");
    DeleteMyDeviceAddRemoveEntry();
    DeletePreviousDeviceAddRemoveEntry();
}

// Removes at most one entry in the whole run. A device whose INF leads to no deletion passes the
// turn to the next; the first success ends the loop through nDeleted.
void CInstall::DeleteMyDeviceAddRemoveEntry()
{
    LOG_SCOPE("CInstall::DeleteMyDeviceAddRemoveEntry");
    int nDeleted = 0;
    for (POSITION pos = m_kDeviceDataList.GetHeadPosition(); pos != NULL && nDeleted == 0;) {
        const _DEVICE_DATA& device = m_kDeviceDataList.GetNext(pos);
        if (!IsInstalledByThisRun(device.SetupStatus))
            continue;
        CStringList cslKeys;
        if (ListInfAddRemoveKeys(device.csEnumFileName.GetString(), device.csBusTypeAndDeviceID.GetString(), cslKeys,
                                 _log))
            nDeleted = DeleteExistingEntries(cslKeys, FALSE, _log);
    }
}

// Works in two passes: the Uninstall entries are counted to set a budget, then the INF families
// are searched for each device this run installed, and the deletions are taken off that budget.
void CInstall::DeletePreviousDeviceAddRemoveEntry()
{
    LOG_SCOPE("CInstall::DeletePreviousDeviceAddRemoveEntry");
    // The entries that earlier installs of this program left bound how many this walk deletes.
    CRegistryKey key(HKEY_LOCAL_MACHINE, GetAddRemoveEntriesView());
    CStringList cslNames;
    key.GetSubKeyList(UNINSTALL_ENTRIES_ROOT, cslNames);
    int nProgramEntries = 0;
    int nMakerEntries = 0;
    for (POSITION pos = cslNames.GetHeadPosition(); pos != NULL;) {
        const CString csEntry = EntryKey(cslNames.GetNext(pos));
        CString csCommand = ReadEntryString(key, csEntry, ENTRY_UNINSTALL_STRING, EARLIER_ENTRY_COMMAND_SIZE);
        // Upper-casing the command and, below, the display name makes the text searches
        // independent of case.
        csCommand.MakeUpper();
        if (csCommand.Find(".EXE") >= 0 && csCommand.Find("-U") >= 0 && csCommand.Find("-I") >= 0)
            ++nProgramEntries;
        CString csName = ReadEntryString(key, csEntry, ENTRY_DISPLAY_NAME, EARLIER_ENTRY_COMMAND_SIZE);
        csName.MakeUpper();
        for (LPCSTR pszMark : MAKER_NAME_MARKS) {
            if (csName.Find(pszMark) >= 0) {
                ++nMakerEntries;
                // A name that holds both marks counts once.
                break;
            }
        }
    }
    // One entry can be in both tallies, so the larger is taken and not the sum: 3 program entries
    // and 2 maker entries give 3, not 5.
    int nBudget = nProgramEntries > nMakerEntries ? nProgramEntries : nMakerEntries;
    _log.Line("nProgramEntries = %d, nMakerEntries = %d", nProgramEntries, nMakerEntries);
    if (nBudget == 0)
        return;
    char szWindows[MAX_PATH] = {};
    const UINT cchWindows = GetWindowsDirectoryA(szWindows, MAX_PATH);
    // GetWindowsDirectoryA returns 0 on failure and the needed size when the buffer is too small;
    // in both cases szWindows holds no usable path.
    if (cchWindows == 0 || cchWindows >= MAX_PATH)
        return;
    const CString csWindows = szWindows;
    for (POSITION pos = m_kDeviceDataList.GetHeadPosition(); pos != NULL;) {
        const _DEVICE_DATA& device = m_kDeviceDataList.GetNext(pos);
        if (!IsInstalledByThisRun(device.SetupStatus))
            continue;
        for (LPCSTR pszPattern : EARLIER_INF_PATTERNS) {
            // Kept from before the subtraction, since the test below compares with what was left
            // when the family began. With a budget of 3, a first family that deletes 1 leaves 2; a
            // second that deletes 2 equals that, so the third is not searched.
            const int nBefore = nBudget;
            const int nDeleted = static_cast<int>(
                DeletePreviousDeviceAddRemoveEntry1(csWindows + pszPattern, device.csBusTypeAndDeviceID));
            nBudget -= nDeleted;
            // A family that took exactly what was left ends this device's search.
            if (nDeleted == nBefore)
                break;
        }
    }
}

// Adds up the deletions over the INFs that match one pattern, taking all existing keys of each. A
// key named by two INFs counts once, because it no longer exists when the second INF is handled.
DWORD CInstall::DeletePreviousDeviceAddRemoveEntry1(CString csINFFilePath, CString csBusTypeAndDeviceID)
{
    LOG_SCOPE("CInstall::DeletePreviousDeviceAddRemoveEntry1");
    _log.Line("csINFFilePath = %s, csBusTypeAndDeviceID = %s", csINFFilePath.GetString(),
              csBusTypeAndDeviceID.GetString());
    CStringList cslInfs;
    GetFileList(cslInfs, csINFFilePath, FALSE, TRUE, TRUE);
    DWORD dwRetVal = 0;
    for (POSITION pos = cslInfs.GetHeadPosition(); pos != NULL;) {
        CStringList cslKeys;
        if (ListInfAddRemoveKeys(cslInfs.GetNext(pos).GetString(), csBusTypeAndDeviceID.GetString(), cslKeys, _log))
            dwRetVal += static_cast<DWORD>(DeleteExistingEntries(cslKeys, TRUE, _log));
    }
    _log.Exit("CInstall::DeletePreviousDeviceAddRemoveEntry1 : dwRetVal = %lu", dwRetVal);
    return dwRetVal;
}

// Compares each entry that carries a pre-install device list with the devices this run installed,
// and deletes the entry at the first device its list names.
void CInstall::CleanUpPreviousPreInstall()
{
    LOG_SCOPE("CInstall::CleanUpPreviousPreInstall");
    CRegistryKey key(HKEY_LOCAL_MACHINE, GetAddRemoveEntriesView());
    CStringList cslNames;
    // The names are collected before the first deletion, so deleting entries cannot shift the
    // enumeration.
    key.GetSubKeyList(UNINSTALL_ENTRIES_ROOT, cslNames);
    for (POSITION pos = cslNames.GetHeadPosition(); pos != NULL;) {
        const CString csEntry = EntryKey(cslNames.GetNext(pos));
        const CString csIds = ReadEntryString(key, csEntry, ENTRY_PREINSTALL_DEVICE_ID, EARLIER_ENTRY_COMMAND_SIZE);
        // No list means the entry was not marked as a pre-install, so it is left alone.
        // SetupPreInstallUninstallString writes the list as bus type and device ID with a comma
        // after each, a form IdListHoldsDevice can take apart.
        if (csIds.IsEmpty())
            continue;
        for (POSITION dev = m_kDeviceDataList.GetHeadPosition(); dev != NULL;) {
            const _DEVICE_DATA& device = m_kDeviceDataList.GetNext(dev);
            if (device.SetupStatus != DEVICE_INSTALLED_BY_RUN || !IdListHoldsDevice(csIds, device.csDeviceID))
                continue;
            // The deletion is itself an argument of the log call, so removing this line would also
            // remove the deletion.
            _log.Line("DeleteKeyTree(%s) : %d", csEntry.GetString(), key.DeleteKeyTree(csEntry, FALSE, FALSE, TRUE));
            // The entry has been dealt with, so its remaining devices need no check.
            break;
        }
    }
}

// Writes the device list into entries that have none, whose display name is a device's description
// and whose command runs a copy of this program. Returns TRUE when at least one entry was written.
BOOL CInstall::SetupAlternateUninstallerFileCase4()
{
    LOG_SCOPE("CInstall::SetupAlternateUninstallerFileCase4");
    // Every tagged entry receives this whole list, not just the device whose description matched.
    // Devices A and B give "A,B,".
    CString csIdList;
    for (POSITION pos = m_kAllPosDeviceDataList.GetHeadPosition(); pos != NULL;)
        csIdList += m_kAllPosDeviceDataList.GetNext(pos).csBusTypeAndDeviceID + ",";
    BOOL bRetVal = FALSE;
    CRegistryKey key(HKEY_LOCAL_MACHINE, GetSystemSettingsView());
    CStringList cslNames;
    key.GetSubKeyList(UNINSTALL_ENTRIES_ROOT, cslNames);
    for (POSITION pos = cslNames.GetHeadPosition(); pos != NULL;) {
        const CString csEntry = EntryKey(cslNames.GetNext(pos));
        // An entry with either list already says which devices it is about and must not be
        // overwritten. This also makes a second run pass over the entries tagged by the first.
        if (!ReadEntryString(key, csEntry, ENTRY_INSTALL_DEVICE_ID, EARLIER_ENTRY_LIST_SIZE).IsEmpty() ||
            !ReadEntryString(key, csEntry, ENTRY_PREINSTALL_DEVICE_ID, EARLIER_ENTRY_LIST_SIZE).IsEmpty())
            continue;
        const CString csName = ReadEntryString(key, csEntry, ENTRY_DISPLAY_NAME, EARLIER_ENTRY_LIST_SIZE);
        // Without this test an entry that has no name would match a device with an empty
        // description.
        if (csName.IsEmpty())
            continue;
        BOOL bNamesDevice = FALSE;
        for (POSITION dev = m_kAllPosDeviceDataList.GetHeadPosition(); dev != NULL && !bNamesDevice;)
            bNamesDevice = csName.CompareNoCase(m_kAllPosDeviceDataList.GetNext(dev).csDeviceDesc) == 0;
        if (!bNamesDevice)
            continue;
        // A later uninstall runs what the entry's command names: only a copy of this program is
        // ever made that uninstaller, whatever another product calls itself.
        CString csProgram;
        CString csArgs;
        const CString csCommand = ReadEntryString(key, csEntry, ENTRY_UNINSTALL_STRING, EARLIER_ENTRY_LIST_SIZE);
        // SplitEarlierCommand has to come first, as it fills the csProgram that the second check
        // examines.
        if (!SplitEarlierCommand(csCommand, csProgram, csArgs) || !IsProgramCopyToStart(csProgram, _log)) {
            _log.Line("not tagged : %s", csEntry.GetString());
            continue;
        }
        if (key.WriteString(csEntry, CString(ENTRY_INSTALL_DEVICE_ID), csIdList)) {
            _log.Line("tagged : %s", csEntry.GetString());
            bRetVal = TRUE;
        }
    }
    _log.Exit("CInstall::SetupAlternateUninstallerFileCase4: bRetVal=%d", bRetVal);
    return bRetVal;
}
