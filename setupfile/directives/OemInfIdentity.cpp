// The OEM INF record's identity fields, written at install and read back by the uninstall.
#include "setupfile/directives/OemInfIdentity.h"

#include "device/difx/DriverStoreSearch.h"
#include "foundation/files/FileDigest.h"
#include "foundation/log/LogScope.h"

#include <vector>

namespace {

// The record's values are paths and short fields: anything larger is no value this program wrote.
constexpr DWORD OEM_INF_RECORD_VALUE_MAX = 4096;

// The length test comes first, so a field shorter than the prefix never matches. The comparison
// ignores case: "package=abc" counts as a PACKAGE= field.
BOOL StartsWithNoCase(const CString& csText, LPCSTR pszStart)
{
    const int nLength = lstrlenA(pszStart);
    return csText.GetLength() >= nLength && csText.Left(nLength).CompareNoCase(pszStart) == 0;
}

} // namespace

// Starts from an empty identity, so nothing of an earlier call stays in it. The digest alone
// decides the result: when the driver database names no package, csPackage is left empty and the
// call can still succeed.
BOOL ReadOemInfIdentityNow(const CString& csOemInf, OEM_INF_IDENTITY& identity)
{
    LOG_SCOPE("ReadOemInfIdentityNow : %s", csOemInf.GetString());
    identity = OEM_INF_IDENTITY();
    identity.csPath = csOemInf;
    // ReverseFind gives -1 when there is no backslash, so Mid(0) takes the whole text.
    // "C:\Windows\INF\oem12.inf" gives "oem12.inf".
    const CString csName = csOemInf.Mid(csOemInf.ReverseFind('\\') + 1);
    if (!FindStorePackageByPublishedName(csName.GetString(), identity.csPackage))
        identity.csPackage.Empty();
    const BOOL bRetVal = FileDigest(csOemInf.GetString(), identity.csDigest);
    _log.Exit("ReadOemInfIdentityNow : bRetVal = %d, package = %s", bRetVal, identity.csPackage.GetString());
    return bRetVal;
}

// Lays the fields out as a multi-string, path first, because ReadOemInfRecordValue takes the first
// string as the path without looking for a prefix. The path also serves as the value's name.
BOOL WriteOemInfRecordValue(CRegistryKey& key, LPCSTR pszSubKey, const OEM_INF_IDENTITY& identity)
{
    LOG_SCOPE("WriteOemInfRecordValue : %s", identity.csPath.GetString());
    std::vector<char> data;
    // The prefix keeps a field from being empty: without a package the string is still "PACKAGE=",
    // where a bare empty string would end the list before the digest.
    for (const CString& csField : {identity.csPath, CString(OEM_INF_PACKAGE_FIELD) + identity.csPackage,
                                   CString(OEM_INF_DIGEST_FIELD) + identity.csDigest}) {
        data.insert(data.end(), csField.GetString(), csField.GetString() + csField.GetLength());
        data.push_back('\0');
    }
    // The second zero in a row ends the multi-string.
    data.push_back('\0');
    const BOOL bRetVal = key.WriteValue(pszSubKey, identity.csPath.GetString(), data.data(), REG_MULTI_SZ,
                                        static_cast<DWORD>(data.size()));
    if (!bRetVal)
        _log.Failure("the OEM INF's record could not be written");
    return bRetVal;
}

BOOL ReadOemInfRecordValue(CRegistryKey& key, LPCSTR pszSubKey, LPCSTR pszValueName, OEM_INF_IDENTITY& identity)
{
    LOG_SCOPE("ReadOemInfRecordValue : %s", pszValueName != NULL ? pszValueName : "");
    identity = OEM_INF_IDENTITY();
    // Two bytes more than the read may fill, so two zeros follow even a value of the full 4096
    // bytes.
    std::vector<char> data(OEM_INF_RECORD_VALUE_MAX + 2, '\0');
    DWORD dwSize = OEM_INF_RECORD_VALUE_MAX;
    DWORD dwType = REG_NONE;
    if (!key.ReadValueEx(pszSubKey, pszValueName, &dwType, data.data(), &dwSize) ||
        (dwType != REG_SZ && dwType != REG_MULTI_SZ))
        return FALSE;
    // The buffer ends in zeros past what was read: the last string ends whatever the value held.
    const char* pszField = data.data();
    identity.csPath = pszField;
    if (dwType == REG_SZ)
        return TRUE;
    // Starts behind the path's zero and stops at an empty string or at the end of the data.
    // Strings with neither prefix are skipped.
    for (pszField += lstrlenA(pszField) + 1; pszField < data.data() + dwSize && *pszField != '\0';
         pszField += lstrlenA(pszField) + 1) {
        const CString csField = pszField;
        if (StartsWithNoCase(csField, OEM_INF_PACKAGE_FIELD))
            identity.csPackage = csField.Mid(lstrlenA(OEM_INF_PACKAGE_FIELD));
        else if (StartsWithNoCase(csField, OEM_INF_DIGEST_FIELD))
            identity.csDigest = csField.Mid(lstrlenA(OEM_INF_DIGEST_FIELD));
    }
    // A digest stored in capitals is handed out in lower case.
    identity.csDigest.MakeLower();
    return TRUE;
}
