// Before an install or uninstall does any work: the programs the "K" switch names are stopped and
// the application windows of the close list are asked to close.
#include "app/CSetupApp.h"

#include "foundation/files/CFileUtils.h"
#include "foundation/log/LogScope.h"
#include "foundation/process/ProcessControl.h"

namespace {

// The audio control panel of the user's session: only the helper service reaches it when the
// co-installer started the run.
#define AUDIO_CONTROL_PANEL_NAME "HDAUDIOAPI-D9A3021B-9BCE-458C-B667-9029C4EF4050"

} // namespace

void CSetupApp::StopAnyRequestedProcess()
{
    if (m_csProcessList.IsEmpty())
        return;
    CString csRest = m_csProcessList;
    while (!csRest.IsEmpty()) {
        const int nComma = csRest.Find(',');
        CString csName = nComma >= 0 ? csRest.Left(nComma) : csRest;
        csRest = nComma >= 0 ? csRest.Mid(nComma + 1) : CString();
        csName.Trim();
        if (csName.IsEmpty())
            continue;
        if (KillThisGuy(csName)) {
            LOG_SCOPE("CSetupApp::StopAnyRequestedProcess");
            _log.Detail("Killed: %s", csName.GetString());
        }
    }
}

void CSetupApp::CloseAnyRequestedAppWindows()
{
    if (m_lstCloseAppWindows.IsEmpty())
        return;
    LOG_SCOPE("CSetupApp::CloseAnyRequestedAppWindows");
    const BOOL bFromCoInstaller = (m_SetupParms.dwSetupConfig & FROM_RQI) != 0;
    for (POSITION pos = m_lstCloseAppWindows.GetHeadPosition(); pos != NULL;) {
        _CLOSE_APP_WINDOW_DATA record = m_lstCloseAppWindows.GetNext(pos);
        if (bFromCoInstaller && record.csAppName.CompareNoCase(AUDIO_CONTROL_PANEL_NAME) == 0) {
            CFileUtils fu;
            fu.CloseAL3FromYORSrv();
        } else {
            SendExitMsgToApp(&record);
        }
    }
}
