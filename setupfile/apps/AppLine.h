// One application line of an install-app section as the launcher's steps share it: its fields,
// and the small text and named-object tests they all use.
#pragma once

#include "setupfile/apps/AppLaunchCodes.h"
#include "setupfile/engine/KINIFile.h"

struct KINIFile::APP_LINE {
    char aszField[APP_FIELD_COUNT][INF_FIELD_SIZE] = {};
    BOOL abPresent[APP_FIELD_COUNT] = {};
    CString csCabinetFolder;  // the fresh extraction folder of a cabinet line

    LPCSTR Field(DWORD dwField) const { return abPresent[dwField] ? aszField[dwField] : ""; }
    // An empty field counts as absent.
    BOOL Has(DWORD dwField) const { return abPresent[dwField] && aszField[dwField][0] != '\0'; }
};

namespace applaunch {

inline CString WithoutQuotes(const CString& csText)
{
    CString csCopy(csText);
    csCopy.Remove('"');
    return csCopy;
}

} // namespace applaunch
