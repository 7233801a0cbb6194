// Walking to a folder level by level from its drive, each folder opened as itself and held open
// until the walk is let go: no folder on the way can then be renamed, removed or swapped for a
// link, so an elevated run that writes or deletes where others may change folders acts on what it
// looked at. The file itself is then reached through the last folder's handle.
//
// What holding cannot stop: whoever may change a held folder's attributes (its owner, say; no share
// mode governs FILE_WRITE_ATTRIBUTES) can turn it, while it is empty, into a mount point in place.
// Every open through the walk is relative to the held handles and never sees it; a call by name on
// a path below a walk, made after the walk or beside it, would follow it. Below folders others may
// change, work goes through the walk alone.
#pragma once

#include "framework/CString.h"

#include <windows.h>

#include <vector>

// What a walk does with a folder that is missing.
enum HELD_PATH_MISSING {
    HELD_PATH_MUST_EXIST,        // refuses the walk (ERROR_PATH_NOT_FOUND)
    HELD_PATH_AS_FAR_AS_EXISTS,  // ends the walk there, with success: the folders above are held
    HELD_PATH_CREATE_ADMIN_ONLY, // creates it with the administrators-only access list
    HELD_PATH_CREATE_INHERITED,  // creates it with what its parent folder passes on
};

class CHeldPath {
public:
    CHeldPath() = default;
    ~CHeldPath() { Release(); }
    CHeldPath(const CHeldPath&) = delete;
    CHeldPath& operator=(const CHeldPath&) = delete;

    // Holds every folder from the drive (or share) root of pszFolder down to pszFolder itself. A
    // link, a file, a "." or ".." name, or a folder that cannot be opened stops it: FALSE, and
    // GetRefusedLevel and GetError say where and why (LINK_REFUSED_REPARSE_POINT for a link). The
    // deepest folder is opened with dwFolderAccess on top of what holding needs (READ_CONTROL,
    // WRITE_DAC, ...). Writes no log lines: the log writer walks so too.
    BOOL Hold(LPCSTR pszFolder, HELD_PATH_MISSING missing, DWORD dwFolderAccess = 0);
    // Lets go of every folder.
    void Release();

    // The deepest folder held (no trailing backslash but after a drive: "C:\"); its depth counts
    // the folders below the root (0: the root alone). With HELD_PATH_AS_FAR_AS_EXISTS it may lie
    // above the folder asked for.
    CString GetFolder() const { return m_levels.empty() ? CString() : m_levels.back().csPath; }
    int GetDepth() const { return static_cast<int>(m_levels.size()) - 1; }
    HANDLE GetFolderHandle() const { return m_levels.empty() ? NULL : m_levels.back().hFolder; }
    // The path of the held folder at that depth.
    CString GetFolderAt(int nDepth) const;
    // The depth of the shallowest folder this walk created; -1 when it created none.
    int GetFirstCreatedDepth() const { return m_nFirstCreated; }
    const CString& GetRefusedLevel() const { return m_csRefused; }
    DWORD GetError() const { return m_dwError; }

    // Opens a file directly in the deepest folder, through its handle and as itself: a link there
    // or a file of more than one name is refused (LINK_REFUSED_*), as by OpenWithoutFollowing
    // (dwDisposition OPEN_EXISTING, OPEN_ALWAYS or CREATE_NEW; no truncating open).
    // bSecondNameToo: a file of more than one name is opened too (still never a link).
    HANDLE OpenInside(LPCSTR pszName, DWORD dwAccess, DWORD dwShare, DWORD dwDisposition, BOOL bSecondNameToo = FALSE);
    // Deletes a file directly in the deepest folder through a handle of its own (a read-only file
    // too); never takes ownership and never leaves anything for the next restart. FALSE with the
    // last error set: ERROR_FILE_NOT_FOUND when there is none, LINK_REFUSED_REPARSE_POINT for a link.
    BOOL DeleteInside(LPCSTR pszName);
    // Copies the source file over (or to) a file directly in the deepest folder, through the
    // handle OpenInside gives: its content and last-write time; the copy is never read-only. The
    // source is opened as itself through its own folders held: a link on its way or at its name
    // is refused (LINK_REFUSED_*) and nothing is written. So is a source of more than one name,
    // unless it lies in an administrators-only tree: Windows' own system files have second names
    // (their component store's), and only a name a user could make there brings in a file the
    // user may not read.
    BOOL CopyInto(LPCSTR pszSource, LPCSTR pszName);
    // Gives a file directly in the deepest folder a new name directly in the deepest folder of
    // target (the same volume), through handles alone: the file is opened as itself (a link or a
    // file of more than one name is refused), and an existing file of the new name is replaced
    // only with bReplace and only when it is neither a link nor of more than one name.
    BOOL RenameInside(LPCSTR pszName, const CHeldPath& target, LPCSTR pszNewName, BOOL bReplace);
    // Removes an empty folder directly in the deepest folder, opened as itself: a link there is
    // refused (LINK_REFUSED_REPARSE_POINT), never removed or followed.
    BOOL RemoveFolderInside(LPCSTR pszName);
    // Removes the held folders that are empty, deepest first, never one at nKeepDepth or above;
    // stops at the first one that holds something or cannot go. The walk then holds the folder
    // above the last one removed.
    void RemoveEmptiedFolders(int nKeepDepth);

private:
    struct LEVEL {
        CString csPath;
        HANDLE hFolder;
    };
    BOOL HoldRoot(const CString& csRoot);
    BOOL HoldLevel(const CString& csName, HELD_PATH_MISSING missing, DWORD dwAccess, BOOL& bMissing);
    BOOL Refuse(const CString& csLevel, DWORD dwError);
    CString PathInside(LPCSTR pszName) const;
    // Opens an entry directly in the deepest folder to rename or remove it: as itself, with DELETE
    // and dwAccess, refusing a link and (unless bSecondNameToo) a file of more than one name. NULL
    // with the last error set.
    HANDLE OpenEntryToChange(LPCSTR pszName, DWORD dwAccess, BOOL bFolder, BOOL bSecondNameToo,
                             BY_HANDLE_FILE_INFORMATION& info);

    std::vector<LEVEL> m_levels;
    // The walk passed the native system folder's alias of a 32-bit program on 64-bit Windows: every
    // name below is opened with the file-system redirection off.
    BOOL m_bNativeSystem = FALSE;
    int m_nFirstCreated = -1;
    CString m_csRefused;
    DWORD m_dwError = ERROR_SUCCESS;
};

// The number of folders of a path below its drive (or share) root: "C:\" 0, "C:\a\b" 2; -1 for a
// path of another form.
int HeldPathDepth(const CString& csFolder);

// The full path of pszPath split into its folder ("C:\\" for a file at a drive's top) and its last
// name; FALSE (ERROR_BAD_PATHNAME) for a path that names no file in a folder.
BOOL SplitFullPath(LPCSTR pszPath, CString& csFolder, CString& csName);

// Deletes the file at pszPath through its folders held from the drive down (CHeldPath): never
// through a link, never by taking ownership, never at the next restart. Then, with nKeepDepth >= 0,
// the folders the deletion emptied go, deepest first, never one at nKeepDepth or above. Answers
// ERROR_SUCCESS when the file went; else the reason (ERROR_FILE_NOT_FOUND or ERROR_PATH_NOT_FOUND
// when there is none, LINK_REFUSED_REPARSE_POINT for a link on the way, ...), with csRefusedAt
// the folder or file it concerns.
DWORD DeleteFileWithoutFollowing(LPCSTR pszPath, int nKeepDepth, CString& csRefusedAt);
