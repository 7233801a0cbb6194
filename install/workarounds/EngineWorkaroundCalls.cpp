// The engine's calls into the workarounds that are used as local objects.
#include "install/engine/CInstall.h"

#include "install/workarounds/CInstall2KWA5.h"
#include "install/workarounds/CVistaCertWA.h"
#include "install/workarounds/CVistaWaveRTWA.h"
#include "install/workarounds/CWin10RS4InstallWA.h"

// Runs each workaround on a local object that lives only for the call, so its destructor has run
// by the time the engine goes on.
BOOL CInstall::Install2KWA5DoWA(BOOL bClosePNPWindow)
{
    CInstall2KWA5 wa;
    return wa.DoWA(bClosePNPWindow);
}

BOOL CInstall::VistaCertWARun(LPCSTR pszInstallFolder, BOOL bMatchCATFile)
{
    CVistaCertWA wa;
    // The default name covers a run without setup parameters; an empty name in the parameters is
    // passed on as it is.
    return wa.Run(pszInstallFolder, bMatchCATFile,
                  m_pSetupParms != nullptr ? m_pSetupParms->csCertFileName.GetString() : DEFAULT_CERT_FILE_NAME);
}

void CInstall::Win10RS4InstallWARun(const _DEVICE_DATA& DeviceData)
{
    CWin10RS4InstallWA wa;
    wa.Run(DeviceData);
}

void CInstall::VistaWaveRTWARun()
{
    CVistaWaveRTWA wa;
    wa.Run(m_pSetupParms, &m_kDeviceDataList);
}
