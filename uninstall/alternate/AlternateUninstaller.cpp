// CUninstall: whether another installed copy of this program is the registered uninstaller of
// what this run removes (the decision, its cases by the "-I" list and by a present registered
// device), and the run of that copy instead of the own removal.
#include "uninstall/run/CUninstall.h"

#include "device/devnode/CDevNode.h"
#include "foundation/launch/SpawnAnotherYOR.h"
#include "foundation/log/LogScope.h"
#include "foundation/setup/SetupBits.h"
#include "foundation/setup/UninstallerRecords.h"
#include "foundation/system/SystemFolders.h"
#include "uninstall/alternate/UninstallEntryWalk.h"
#include "uninstall/devicelist/UninstallCandidates.h"

namespace {

// The running program is itself the uninstaller some entry registers.
BOOL IsOwnProgramRegistered(CLogScope& log, const std::vector<UNINSTALL_ENTRY_REF>& entries)
{
    // An entry whose uninstall string is missing or cannot be split is passed over; one entry that
    // names the running program is enough.
    for (const UNINSTALL_ENTRY_REF& entry : entries) {
        UNINSTALL_COMMAND command;
        if (SplitUninstallCommand(ReadEntryValue(entry, ENTRY_UNINSTALL_STRING), command) &&
            IsOwnProgramPath(command.csProgram)) {
            log.Line("this program is the registered uninstaller : %s", entry.csKey.GetString());
            return TRUE;
        }
    }
    return FALSE;
}

} // namespace

// Decides whether this run should hand over to another copy. On TRUE the setup parameters hold
// that copy's path, command line and friendly name, which UninstallAltUninstallerFile then uses.
BOOL CUninstall::IsAlternateUninstallerFileCase()
{
    LOG_SCOPE("CUninstall :: IsAlternateUninstallerFileCase");
    SETUP_PARMS* sp = m_pSetupParms;
    // This comes before all cases: if the running program is a registered uninstaller, it does the
    // removal itself and no other copy is looked for.
    if (IsOwnProgramRegistered(_log, ListUninstallEntries())) {
        _log.Exit("CUninstall :: IsAlternateUninstallerFileCase : bRetVal = %d", 0);
        return FALSE;
    }
    CString csID = sp->csUninstallDeviceID;
    csID.Trim();
    // Only the first case gets this substitute. The second and third read the "I" value from the
    // setup parameters again, and the second takes an empty value as "no filter".
    if (csID.IsEmpty())
        csID = UNINSTALL_ALL;
    // The order is a priority, as "||" stops at the first case that succeeds and the later ones
    // then cannot overwrite its parameters.
    BOOL bRetVal = IsAlternateUninstallerFileCase1(csID) || IsAlternateUninstallerFileCase2() ||
                   IsAlternateUninstallerFileCase3();
    // The wider search needs APP_MODE clear and ROOT_INSTANCE set. It goes by registered devices
    // that are present, whatever "I" says, and last by entries for PREINSTALL_ID_NORMAL.
    if (!bRetVal && !(sp->dwMode & APP_MODE) && (sp->dwSetupConfig & ROOT_INSTANCE))
        bRetVal = IsAlternateUninstallerFileCase4() || IsAlternateUninstallerFileCase1(PREINSTALL_ID_NORMAL);
    if (bRetVal) {
        const ALT_UNINSTALLER_FILE_PARMS& alt = sp->sAltUninstallerFileParms;
        _log.Line("m_pSetupParms->sAltUninstallerFileParms.csAltUninstallerFilePath = %s",
                  alt.csAltUninstallerFilePath.GetString());
        _log.Line("m_pSetupParms->sAltUninstallerFileParms.csAltUninstallerCmdLine = %s",
                  alt.csAltUninstallerCmdLine.GetString());
        _log.Line("m_pSetupParms->sAltUninstallerFileParms.csAltUninstallerFriendlyName = %s",
                  alt.csAltUninstallerFriendlyName.GetString());
    }
    _log.Exit("CUninstall :: IsAlternateUninstallerFileCase : bRetVal = %d", bRetVal);
    return bRetVal;
}

// Looks for an entry by the "-I" list of its uninstall command, then by its install device ID
// value. The first match with an acceptable program wins.
BOOL CUninstall::IsAlternateUninstallerFileCase1(const CString& csUninstallerID)
{
    LOG_SCOPE("CUninstall :: IsAlternateUninstallerFileCase1");
    CString csID = csUninstallerID;
    csID.Trim();
    csID.MakeUpper();
    _log.Line("szMyFileName = %s", GetModulePath().GetString());
    _log.Line("csUninstallerID = %s", csID.GetString());
    const BOOL bAll = csID == UNINSTALL_ALL;
    BOOL bRetVal = FALSE;
    for (const UNINSTALL_ENTRY_REF& entry : ListUninstallEntries()) {
        UNINSTALL_COMMAND command;
        if (!SplitUninstallCommand(ReadEntryValue(entry, ENTRY_UNINSTALL_STRING), command) ||
            !IsUninstallByIDCommand(command))
            continue;
        _log.Line("csUninstallString = %s", command.csSquashed.GetString());
        // "ALL" is a list of its own: only an entry registered for all devices stands for it.
        const CString csList = GetCommandIDList(command.csArgs);
        // For "ALL" only the equality counts, so an entry listing single devices does not match.
        // Another ID matches as the whole list or as one of its elements.
        BOOL bMatch = csList == csID || (!bAll && DeviceListHoldsID(csList, csID, TRUE));
        if (!bMatch && !bAll) {
            // This value is a second chance for an entry whose command does not list the ID. It is
            // not consulted for "ALL", which must stand in the command itself.
            const CString csInstallDeviceId = ReadEntryValue(entry, ENTRY_INSTALL_DEVICE_ID);
            if (!csInstallDeviceId.IsEmpty()) {
                _log.Line("csInstallDeviceId = %s", csInstallDeviceId.GetString());
                bMatch = DeviceListHoldsID(csInstallDeviceId, csID, TRUE);
            }
        }
        if (!bMatch)
            continue;
        // The parameters are filled before the program is tested, so they may hold a refused entry
        // when the search goes on. Only a TRUE return says that they can be used.
        FillAltUninstaller(_log, entry, command, &m_pSetupParms->sAltUninstallerFileParms);
        if (IsAcceptableAltUninstaller(_log, command.csProgram)) {
            bRetVal = TRUE;
            break;
        }
    }
    _log.Exit("CUninstall :: IsAlternateUninstallerFileCase1 : bRetVal = %d", bRetVal);
    return bRetVal;
}

// Works the other way round from the first case: it starts from the IDs each entry registers and
// asks whether such a device is present, so it needs no ID from the command line.
BOOL CUninstall::IsAlternateUninstallerFileCase4()
{
    LOG_SCOPE("CUninstall :: IsAlternateUninstallerFileCase4");
    _log.Line("szMyFileName = %s", GetModulePath().GetString());
    BOOL bRetVal = FALSE;
    for (const UNINSTALL_ENTRY_REF& entry : ListUninstallEntries()) {
        // The preinstall ID is only a fallback for an entry without an install device ID; the two
        // lists are not merged.
        CString csIDs = ReadEntryValue(entry, ENTRY_INSTALL_DEVICE_ID);
        if (csIDs.IsEmpty())
            csIDs = ReadEntryValue(entry, ENTRY_PREINSTALL_DEVICE_ID);
        if (csIDs.IsEmpty())
            continue;
        CString csPresent;
        // One present device is enough for the entry. Its ID serves as the mark and for the log;
        // what gets started comes from the entry's own command.
        for (const CString& csElement : SplitDeviceList(csIDs)) {
            CDevNode node;
            if (node.FindDevice(csElement.GetString(), TRUE, TRUE, NULL)) {
                csPresent = csElement;
                break;
            }
        }
        if (csPresent.IsEmpty())
            continue;
        csPresent.MakeUpper();
        _log.Line("csUninstallerID = %s", csPresent.GetString());
        UNINSTALL_COMMAND command;
        if (!SplitUninstallCommand(ReadEntryValue(entry, ENTRY_UNINSTALL_STRING), command) ||
            !IsUninstallByIDCommand(command))
            continue;
        _log.Line("csUninstallString = %s", command.csSquashed.GetString());
        _log.Line("csAltUninstallerFilePath = %s", command.csProgram.GetString());
        if (!IsAcceptableAltUninstaller(_log, command.csProgram))
            continue;
        FillAltUninstaller(_log, entry, command, &m_pSetupParms->sAltUninstallerFileParms);
        bRetVal = TRUE;
        break;
    }
    _log.Exit("CUninstall :: IsAlternateUninstallerFileCase4 : bRetVal = %d", bRetVal);
    return bRetVal;
}

// Starts the chosen copy and records its outcome. The decision must have returned TRUE first,
// since the path and command line are read from the parameters it filled.
BOOL CUninstall::UninstallAltUninstallerFile(SETUP_PARMS* pSetupParms)
{
    LOG_SCOPE("CUninstall :: UninstallAltUninstallerFile");
    if (m_pSetupParms == NULL)
        m_pSetupParms = pSetupParms;
    const ALT_UNINSTALLER_FILE_PARMS& alt = pSetupParms->sAltUninstallerFileParms;
    // Zero stays in place if the second check refuses the file: nothing is started, nRetVal
    // becomes 0 and the function returns FALSE.
    DWORD dwResult = 0;
    // The file was checked when it was chosen; it is checked again right before its start.
    if (IsAcceptableAltUninstaller(_log, alt.csAltUninstallerFilePath))
        dwResult = SpawnAnotherYOR(alt.csAltUninstallerFilePath.GetString(), alt.csAltUninstallerCmdLine.GetString(), TRUE);
    pSetupParms->nRetVal = dwResult;
    // The devices are checked after the start, whatever its result. The flag is only ever set
    // here, so one removed device is enough and an earlier 1 is kept.
    for (POSITION pos = m_kDeviceDataList.GetHeadPosition(); pos != NULL;) {
        _DEVICE_DATA& d = m_kDeviceDataList.GetNext(pos);
        if (TestIfUninstalledSuccessfull(&d))
            pSetupParms->bDeviceUninstalled = 1;
    }
    // The result is a set of bits, and success is one of them: other bits set beside it do not
    // matter, and other bits alone give FALSE.
    const BOOL bRetVal = (dwResult & RETVAL_SPAWNAPP_SUCCESS) != 0;
    _log.Exit("CUninstall :: UninstallAltUninstallerFile : bRetVal = %d", bRetVal);
    return bRetVal;
}
