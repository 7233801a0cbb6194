// One use of the driver-install framework library: loaded by full path for one operation, one
// function looked up, freed again on every way out.
#pragma once

#include "foundation/core/OwnedHandles.h"
#include "foundation/system/SystemFolders.h"
#include "framework/CString.h"

#include <windows.h>

class CDifxLibrary {
public:
    // Loads the library; a path that is not a full path ("X:\..." or "\\server\...") is not loaded.
    // Windows' own copy loads as Windows' libraries do, from the system folder; any other copy only
    // from an administrators-only tree.
    explicit CDifxLibrary(LPCSTR pszFullPath);
    BOOL IsLoaded() const { return m_hLibrary.IsValid(); }
    template <typename Fn>
    Fn Find(LPCSTR pszExport) const
    {
        return IsLoaded() ? reinterpret_cast<Fn>(GetProcAddress(m_hLibrary.Get(), pszExport)) : NULL;
    }

private:
    CLibraryHandle m_hLibrary;
};

// TRUE for "X:\..." or "\\server\share\...".
BOOL IsFullPath(LPCSTR pszPath);

// Windows' own copy of the library, in the system folder; FALSE when the Windows folder is not known.
BOOL GetSystemDifxLibraryPath(CString& csPath);
