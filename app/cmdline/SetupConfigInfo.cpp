// The configuration switches of a run, read row by row from the switch table; whatever no row
// takes is leftover text, an error only where an update framework checks a command line.
#include "app/CSetupApp.h"

#include "app/cmdline/ConfigSwitchTable.h"
#include "foundation/log/LogScope.h"
#include "foundation/setup/RetValBits.h"

namespace {

#define NO_REBOOT_SWITCH_TEXT " -NR"
#define LEFTOVER_ERROR_TEXT "ERROR : csTemp = "

BOOL IsBlockRead(const CONFIG_SWITCH& row, DWORD dwMode)
{
    switch (row.eBlock) {
    case SWITCH_BLOCK_INSTALL:
        return (dwMode & INSTALL_MODE) != 0;
    case SWITCH_BLOCK_UNINSTALL:
        return (dwMode & UNINSTALL_MODE) != 0;
    case SWITCH_BLOCK_NOT_COPY:
        return (dwMode & SELF_DELETE_COPY_MODE) == 0;
    default:
        return TRUE;
    }
}

void ApplyRow(CSetupApp& app, const CONFIG_SWITCH& row, CString& csCmdLine, const CString& csValue)
{
    SETUP_PARMS& sp = app.m_SetupParms;
    sp.dwMode |= row.dwModeBits;
    sp.dwSetupConfig |= row.ullConfigBits;
    sp.dwSetupConfig3 |= row.ullConfig3Bits;
    if (row.pText != NULL)
        sp.*row.pText = csValue;
    if (row.pfnApply != NULL)
        row.pfnApply(app, csCmdLine, csValue);
}

void ReadRow(CSetupApp& app, const CONFIG_SWITCH& row, CString& csCmdLine)
{
    if (row.pfnRead != NULL) {
        row.pfnRead(app, csCmdLine);
        return;
    }
    CString csValue;
    if (row.eRead == SWITCH_READ_EACH_FIRST) {
        while (app.GetSwitchValue(csCmdLine, row.pszName, row.nForm, csValue, FALSE))
            ApplyRow(app, row, csCmdLine, csValue);
        return;
    }
    BOOL bGiven = app.GetSwitchValue(csCmdLine, row.pszName, row.nForm, csValue, TRUE);
    if (!bGiven && row.pszElseName != NULL)
        bGiven = app.GetSwitchValue(csCmdLine, row.pszElseName, row.nForm, csValue, TRUE);
    if (bGiven)
        ApplyRow(app, row, csCmdLine, csValue);
}

} // namespace

BOOL CSetupApp::GetSetupConfigInfo(CString& csCmdLine)
{
    SETUP_PARMS& sp = m_SetupParms;
    m_csStartupMessages[STARTUP_MSG_CONFIG_CMDLINE] = "CSetupApp::GetSetupConfigInfo : csCmdLine = " + csCmdLine;
    LOG_SCOPE("CSetupApp::GetSetupConfigInfo");
    int nRows = 0;
    const CONFIG_SWITCH* pRows = GetConfigSwitches(&nRows);
    for (int i = 0; i < nRows; ++i)
        if (IsBlockRead(pRows[i], sp.dwMode))
            ReadRow(*this, pRows[i], csCmdLine);

    // The install folder is the package the run installs: a refused one names none, and the
    // instances this run starts are not handed it either.
    CString csIPathFolder;
    if (!sp.csIPath.IsEmpty() && IsFolderRefusedForRun("IPATH", sp.csIPath, csIPathFolder)) {
        sp.csIPath.Empty();
        CString csValue;
        while (GetSwitchValue(sp.csCmdLine, "IPATH", SWITCH_VALUE_REQUIRED, csValue, FALSE)) {
        }
        sp.csCmdLine.Trim();
    }
    // After "S": the stage's own number decides over a typed or passed-on silent switch.
    if (m_bPreInstallShowsInterface)
        sp.dwMode &= ~SILENT_MODE;
    const BOOL bRoot = sp.hRootMutex != NULL;
    // A silent root never restarts on its own; its children get the same word through csCmdLine.
    if (bRoot && (sp.dwMode & SILENT_MODE) && !(sp.dwMode & NO_REBOOT)) {
        sp.dwMode |= NO_REBOOT;
        sp.csCmdLine += NO_REBOOT_SWITCH_TEXT;
    }
    // Started by the co-installer without a log switch: its switch files decide.
    if ((sp.dwSetupConfig & FROM_RQI) && !sp.LogCfgParms.bL2Given && !(sp.dwMode & SELF_DELETE_COPY_MODE))
        m_eRunLogStart = RUN_LOG_FROM_COINST_FILE;

    csCmdLine.Trim();
    BOOL bRetVal = TRUE;
    if (bRoot && (sp.dwSetupConfig & VERIFY_CMDLINE_ONLY) && !(sp.dwSetupConfig & FROM_RQI) && !csCmdLine.IsEmpty()) {
        m_csStartupMessages[STARTUP_MSG_LEFTOVER] = LEFTOVER_ERROR_TEXT + csCmdLine;
        sp.nRetVal |= RETVAL_CMDLINE_LEFTOVER;
        bRetVal = FALSE;
    }
    _log.Exit("CSetupApp::GetSetupConfigInfo : bRetVal = %d, csCmdLine = %s", bRetVal, csCmdLine.GetString());
    return bRetVal;
}
