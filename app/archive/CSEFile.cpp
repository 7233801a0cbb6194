// One entry of the self-extracting archive.
#include "app/archive/CSEFile.h"

#include "app/archive/SelfExtractCodes.h"
#include "framework/CFile.h"

CSEFile::CSEFile()
    : m_dwFileSize(0), m_dwStoredSize(0), m_dwOffset(0)
{
}

void CSEFile::Reset()
{
    m_csName.Empty();
    m_csSourcePath.Empty();
    m_csFolder.Empty();
    m_dwFileSize = 0;
    m_dwStoredSize = 0;
    m_dwOffset = 0;
}

BOOL CSEFile::SetFile(const char* pszPath, const char* pszBaseFolder)
{
    CString csPath(pszPath);
    CString csBase(pszBaseFolder);
    if (csPath.IsEmpty() || csBase.IsEmpty())
        return FALSE;

    // A path outside the base folder has no relative part to record.
    int iBase = csPath.Find(csBase);
    if (iBase < 0)
        return FALSE;
    CString csRelative = csPath.Mid(iBase + csBase.GetLength());
    // A base given without its trailing backslash must not give a folder that starts with one:
    // the reader refuses such entries.
    csRelative.TrimLeft('\\');

    CString csName = csPath.Mid(csPath.ReverseFind('\\') + 1);
    if (csName.IsEmpty() || csRelative.IsEmpty())
        return FALSE;

    CString csFolder;
    if (csRelative == csName)
        csFolder = SFX_EMPTY_FOLDER;
    else
        csFolder = csRelative.Left(csRelative.ReverseFind('\\'));
    if ((DWORD)csName.GetLength() > SFX_MAX_TEXT || (DWORD)csFolder.GetLength() > SFX_MAX_TEXT)
        return FALSE;

    CFile file;
    if (!file.Open(csPath, CFile::modeRead | CFile::shareDenyNone))
        return FALSE;
    ULONGLONG ullLength = file.GetLength();
    file.Close();
    // Sizes and offsets of the format are 32-bit.
    if (ullLength > MAXDWORD)
        return FALSE;

    m_csName = csName;
    m_csSourcePath = csPath;
    m_csFolder = csFolder;
    m_dwFileSize = (DWORD)ullLength;
    m_dwStoredSize = 0;
    m_dwOffset = 0;
    return TRUE;
}
