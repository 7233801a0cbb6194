// The folder of the run's own for the work files an elevated step writes and then hands by name to
// the system (the INF engine, the task scheduler) or reads back: no one else may create a name in it.
#pragma once

#include "framework/CString.h"

#include <windows.h>

// Made fresh in the Windows temporary folder under the prefix and random digits
// (CreateUniqueAdminOnlyFolder), open to administrators only; removed with all it holds when the
// object goes. A work file never lies directly in the
// shared temporary folder, where any user can create its name first and make it a link.
class CRunWorkFolder {
public:
    explicit CRunWorkFolder(LPCSTR pszPrefix);
    ~CRunWorkFolder();
    CRunWorkFolder(const CRunWorkFolder&) = delete;
    CRunWorkFolder& operator=(const CRunWorkFolder&) = delete;

    // FALSE when the folder could not be made: then no work file can be written.
    BOOL IsReady() const { return !m_csFolder.IsEmpty(); }
    // The folder's path, without a trailing backslash; empty when it is not ready.
    const CString& GetFolder() const { return m_csFolder; }
    // The path of a file of that plain name in the folder.
    CString PathOf(LPCSTR pszName) const;
    // Writes the text as the whole content of the file of that name in the folder (replacing an
    // earlier one of the run's own). FALSE, with the last error set, when the folder is not ready.
    BOOL WriteFile(LPCSTR pszName, const CString& csText) const;
    // Creates the file of that name in the folder, new, to write; INVALID_HANDLE_VALUE when it
    // cannot be made. The caller owns the handle.
    HANDLE CreateNewFile(LPCSTR pszName) const;

private:
    CString m_csFolder;
};
