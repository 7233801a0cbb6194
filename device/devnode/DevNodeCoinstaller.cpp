// CDevNode: the per-product flags that the maker's device co-installer keeps for the product the
// device's driver belongs to.
#include "device/devnode/CDevNode.h"

#include "foundation/log/LogScope.h"
#include "foundation/registry/CRegistryKey.h"
#include "foundation/registry/RegistryViews.h"

// Looks up the flags that the maker's co-installer stores for this device's product. ReadRQIFlags
// takes the company and product names from the driver key, joins them into a key below HKLM
// SOFTWARE and reads one DWORD there. The two public methods differ only in their answer: one
// tests a single bit, the other returns the whole value, and both treat a failed read as no flags
// set.
BOOL CDevNode::ReadRQIFlags(DWORD* pdwFlags, CLogScope& log)
{
    CString csCompany;
    CString csProduct;
    // A value that holds just its terminating zero reads as one byte, so the call succeeds with an
    // empty text; hence the separate test for emptiness below.
    BOOL bCompany = GetDevRegValueString(DEVNODE_COMPANY_VALUE, csCompany) != 0;
    log.Detail("szCompanyName = %s", csCompany.GetString());
    BOOL bProduct = GetDevRegValueString(DEVNODE_PRODUCT_VALUE, csProduct) != 0;
    log.Detail("szProductName = %s", csProduct.GetString());
    // An empty name would make the key the maker's or the whole SOFTWARE key.
    if (!bCompany || !bProduct || csCompany.IsEmpty() || csProduct.IsEmpty()) {
        return FALSE;
    }
    CString csKey = DEVNODE_RQI_KEY_ROOT + csCompany + "\\" + csProduct;
    log.Line("szDeviceKey = %s", csKey.GetString());
    CRegistryKey registry(HKEY_LOCAL_MACHINE, GetProgramOwnView());
    if (!registry.ReadDword(csKey.GetString(), DEVNODE_RQI_FLAGS_VALUE, *pdwFlags)) {
        return FALSE;
    }
    log.Line("dwRQIFlags = %lu", static_cast<unsigned long>(*pdwFlags));
    return TRUE;
}

BOOL CDevNode::IsDeleteLogFilesOnUninstall()
{
    LOG_SCOPE("CDevNode::IsDeleteLogFilesOnUninstall");
    DWORD dwFlags = 0;
    // The mask is applied only after a successful read: 0x140 & 0x100 gives 0x100, so TRUE, while
    // 0x040 gives 0, so FALSE.
    BOOL bRetVal = ReadRQIFlags(&dwFlags, _log) && (dwFlags & RQI_FLAG_DELETE_LOG_FILES) != 0;
    _log.Exit("CDevNode::IsDeleteLogFilesOnUninstall : bRetVal = %d", bRetVal);
    return bRetVal;
}

DWORD CDevNode::GetRQIFlagsValue()
{
    LOG_SCOPE("CDevNode::GetRQIFlagsValue");
    DWORD dwFlags = 0;
    // Callers cannot tell a failed read from a stored value of 0.
    if (!ReadRQIFlags(&dwFlags, _log)) {
        dwFlags = 0;
    }
    _log.Exit("CDevNode::GetRQIFlagsValue : dwRQIFlags = %lu", static_cast<unsigned long>(dwFlags));
    return dwFlags;
}
