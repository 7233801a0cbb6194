// KStringList: a KList of plain narrow texts, each a heap copy with 5 spare bytes. GetNext hands
// out the text pointer itself.
#pragma once

#include "foundation/core/KList.h"
#include "foundation/core/KString.h"

struct KTextTraits {
    typedef LPCSTR ArgType;
    // A heap copy of the text (NULL counts as empty), its length + 5 bytes, zeroed.
    static char* NewCopy(LPCSTR pszText);
    // The entry gets a new copy: the new text may be longer than the old one.
    static void CopyInto(char*& pszSlot, LPCSTR pszText);
    static void Free(char* pszText);
};

class KStringList : public KList<char, KLIST_NO_DEFAULT, KTextTraits> {
public:
    // The first entry, in index order, equal to the text with ASCII letters compared without
    // regard to case (other bytes compare exactly); NULL when none is.
    KPOSITION Find(LPCSTR pszText) const;
};
