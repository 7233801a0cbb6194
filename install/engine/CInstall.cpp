// The install engine object: its construction, its start on the run parameters, its end, and the
// crash clean-up run.
#include "install/engine/CInstall.h"

#include "foundation/log/LogScope.h"
#include "foundation/registry/CRegistryKey.h"
#include "foundation/registry/RegistryViews.h"
#include "foundation/system/SystemFolders.h"
#include "install/workarounds/CInstall2KWA5.h"

CInstall::CInstall()
    : m_bEnvironmentSetUp(FALSE), m_kInstallPathList(SETUP_PARMS_LIST_BLOCK_SIZE),
      m_kDeviceDataList(SETUP_PARMS_LIST_BLOCK_SIZE), m_kEnumINFDeviceDataList(SETUP_PARMS_LIST_BLOCK_SIZE),
      m_kAllPosDeviceDataList(SETUP_PARMS_LIST_BLOCK_SIZE), m_kDeviceINIInstallDataList(SETUP_PARMS_LIST_BLOCK_SIZE),
      m_cslOEMINFFiles(SETUP_PARMS_LIST_BLOCK_SIZE), m_bWindowsUpdateWASet(FALSE), m_pSetupParms(nullptr),
      m_bSearchOrderConfigFound(FALSE), m_dwSearchOrderConfigFound(0)
{
    LOG_SCOPE("CInstall :: CInstall");
    // The helper library's first hardware test re-enumerates the device tree through the engine.
    CYORDLL::SetEngineCalls(GetInstall2KWA5EngineCalls());
}

CInstall::~CInstall()
{
    LOG_SCOPE("CInstall :: ~CInstall");
    WindowsUpdateWA(TRUE);
    CRegistryKey run(HKEY_LOCAL_MACHINE, GetCrashCleanUpRunView());
    if (!run.DeleteValue(RUN_KEY, CRASH_CLEAN_UP_RUN_VALUE))
        _log.Failure("FAILED DeleteValue: ValueName = %s", CRASH_CLEAN_UP_RUN_VALUE);
}

void CInstall::Initialize(SETUP_PARMS* pSetupParms)
{
    LOG_SCOPE("CInstall :: Initialize");
    m_pSetupParms = pSetupParms;
    // Each action method of the setup-file part starts its engine again with the parameters the
    // part was bound to: the run's, or its passes would miss the abort word, modes and records.
    CINIFile::m_pInitSetupParms = pSetupParms;
    CINIFile::m_pSetupParms = pSetupParms;
    CInstallPath::m_pSetupParms = pSetupParms;
    CPrepareInstall::m_pSetupParms = pSetupParms;
    m_bEnvironmentSetUp = FALSE;
    m_bWindowsUpdateWASet = FALSE;
    char szTemp[MAX_PATH] = {};
    if (GetWindowsTempFolder(szTemp, MAX_PATH, TRUE)) {
        m_csTempPath = szTemp;
        if (m_csTempPath.Right(1) == "\\")
            m_csTempPath = m_csTempPath.Left(m_csTempPath.GetLength() - 1);
    } else {
        _log.Failure("the Windows temporary folder could not be formed");
    }
    _log.Detail("m_csTempPath = %s", m_csTempPath.GetString());
    CDIFxInstall::Initialize(pSetupParms);
}

DWORD CInstall::GetCancelState()
{
    return m_pSetupParms != nullptr ? m_pSetupParms->dwCancelState : 0;
}

void CInstall::CleanUpAfterCrash()
{
    LOG_SCOPE("CInstall::CleanUpAfterCrash");
}

BOOL CInstall::NoArchiveReader(LPCSTR pszMember)
{
    LOG_SCOPE("CInstall::%s", pszMember);
    _log.Failure("CInstall::%s : the package archive reader could not be made, nothing done", pszMember);
    return FALSE;
}
