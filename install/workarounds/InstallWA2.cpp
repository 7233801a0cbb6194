// The close-"Found New Hardware"-window thread.
#include "install/workarounds/CInstallWA2.h"

#include "foundation/log/LogScope.h"

// The thread is not part of this build yet: nothing is started, so nothing is stopped either.
void CInstallWA2::StartClosePNPWindowThread()
{
    LOG_SCOPE("CInstallWA2 :: StartClosePNPWindowThread");
    _log.Failure("CInstallWA2 :: StartClosePNPWindowThread : the close-window thread is not in this build, nothing done");
}

void CInstallWA2::EndClosePNPWindowThread()
{
    LOG_SCOPE("CInstallWA2 :: EndClosePNPWindowThread : m_bRunThread = %d", m_bRunThread);
    _log.Failure("CInstallWA2 :: EndClosePNPWindowThread : the close-window thread is not in this build, nothing done");
}
