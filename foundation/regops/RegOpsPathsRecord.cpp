// The key, the view and the root rule of the record both engines share.
#include "foundation/regops/RegOpsPathsRecord.h"

#include "foundation/log/LogScope.h"
#include "foundation/regops/RegOpsCodes.h"
#include "foundation/registry/CRegistryKey.h"
#include "foundation/registry/RegistryViews.h"
#include "foundation/registry/SoftwareKeyGuards.h"

// The trailing backslash is part of the match, so a path starting with SOFTWAREX does not count as
// already rooted.
#define SOFTWARE_PREFIX "SOFTWARE\\"

CString RegOpsPathsRecordKey(const CString& csIdentifier)
{
    return CString(REGOPS_RECORD_ROOT) + csIdentifier + REGOPS_RECORD_KEY;
}

BOOL IsRegOpsRecordIdentifier(const CString& csIdentifier)
{
    // Emptiness is tested first, because the key built from an empty identifier would be just the
    // fixed root and suffix.
    return !csIdentifier.IsEmpty() && IsDeletableSoftwareKey(RegOpsPathsRecordKey(csIdentifier));
}

// Upper-casing first makes the prefix test ignore case: "software\Acme" becomes "SOFTWARE\ACME",
// while "Acme\App" becomes "Software\ACME\APP". NULL or empty text yields the bare "Software\".
CString RegOpsPathFromPackageValue(LPCSTR pszValue)
{
    CString csPath(pszValue != NULL ? pszValue : "");
    csPath.MakeUpper();
    if (csPath.Left(lstrlenA(SOFTWARE_PREFIX)) != SOFTWARE_PREFIX)
        csPath = CString("Software\\") + csPath;
    return csPath;
}

BOOL IsRunnableRegOpsPath(const CString& csPath)
{
    // The path must fit REGOPS_INFO::szRegInfoPath with its terminator, so 259 characters is the
    // longest accepted.
    return csPath.GetLength() < (int)REGOPS_PATH_SIZE && IsDeletableSoftwareKey(csPath);
}

BOOL WriteRegOpsPathsRecord(const CString& csIdentifier, const CString& csPath)
{
    LOG_SCOPE("WriteRegOpsPathsRecord : csIdentifier = %s, csPath = %s", csIdentifier.GetString(),
              csPath.GetString());
    // Both checks come before the registry is touched, so a refused identifier or path leaves no
    // empty record key behind.
    if (!IsRegOpsRecordIdentifier(csIdentifier)) {
        _log.Failure("%s names no record key of its own: the root is not recorded", csIdentifier.GetString());
        return FALSE;
    }
    if (!IsRunnableRegOpsPath(csPath)) {
        _log.Failure("%s is no product key below SOFTWARE: not recorded", csPath.GetString());
        return FALSE;
    }
    const CString csRecord = RegOpsPathsRecordKey(csIdentifier);
    CRegistryKey record(HKEY_LOCAL_MACHINE, GetRegOpsPathsRecordView());
    // CreateKey answers whether it made a key: an existing record is no failure.
    record.CreateKey(csRecord);
    // The path is both value name and data, so different roots of one identifier sit side by side;
    // the length passed includes the terminator.
    if (!record.WriteString(csRecord.GetString(), csPath.GetString(), csPath.GetString(),
                            static_cast<DWORD>(csPath.GetLength()) + 1)) {
        _log.Failure("the record %s\\%s was not written", csRecord.GetString(), csPath.GetString());
        return FALSE;
    }
    return TRUE;
}
