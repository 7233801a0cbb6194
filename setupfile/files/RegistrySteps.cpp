// The per-INI registry steps on the install section's HKLM AddReg lines: filling the empty
// "HardwareID" values with the device's hardware ID, and moving values named by a path in the
// system account's profile to the installing user's profile.
#include "setupfile/engine/KINIFile.h"

#include "foundation/log/LogScope.h"
#include "foundation/registry/CRegistryKey.h"
#include "foundation/registry/RegistryView.h"
#include "foundation/registry/RegistryViews.h"

#include <cstring>

namespace {

#define HKLM_ROOT_NAME "HKLM"

// The text with its terminating zero, as the registry keeps a string.
DWORD TextSize(LPCSTR pszText) { return static_cast<DWORD>(strlen(pszText)) + 1; }

} // namespace

void KINIFile::WriteHardwareIDValue(LPCSTR pszInstallSection)
{
    LOG_SCOPE("KINIFile::WriteHardwareIDValue : pszInstallSection = %s", pszInstallSection);
    KRegEntryList entries;
    GetRegEntriesByFlags(pszInstallSection, HKLM_ROOT_NAME, INF_REGLINES_ADDREG, &entries, NULL);
    for (KPOSITION pos = entries.GetHeadPosition(); pos != NULL;) {
        const KRegEntry* pEntry = entries.GetNext(pos);
        // A missing data field reads as the "EMPTY" text: only a written, empty one asks for the ID.
        if (lstrcmpiA(pEntry->ksValueName.GetText(), HARDWARE_ID_VALUE_NAME) != 0 ||
            pEntry->ksData.GetText()[0] != '\0') {
            continue;
        }
        CString csHardwareID;
        if (!GetHardwareIDByRev(csHardwareID, TRUE)) {
            continue;
        }
        CRegistryKey key(HKEY_LOCAL_MACHINE, GetSetupFileLinesView());
        key.WriteString(pEntry->ksSubKey.GetText(), pEntry->ksValueName.GetText(), csHardwareID,
                        TextSize(csHardwareID));
        break;
    }
}

BOOL KINIFile::ReadInstallingUserPath(CString& csUserPath)
{
    // The install engine writes "UserName" in the machine's own view; it is read there.
    CRegistryKey parms(HKEY_LOCAL_MACHINE, GetSystemKeyView());
    const LPCSTR pszParmsKey = m_pSetupParms != NULL ? m_pSetupParms->szParmsRegKey : DEFAULT_PARMS_REG_KEY;
    return parms.ReadBoundedString(pszParmsKey, PARMS_USER_NAME_VALUE, PARMS_USER_NAME_SIZE, csUserPath);
}

BOOL KINIFile::GetUserProfileValueName(const CString& csValueName, const CString& csUserPath, CString& csNewValueName)
{
    CString csUpper(csValueName);
    csUpper.MakeUpper();
    const int nSystemProfile = csUpper.Find(SYSTEM_PROFILE_PATH_TEXT);
    if (nSystemProfile < 0) {
        return FALSE;
    }
    // The rest keeps its letter case; the backslash after the profile text is the user path's.
    const int nRest = nSystemProfile + static_cast<int>(strlen(SYSTEM_PROFILE_PATH_TEXT)) + 1;
    csNewValueName = csUserPath + (nRest < csValueName.GetLength() ? csValueName.Mid(nRest) : CString());
    return TRUE;
}

void KINIFile::ReplaceSystemRegWithUserReg(LPCSTR pszInstallSection)
{
    LOG_SCOPE("KINIFile::ReplaceSystemRegWithUserReg : pszInstallSection = %s", pszInstallSection);
    CString csUserPath;
    if (!ReadInstallingUserPath(csUserPath)) {
        _log.Exit("KINIFile::ReplaceSystemRegWithUserReg : no %s", PARMS_USER_NAME_VALUE);
        return;
    }
    _log.Line("szUserPath = %s", csUserPath.GetString());

    KRegEntryList entries;
    GetRegEntriesByFlags(pszInstallSection, HKLM_ROOT_NAME, INF_REGLINES_ADDREG, &entries, NULL);
    CRegistryKey key(HKEY_LOCAL_MACHINE, GetSetupFileLinesView());
    for (KPOSITION pos = entries.GetHeadPosition(); pos != NULL;) {
        const KRegEntry* pEntry = entries.GetNext(pos);
        CString csValueName(pEntry->ksValueName.GetText());
        CString csNewValueName;
        if (!GetUserProfileValueName(csValueName, csUserPath, csNewValueName)) {
            continue;
        }
        _log.Line("csNewValueName = %s", csNewValueName.GetString());
        LPCSTR pszSubKey = pEntry->ksSubKey.GetText();
        LPCSTR pszData = pEntry->ksData.GetText();
        // The old value goes only once the new one is in place: a failed write loses nothing.
        if (!key.WriteString(pszSubKey, csNewValueName, pszData, TextSize(pszData))) {
            _log.Failure("Failed to write %s, %s kept", csNewValueName.GetString(), csValueName.GetString());
            continue;
        }
        key.DeleteValue(pszSubKey, csValueName);
    }
}

void KINIFile::RemoveUserRegMovedFromSystem(LPCSTR pszInstallSection)
{
    LOG_SCOPE("KINIFile::RemoveUserRegMovedFromSystem : pszInstallSection = %s", pszInstallSection);
    CString csUserPath;
    if (!ReadInstallingUserPath(csUserPath)) {
        _log.Exit("KINIFile::RemoveUserRegMovedFromSystem : no %s", PARMS_USER_NAME_VALUE);
        return;
    }
    KRegEntryList entries;
    GetRegEntriesByFlags(pszInstallSection, HKLM_ROOT_NAME, INF_REGLINES_DELREG, &entries, NULL);
    CRegistryKey key(HKEY_LOCAL_MACHINE, GetSetupFileLinesView());
    for (KPOSITION pos = entries.GetHeadPosition(); pos != NULL;) {
        const KRegEntry* pEntry = entries.GetNext(pos);
        CString csNewValueName;
        if (GetUserProfileValueName(CString(pEntry->ksValueName.GetText()), csUserPath, csNewValueName) &&
            key.DeleteValue(pEntry->ksSubKey.GetText(), csNewValueName)) {
            _log.Line("deleted %s", csNewValueName.GetString());
        }
    }
}
