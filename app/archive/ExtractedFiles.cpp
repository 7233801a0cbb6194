// The identities of the extracted files, shared by the threads of one extraction.
#include "app/archive/ExtractedFiles.h"

// Maps each written file's volume serial and file index to the upper-cased path that first reached
// it, under one lock shared by all threads.
BOOL CExtractedFiles::NoteWrite(HANDLE hFile, const CString& csPath)
{
    BY_HANDLE_FILE_INFORMATION info = {};
    if (!GetFileInformationByHandle(hFile, &info))
        return FALSE;
    CString csName = csPath;
    csName.MakeUpper();
    const auto id = std::make_tuple(info.dwVolumeSerialNumber, info.nFileIndexHigh, info.nFileIndexLow);
    std::lock_guard<std::mutex> guard(m_lock);
    // emplace leaves an existing entry alone, so a later path is compared with the first one
    // noted.
    const auto inserted = m_names.emplace(id, std::string(csName.GetString()));
    return inserted.second || inserted.first->second == csName.GetString();
}

void CExtractedFiles::Clear()
{
    std::lock_guard<std::mutex> guard(m_lock);
    m_names.clear();
}
