// The run's configuration from the setup INI files of the program's folder and of the parent
// folders that "PPATH" names: the parents are read first, so the program's own folder has the
// last word; their switches come after the typed ones. A packed program reads none of them, nor
// does an uninstall started from a folder that is not administrators-only.
#include "app/CSetupApp.h"

#include "app/cmdline/CommandLineNormalizer.h"
#include "device/inf/CInf.h"
#include "foundation/log/LogScope.h"
#include "setupfile/facade/CINIFile.h"

namespace {

// The uninstall switches, each a flag; any one of them makes the line an uninstall's.
const char* const kUninstallSwitches[] = {"UA", "UDCHU", "UDCH", "U"};

} // namespace

void CSetupApp::NormalizeCommandLine(CString& csCmdLine)
{
    ::NormalizeCommandLine(csCmdLine);
}

void CSetupApp::ReadINIFlags()
{
    LOG_SCOPE("CSetupApp::ReadINIFlags");
    CString csFolder(m_SetupParms.szSetupSrcDir);
    csFolder.TrimRight('\\');
    DWORD adwFlags[INI_FLAGS_COUNT];
    if (!ReadsLaunchFolder()) {
        for (DWORD& dwFlag : adwFlags)
            dwFlag = INI_FLAG_NOT_GIVEN;
        _log.Detail("no setup INI file of the folder the program was started from is read");
    } else {
        CINIFile::GetFlagsSectionParms(csFolder, adwFlags);
    }
    m_SetupParms.nDisableAppRollback = adwFlags[INI_FLAGS_DISABLE_APPROLLBACK];
    m_SetupParms.nDisableLogging = adwFlags[INI_FLAGS_DISABLE_LOGGING];
    m_SetupParms.nDisableInstallAppSection = adwFlags[INI_FLAGS_DISABLE_INSTALLAPP_SECTION];
    _log.Exit("CSetupApp::ReadINIFlags : nDisableAppRollback = %lu, nDisableLogging = %lu, nDisableInstallAppSection = %lu",
              m_SetupParms.nDisableAppRollback, m_SetupParms.nDisableLogging, m_SetupParms.nDisableInstallAppSection);
}

void CSetupApp::GetINIFolders(CStringList& folders) const
{
    // A packed program's configuration is its package's, which its extracted installer reads; the
    // files of the folder it was started from, or of folders a line names, are no part of it.
    if (ReadsLaunchFolder())
        GetSetupFolders(m_SetupParms, folders);
}

BOOL CSetupApp::IsUninstallCmdLine(const CString& csCmdLine) const
{
    // The parsed switches decide, not a "-U" anywhere: "-URI", "-UBI" and "-UDF" are install
    // switches and keep the INI configuration.
    for (const char* pszSwitch : kUninstallSwitches) {
        CString csCopy = csCmdLine;
        CString csValue;
        if (GetSwitchValue(csCopy, pszSwitch, SWITCH_VALUE_NONE, csValue, TRUE))
            return TRUE;
    }
    return FALSE;
}

void CSetupApp::ReadSetupCfgFromINI(CString& csCmdLine)
{
    LOG_SCOPE("CSetupApp::ReadSetupCfgFromINI : csCmdLine = %s", csCmdLine.GetString());
    if (!ReadsLaunchFolder()) {
        _log.Detail("no setup INI file of the folder the program was started from is read");
    } else if (IsUninstallCmdLine(csCmdLine)) {
        // An uninstall takes only the names from the program's own folder.
        CString csFolder(m_SetupParms.szSetupSrcDir);
        csFolder.TrimRight('\\');
        CINIFile iniFile(csFolder);
        iniFile.GetFriendlyName(csFolder, &m_SetupParms);
        iniFile.GetYORName(csFolder, &m_SetupParms);
    } else {
        CStringList folders;
        GetINIFolders(folders);
        for (POSITION pos = folders.GetHeadPosition(); pos != NULL;)
            CINIFile(folders.GetNext(pos)).GetYORSetupCfgParms(csCmdLine, &m_SetupParms);
    }
    _log.Exit("CSetupApp::ReadSetupCfgFromINI : csCmdLine = %s", csCmdLine.GetString());
}

void CSetupApp::ReadFileCfgFromINIs()
{
    LOG_SCOPE("CSetupApp::ReadFileCfgFromINIs");
    CStringList folders;
    GetINIFolders(folders);
    for (POSITION pos = folders.GetHeadPosition(); pos != NULL;)
        CINIFile(folders.GetNext(pos)).GetFileCfgParms(&m_SetupParms.FileCfgParms);
}

void CSetupApp::ReadServiceCfgFromINIs()
{
    LOG_SCOPE("CSetupApp::ReadServiceCfgFromINIs");
    CStringList folders;
    GetINIFolders(folders);
    for (POSITION pos = folders.GetHeadPosition(); pos != NULL;)
        CINIFile(folders.GetNext(pos)).GetServiceCfgParms(&m_SetupParms);
}

BOOL CSetupApp::GetOSFolderINICommandLine(CString& csCmdLine)
{
    LOG_SCOPE("CSetupApp::GetOSFolderINICommandLine");
    // The install folder of the running Windows may ask for a pre-install through the
    // COMMAND_LINE of its own setup INI files; the first file that names "PRE" gives it.
    CINIFile ini(&m_SetupParms);
    CString csOSFolder;
    BOOL bRetVal = FALSE;
    if (!ReadsLaunchFolder()) {
        _log.Detail("no setup INI file of the folder the program was started from is read");
    } else if (ini.GetOSInstallPath(&m_SetupParms, &csOSFolder)) {
        CStringList files;
        CINIFile::GetINIFileSet(csOSFolder, files);
        for (POSITION pos = files.GetHeadPosition(); pos != NULL && !bRetVal;) {
            const CString csFile = files.GetNext(pos);
            CInf inf;
            char szValue[INF_FIELD_SIZE] = {};
            if (!inf.Initialize(csFile, TRUE) ||
                !inf.GetKeyValueEx(INI_SECTION_YORSETUPCFG, "COMMAND_LINE", szValue, 1, TRUE)) {
                continue;
            }
            CString csLine(szValue);
            CString csValue;
            if (GetSwitchValue(csLine, "PRE", SWITCH_VALUE_OPTIONAL, csValue, FALSE)) {
                _log.Detail("%s asks for PRE = %s", csFile.GetString(), csValue.GetString());
                csCmdLine += " -PRE=" + csValue;
                bRetVal = TRUE;
            }
        }
    }
    _log.Exit("CSetupApp::GetOSFolderINICommandLine : bRetVal = %d", bRetVal);
    return bRetVal;
}
