// Opening and changing entries through the handle of the folder that holds them (ntdll's calls, as
// the system's own path calls offer no such open): what the held walk and its work inside stand on.
// Each answers as a system call does: NULL or FALSE with the last error set.
#pragma once

#include "foundation/system/FsRedirection.h"
#include "framework/CString.h"

#include <windows.h>
#include <winternl.h>

#include <optional>

// What holding a folder needs: a listing right, so that the share mode counts against others.
constexpr DWORD HELD_FOLDER_ACCESS = FILE_LIST_DIRECTORY | FILE_TRAVERSE | FILE_READ_ATTRIBUTES | SYNCHRONIZE;
constexpr DWORD HELD_FOLDER_SHARE = FILE_SHARE_READ | FILE_SHARE_WRITE;
constexpr ULONG INFO_CLASS_BASIC = 4;        // FileBasicInformation
constexpr ULONG INFO_CLASS_RENAME = 10;      // FileRenameInformation
constexpr ULONG INFO_CLASS_DISPOSITION = 13; // FileDispositionInformation

// FileRenameInformation with room for a name: the new name is taken inside RootDirectory.
struct RENAME_INFO {
    BOOLEAN replaceIfExists;
    HANDLE rootDirectory;
    ULONG cbFileName;
    WCHAR fileName[MAX_PATH];
};

// FileBasicInformation.
struct BASIC_INFO {
    LARGE_INTEGER creationTime;
    LARGE_INTEGER lastAccessTime;
    LARGE_INTEGER lastWriteTime;
    LARGE_INTEGER changeTime;
    ULONG fileAttributes;
};

// Opens or creates pszName inside the folder of hFolder, as itself (a link is opened, never
// followed); NULL with the last error set on failure (ERROR_ALREADY_EXISTS for a name that is there).
HANDLE OpenRelative(HANDLE hFolder, LPCSTR pszName, ACCESS_MASK access, ULONG share, ULONG disposition, ULONG options,
                    PSECURITY_DESCRIPTOR pDescriptor);
// Sets one class of information on an open file or folder.
BOOL SetInformation(HANDLE hFile, PVOID pInfo, ULONG cbInfo, ULONG infoClass);
// The refusal for what the handle shows: a link, or (bFolder) not a folder, or (!bFolder) a
// folder; ERROR_SUCCESS when it is what was asked for.
DWORD RefusalOfHandle(HANDLE hOpened, BOOL bFolder, BY_HANDLE_FILE_INFORMATION& info);
// A name of one level: not empty, no "." or "..", no separator, colon or wildcard.
BOOL IsValidName(const CString& csName);

// The redirection off for the names opened while it lives, where a walk is below the native
// system folder's alias of a 32-bit program on 64-bit Windows.
class CNativeNames {
public:
    explicit CNativeNames(BOOL bNative)
    {
        if (bNative)
            m_off.emplace();
    }

private:
    std::optional<CRedirectionOff> m_off;
};
