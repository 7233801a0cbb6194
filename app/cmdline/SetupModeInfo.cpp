// The switches that decide what kind of run this is: the callers' check switches, the parent
// folders, the product code, and the run mode with the run log's name. Each accepted switch is
// cut out of the line, so that the configuration switches see only what is left.
#include "app/CSetupApp.h"

#include "app/restart/SelfDeleteCopy.h"
#include "foundation/core/CAnsiToWide.h"
#include "foundation/log/LogScope.h"
#include "foundation/system/ProcessBitness.h"

#include <cstdlib>

namespace {

#define SELF_DELETE_LOG_NAME "YOR_UNINSTALL_SDEL.LOG"
#define INSTALL_LOG_PREFIX "YOR_INSTALL."
#define LOG_NAME_SUFFIX ".LOG"
#define PINI_SWITCH_TEXT "-PINI"
// The largest number the "CNTNDINST" and "FROM_URI" switches take.
const int kModeNumberMax = 268435455;

// One row of the mode decision: the first row whose switch is given decides.
struct MODE_SWITCH {
    LPCSTR pszName;
    LPCSTR pszElseName;      // tried when pszName is not given
    int nForm;
    DWORD dwModeSet;
    DWORD dwModeClear;
    LPCSTR pszLogName;       // NULL: the run has no log
    // The run works with the package's files: a program that carries its package takes them
    // from its archive, extracted into the package's own folder, never from the folder it was
    // started from.
    BOOL bPackageFiles;
};

const MODE_SWITCH kModeSwitches[] = {
    {"UA", NULL, SWITCH_VALUE_NONE, UNINSTALL_MODE | UNINSTALL_APP_MODE, 0, "YOR_UNINSTALL.LOG", FALSE},
    {"UDCHU", "UDCH", SWITCH_VALUE_NONE, UNINSTALL_DCH_MODE | UNINSTALL_MODE, APP_MODE | UNINSTALL_APP_MODE,
     "YOR_UNINSTALL.LOG", FALSE},
    // Application mode makes "U" an application uninstall (below).
    {"U", NULL, SWITCH_VALUE_NONE, UNINSTALL_MODE, 0, "YOR_UNINSTALL.LOG", FALSE},
    {"SAVE", NULL, SWITCH_VALUE_NONE, INSTALL_MODE | SAVE_MODE, 0, "YOR_INSTALL.LOG", TRUE},
    // Installs what an earlier run saved, none of the package's files.
    {"RESTORE", NULL, SWITCH_VALUE_NONE, INSTALL_MODE | RESTORE_MODE, 0, "YOR_INSTALL.LOG", FALSE},
    {"CLEAN_UP_AFTER_CRASH", NULL, SWITCH_VALUE_NONE, CLEAN_UP_AFTER_CRASH_MODE, 0, "YOR_CLEAN_UP.LOG", FALSE},
    {"ARPWCLOSE2", NULL, SWITCH_VALUE_NONE, ARP_WINDOW_CLOSE_MODE, 0, "YOR_CLOSEAR.LOG", FALSE},
    // A non-empty value names the certificate file (below).
    {"SCERT", NULL, SWITCH_VALUE_OPTIONAL, INSTALL_CERT_MODE, 0, NULL, FALSE},
    {"ZPREINSTALL", NULL, SWITCH_VALUE_NONE, INSTALL_MODE | PREINSTALL_MODE, 0, "YOR_PREINSTALL.LOG", TRUE},
};

// The row of the mode table the line asks for, cut out of it with its value; NULL when it asks
// for none of them (an install).
const MODE_SWITCH* TakeModeSwitch(const CCmdLineParser& parser, CString& csCmdLine, CString& csValue)
{
    for (const MODE_SWITCH& mode : kModeSwitches) {
        BOOL bGiven = parser.GetSwitchValue(csCmdLine, mode.pszName, mode.nForm, csValue, TRUE);
        if (!bGiven && mode.pszElseName != NULL)
            bGiven = parser.GetSwitchValue(csCmdLine, mode.pszElseName, mode.nForm, csValue, TRUE);
        if (bGiven)
            return &mode;
    }
    return NULL;
}

// The self-extract bit of a run that works with the package's files when the program file
// carries its package; the reader's trailer distance goes to *pdwTrailerDistance.
DWORD PackageFilesMode(BOOL bPackageFiles, DWORD* pdwTrailerDistance)
{
    DWORD dwTrailerDistance = 0;
    if (!bPackageFiles || !GetArchiveAccess().pfnFindOwnArchive(&dwTrailerDistance))
        return 0;
    if (pdwTrailerDistance != NULL)
        *pdwTrailerDistance = dwTrailerDistance;
    return INSTALL_SELF_EXTRACT_MODE;
}

} // namespace

void CSetupApp::GetISEmulationParms(CString& csCmdLine)
{
    SETUP_PARMS& sp = m_SetupParms;
    INSTALLSHIELD_STRUCT& is = m_sInstallShieldStruct;
    LOG_SCOPE("CSetupApp::GetISEmulationParms");
    CString csValue;
    // The plug-in prompt of a device check.
    auto ReadPrompt = [&]() {
        is.csPromptPlugInDeviceStr.clear();
        if (GetSwitchValue(csCmdLine, "VHW_PROMPT_STR", SWITCH_VALUE_OPTIONAL, csValue, FALSE))
            is.csPromptPlugInDeviceStr = CAnsiToWide(csValue).Get();
    };

    if (GetSwitchValue(csCmdLine, "VERIFY_HW_PLUGGEDIN_ONLY", SWITCH_VALUE_NONE, csValue, FALSE) &&
        GetSwitchValue(csCmdLine, "VHW_PNPID", SWITCH_VALUE_OPTIONAL, csValue, FALSE)) {
        is.csVHWPNPID = csValue;
        if (GetSwitchValue(csCmdLine, "VHW_PRODCODE", SWITCH_VALUE_OPTIONAL, csValue, FALSE)) {
            is.csVHWProdCode = csValue;
            sp.dwMode |= VERIFY_HW_PLUGGEDIN_MODE;
        }
        ReadPrompt();
    }
    if (GetSwitchValue(csCmdLine, "CHECK_VERSION", SWITCH_VALUE_OPTIONAL, csValue, FALSE)) {
        is.csCheckVersion = csValue;
        if (GetSwitchValue(csCmdLine, "VHW_PNPID", SWITCH_VALUE_OPTIONAL, csValue, FALSE)) {
            sp.dwMode |= CHECK_VERSION_MODE;
            is.csVHWPNPID = csValue;
            if (GetSwitchValue(csCmdLine, "VHW_PRODCODE", SWITCH_VALUE_OPTIONAL, csValue, FALSE))
                is.csVHWProdCode = csValue;
            ReadPrompt();
        }
    }
    if (GetSwitchValue(csCmdLine, "MUP", SWITCH_VALUE_NONE, csValue, FALSE))
        sp.dwMode |= MUP_MODE;
    // The update-package keywords that follow belong to the update-package reader.
    if ((sp.dwMode & MUP_MODE) && GetSwitchValue(csCmdLine, "VERIFY_CMDLINE_ONLY", SWITCH_VALUE_NONE, csValue, FALSE))
        sp.dwSetupConfig |= VERIFY_CMDLINE_ONLY;
    GetMUPCmdLineParms(csCmdLine);
    TakeParentFolders(csCmdLine);
    if (GetSwitchValue(csCmdLine, "PRODCODE", SWITCH_VALUE_OPTIONAL, csValue, TRUE)) {
        // A refused code leaves the default key and no product code.
        if (SetParmsRegKeyFromProdCode(&sp, csValue.GetString()))
            sp.csProdCode = csValue;
    }
    if (GetSwitchValue(csCmdLine, "ZDISABLE_APPROLLBACK", SWITCH_VALUE_OPTIONAL, csValue, TRUE))
        sp.nDisableAppRollback = (DWORD)atol(csValue);
    if (GetSwitchValue(csCmdLine, "ZDISABLE_LOGGING", SWITCH_VALUE_OPTIONAL, csValue, TRUE))
        sp.nDisableLogging = (DWORD)atol(csValue);
    if (GetSwitchValue(csCmdLine, "32TO64", SWITCH_VALUE_OPTIONAL, csValue, TRUE)) {
        // The folder becomes the package this run installs.
        CString csFolder;
        if (IsFolderRefusedForRun("32TO64", csValue, csFolder)) {
            _log.Failure("the program's own folder stays the package");
        } else if (SetSetupSrcDirFromSwitch(&sp, !csValue.IsEmpty() && TakesOnlyAdminOnlyFolders()
                                                     ? (csFolder + "\\").GetString()
                                                     : csValue.GetString())) {
            // A folder that is refused (empty, too long) leaves the program's own folder and no mode.
            sp.dwMode |= INSTALL_32TO64_MODE;
        }
    }
    _log.Exit("CSetupApp::GetISEmulationParms : dwMode = %lX", sp.dwMode);
}

void CSetupApp::TakeParentFolders(CString& csCmdLine)
{
    // Built afresh from the whole line each time: the run reads the parents' INI files with the
    // typed line's folders, then takes the list again once the INI and saved switches are added.
    LOG_SCOPE("CSetupApp::TakeParentFolders");
    SETUP_PARMS& sp = m_SetupParms;
    sp.csParentFilePath = SETUP_PARMS_NO_PARENT_FOLDERS;
    CString csValue;
    while (GetSwitchValue(csCmdLine, "PPATH", SWITCH_VALUE_REQUIRED, csValue, FALSE)) {
        csValue.Remove('"');
        // A parent's INI files configure the run and its folders are searched for the package's
        // files. A folder the rule lets pass is kept as the check took it: a relative one would
        // otherwise be read against whatever the current folder is.
        CString csFolder;
        if (!IsFolderRefusedForRun("PPATH", csValue, csFolder))
            sp.csParentFilePath += (TakesOnlyAdminOnlyFolders() ? csFolder : csValue) + ",";
    }
    _log.Exit("CSetupApp::TakeParentFolders : csParentFilePath = %s", sp.csParentFilePath.GetString());
}

void CSetupApp::GetSetupModeInfo(CString& csCmdLine)
{
    SETUP_PARMS& sp = m_SetupParms;
    m_csStartupMessages[STARTUP_MSG_MODE_CMDLINE] = "CSetupApp::GetSetupModeInfo : csCmdLine = " + csCmdLine;
    LOG_SCOPE("CSetupApp::GetSetupModeInfo");
    CString csValue;
    if (GetSwitchValue(csCmdLine, "PINI", SWITCH_VALUE_OPTIONAL, csValue, FALSE)) {
        sp.bPINI = 1;
        sp.csPINISwitch = PINI_SWITCH_TEXT;
        if (!csValue.IsEmpty()) {
            sp.csPINISwitch = CString(PINI_SWITCH_TEXT "=") + csValue;
            CString csFolder(sp.szSetupSrcDir);
            if (!csFolder.IsEmpty() && csFolder[csFolder.GetLength() - 1] != '\\')
                csFolder += '\\';
            sp.csPINIFile = csFolder + csValue;
        }
    }
    if (GetSwitchValue(csCmdLine, "APP_MODE", SWITCH_VALUE_NONE, csValue, TRUE))
        sp.dwMode |= APP_MODE;
    if (GetSwitchValue(csCmdLine, "NAPP_MODE", SWITCH_VALUE_NONE, csValue, TRUE))
        sp.dwMode &= ~APP_MODE;
    if (GetSwitchValue(csCmdLine, "INI", SWITCH_VALUE_REQUIRED, csValue, FALSE)) {
        int nComma = csValue.Find(',');
        if (nComma >= 0) {
            sp.sINIFileParms.csAltUninstallerFilePath = csValue.Left(nComma);
            sp.sINIFileParms.csAltUninstallerFilePath.Trim();
            sp.sINIFileParms.csAltUninstallerCmdLine = csValue.Mid(nComma + 1);
            sp.sINIFileParms.csAltUninstallerCmdLine.Trim();
        }
    }

    // The self-deleting copy is known by its file name where the copy is made, whatever its
    // switches say.
    if (IsSelfDeleteCopyPath(m_csProgramPath)) {
        sp.dwMode |= SELF_DELETE_COPY_MODE;
        sp.LogCfgParms.csLogFileName = SELF_DELETE_LOG_NAME;
        _log.Exit("CSetupApp::GetSetupModeInfo : dwMode = %lX", sp.dwMode);
        return;
    }
    if (const MODE_SWITCH* pMode = TakeModeSwitch(*this, csCmdLine, csValue)) {
        const MODE_SWITCH& mode = *pMode;
        sp.dwMode = (sp.dwMode & ~mode.dwModeClear) | mode.dwModeSet;
        if ((mode.dwModeSet == UNINSTALL_MODE) && (sp.dwMode & APP_MODE))
            sp.dwMode |= UNINSTALL_APP_MODE;
        if ((mode.dwModeSet & INSTALL_CERT_MODE) && !csValue.IsEmpty())
            sp.csCertFileName = csValue;
        sp.dwMode |= PackageFilesMode(mode.bPackageFiles, &sp.dwSFXTrailerDistance);
        // ---- The self-deleting copy of an uninstall ----
        // Every uninstall road ("U", "UA", "UDCH") may end by removing the program's own installed
        // copy, and only a copy made now can do that once this process has ended.
        if (mode.dwModeSet & UNINSTALL_MODE) {
            m_SelfDeleteCopy.Create(sp.dwMode, m_csProgramPath);
            m_bSelfDeleteRecordedFolder = IsRecordedInstallFolder(m_csProgramPath, sp.szParmsRegKey);
        }
        sp.LogCfgParms.csLogFileName = mode.pszLogName ? mode.pszLogName : "";
        _log.Exit("CSetupApp::GetSetupModeInfo : dwMode = %lX", sp.dwMode);
        return;
    }

    // None of them: an install.
    sp.dwMode |= INSTALL_MODE;
    sp.dwSetupConfig |= INSTALL_RUN;
    CString csName = m_csProgramPath.Mid(m_csProgramPath.ReverseFind('\\') + 1);
    csName.Remove('.');
    sp.LogCfgParms.csLogFileName = INSTALL_LOG_PREFIX + csName + LOG_NAME_SUFFIX;
    if (GetSwitchValue(csCmdLine, "CNTNDINST", kModeNumberMax, csValue, TRUE)) {
        sp.dwMode |= CONTINUED_INSTALL_MODE;
        // Only a 32-bit program on 64-bit Windows hands the continuation to the 64-bit build.
        if (Is32BitProcessOn64BitWindows() && !(sp.dwMode & APP_MODE))
            sp.dwMode |= INSTALL_32_ON_64_MODE;
    }
    if (GetSwitchValue(csCmdLine, "FROM_URI", kModeNumberMax, csValue, TRUE))
        sp.dwMode |= FROM_URI_MODE;
    if (sp.dwMode & APP_MODE)
        sp.dwMode |= INSTALL_INI_FILE_MODE;
    if (GetSwitchValue(csCmdLine, "COMPRESS", SWITCH_VALUE_NONE, csValue, TRUE))
        sp.dwMode |= COMPRESS_MODE;
    // A package built packs the files of the folder it runs from: it extracts none.
    sp.dwMode |= PackageFilesMode(!(sp.dwMode & COMPRESS_MODE), &sp.dwSFXTrailerDistance);
    _log.Exit("CSetupApp::GetSetupModeInfo : dwMode = %lX", sp.dwMode);
}

DWORD CSetupApp::ReadRunMode(const CString& csCmdLine) const
{
    LOG_SCOPE("CSetupApp::ReadRunMode");
    CString csLine = csCmdLine;
    CString csValue;
    DWORD dwMode = 0;
    // The callers' checks run as single jobs whatever else the line says; a check switch alone
    // counts here, whether or not the rest of what the check needs is given.
    CString csCheck = csLine;
    if (GetSwitchValue(csCheck, "VERIFY_HW_PLUGGEDIN_ONLY", SWITCH_VALUE_NONE, csValue, FALSE))
        dwMode |= VERIFY_HW_PLUGGEDIN_MODE;
    csCheck = csLine;
    if (GetSwitchValue(csCheck, "CHECK_VERSION", SWITCH_VALUE_OPTIONAL, csValue, FALSE))
        dwMode |= CHECK_VERSION_MODE;
    if (IsSelfDeleteCopyPath(m_csProgramPath)) {
        dwMode |= SELF_DELETE_COPY_MODE;
    } else if (const MODE_SWITCH* pMode = TakeModeSwitch(*this, csLine, csValue)) {
        dwMode |= pMode->dwModeSet | PackageFilesMode(pMode->bPackageFiles, NULL);
    } else {
        dwMode |= INSTALL_MODE;
        if (GetSwitchValue(csLine, "COMPRESS", SWITCH_VALUE_NONE, csValue, TRUE))
            dwMode |= COMPRESS_MODE;
        dwMode |= PackageFilesMode(!(dwMode & COMPRESS_MODE), NULL);
    }
    _log.Exit("CSetupApp::ReadRunMode : dwMode = %lX", dwMode);
    return dwMode;
}
