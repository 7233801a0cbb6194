// One [PACKAGE_VERSION] entry of a driver package: its version, and the file (with its expected
// version) that identifies an installed copy. The numbers are for the record and the log only:
// a part of 100 or more spills into the next, so versions are compared on their parts.
#pragma once

#include "framework/CList.h"
#include "framework/CString.h"

#include <windows.h>

struct _IS_PACKAGE_VERSION_INFO {
    CString csPackageVersion;         // as written, upper-cased
    LONGLONG llPackageVersion = 0;    // a*1000000 + b*10000 + c*100 + d
    CString csPackageFilePath;        // the native Program Files folder followed by the entry
    LONGLONG llPackageFileVersion = 0; // a*10000 + b*100 + c
};

typedef CList<_IS_PACKAGE_VERSION_INFO> IS_PACKAGE_VERSION_LIST;
