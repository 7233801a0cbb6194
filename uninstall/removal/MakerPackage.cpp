// The maker's own driver package, told by its INF's provider and manufacturer names.
#include "uninstall/removal/MakerPackage.h"

#include "device/inf/CInf.h"
#include "device/inf/InfCodes.h"
#include "foundation/log/LogScope.h"
#include "framework/CString.h"

namespace {

BOOL HoldsMakerName(CInf& inf, LPSTR pszText)
{
    inf.ResolveStringToken(pszText);
    CString csText = pszText;
    csText.MakeUpper();
    return csText.Find(MAKER_INF_NAME_MARK) >= 0;
}

} // namespace

BOOL IsMakerPackageInf(LPCSTR pszInf)
{
    LOG_SCOPE("IsMakerPackageInf : %s", pszInf);
    CInf inf;
    if (!inf.Initialize(pszInf, FALSE)) {
        _log.Exit("IsMakerPackageInf : bRetVal = 0 (not opened)");
        return FALSE;
    }
    char szText[INF_FIELD_SIZE] = {};
    BOOL bRetVal = inf.GetKeyValue("Version", "Provider", szText, 1) && HoldsMakerName(inf, szText);
    for (DWORD dwLine = 0; !bRetVal && inf.GetLineField("Manufacturer", szText, 0, dwLine); ++dwLine)
        bRetVal = HoldsMakerName(inf, szText);
    _log.Exit("IsMakerPackageInf : bRetVal = %d", bRetVal);
    return bRetVal;
}
