// CInstall: the Add/Remove entry of a pre-install. The drivers are only staged, so the entry runs
// an uninstaller that removes the staged packages: the one the device's INF names (copied from the
// setup folder to where the INF says), else a copy of this program below the maker's folder, with
// the INF copies the pre-install made beside it.
#include "install/engine/CInstall.h"

#include "device/inf/CInf.h"
#include "foundation/files/CFileUtils.h"
#include "foundation/files/RemovalGuards.h"
#include "foundation/log/LogScope.h"
#include "foundation/registry/CRegistryKey.h"
#include "foundation/registry/RegistryViews.h"
#include "foundation/setup/UninstallerRecords.h"
#include "foundation/system/SystemFolders.h"
#include "install/uninstallsetup/UninstallRecordTexts.h"

namespace {

#define EXE_WITH_BLANK ".EXE "
#define EXE_ENDING ".EXE"

// What the entry is made of.
struct PREINSTALL_ENTRY {
    CString csKey;
    CString csDisplayName;
    CString csDisplayVersion;
    CString csPublisher;
    CString csDisplayIcon;
    CString csUninstaller;   // the uninstaller path, or the INF's whole command when it names none
    BOOL bQuoteUninstaller = TRUE;
    CString csArgs;          // the INF's own arguments
    CString csCopySource;    // empty: nothing to copy
    CString csTargetFolder;  // with its trailing backslash
};

// The INF's entry: its texts, and its command split at the first ".EXE " (or its ".EXE" end) into
// the uninstaller and its arguments (quotes removed first: the INF may quote the path).
void FromInfEntry(CLogScope& log, const SETUP_PARMS* sp, const PREINSTALL_UNINSTALL_INFO& info, PREINSTALL_ENTRY& e)
{
    e.csKey = info.csUninstallKey;
    e.csDisplayName = sp->csPreInstallFriendlyName.IsEmpty() ? info.csDisplayName : sp->csPreInstallFriendlyName;
    e.csDisplayVersion = info.csDisplayVersion;
    e.csPublisher = info.csPublisher;
    e.csDisplayIcon = info.csDisplayIcon;
    CString csCommand = info.csUninstallString;
    csCommand.Remove('"');
    csCommand.Trim();
    CString csUpper = csCommand;
    csUpper.MakeUpper();
    int iExe = csUpper.Find(EXE_WITH_BLANK);
    // A command that is the program alone ends in ".EXE": it is quoted like any other.
    if (iExe < 0 && csUpper.GetLength() > 4 && csUpper.Right(4) == EXE_ENDING)
        iExe = csUpper.GetLength() - 4;
    if (iExe < 0) {
        e.csUninstaller = csCommand;
        e.bQuoteUninstaller = FALSE;
        log.Line("the INF's uninstall command names no program: %s", csCommand.GetString());
        return;
    }
    e.csUninstaller = csCommand.Left(iExe + 4);
    e.csUninstaller.Trim();
    e.csArgs = csCommand.Mid(iExe + 4);
    e.csArgs.Trim();
    const int nSlash = e.csUninstaller.ReverseFind('\\');
    if (nSlash < 0)
        return;
    e.csTargetFolder = e.csUninstaller.Left(nSlash + 1);
    e.csCopySource = CString(sp->szSetupSrcDir) + e.csUninstaller.Mid(nSlash + 1);
}

// The program's own entry: a copy of this program below the maker's folder.
BOOL FromOwnEntry(CLogScope& log, const SETUP_PARMS* sp, const _DEVICE_DATA& device, PREINSTALL_ENTRY& e)
{
    CString csFolder;
    char szOwnName[MAX_PATH] = {};
    if (!GetProgramCopyFolder(log, sp, device.csDeviceID, csFolder) || !GetModuleFileNameOnly(szOwnName))
        return FALSE;
    e.csKey = CString(UNINSTALL_ENTRIES_ROOT "\\") + device.csDeviceID;
    e.csDisplayName = sp->csPreInstallFriendlyName.IsEmpty() ? device.csDeviceDesc : sp->csPreInstallFriendlyName;
    e.csPublisher = ENTRY_PUBLISHER_NAME;
    DWORD adwVersion[4] = {};
    CInf inf;
    if (inf.Initialize(device.csEnumFileName.GetString(), TRUE))
        inf.GetDriverVer(adwVersion);
    e.csDisplayVersion = FormatEntryVersion(adwVersion);
    e.csCopySource = GetModulePath();
    e.csTargetFolder = csFolder + "\\";
    e.csUninstaller = e.csTargetFolder + szOwnName;
    e.csDisplayIcon = e.csUninstaller;
    return TRUE;
}

// The INF names the target: a file goes there only when the folder is one an uninstaller of ours may
// lie in.
BOOL IsCopyTarget(CLogScope& log, const PREINSTALL_ENTRY& e)
{
    if (e.csCopySource.IsEmpty())
        return FALSE;
    CString csFolder = e.csTargetFolder;
    csFolder.TrimRight('\\');
    if (IsRemovableProgramFolder(csFolder.GetString()))
        return TRUE;
    log.Failure("the uninstaller's folder is no program folder of ours, nothing copied : %s", csFolder.GetString());
    return FALSE;
}

void CopyUninstaller(CLogScope& log, const PREINSTALL_ENTRY& e)
{
    CFileUtils fileUtils;
    if (IsCopyTarget(log, e) && !fileUtils.CopyAFile(e.csCopySource, e.csUninstaller, 0))
        log.Failure("the uninstaller was not copied : %s", e.csCopySource.GetString());
}

} // namespace

BOOL CInstall::SetupPreInstallUninstallString(LPCSTR pszUninstallCmd)
{
    LOG_SCOPE("CInstall::SetupPreInstallUninstallString : %s", pszUninstallCmd);
    SETUP_PARMS* sp = m_pSetupParms;
    CString csDeviceIDList;
    for (POSITION pos = m_kDeviceDataList.GetHeadPosition(); pos != NULL;)
        csDeviceIDList += m_kDeviceDataList.GetNext(pos).csBusTypeAndDeviceID + ",";
    const DEVICE_DATA_LIST& kChosen = m_kEnumINFDeviceDataList.IsEmpty() ? m_kDeviceDataList : m_kEnumINFDeviceDataList;
    if (kChosen.IsEmpty()) {
        _log.Exit("CInstall::SetupPreInstallUninstallString : no device, bRetVal = 0");
        return FALSE;
    }
    const _DEVICE_DATA& device = kChosen.GetHead();
    PREINSTALL_UNINSTALL_INFO info;
    CInf inf;
    PREINSTALL_ENTRY e;
    if (inf.Initialize(device.csEnumFileName.GetString(), TRUE) && inf.GetUninstallerInfo(&info)) {
        FromInfEntry(_log, sp, info, e);
    } else if (!FromOwnEntry(_log, sp, device, e)) {
        _log.Exit("CInstall::SetupPreInstallUninstallString : no uninstaller, bRetVal = 0");
        return FALSE;
    }
    CRegistryKey registry(HKEY_LOCAL_MACHINE, GetSavedInstallRecordView());
    const CString csParmsKey = sp->szParmsRegKey;
    registry.CreateKey(csParmsKey);
    if (!(sp->dwSetupConfig & CALLED_BY_INSTALLSHIELD)) {
        CRegistryKey entry(HKEY_LOCAL_MACHINE, GetAddRemoveEntriesView());
        entry.CreateKey(e.csKey);
        const CString csName = CleanEmbeddedText(sp->csYORName);
        entry.WriteString(e.csKey, ENTRY_DISPLAY_NAME, csName.IsEmpty() ? e.csDisplayName : csName);
        entry.WriteString(e.csKey, ENTRY_DISPLAY_VERSION, e.csDisplayVersion);
        entry.WriteString(e.csKey, ENTRY_PUBLISHER, e.csPublisher);
        entry.WriteString(e.csKey, ENTRY_DISPLAY_ICON, e.csDisplayIcon);
        entry.WriteString(e.csKey, ENTRY_PREINSTALL_DEVICE_ID, csDeviceIDList);
        if (sp->dwZbYORExtSvc != 0)
            entry.WriteValue(e.csKey.GetString(), ENTRY_EXT_SVC_CONFIG, &sp->dwZbYORExtSvc, REG_DWORD, sizeof(DWORD));
        CString csCommand = (e.bQuoteUninstaller ? QuoteProgramPath(e.csUninstaller) : e.csUninstaller) +
                            (pszUninstallCmd != NULL ? pszUninstallCmd : "");
        if (sp->dwMode & NO_REBOOT_UNINSTALL)
            csCommand += UNINSTALL_SWITCH_NRU;
        csCommand += MakeYORNamePart(sp);
        entry.WriteString(e.csKey, ENTRY_UNINSTALL_STRING, csCommand);
        _log.Line("%s : UninstallString = %s", e.csKey.GetString(), csCommand.GetString());
        CopyUninstaller(_log, e);
        CFileUtils fileUtils;
        const BOOL bCopyInfs = IsCopyTarget(_log, e);
        for (POSITION pos = m_cslOEMINFFiles.GetHeadPosition(); pos != NULL && bCopyInfs;) {
            const CString& csInf = m_cslOEMINFFiles.GetNext(pos);
            const CString csCopy = e.csTargetFolder + csInf.Mid(csInf.ReverseFind('\\') + 1);
            if (!fileUtils.CopyAFile(csInf, csCopy, 0))
                _log.Failure("the INF was not copied : %s", csInf.GetString());
        }
    } else {
        CopyUninstaller(_log, e);
        registry.WriteString(csParmsKey, SAVED_IS_FLAG_VALUE, SAVED_IS_FLAG_TEXT);
        registry.WriteString(csParmsKey, SAVED_REG_PATH_UNINSTALLER_VALUE, e.csKey);
    }
    WriteStoredUninstaller(_log, sp->szParmsRegKey, e.bQuoteUninstaller ? e.csUninstaller : CString(), e.csArgs);
    registry.WriteString(csParmsKey, SAVED_OEM_FILE_VALUE, m_csOEMINFFileName);
    _log.Exit("CInstall::SetupPreInstallUninstallString : bRetVal = 1");
    return TRUE;
}
