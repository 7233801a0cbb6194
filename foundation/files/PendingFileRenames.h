// The system's list of file operations to carry out at the next restart ("PendingFileRenameOperations"
// under the Session Manager key): pairs of a source path and a destination path, where an empty
// destination means that the source is deleted. Other programs write to the list too, so it is
// handled in the system's own UTF-16 form (no path of theirs is bent through the code page), read
// strictly within its byte count, and only written back when it parsed as whole pairs.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

struct PENDING_FILE_RENAME {
    std::wstring wsSource;       // "\??\C:\dir\file" as the system stores it
    std::wstring wsDestination;  // empty for a deletion
};

// Parses a REG_MULTI_SZ image of cbData bytes into pairs. Trailing zeros end the list; a
// deletion's empty destination may merge with them. FALSE (pairs empty) when the image is not a
// list of pairs with non-empty sources.
BOOL ParsePendingFileRenames(const BYTE* pData, DWORD cbData, std::vector<PENDING_FILE_RENAME>& pairs);

// The REG_MULTI_SZ image of the pairs: every string followed by its zero, then one more zero.
std::vector<WCHAR> BuildPendingFileRenames(const std::vector<PENDING_FILE_RENAME>& pairs);

// Reads and parses the system's list. FALSE when it is missing, empty, not a multi-string value
// or cannot be parsed; such a list must be left as it is.
BOOL ReadPendingFileRenames(std::vector<PENDING_FILE_RENAME>& pairs);

// Replaces the system's list by these pairs.
BOOL WritePendingFileRenames(const std::vector<PENDING_FILE_RENAME>& pairs);

// A narrow text of the program in UTF-16, and back (through the ANSI code page).
std::wstring WidenText(LPCSTR psz);
std::string NarrowText(const std::wstring& ws);

// TRUE when the stored source names exactly this path (the "\??\" prefix and case do not count).
BOOL IsPendingSourceFor(const std::wstring& wsSource, LPCSTR pszPath);

// Takes a pending deletion of exactly this path off the system's list, so that a file just put
// in place survives the next restart. TRUE when one was taken off.
BOOL CancelPendingDeletion(LPCSTR pszPath);
