// One install location of a driver package: the folder to install from and the inner installer
// to run there, as the setup INI files' [INSTALL_PATH] or an OS-named folder gives it.
#pragma once

#include "framework/CList.h"
#include "framework/CString.h"

#include <windows.h>

// dwFlags of a location that [INSTALL_PATH] or an OS-named folder gave.
constexpr DWORD INSTALL_PATH_FROM_INI = 1;
// csFile of a location whose folder holds no installer of its own.
#define INSTALL_PATH_NO_FILE "NO-FILE"

// A new record has empty texts and a zero flag word; copies copy all three fields.
struct _INSTALL_PATH_DATA {
    DWORD dwFlags = 0;
    CString csPath; // the folder, ending in a backslash
    CString csFile; // the installer's full path, or INSTALL_PATH_NO_FILE
};

typedef CList<_INSTALL_PATH_DATA, _INSTALL_PATH_DATA&> INSTALL_PATH_LIST;
