// The identity of an OEM INF that the INF install directive made, as its value in HKLM
// "SOFTWARE\Telvoric\VRDQ\InstallInf" carries it: a published name is Windows' to give again to
// another package once ours went, so the record holds, besides the path, the store package the
// driver database named for it and the INF's digest. The value is a multi-string whose first
// string is the path (readers of the path alone see what an earlier install wrote): "PACKAGE=" and
// the package folder's name (empty when the database had no record), "SHA256=" and the digest.
// An earlier install wrote the path alone, as a plain string: that value has no identity.
#pragma once

#include "foundation/registry/CRegistryKey.h"
#include "framework/CString.h"

#include <windows.h>

#define OEM_INF_PACKAGE_FIELD "PACKAGE="
#define OEM_INF_DIGEST_FIELD "SHA256="

struct OEM_INF_IDENTITY {
    CString csPath;
    CString csPackage;   // the store package the database named for the published name
    CString csDigest;    // SHA-256 of the OEM INF; empty: no identity (an earlier install's value)

    BOOL HasIdentity() const { return !csDigest.IsEmpty(); }
};

// What the machine shows for the OEM INF now: its digest and the package the driver database
// names for its published name. FALSE when the INF cannot be read (no digest).
BOOL ReadOemInfIdentityNow(const CString& csOemInf, OEM_INF_IDENTITY& identity);

// Writes the record's value for the identity (named by the path) under pszSubKey of the key.
BOOL WriteOemInfRecordValue(CRegistryKey& key, LPCSTR pszSubKey, const OEM_INF_IDENTITY& identity);

// Reads the record's value pszValueName under pszSubKey: a multi-string with its fields, or an
// earlier install's plain string (the path, no identity). FALSE when it is missing or neither.
BOOL ReadOemInfRecordValue(CRegistryKey& key, LPCSTR pszSubKey, LPCSTR pszValueName, OEM_INF_IDENTITY& identity);
