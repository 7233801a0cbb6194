// CUninstall: the services a device's co-installer recorded for it. The recorded names are only
// collected here: no switch of this program asks for them to be deleted.
#include "uninstall/run/CUninstall.h"

#include "device/devnode/CDevNode.h"
#include "foundation/core/KStringList.h"
#include "foundation/log/LogScope.h"
#include "foundation/registry/CRegistryKey.h"
#include "foundation/registry/RegistryView.h"
#include "uninstall/run/UninstallNames.h"

namespace {

// Reads a company and a product name from the device's driver key, builds an HKLM path from them
// and merges the service names recorded there into m_cslServiceInstalled. Both names must be
// present and pass IsPlainKeyName before the registry path is formed. The list is a member that is
// only appended to here, so names from several devices accumulate.
constexpr DWORD DRIVER_KEY_TEXT_SIZE = 260;

// A company or product name builds a key path: one plain key name, or nothing.
BOOL IsPlainKeyName(const char* pszName)
{
    if (pszName[0] == '\0')
        return FALSE;
    for (const char* p = pszName; *p != '\0'; ++p) {
        if (*p == '\\' || *p == '/')
            return FALSE;
    }
    // Either separator would shift the path to another level: "Acme\Tools" as company adds a key.
    return lstrcmpA(pszName, ".") != 0 && lstrcmpA(pszName, "..") != 0;
}

} // namespace

void CUninstall::GetInstalledServices(_DEVICE_DATA* pDevice)
{
    LOG_SCOPE("CUninstall :: GetInstalledServices : %s", pDevice->csBusTypeAndDeviceID.GetString());
    CDevNode node(pDevice->csBusTypeAndDeviceID.GetString(), TRUE, TRUE, NULL);
    char szCompany[DRIVER_KEY_TEXT_SIZE] = {};
    char szProduct[DRIVER_KEY_TEXT_SIZE] = {};
    // One byte less than the zeroed buffer, 259 of 260, so the text stays terminated even if the
    // value fills it. The call takes the size by address, hence the fresh value before the second
    // read.
    DWORD dwSize = sizeof szCompany - 1;
    const BOOL bCompany = node.GetDevRegValue("CompanyName", reinterpret_cast<BYTE*>(szCompany), &dwSize) != 0;
    dwSize = sizeof szProduct - 1;
    const BOOL bProduct = node.GetDevRegValue("ProductName", reinterpret_cast<BYTE*>(szProduct), &dwSize) != 0;
    _log.Line("szCompanyName = %s", szCompany);
    _log.Line("szProductName = %s", szProduct);
    if (!bCompany || !bProduct)
        return;
    if (!IsPlainKeyName(szCompany) || !IsPlainKeyName(szProduct)) {
        _log.Failure("the driver key's company or product name is no key name: no services collected");
        return;
    }
    const CString csBase = CString("SOFTWARE\\") + szCompany + "\\" + szProduct + "\\";
    CRegistryKey key(HKEY_LOCAL_MACHINE, GetSystemKeyView());
    KStringList kslNames;
    // The old subkey is read only when the current one yields no names; the two are never merged.
    if (key.EnumValueDataStrings((csBase + RECORDED_SERVICES_SUBKEY).GetString(), &kslNames) == 0)
        key.EnumValueDataStrings((csBase + RECORDED_SERVICES_SUBKEY_OLD).GetString(), &kslNames);
    for (KPOSITION pos = kslNames.GetHeadPosition(); pos != NULL;) {
        CString csName = kslNames.GetNext(pos);
        // Upper-casing comes before both comparisons, so "AbcSvc" and "ABCSVC" end up as one
        // entry.
        csName.MakeUpper();
        if (csName.IsEmpty() || csName == RECORDED_SERVICE_SKIPPED)
            continue;
        BOOL bHeld = FALSE;
        for (POSITION held = m_cslServiceInstalled.GetHeadPosition(); held != NULL && !bHeld;)
            bHeld = m_cslServiceInstalled.GetNext(held) == csName;
        if (!bHeld) {
            m_cslServiceInstalled.AddTail(csName);
            _log.Line("Found ServiceName = %s", csName.GetString());
        }
    }
}
