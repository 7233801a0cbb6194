// Starting the system's own tools safely: by full path from the system folder (the native one
// when this 32-bit program runs on 64-bit Windows), with path arguments in double quotes, so that
// a "takeown.exe" or "net.exe" lying next to a package never runs in their place.
#pragma once

#include "foundation/system/PlatformBitness.h"
#include "framework/CString.h"

#include <windows.h>

// The full path of a tool of the system folder ("takeown.exe") into csPath: under WOW64 through
// the Windows folder's "Sysnative" alias, so that the native tool runs. FALSE when the folder
// cannot be read.
BOOL GetSystemToolPath(LPCSTR pszToolFile, CString& csPath);

// The folder the maker's companion programs (the microphone tray and audio service programs with
// their task files) are installed in and removed from: the native system folder, named through
// its "Sysnative" alias under WOW64, as a 64-bit system runs them from there. FALSE when it
// cannot be read.
BOOL GetCompanionProgramFolder(CString& csFolder);

// The folder of the system's files of this program's own bitness: under WOW64 the folder where a
// 32-bit program's system files land (SysWOW64), named so, since the launcher sends programs of
// the system folder to the native folder; otherwise the system folder. FALSE when it cannot be read.
BOOL GetOwnBitnessSystemFolder(CString& csFolder);
// A tool of that folder ("regsvr32.exe") by full path.
BOOL GetOwnBitnessSystemToolPath(LPCSTR pszToolFile, CString& csPath);

// The path as one argument of a command line, in double quotes; trailing backslashes are doubled
// so that they do not escape the closing quote. FALSE, csQuoted empty, for an empty path or one
// that holds a double quote (it could not be quoted and could smuggle in further arguments).
BOOL QuotePathArgument(LPCSTR pszPath, CString& csQuoted);

// A program path in the system folder as it has to be started: under WOW64 the system folder
// part is replaced by the "Sysnative" alias, so that the native program runs and not its 32-bit
// copy (or nothing, when there is none). Other paths are left as they are. Surrounding double
// quotes are kept. TRUE when the path was changed.
BOOL MapToNativeSystemFolder(CString& csProgram);

// A folder as a child of either bitness can enter it: under WOW64 a folder named through the
// "Sysnative" alias (which exists for 32-bit processes only) is named through the system folder's
// own name instead ("C:\Windows\System32\..."), the native folder for a 64-bit child. Other
// folders are left as they are. TRUE when the folder was changed.
BOOL MapToChildVisibleFolder(CString& csFolder);

// The question the system folders above are chosen by (IsRunningUnderWow64, PlatformBitness.h);
// the choice of a folder by WOW64 is made here alone. SetSystemFoldersWow64Query puts another
// answer in place (NULL: the real one again) and answers the previous one, so that tests reach
// the WOW64 folders on any prefix (testbed/FakeWow64Folders.h).
typedef BOOL (*SYSTEM_FOLDERS_WOW64_QUERY)();
SYSTEM_FOLDERS_WOW64_QUERY SetSystemFoldersWow64Query(SYSTEM_FOLDERS_WOW64_QUERY pfnQuery);
