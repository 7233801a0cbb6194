// One entry of the self-extracting archive: where its file comes from when a package is built, and
// where its stream lies and what it expands to when a package is read.
#pragma once

#include "framework/CString.h"

#include <windows.h>

class CSEFile {
public:
    CSEFile();

    // Back to an empty entry: no name, no source, sizes and offset 0.
    void Reset();

    // Takes the file at pszPath for the archive: its size, its name, and its folder relative to
    // pszBaseFolder ("++EMPTY--" for the base folder itself). FALSE when the file cannot be opened,
    // lies outside the base folder, or cannot be recorded (4 GB or more, texts over the limit).
    BOOL SetFile(const char* pszPath, const char* pszBaseFolder);

    CString m_csName;       // file name without folder
    CString m_csSourcePath; // full path of the file (writing only)
    CString m_csFolder;     // relative folder, or "++EMPTY--"
    DWORD m_dwFileSize;     // size of the file
    DWORD m_dwStoredSize;   // length of its zlib stream
    DWORD m_dwOffset;       // position of the stream in the package file
};
