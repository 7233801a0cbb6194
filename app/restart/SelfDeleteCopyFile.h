// The self-deleting copy's file, from its making at the start of an uninstall to its start at the
// run's end. The copy later runs elevated: it lies in a fresh administrators-only folder below the
// Windows temporary folder, where the user who started the run can neither rename the folder away
// nor put another in its place, and the file is held against writing, renaming and deletion until
// it starts. A copy that is not started goes, with its folder, when the run ends.
#pragma once

#include "foundation/core/OwnedHandles.h"
#include "framework/CString.h"

#include <windows.h>

class CSelfDeleteCopyFile {
public:
    CSelfDeleteCopyFile() = default;
    // A copy not started by then is removed.
    ~CSelfDeleteCopyFile() { RemoveUnstarted(); }
    CSelfDeleteCopyFile(const CSelfDeleteCopyFile&) = delete;
    CSelfDeleteCopyFile& operator=(const CSelfDeleteCopyFile&) = delete;

    // Copies the program (only a copy of this program) into a fresh folder named after the
    // program's folder (GetProgramFolderName) and holds it. FALSE, with no copy, when none could be
    // made. A copy made before and not started is removed first.
    BOOL Create(DWORD dwMode, LPCSTR pszProgramPath);
    // The copy's path; empty when there is none.
    const CString& GetPath() const { return m_csPath; }
    const CString& GetFolder() const { return m_csFolder; }

    // The copy runs: the hold ends, and the copy and its folder stay.
    void MarkStarted();
    // Removes the copy and its folder unless it was started.
    void RemoveUnstarted();

private:
    CString m_csFolder;
    CString m_csPath;
    CKernelHandle m_hHold;
    BOOL m_bStarted = FALSE;
};
