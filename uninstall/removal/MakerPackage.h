// Whether a driver package is the maker's own: the roads that force a package out of the store
// with its device keys (the driver-only pass, the unplugged-device uninstall) find their INFs by
// partial device IDs, which can also name another vendor's package; those go only when the INF
// says it is the maker's.
#pragma once

#include <windows.h>

// The upper-case mark of the maker's name in an INF's provider or manufacturer names.
#define MAKER_INF_NAME_MARK "TELVORIC"

// TRUE when the INF's [Version] "Provider" or one of its [Manufacturer] names (strings resolved)
// holds the maker's name; FALSE also when the INF cannot be opened.
BOOL IsMakerPackageInf(LPCSTR pszInf);
