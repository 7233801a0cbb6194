// CUninstall: construction and start.
#include "uninstall/run/CUninstall.h"

#include "foundation/log/LogScope.h"

// Builds the engine in two steps: the default constructor sizes the lists and clears the flags,
// and Initialize binds the run's parameters.
CUninstall::CUninstall()
    : m_DIFxUninstall(), m_kDeviceDataList(SETUP_PARMS_LIST_BLOCK_SIZE), m_cslFilesToDelete(SETUP_PARMS_LIST_BLOCK_SIZE),
      m_cslServiceInstalled(SETUP_PARMS_LIST_BLOCK_SIZE), m_bSoftwareDeviceHandled(FALSE), m_bEnvironmentReady(FALSE)
{
    LOG_SCOPE("CUninstall :: CUninstall");
}

CUninstall::CUninstall(SETUP_PARMS* pSetupParms) : CUninstall()
{
    Initialize(pSetupParms);
}

CUninstall::~CUninstall()
{
    LOG_SCOPE("CUninstall :: ~CUninstall");
}

// Rebinds the run and resets both flags, but leaves the collected file and service lists as they
// are.
void CUninstall::Initialize(SETUP_PARMS* pSetupParms)
{
    LOG_SCOPE("CUninstall :: Initialize");
    m_pSetupParms = pSetupParms;
    m_bSoftwareDeviceHandled = FALSE;
    m_bEnvironmentReady = FALSE;
    m_DIFxUninstall.Initialize(pSetupParms);
}

BOOL CUninstall::IsApplicationEngine() const
{
    // The NULL test must come first, as the second operand dereferences the pointer.
    return m_pSetupParms != NULL && m_pSetupParms->pUninstall == this;
}
