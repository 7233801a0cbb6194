// How CRegOps reads its lists: one entry per registry value, in flags form ("0x..." anywhere in
// the data: the flags are the number after the data's first two characters) or in object form
// (any other data: the list's default flags apply). Shared by the list walkers of CRegOps only.
#pragma once


#include <windows.h>

#include <functional>

// A text argument for the log: "" for NULL.
inline LPCSTR RegOpsText(LPCSTR psz) { return psz != NULL ? psz : ""; }

struct REGOPS_ENTRY {
    LPCSTR pszName;    // the value name
    LPCSTR pszData;    // the value data as text
    BOOL bFlagsForm;
    DWORD dwFlags;     // from the data in flags form, else the list's default
};

// Each value of the HKLM key in the view given, in enumeration order, at most KLIST_CAPACITY;
// names and data are read within the registry helper's bounded buffers. A missing key is an empty
// list.
void ForEachRegOpsEntry(LPCSTR pszKey, REGSAM samView, DWORD dwDefaultFlags,
                        const std::function<void(const REGOPS_ENTRY&)>& visit);
