// Who may change a file or folder besides administrators and the system: the allow entries of its
// access list that give anyone else a right to write into it, to replace or delete it, or to change
// its list or owner. A trusted owner alone is no proof: a folder made in a folder that lets users
// write takes those users' rights with it.
#pragma once

#include <windows.h>

// What counts as a foreign write right on an object.
enum FOREIGN_WRITE_SCOPE {
    // The object itself (or the folder that holds it): any write, append, add-file, add-folder,
    // attribute or extended-attribute right, and every right below.
    FOREIGN_WRITE_ANY,
    // A folder higher up on the way: only what changes the folder itself or the names it already
    // holds (delete, delete child, write list, write owner, all rights). Adding new names beside
    // the one on the way leaves that one as it is (the Windows temporary folder lets users do it).
    FOREIGN_WRITE_CHANGE_ONLY,
};

// TRUE when the access list of the path exists and its allow entries that apply to the object
// itself (inherit-only ones do not) grant no right of that scope to anyone but a trusted owner
// (IsTrustedOwnerSid: Administrators, SYSTEM, TrustedInstaller, the run's own owner). No list at all
// (everyone may do everything), a list that cannot be read or an entry of a kind not understood
// answer FALSE.
BOOL HasNoForeignWriteRight(LPCSTR pszPath, FOREIGN_WRITE_SCOPE scope);

// Reads the access list of a path into a descriptor freed with LocalFree (GetNamedSecurityInfo
// unless replaced): tests put their own in place, as the platform they run on may keep no lists on
// files. Answers the previous reader.
typedef DWORD (*ACCESS_LIST_READER)(LPCSTR pszPath, PSECURITY_DESCRIPTOR* ppDescriptor);
ACCESS_LIST_READER SetAccessListReader(ACCESS_LIST_READER pfnReader);
