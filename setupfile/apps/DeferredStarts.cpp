// The deferred starts: a program that may not start now is recorded under the deferred-start key
// as a numbered group of values, for a later run to start.
#include "setupfile/engine/KINIFile.h"

#include "foundation/log/LogScope.h"
#include "foundation/registry/AdminOnlyKey.h"
#include "foundation/registry/CRegistryKey.h"
#include "foundation/registry/RegistryViews.h"
#include "setupfile/apps/AppLaunchCodes.h"

BOOL KINIFile::RecordDeferStartAnApp(LPCSTR pszProgramAndArgs, DWORD dwFlags, LPCSTR pszUninstallDisplayName,
                                     LPCSTR pszUninstallArgs)
{
    LOG_SCOPE("KINIFile::RecordDeferStartAnApp : pszProgramAndArgs = %s", pszProgramAndArgs);
    BOOL bRetVal = FALSE;
    // A later run carries the recorded texts out as commands: nobody but administrators may add any.
    if (!CreateAdminOnlyKey(HKEY_LOCAL_MACHINE, DEFER_START_KEY, GetRunningProgramView())) {
        _log.Failure("%s cannot be made administrators-only, error = %lu: nothing recorded", DEFER_START_KEY,
                     GetLastError());
        _log.Exit("KINIFile::RecordDeferStartAnApp : bRetVal = %d", bRetVal);
        return bRetVal;
    }
    CRegistryKey key(HKEY_LOCAL_MACHINE, GetRunningProgramView());
    key.SetBaseKey(DEFER_START_KEY, HKEY_LOCAL_MACHINE, FALSE);
    _log.Line("szUninstallDisplayName = %s", pszUninstallDisplayName != NULL ? pszUninstallDisplayName : "");
    _log.Line("szUninstallArgs = %s", pszUninstallArgs != NULL ? pszUninstallArgs : "");
    // The lowest free number: a start recorded earlier and not yet replayed stays.
    DWORD dwSlot = 1;
    CString csText;
    for (; dwSlot <= DEFER_START_MAX_SLOTS; ++dwSlot) {
        CString csName;
        csName.Format(DEFER_START_PROGRAM "%lu", dwSlot);
        if (key.ReadString(csName, csText) == 0) {
            break;
        }
    }
    if (dwSlot > DEFER_START_MAX_SLOTS) {
        _log.Failure("no free deferred-start number");
        _log.Exit("KINIFile::RecordDeferStartAnApp : bRetVal = %d", bRetVal);
        return bRetVal;
    }
    _log.Line("dwInstallAppDeferredOrder = %d", (int)dwSlot);
    CString csFlags;
    csFlags.Format("%lu", dwFlags);
    const struct {
        const char* pszPrefix;
        CString csData;
    } values[] = {
        {DEFER_START_PROGRAM, pszProgramAndArgs != NULL ? pszProgramAndArgs : ""},
        {DEFER_START_FLAGS, csFlags},
        {DEFER_START_DISPLAY_NAME, pszUninstallDisplayName != NULL ? pszUninstallDisplayName : ""},
        {DEFER_START_UNINSTALL_ARGS, pszUninstallArgs != NULL ? pszUninstallArgs : ""},
        {DEFER_START_DRIVER_PATH, m_szDriverPath},
    };
    bRetVal = TRUE;
    for (const auto& value : values) {
        CString csName;
        csName.Format("%s%lu", value.pszPrefix, dwSlot);
        _log.Line("DeferStartAnApp: szRegValueName = %s, szRegValueData = %s", csName.GetString(),
                  value.csData.GetString());
        if (!key.WriteString(csName, value.csData)) {
            _log.Failure("%s could not be written", csName.GetString());
            bRetVal = FALSE;
        }
    }
    _log.Exit("KINIFile::RecordDeferStartAnApp : bRetVal = %d", bRetVal);
    return bRetVal;
}
