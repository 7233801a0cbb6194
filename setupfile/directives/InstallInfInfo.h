// _INSTALLINF_INFO: one INF that a setup INI file's INF install directive names.
#pragma once

#include "framework/CList.h"
#include "framework/CString.h"

#include <windows.h>

struct _INSTALLINF_INFO {
    CString csINFFile;     // the INF's file name, or field 3, a comma and the file name
    CString csINFFilePath; // the setup folder followed by field 1
    DWORD dwFlags = 0;     // field 2, kept and logged only
};

typedef CList<_INSTALLINF_INFO> INSTALLINF_INFO_LIST;
