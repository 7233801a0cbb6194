// KStringList's entry copies and its case-insensitive search.
#include "foundation/core/KStringList.h"

#include <stdlib.h>
#include <string.h>

namespace {
char FoldAscii(char ch) { return (ch >= 'A' && ch <= 'Z') ? static_cast<char>(ch - 'A' + 'a') : ch; }

bool EqualNoCaseAscii(const char* psz1, const char* psz2)
{
    for (;; ++psz1, ++psz2) {
        if (FoldAscii(*psz1) != FoldAscii(*psz2)) {
            return false;
        }
        // Both characters match here, so one zero test ends both texts; "Run" and "RUNS" already
        // part at zero against s.
        if (*psz1 == '\0') {
            return true;
        }
    }
}
} // namespace

char* KTextTraits::NewCopy(LPCSTR pszText)
{
    size_t nLength = pszText != NULL ? strlen(pszText) : 0;
    char* pszCopy = static_cast<char*>(calloc(nLength + KSTRING_SPARE_BYTES, 1));
    if (pszCopy != NULL && nLength != 0) {
        // The terminator comes from calloc's zeroed bytes: "abc" gets 8 bytes, the last 5 of them
        // zero.
        memcpy(pszCopy, pszText, nLength);
    }
    return pszCopy;
}

void KTextTraits::CopyInto(char*& pszSlot, LPCSTR pszText)
{
    // Copy first: the new text may be the entry's own.
    char* pszCopy = NewCopy(pszText);
    // When memory runs out the slot keeps its old text, so it never becomes NULL.
    if (pszCopy != NULL) {
        Free(pszSlot);
        pszSlot = pszCopy;
    }
}

void KTextTraits::Free(char* pszText) { free(pszText); }

KPOSITION KStringList::Find(LPCSTR pszText) const
{
    if (pszText == NULL) {
        return NULL;
    }
    for (DWORD i = 0; i < GetCount(); ++i) {
        // ItemAt is not NULL here, because Add stores no failed copy and CopyInto keeps the old
        // one.
        if (EqualNoCaseAscii(ItemAt(i), pszText)) {
            return PositionOf(i);
        }
    }
    return NULL;
}
