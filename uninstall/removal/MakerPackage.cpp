// The maker's own driver package, told by its INF's provider and manufacturer names, or by the
// vendor of every device its models serve.
#include "uninstall/removal/MakerPackage.h"

#include "device/inf/CInf.h"
#include "device/inf/InfCodes.h"
#include "foundation/log/LogScope.h"
#include "framework/CString.h"
#include "framework/CStringList.h"

#include <cstring>

namespace {

BOOL HoldsMakerName(CInf& inf, LPSTR pszText)
{
    inf.ResolveStringToken(pszText);
    CString csText = pszText;
    csText.MakeUpper();
    return csText.Find(MAKER_INF_NAME_MARK) >= 0;
}

// The upper-case ID has no subsystem field, or its subsystem's vendor is the maker's (the first
// four characters of the value in HD Audio IDs, the last four in PCI IDs). Another vendor's
// subsystem is that vendor's board around the maker's device: its package is the board maker's.
BOOL HasNoOtherSubsystem(const CString& csUpperId)
{
    const int nField = csUpperId.Find(MAKER_SUBSYSTEM_FIELD);
    if (nField < 0)
        return TRUE;
    CString csValue = csUpperId.Mid(nField + static_cast<int>(std::strlen(MAKER_SUBSYSTEM_FIELD)));
    const int nEnd = csValue.Find('&');
    if (nEnd >= 0)
        csValue = csValue.Left(nEnd);
    const int nVendor = static_cast<int>(std::strlen(MAKER_VENDOR_ID));
    return csValue.GetLength() == 2 * nVendor &&
           (csValue.Left(nVendor) == MAKER_VENDOR_ID || csValue.Right(nVendor) == MAKER_VENDOR_ID);
}

// Every model hardware ID names the maker's vendor, and no other vendor's subsystem; FALSE for an
// INF without models.
BOOL ServesMakerDevicesOnly(LPCSTR pszInf)
{
    CInf inf;
    CStringList cslIDs;
    if (inf.Initialize(pszInf, TRUE))
        inf.GetModelHardwareIDList(cslIDs);
    if (cslIDs.IsEmpty())
        return FALSE;
    for (POSITION pos = cslIDs.GetHeadPosition(); pos != NULL;) {
        CString csId = cslIDs.GetNext(pos);
        csId.MakeUpper();
        if (!IsMakerHardwareId(csId.GetString()) || !HasNoOtherSubsystem(csId))
            return FALSE;
    }
    return TRUE;
}

} // namespace

BOOL IsMakerHardwareId(const char* pszUpperId)
{
    if (pszUpperId == NULL)
        return FALSE;
    const size_t nVendor = std::strlen(MAKER_VENDOR_ID);
    for (const char* pszField : MAKER_VENDOR_FIELDS) {
        // The vendor field starts the ID's part after the bus or follows a "&".
        for (const char* p = std::strstr(pszUpperId, pszField); p != NULL; p = std::strstr(p + 1, pszField)) {
            const BOOL bFieldStart = p == pszUpperId || p[-1] == '\\' || p[-1] == '&';
            const char* pszValue = p + std::strlen(pszField);
            if (bFieldStart && std::strncmp(pszValue, MAKER_VENDOR_ID, nVendor) == 0 &&
                (pszValue[nVendor] == '&' || pszValue[nVendor] == '\0'))
                return TRUE;
        }
    }
    return FALSE;
}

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
    if (!bRetVal && ServesMakerDevicesOnly(pszInf)) {
        _log.Line("its models serve the maker's devices alone");
        bRetVal = TRUE;
    }
    _log.Exit("IsMakerPackageInf : bRetVal = %d", bRetVal);
    return bRetVal;
}
