// The switches that decide what kind of run this is, and the few configuration switches the run
// needs to build, extract and end silently. Each accepted switch is cut out of the line.
#include "app/CSetupApp.h"

#include "foundation/setup/RetValBits.h"

namespace {

#define UNINSTALL_LOG_NAME "YOR_UNINSTALL.LOG"
#define INSTALL_LOG_PREFIX "YOR_INSTALL."
#define LOG_NAME_SUFFIX ".LOG"
// What "EXTRACT" adds to the setup folder without a value, and with the value "RAW".
#define EXTRACT_DEFAULT_FOLDER "Setup"
#define EXTRACT_RAW_VALUE "RAW"
#define EXTRACT_RAW_FOLDER "raw"
// The value of "S" that asks for "success or failure only".
#define SILENT_SUCCESS_OR_FAILURE_VALUE "0"
#define NO_REBOOT_SWITCH_TEXT " -NR"

} // namespace

void CSetupApp::GetISEmulationParms(CString& csCmdLine)
{
    CString csValue;
    if (GetSwitchValue(csCmdLine, "PRODCODE", SWITCH_VALUE_OPTIONAL, csValue, TRUE)) {
        m_SetupParms.csProdCode = csValue;
        SetParmsRegKeyFromProdCode(&m_SetupParms, csValue.GetString());
    }
}

void CSetupApp::GetSetupModeInfo(CString& csCmdLine)
{
    SETUP_PARMS& sp = m_SetupParms;
    m_csStartupMessages[STARTUP_MSG_MODE_CMDLINE] = "CSetupApp::GetSetupModeInfo : csCmdLine = " + csCmdLine;
    CString csValue;
    if (GetSwitchValue(csCmdLine, "U", SWITCH_VALUE_NONE, csValue, TRUE)) {
        sp.dwMode |= UNINSTALL_MODE;
        if (sp.dwMode & APP_MODE)
            sp.dwMode |= UNINSTALL_APP_MODE;
        sp.LogCfgParms.csLogFileName = UNINSTALL_LOG_NAME;
        return;
    }
    sp.dwMode |= INSTALL_MODE;
    sp.dwSetupConfig |= INSTALL_RUN;
    CString csName = m_csProgramPath.Mid(m_csProgramPath.ReverseFind('\\') + 1);
    csName.Remove('.');
    sp.LogCfgParms.csLogFileName = INSTALL_LOG_PREFIX + csName + LOG_NAME_SUFFIX;

    if (sp.dwMode & APP_MODE)
        sp.dwMode |= INSTALL_INI_FILE_MODE;
    if (GetSwitchValue(csCmdLine, "COMPRESS", SWITCH_VALUE_NONE, csValue, TRUE))
        sp.dwMode |= COMPRESS_MODE;
    DWORD dwTrailerDistance = 0;
    if (GetArchiveAccess().pfnFindOwnArchive(&dwTrailerDistance)) {
        sp.dwMode |= INSTALL_SELF_EXTRACT_MODE;
        sp.dwSFXTrailerDistance = dwTrailerDistance;
    }
}

BOOL CSetupApp::GetSetupConfigInfo(CString& csCmdLine)
{
    SETUP_PARMS& sp = m_SetupParms;
    m_csStartupMessages[STARTUP_MSG_CONFIG_CMDLINE] = "CSetupApp::GetSetupConfigInfo : csCmdLine = " + csCmdLine;
    CString csValue;
    if (GetSwitchValue(csCmdLine, "CBIS", SWITCH_VALUE_NONE, csValue, TRUE)) {
        sp.dwSetupConfig |= CALLED_BY_INSTALLSHIELD;
        m_csStartupMessages[STARTUP_MSG_CALLED_BY_IS] = "CALLED_BY_INSTALLSHIELD";
    }
    if ((sp.dwMode & INSTALL_MODE) && GetSwitchValue(csCmdLine, "EXTRACT", SWITCH_VALUE_OPTIONAL, csValue, TRUE)) {
        if (csValue.IsEmpty()) {
            sp.csExtractDriversPath = CString(sp.szSetupSrcDir) + EXTRACT_DEFAULT_FOLDER;
        } else if (csValue.CompareNoCase(EXTRACT_RAW_VALUE) == 0) {
            sp.csExtractDriversPath = CString(sp.szSetupSrcDir) + EXTRACT_RAW_FOLDER;
            sp.dwSetupConfig3 |= EXTRACT_RAW;
        } else {
            sp.csExtractDriversPath = csValue;
        }
        sp.dwSetupConfig |= EXTRACT_ONLY;
    }
    if (!(sp.dwMode & SELF_DELETE_COPY_MODE) && GetSwitchValue(csCmdLine, "NR", SWITCH_VALUE_NONE, csValue, TRUE))
        sp.dwMode |= NO_REBOOT;
    if (GetSwitchValue(csCmdLine, "S", SWITCH_VALUE_OPTIONAL, csValue, TRUE)) {
        sp.dwMode |= SILENT_MODE;
        if (csValue.CompareNoCase(SILENT_SUCCESS_OR_FAILURE_VALUE) == 0)
            sp.dwSetupConfig |= RETURN_SUCCESS_OR_FAILURE_ONLY;
    }
    // A silent root never restarts on its own; its children get the same word through csCmdLine.
    if (sp.hRootMutex != NULL && (sp.dwMode & SILENT_MODE) && !(sp.dwMode & NO_REBOOT)) {
        sp.dwMode |= NO_REBOOT;
        sp.csCmdLine += NO_REBOOT_SWITCH_TEXT;
    }
    return TRUE;
}
