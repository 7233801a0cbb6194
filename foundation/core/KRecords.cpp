// Field-by-field copies of the K list records.
#include "foundation/core/KRecords.h"

#include <string.h>

namespace {
// The target must have INI_ORDER_TEXT_CHARS bytes, since all of it is written: the text first,
// then zeros.
void CopyFixedText(char* pszTo, const char* pszFrom)
{
    size_t n = strnlen(pszFrom, INI_ORDER_TEXT_CHARS - 1);
    // memmove allows source and target to be the same array, as when a record is copied onto
    // itself.
    memmove(pszTo, pszFrom, n);
    // n is at most 519, so at least one zero is written; a text of 3 characters is followed by
    // 517.
    memset(pszTo + n, 0, INI_ORDER_TEXT_CHARS - n);
}
} // namespace

void KRegValue::CopyFrom(const KRegValue& src)
{
    ksName.Assign(src.ksName);
    dwNameLength = src.dwNameLength;
    dwType = src.dwType;
    // Assign stops at the first zero byte while dwDataLength is taken over unchanged, so for data
    // with embedded zeros the count can exceed the text held.
    ksData.Assign(src.ksData);
    dwDataLength = src.dwDataLength;
}

void KRegEntry::CopyFrom(const KRegEntry& src)
{
    ksRoot.Assign(src.ksRoot);
    ksSubKey.Assign(src.ksSubKey);
    ksValueName.Assign(src.ksValueName);
    ksFlags.Assign(src.ksFlags);
    ksData.Assign(src.ksData);
}

void KStringTriple::CopyFrom(const KStringTriple& src)
{
    ksField0.Assign(src.ksField0);
    ksField1.Assign(src.ksField1);
    ksField2.Assign(src.ksField2);
}

void KStringPair::CopyFrom(const KStringPair& src)
{
    ksKey.Assign(src.ksKey);
    ksValue.Assign(src.ksValue);
}

void KCopyFile::CopyFrom(const KCopyFile& src)
{
    ksSourceName.Assign(src.ksSourceName);
    ksSourcePath.Assign(src.ksSourcePath);
    ksDestPath.Assign(src.ksDestPath);
    dwCopyFlags = src.dwCopyFlags;
    dwKind = src.dwKind;
    dwOperation = src.dwOperation;
    ksOEMName.Assign(src.ksOEMName);
}

void INI_ORDER_RECORD::CopyFrom(const INI_ORDER_RECORD& src)
{
    CopyFixedText(szPath, src.szPath);
    CopyFixedText(szFileName, src.szFileName);
    nOrder = src.nOrder;
}

void KServiceEntry::CopyFrom(const KServiceEntry& src)
{
    ksServiceName.Assign(src.ksServiceName);
    bDeleteService = src.bDeleteService;
}
