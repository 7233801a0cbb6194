// A pass of the registry-described operations, and the reading of their lists.
#include "foundation/regops/CRegOps.h"

#include "foundation/core/Conversions.h"
#include "foundation/log/LogScope.h"
#include "foundation/regops/RegOpsEntries.h"
#include "foundation/registry/CRegistryKey.h"

#include <cstring>
#include <memory>

namespace {

BOOL IsFlagsForm(LPCSTR pszData) { return strstr(pszData, "0x") != NULL || strstr(pszData, "0X") != NULL; }

} // namespace

// All values are read into the list before the first visit, so a visitor may delete from the key
// without upsetting the enumeration. The list is freed on return, so a visitor that needs an
// entry's texts later must copy them. If nothing could be read, visit is not called.
void ForEachRegOpsEntry(LPCSTR pszKey, REGSAM samView, DWORD dwDefaultFlags,
                        const std::function<void(const REGOPS_ENTRY&)>& visit)
{
    // The list is large (its capacity is fixed): it lives on the heap, not the caller's stack.
    std::unique_ptr<KRegValueList> values(new KRegValueList);
    CRegistryKey(HKEY_LOCAL_MACHINE, samView).EnumValues(pszKey, values.get());
    KPOSITION pos = values->GetHeadPosition();
    while (pos != NULL) {
        // GetNext also moves pos on, and pos becomes NULL after the last value, which ends the
        // loop.
        const KRegValue* pValue = values->GetNext(pos);
        REGOPS_ENTRY entry;
        entry.pszName = pValue->ksName.GetText();
        entry.pszData = pValue->ksData.GetText();
        entry.bFlagsForm = IsFlagsForm(entry.pszData);
        // A flags form is at least the two characters "0x" long.
        entry.dwFlags = entry.bFlagsForm ? ConvertHexStrToDecNum(entry.pszData + 2) : dwDefaultFlags;
        visit(entry);
    }
}

CRegOps::CRegOps(SETUP_PARMS* pSetupParms, REGSAM samListView)
    : m_pSetupParms(pSetupParms), m_bOKToDeleteFiles(FALSE), m_pRegOpsInfo(NULL), m_samListView(samListView)
{
    LOG_SCOPE("CRegOps::CRegOps");
}

// A NULL record, or a mode with no bit of REGOPS_MODE_MASK, skips every step and still returns 0.
// The pointer stays set after the return, so the record must outlive any step called on this
// object later.
DWORD CRegOps::ProcessRegOpsDefinedParms(REGOPS_INFO* pRegOpsInfo)
{
    LOG_SCOPE("CRegOps::ProcessRegOpsDefinedParms");
    // Set before anything else, because ListKey and Mode read the pass's record from this member.
    m_pRegOpsInfo = pRegOpsInfo;
    if (m_pRegOpsInfo != NULL && (m_pRegOpsInfo->dwMode & REGOPS_MODE_MASK) != 0) {
        _log.Detail("dwMode = %d, szRegInfoPath = %s", static_cast<int>(m_pRegOpsInfo->dwMode),
                    ListKey(NULL).GetString());
        // Stops come before the deletions because Windows refuses to delete the image file of a
        // running program.
        StopRequestedApps();
        StartRequestedApps();
        StopRequestedServices();
        StartRequestedServices();
        DeleteDeviceFiles();
        DeleteRegistryValues();
        DeleteRegistryKeys();
    }
    _log.Exit("CRegOps::ProcessRegOpsDefinedParms : dwRetVal = 0");
    return 0;
}

DWORD CRegOps::ProcessRegOpsPath(const CString& csPath, DWORD dwMode)
{
    LOG_SCOPE("CRegOps::ProcessRegOpsPath : %s, dwMode = %lX", csPath.GetString(), dwMode);
    REGOPS_INFO info = {};
    // Copies at most REGOPS_PATH_SIZE - 1 characters and always ends the text with a null; a
    // longer path is cut.
    lstrcpynA(info.szRegInfoPath, csPath, REGOPS_PATH_SIZE);
    info.dwMode = dwMode;
    const DWORD dwRetVal = ProcessRegOpsDefinedParms(&info);
    // The record is a local of this call, so the member must not point to it after the return.
    m_pRegOpsInfo = NULL;
    _log.Exit("CRegOps::ProcessRegOpsPath : dwRetVal = %lu", dwRetVal);
    return dwRetVal;
}

BOOL CRegOps::IsOKToDeleteFiles()
{
    LOG_SCOPE("CRegOps::IsOKToDeleteFiles");
    m_bOKToDeleteFiles = TRUE;
    _log.Exit("CRegOps::IsOKToDeleteFiles : bRetVal = %d", m_bOKToDeleteFiles);
    return TRUE;
}

// With the root "SOFTWARE\X", the sub-key "Files" gives "SOFTWARE\X\Files", and NULL or "" gives
// the root alone. Without a record the result is empty.
CString CRegOps::ListKey(LPCSTR pszSubKey) const
{
    if (m_pRegOpsInfo == NULL)
        return CString();
    // The record comes from the caller: its text is read within its array only.
    const char* pszRoot = m_pRegOpsInfo->szRegInfoPath;
    CString csKey(pszRoot, static_cast<int>(strnlen(pszRoot, REGOPS_PATH_SIZE - 1)));
    if (pszSubKey != NULL && *pszSubKey != '\0')
        csKey += CString("\\") + pszSubKey;
    return csKey;
}

// Without a record the mode is 0, which shares no bit with any entry's flags.
DWORD CRegOps::Mode() const { return m_pRegOpsInfo != NULL ? m_pRegOpsInfo->dwMode : 0; }
