// The identities of the extracted files, shared by the threads of one extraction.
#include "app/archive/ExtractedFiles.h"

BOOL CExtractedFiles::NoteWrite(HANDLE hFile, const CString& csPath)
{
    BY_HANDLE_FILE_INFORMATION info = {};
    if (!GetFileInformationByHandle(hFile, &info))
        return FALSE;
    CString csName = csPath;
    csName.MakeUpper();
    const auto id = std::make_tuple(info.dwVolumeSerialNumber, info.nFileIndexHigh, info.nFileIndexLow);
    std::lock_guard<std::mutex> guard(m_lock);
    const auto inserted = m_names.emplace(id, std::string(csName.GetString()));
    return inserted.second || inserted.first->second == csName.GetString();
}

void CExtractedFiles::Forget(const CString& csPath)
{
    CString csName = csPath;
    csName.MakeUpper();
    std::lock_guard<std::mutex> guard(m_lock);
    for (auto it = m_names.begin(); it != m_names.end();) {
        if (it->second == csName.GetString())
            it = m_names.erase(it);
        else
            ++it;
    }
}

void CExtractedFiles::Clear()
{
    std::lock_guard<std::mutex> guard(m_lock);
    m_names.clear();
}
