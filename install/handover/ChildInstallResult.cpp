// A child instance's driver-install result handed to its parent as "HWRetVal" under the saved-info
// key: the child writes it only for an aborted install, the parent reads and removes it.
#include "install/engine/CInstall.h"

#include "foundation/log/LogScope.h"
#include "foundation/registry/CRegistryKey.h"
#include "foundation/registry/RegistryViews.h"

DWORD CInstall::ReadRegHWRetVal()
{
    LOG_SCOPE("CInstall::ReadRegHWRetVal");
    CRegistryKey registry(HKEY_LOCAL_MACHINE, GetParmsHandOverView());
    LPCSTR pszKey = m_pSetupParms->szParmsRegKey;
    DWORD dwRetVal = 0;
    if (!registry.ReadDword(pszKey, HW_RETVAL_VALUE, dwRetVal)) {
        if (registry.IsValueNamePresent(pszKey, HW_RETVAL_VALUE))
            _log.Failure("not read, no REG_DWORD: %s\\%s", pszKey, HW_RETVAL_VALUE);
        return 0;
    }
    // The key goes with its last value.
    if (!registry.DeleteValue(pszKey, HW_RETVAL_VALUE))
        _log.Failure("FAILED DeleteValue: ValueName = %s", HW_RETVAL_VALUE);
    _log.Exit("CInstall::ReadRegHWRetVal : dwRetVal = %lu", dwRetVal);
    return dwRetVal;
}

void CInstall::CheckSetupForYORCleanUp()
{
    LOG_SCOPE("CInstall::CheckSetupForYORCleanUp : dwHWRetVal = %lu", m_pSetupParms->dwHWRetVal);
    CRegistryKey registry(HKEY_LOCAL_MACHINE, GetParmsHandOverView());
    LPCSTR pszKey = m_pSetupParms->szParmsRegKey;
    if (registry.IsValueNamePresent(pszKey, HW_RETVAL_VALUE) && !registry.DeleteValue(pszKey, HW_RETVAL_VALUE))
        _log.Failure("FAILED DeleteValue: ValueName = %s", HW_RETVAL_VALUE);
    if (!(m_pSetupParms->dwMode & INSTALL_MODE) || m_pSetupParms->dwHWRetVal != HW_RETVAL_ABORTED)
        return;
    SetupYORCleanUp();
    const DWORD dwHWRetVal = m_pSetupParms->dwHWRetVal;
    registry.CreateKey(pszKey);
    if (!registry.WriteValue(pszKey, HW_RETVAL_VALUE, &dwHWRetVal, REG_DWORD, sizeof dwHWRetVal))
        _log.Failure("FAILED WriteValue: ValueName = %s", HW_RETVAL_VALUE);
}
