// The element records of the K lists and the list instances built on them. Records are copied
// field by field through CopyFrom (texts through KString::Assign); their KString fields make
// bytewise copies impossible to write.
#pragma once

#include "foundation/core/KList.h"
#include "foundation/core/KString.h"
#include "foundation/core/KStringList.h"

// One registry value as an enumeration reads it.
struct KRegValue {
    KString ksName;
    DWORD dwNameLength = 0;
    DWORD dwType = 0;        // REG_SZ, REG_DWORD, ...
    KString ksData;
    DWORD dwDataLength = 0;  // in bytes

    void CopyFrom(const KRegValue& src);
};

// One INF AddReg/DelReg line.
struct KRegEntry {
    KString ksRoot;
    KString ksSubKey;
    KString ksValueName;
    KString ksFlags;
    KString ksData;

    void CopyFrom(const KRegEntry& src);
};

// Fields 0 to 2 of one INF line.
struct KStringTriple {
    KString ksField0;
    KString ksField1;
    KString ksField2;

    void CopyFrom(const KStringTriple& src);
};

// Key and value of one INI section line.
struct KStringPair {
    KString ksKey;
    KString ksValue;

    void CopyFrom(const KStringPair& src);
};

// One file of an INF CopyFiles or DelFiles list.
struct KCopyFile {
    KString ksSourceName;
    KString ksSourcePath;
    KString ksDestPath;
    DWORD dwCopyFlags = 0;   // COPYFLG_/DELFLG_ bits as the INF wrote them
    DWORD dwKind = 0;        // 2 an INF file, 1 a catalog, 0 anything else
    DWORD dwOperation = 0;   // 0 copy, 1 delete
    KString ksOEMName;       // the name SetupCopyOEMInf gave an INF; the INF readers leave it empty

    void CopyFrom(const KCopyFile& src);
};

const DWORD INI_ORDER_TEXT_CHARS = 520;

// One setup INI file in the ordering of a folder's files. The order number is signed: a file
// with a negative order comes before every file with a positive one.
struct INI_ORDER_RECORD {
    char szPath[INI_ORDER_TEXT_CHARS] = {};
    char szFileName[INI_ORDER_TEXT_CHARS] = {};
    LONG nOrder = 0;

    // Texts are cut to 519 characters, so a source that fills its array without a terminating
    // zero still gives terminated texts.
    void CopyFrom(const INI_ORDER_RECORD& src);
};

// One service of a registry-described stop or delete list.
struct KServiceEntry {
    KString ksServiceName;
    BOOL bDeleteService = FALSE;

    void CopyFrom(const KServiceEntry& src);
};

typedef KList<KRegValue, KLIST_NO_DEFAULT> KRegValueList;
// The INF registry readers' form, and the WaveRT settings code's form with a default element.
typedef KList<KRegEntry, KLIST_NO_DEFAULT> KRegEntryList;
typedef KList<KRegEntry, KLIST_WITH_DEFAULT> KRegEntryListWithDefault;
typedef KList<KStringTriple, KLIST_WITH_DEFAULT> KStringTripleList;
typedef KList<KStringPair, KLIST_WITH_DEFAULT> KStringPairList;
typedef KList<KCopyFile, KLIST_WITH_DEFAULT> KCopyFileList;
typedef KList<INI_ORDER_RECORD, KLIST_NO_DEFAULT> KNameValueList;
typedef KList<KServiceEntry, KLIST_NO_DEFAULT> KServiceList;
