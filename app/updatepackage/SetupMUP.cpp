// The update-package exit codes, the update log and the clean-up after an update-package uninstall.
#include "app/updatepackage/SetupMUP.h"

#include "app/cmdline/CCmdLineParser.h"
#include "app/updatepackage/MUPExitCodes.h"
#include "foundation/files/CFileUtils.h"
#include "foundation/files/HeldPath.h"
#include "foundation/log/LogScope.h"
#include "foundation/log/Logger.h"
#include "foundation/log/UpdateLogStart.h"
#include "foundation/registry/CRegistryKey.h"
#include "foundation/registry/RegistryViews.h"
#include "foundation/system/SystemFolders.h"

#include <ctime>

namespace {

void WriteUpdateLine(const CString& csText)
{
    GetUpdateLogger()->Write(csText.GetString());
}

// The stored command line without the switches the framework's launcher added for this program.
CString CleanStoredCmdLine(CString csCmdLine)
{
    CCmdLineParser parser;
    CString csValue;
    parser.GetSwitchValue(csCmdLine, "PRODCODE", SWITCH_VALUE_OPTIONAL, csValue, TRUE);
    parser.GetSwitchValue(csCmdLine, "CBIS", SWITCH_VALUE_NONE, csValue, TRUE);
    parser.GetSwitchValue(csCmdLine, "MUP", SWITCH_VALUE_NONE, csValue, TRUE);
    return csCmdLine;
}

} // namespace

CSetupMUP::~CSetupMUP()
{
    CleanUpAfterUninstall();
}

int CSetupMUP::TranslateRetVal(int nRetVal)
{
    LOG_SCOPE("CSetupMUP::TranslateRetVal : nRetVal = %d", nRetVal);
    int nExitCode = TranslateMUPRetVal(nRetVal);
    _log.Exit("CSetupMUP::TranslateRetVal : nExitCode = %d", nExitCode);
    return nExitCode;
}

void CSetupMUP::LogResult(int nRetVal)
{
    LOG_SCOPE("CSetupMUP::LogResult : nRetVal = %d", nRetVal);
    if (!IsUpdateLoggingEnabled())
        return;
    WriteUpdateLine(GetMUPResultText(TranslateMUPRetVal(nRetVal)));
}

void CSetupMUP::StartLog(SETUP_PARMS* pSetupParms)
{
    LOG_SCOPE("CSetupMUP::StartLog");
    m_pSetupParms = pSetupParms;
    if (pSetupParms == nullptr || !(pSetupParms->dwMode & MUP_MODE) || pSetupParms->csMUPLogFile.IsEmpty()) {
        _log.Exit("CSetupMUP::StartLog : no update log");
        return;
    }
    SETUP_PARMS& sp = *pSetupParms;
    StartUpdateLog(sp.csMUPLogFile.GetString(), GetLogInitParms(sp));
    _log.Detail("csMUPLogFile = %s", GetUpdateLogger()->GetLogPath().GetString());

    WriteUpdateLine(MUP_LOG_STARTED);

    CRegistryKey key(HKEY_LOCAL_MACHINE, GetParmsLauncherView());
    CString csOriginalPath;
    CString csOriginalCmdLine;
    key.ReadString(sp.szParmsRegKey, MUP_ORIGINAL_PATH_VALUE, csOriginalPath);
    key.ReadString(sp.szParmsRegKey, MUP_ORIGINAL_CMDLINE_VALUE, csOriginalCmdLine);
    const CString csFileName = csOriginalPath.Mid(csOriginalPath.ReverseFind('\\') + 1);
    CString csCommand;
    csCommand.Format("Command: %s %s", csFileName.GetString(), CleanStoredCmdLine(csOriginalCmdLine).GetString());
    CString csLine;
    csLine.Format("%s\n", csCommand.GetString());
    WriteUpdateLine(csLine);

    time_t now = time(nullptr);
    const char* pszNow = ctime(&now);
    CString csDate;
    csDate.Format("Date: %s", pszNow != nullptr ? pszNow : "");
    Sleep(MUP_LOG_DATE_PAUSE_MS);
    WriteUpdateLine(csDate);

    WriteUpdateLine(MUP_LOG_RULE);
    WriteUpdateLine(MUP_LOG_COMPLETE);
}

void CSetupMUP::CleanUpAfterUninstall()
{
    SETUP_PARMS* pSetupParms = m_pSetupParms;
    if (pSetupParms == nullptr)
        return;
    const DWORD dwMode = pSetupParms->dwMode;
    if (!(dwMode & MUP_MODE) || !(dwMode & UNINSTALL_MODE) || (dwMode & INSTALL_SELF_EXTRACT_MODE) ||
        pSetupParms->bDeviceUninstalled == 0)
        return;
    // Once only: the application object runs it before its record goes, then its base would again.
    m_pSetupParms = nullptr;

    CFileUtils fu;
    char szDrive[MAX_PATH] = {};
    char szProgram[MAX_PATH] = {};
    if (GetWindowsDrive(szDrive, MAX_PATH) && GetModuleFileNameOnly(szProgram) && szProgram[0] != '\0') {
        // Users may create folders at the drive's top: the log and the folders it leaves empty go
        // only through real folders, and never by force or at the next restart.
        CString csLog = CString(szDrive) + MUP_DEFAULT_LOG_FOLDER + szProgram + MUP_DEFAULT_LOG_EXTENSION;
        CString csRefusedAt;
        DeleteFileWithoutFollowing(csLog, 0, csRefusedAt);
    }

    const char* const apszKeys[] = {MUP_CURRENT_VERSION_KEY, MUP_CURRENT_VERSION_WOW_KEY};
    for (const char* pszKey : apszKeys) {
        CRegistryKey key(HKEY_LOCAL_MACHINE, GetProgramFilesDirView());
        CString csProgramFiles;
        if (key.ReadString(pszKey, MUP_PROGRAM_FILES_VALUE, csProgramFiles) == 0)
            continue;
        // Only the maker's own folder below Program Files, never Program Files itself.
        CString csFolder;
        if (!JoinRelativeFolder(csProgramFiles, pSetupParms->FileCfgParms.csProgramFileSubPath, csFolder))
            continue;
        if (fu.IsFolderEmpty(csFolder.GetString()))
            fu.DeleteFolder(csFolder, 1);
    }
}
