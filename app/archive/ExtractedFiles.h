// The files one extraction has written, by identity (volume and file index) rather than by name:
// a short 8.3 name of any form (the numbered one, the hashed one the file system makes after many
// alike names, a name whose characters it replaced) or any other name the system maps onto a file
// reaches the same file, and two entries that do so would race for its content.
#pragma once

#include "framework/CString.h"

#include <windows.h>

#include <map>
#include <mutex>
#include <string>
#include <tuple>

class CExtractedFiles {
public:
    // TRUE when the file open under the handle was written by no other name of this extraction
    // (the same name again, letter case aside, is the same entry path written twice); the file is
    // then noted under that name. FALSE when another name already reached it, or when the handle
    // cannot tell which file it is.
    BOOL NoteWrite(HANDLE hFile, const CString& csPath);
    // Forgets every file: a new extraction begins.
    void Clear();

private:
    std::mutex m_lock;
    std::map<std::tuple<DWORD, DWORD, DWORD>, std::string> m_names;
};
