// The Add/Remove entry a device's INF writes for itself, completed after the install: its display
// name, the switches the run asks the uninstall to carry, the devices it is about, and the
// uninstaller it names recorded under the parameter key.
#include "install/uninstallsetup/AddRemoveEntryWriters.h"

#include "foundation/files/CFileUtils.h"
#include "foundation/files/RemovalGuards.h"
#include "foundation/log/LogScope.h"
#include "foundation/registry/CRegistryKey.h"
#include "foundation/registry/RegistryView.h"
#include "foundation/registry/RegistryViews.h"
#include "foundation/setup/UninstallerRecords.h"
#include "foundation/system/SystemFolders.h"
#include "install/uninstallsetup/UninstallRecordTexts.h"

#include <vector>

namespace {

#define EXE_SUFFIX ".EXE"

// The view the INF's installer wrote the entry in: this process's own (the system's INF installer
// runs in it), else the program's records' view where an earlier run may have left it.
REGSAM FindEntryView(const CString& csEntryKey)
{
    for (REGSAM samView : {GetSetupFileLinesView(), GetAddRemoveEntriesView()}) {
        if (CRegistryKey(HKEY_LOCAL_MACHINE, samView).IsKeyPresent(csEntryKey.GetString()))
            return samView;
    }
    return GetSetupFileLinesView();
}

// InstallShield mode: a copy of this program beside the INF's uninstaller stands in for it, in a
// folder the uninstaller-folder rule accepts only (the INF names the folder).
void CopyProgramBesideUninstaller(CLogScope& log, CString& csProgram)
{
    const int nSlash = csProgram.ReverseFind('\\');
    if (nSlash <= 0) {
        log.Failure("the uninstaller %s names no folder: no %s", csProgram.GetString(), IS_UNINSTALLER_COPY_NAME);
        return;
    }
    const CString csFolder = csProgram.Left(nSlash);
    if (!IsRemovableProgramFolder(csFolder.GetString())) {
        log.Failure("the uninstaller's folder is no program folder of ours: no %s in %s", IS_UNINSTALLER_COPY_NAME,
                    csFolder.GetString());
        return;
    }
    const CString csCopy = csFolder + "\\" IS_UNINSTALLER_COPY_NAME;
    CFileUtils fileUtils;
    if (fileUtils.CopyAFile(GetModulePath(), csCopy, 0)) {
        log.Line("the uninstaller becomes %s", csCopy.GetString());
        csProgram = csCopy;
    } else {
        log.Failure("the program was not copied to %s", csCopy.GetString());
    }
}

} // namespace

INF_UNINSTALL_COMMAND SplitInfUninstallString(const CString& csUpperCommand)
{
    INF_UNINSTALL_COMMAND command;
    CFileUtils fileUtils;
    CString csLast;
    for (int iExe = csUpperCommand.Find(EXE_SUFFIX); iExe >= 0; iExe = csUpperCommand.Find(EXE_SUFFIX, iExe + 1)) {
        const int nEnd = iExe + static_cast<int>(sizeof(EXE_SUFFIX)) - 1;
        CString csCandidate = csUpperCommand.Left(nEnd);
        csCandidate.Remove('"');
        csCandidate.Trim();
        csLast = csCandidate;
        if (csCandidate.IsEmpty() || !fileUtils.IsFileExist(csCandidate))
            continue;
        command.csProgram = csCandidate;
        command.csArgs = csUpperCommand.Mid(nEnd);
        command.csArgs.Trim();
        if (command.csArgs.Left(1) == "\"")
            command.csArgs = command.csArgs.Mid(1);
        command.csArgs.Trim();
        return command;
    }
    command.csProgram = csLast;
    return command;
}

void CompleteInfEntry(CLogScope& log, SETUP_PARMS* sp, const CString& csEntryKey, const CString& csUninstallString,
                      const CString& csDeviceIDList)
{
    CString csUpper = csUninstallString;
    csUpper.MakeUpper();
    INF_UNINSTALL_COMMAND command = SplitInfUninstallString(csUpper);
    log.Line("csUninstallerPath = %s, csArguments = %s", command.csProgram.GetString(), command.csArgs.GetString());
    const REGSAM samView = FindEntryView(csEntryKey);
    CRegistryKey entry(HKEY_LOCAL_MACHINE, samView);
    const CString csName = CleanEmbeddedText(sp->csYORName);
    const CString csNamePart = MakeYORNamePart(sp);
    if (sp->dwSetupConfig & HIDE_UNINSTALLER) {
        log.Line("DeleteValue(%s) : %d", ENTRY_DISPLAY_NAME, entry.DeleteValue(csEntryKey.GetString(), ENTRY_DISPLAY_NAME));
    } else if (!csName.IsEmpty()) {
        entry.WriteString(csEntryKey, ENTRY_DISPLAY_NAME, csName);
    }
    // A rewritten command is stored as its program in quotes and its arguments: the INF's own text
    // may leave a path with blanks unquoted. A command that names no program stays as it is.
    CString csTrimmed = csUpper;
    csTrimmed.Trim();
    const CString csQuoted = command.csProgram.IsEmpty()
                                 ? csTrimmed
                                 : QuoteProgramPath(command.csProgram) + (command.csArgs.IsEmpty() ? "" : " ") + command.csArgs;
    if (sp->dwSetupConfig & ENABLE_REINSTALL_UI)
        entry.WriteString(csEntryKey, ENTRY_UNINSTALL_STRING, csQuoted + UNINSTALL_SWITCH_EREINSTALLUI + csNamePart);
    if (sp->dwZbYORExtSvc != 0)
        entry.WriteValue(csEntryKey.GetString(), ENTRY_EXT_SVC_CONFIG, &sp->dwZbYORExtSvc, REG_DWORD, sizeof(DWORD));
    CString csOEMInfs;
    if (!sp->csOEMInfList.IsEmpty() && GetStorableOEMInfList(log, sp->csOEMInfList, csOEMInfs)) {
        const CString csCommand = csQuoted + UNINSTALL_SWITCH_OI + csOEMInfs + csNamePart;
        command.csArgs += UNINSTALL_SWITCH_OI + csOEMInfs;
        command.csArgs.Trim();
        entry.WriteString(csEntryKey, ENTRY_UNINSTALL_STRING, csCommand);
        log.Line("csOtherUninstallINFFiles : csUninstallString = %s", csCommand.GetString());
        const CString csFriendlyName = CleanEmbeddedText(sp->csFriendlyName);
        if (!csFriendlyName.IsEmpty())
            entry.WriteString(csEntryKey, ENTRY_FORCED_FRIENDLY_NAME, csFriendlyName);
    }
    if (sp->dwSetupConfig & CALLED_BY_INSTALLSHIELD)
        CopyProgramBesideUninstaller(log, command.csProgram);
    command.csArgs += UNINSTALL_SWITCH_NAPP_MODE;
    command.csArgs.Trim();
    WriteStoredUninstaller(log, sp->szParmsRegKey, command.csProgram, command.csArgs);
    entry.WriteString(csEntryKey, ENTRY_INSTALL_DEVICE_ID, csDeviceIDList);
}
