// CUninstall: whether this run's program deletes itself at exit, and the other uninstallers an
// application uninstall runs for the identifiers it names.
#include "uninstall/run/CUninstall.h"

#include "foundation/launch/SpawnAnotherYOR.h"
#include "foundation/log/LogScope.h"
#include "foundation/setup/SetupBits.h"
#include "foundation/setup/UninstallerRecords.h"
#include "foundation/system/SystemFolders.h"
#include "uninstall/alternate/UninstallEntryWalk.h"
#include "uninstall/run/UninstallNames.h"

namespace {

// The program's file name is one of the setup programs.
BOOL IsSetupProgram(const CString& csProgram)
{
    // Without a backslash ReverseFind returns -1, so Mid starts at 0 and the whole text is the
    // name.
    const CString csName = csProgram.Mid(csProgram.ReverseFind('\\') + 1);
    for (const char* pszName : OTHER_UNINSTALLER_PROGRAM_NAMES) {
        if (csName.CompareNoCase(pszName) == 0)
            return TRUE;
    }
    return FALSE;
}

} // namespace

// Any one of three signs is enough: a device record names the running program as its uninstaller,
// the setup configuration asks for it, or the program's path holds one of the listed names.
// DISABLE_SELF_DELETE overrides all three.
void CUninstall::TestIfThisIsASelfDeleteCase()
{
    LOG_SCOPE("CUninstall :: TestIfThisIsASelfDeleteCase");
    const CString csOwn = GetModulePath();
    BOOL bStatus = FALSE;
    // The loop goes on after a match so that the log shows the uninstaller name of each device.
    for (POSITION pos = m_kDeviceDataList.GetHeadPosition(); pos != NULL;) {
        const _DEVICE_DATA& d = m_kDeviceDataList.GetNext(pos);
        _log.Line("DeviceData.csUninstallerFileName = %s", d.csUninstallerFileName.GetString());
        if (d.csUninstallerFileName.CompareNoCase(csOwn) == 0)
            bStatus = TRUE;
    }
    if (m_pSetupParms->dwSetupConfig & SELF_DELETE_BY_NAME)
        bStatus = TRUE;
    CString csUpper = csOwn;
    csUpper.MakeUpper();
    // Find respects letter case, hence the upper-case copy of the path; the listed names match
    // only when they are upper case too.
    for (const char* pszName : SELF_DELETE_PROGRAM_NAMES) {
        if (csUpper.Find(pszName) >= 0)
            bStatus = TRUE;
    }
    _log.Line("bStatus = %d", bStatus);
    // "2" keeps every copy of the program in place.
    if (bStatus && !(m_pSetupParms->dwSetupConfig & DISABLE_SELF_DELETE))
        SetSelfDeleteAtExit(_log);
}

// For each ID of the list, runs every entry whose own "-I" list holds that ID and whose program
// passes the tests below. TRUE means at least one of them was started with success; a later
// failure does not take that back.
BOOL CUninstall::RunOtherUninstallers(const CString& csIDs)
{
    LOG_SCOPE("CUninstall :: RunOtherUninstallers : %s", csIDs.GetString());
    CString csWhole = csIDs;
    csWhole.Trim();
    csWhole.MakeUpper();
    // Brought to the same form as UNINSTALL_COMMAND::csSquashed, so the two can be searched in
    // each other: " ab1, cd2" becomes "AB1,CD2", which is found in the squashed form of "-U -IAB1,
    // CD2". An entry with a longer list that contains this text is passed over as well, and a
    // plain one-ID list therefore starts nothing.
    CString csWholeSquashed = csWhole;
    csWholeSquashed.Remove(' ');
    csWholeSquashed.Remove('\t');
    BOOL bRetVal = FALSE;
    // Listed once, before anything is started. When one of the uninstallers removes an entry in
    // the meantime, its command reads as empty, SplitUninstallCommand refuses it and the loop
    // moves on.
    const std::vector<UNINSTALL_ENTRY_REF> entries = ListUninstallEntries();
    CString csRest = csWhole;
    while (!csRest.IsEmpty()) {
        // Takes the first element off the rest: "A,,B" yields "A", then an empty element that is
        // skipped, then "B". The rest gets shorter on each pass, so the loop ends.
        const int iComma = csRest.Find(DEVICE_LIST_SEPARATOR);
        CString csID = iComma >= 0 ? csRest.Left(iComma) : csRest;
        csRest = iComma >= 0 ? csRest.Mid(iComma + 1) : CString();
        csID.Trim();
        csRest.Trim();
        if (csID.IsEmpty())
            continue;
        _log.Line("csTag = -I%s", csID.GetString());
        for (const UNINSTALL_ENTRY_REF& entry : entries) {
            UNINSTALL_COMMAND command;
            if (!SplitUninstallCommand(ReadEntryValue(entry, ENTRY_UNINSTALL_STRING), command) ||
                !IsUninstallByIDCommand(command) ||
                !DeviceListHoldsID(GetCommandIDList(command.csArgs), csID, FALSE))
                continue;
            // The entry of this very uninstall names the whole list (blanks aside).
            if (command.csSquashed.Find(csWholeSquashed) >= 0) {
                _log.Line("the entry of this uninstall, passed over : %s", entry.csKey.GetString());
                continue;
            }
            if (!IsSetupProgram(command.csProgram)) {
                _log.Line("no setup program, passed over : %s", command.csProgram.GetString());
                continue;
            }
            if (!IsAcceptableAltUninstaller(_log, command.csProgram))
                continue;
            // The stored arguments go along unchanged behind the silent prefix; unlike
            // MakeAltUninstallerCmdLine, this keeps a "-G" switch.
            const CString csCmdLine = CString(UNINSTALL_SILENT_PREFIX) + command.csArgs;
            if (SpawnAnotherYOR(command.csProgram.GetString(), csCmdLine.GetString(), TRUE) & RETVAL_SPAWNAPP_SUCCESS)
                bRetVal = TRUE;
        }
    }
    _log.Exit("CUninstall :: RunOtherUninstallers : bRetVal = %d", bRetVal);
    return bRetVal;
}
