// Loading a library that is not Windows' own into the program, which often runs elevated: its code
// runs with the run's rights, so it may come only from where nobody but administrators can put or
// change a file. Windows' own libraries load from the system folder (LoadSystemLibrary,
// foundation/core/SystemExports.h); nothing else in the product loads a library.
#pragma once

#include <windows.h>

// Loads the library at the full path pszPath when it lies in an administrators-only tree
// (IsInsideAdminOnlyTree): its folders are held from the drive down and the file itself is held,
// opened as itself, while it is checked and loaded, so that no level can be swapped for a link
// between the look and the load. What the library imports comes from its own folder (part of that
// tree) and the system folder. NULL, with the reason logged and the last error set, for a path
// that is no full path (ERROR_BAD_PATHNAME), a link on the way or at the file (LINK_REFUSED_*), a
// missing file, a place others can change, a library of a package copied from such a place that
// does not carry the maker's signature (ERROR_ACCESS_DENIED, PackageLibraryGate.h), or a failed load. Free the
// library with FreeLibrary.
HMODULE LoadAdminOnlyLibrary(LPCSTR pszPath);
