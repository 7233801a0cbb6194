// The shell's copy operation over lists of NUL-terminated paths.
#include "app/archive/CSEFileOp.h"

#include <string.h>

CSEFileOp::CSEFileOp()
    : m_fFlags(0)
{
}

CSEFileOp::~CSEFileOp() = default;

void CSEFileOp::Append(std::vector<char>& list, const char* pszPath)
{
    if (!pszPath || !*pszPath)
        return;
    // A list ends with an extra NUL; the new path goes in front of it.
    if (!list.empty())
        list.pop_back();
    list.insert(list.end(), pszPath, pszPath + strlen(pszPath) + 1);
    list.push_back('\0');
}

void CSEFileOp::AddSource(const char* pszPath)
{
    Append(m_source, pszPath);
}

void CSEFileOp::AddTarget(const char* pszPath)
{
    Append(m_target, pszPath);
}

int CSEFileOp::Copy()
{
    static const char szNoPaths[2] = {'\0', '\0'};
    SHFILEOPSTRUCTA op = {};
    op.hwnd = NULL;
    op.wFunc = FO_COPY;
    op.pFrom = m_source.empty() ? szNoPaths : m_source.data();
    op.pTo = m_target.empty() ? szNoPaths : m_target.data();
    op.fFlags = m_fFlags;
    int nResult = SHFileOperationA(&op);
    if (nResult == 0 && op.fAnyOperationsAborted)
        nResult = ERROR_CANCELLED;
    return nResult;
}
