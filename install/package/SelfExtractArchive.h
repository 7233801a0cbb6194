// The self-extracting archive as the install engine's package modes see it. The archive format
// belongs to the application layer above; it hands an object of this interface down.
#pragma once

#include <windows.h>

class ISelfExtractArchive {
public:
    virtual ~ISelfExtractArchive() = default;
    // FALSE when the file cannot be added (unreadable, or the archive is full).
    virtual BOOL AddFile(LPCSTR pszPath, LPCSTR pszBaseFolder) = 0;
    // Writes the package: a copy of the program followed by the archive. *pdwResult gets the
    // archive's own result code for the log.
    virtual BOOL Create(LPCSTR pszProgramPath, LPCSTR pszOutputPath, DWORD* pdwResult) = 0;
    // Extracts every entry of the running program's archive into the folder.
    virtual BOOL Extract(LPCSTR pszTargetFolder, DWORD dwTrailerDistance, DWORD* pdwResult) = 0;
};
