// Device Guard: with virtualisation-based security and enforced code integrity, installers take
// much longer to start, so the application installs wait longer.
#include "foundation/system/MachineSensing.h"

#include "foundation/registry/CRegistryKey.h"
#include "foundation/registry/RegistryView.h"
#include "foundation/log/LogScope.h"

BOOL IsDeviceGuardCase()
{
    LOG_SCOPE("IsDeviceGuardCase");
    CRegistryKey key(HKEY_LOCAL_MACHINE, GetSystemKeyView());
    BOOL bRetVal = FALSE;
    DWORD dwVirtualizationBasedSecurity = 0, dwCodeIntegrity = 0;
    if (key.ReadDword(DEVICE_GUARD_KEY, DEVICE_GUARD_VBS_VALUE, dwVirtualizationBasedSecurity) &&
        dwVirtualizationBasedSecurity != 0 &&
        key.ReadDword(DEVICE_GUARD_KEY, DEVICE_GUARD_HVCI_VALUE, dwCodeIntegrity) && dwCodeIntegrity != 0)
        bRetVal = TRUE;
    DWORD dwOverride = 0;
    if (key.ReadDword(DEVICE_GUARD_OVERRIDE_KEY, DEVICE_GUARD_OVERRIDE_VALUE, dwOverride) && dwOverride != 0)
        bRetVal = TRUE;
    _log.Exit("IsDeviceGuardCase : bRetVal = %d", bRetVal);
    return bRetVal;
}
