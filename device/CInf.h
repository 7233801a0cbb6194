// The reader of INF-syntax files: driver INF files and the program's own setup INI files, which
// use the same syntax. One object opens one file through SetupAPI and reads sections, lines and
// fields; key and section names compare without regard to case.
#pragma once

#include "foundation/core/KRecords.h"
#include "foundation/core/KString.h"
#include "framework/CString.h"

#include <windows.h>
#include <setupapi.h>

// Every field is read into a buffer of this size: a longer field cannot be read and counts as
// absent.
constexpr DWORD INF_FIELD_SIZE = 260;
// The models-section name an opened file starts with; no file holds it, so the model readers find
// nothing until a models section has been chosen.
#define INF_NO_INSTALL_SECTION_TAG "TLVR_XYZ_INF"

class CInf {
public:
    CInf();
    explicit CInf(const char* pszINFFileName);
    explicit CInf(const CString& csINFFileName);
    ~CInf();
    CInf(const CInf&) = delete;
    CInf& operator=(const CInf&) = delete;

    // Opens the file (INF_STYLE_WIN4). The outcome is m_hInf: INVALID_HANDLE_VALUE when the file
    // could not be opened (SetupAPI refuses a file without a [Version] Signature line).
    void Initialize(const char* pszINFFileName, BOOL bDecoration);
    void CloseInf();
    BOOL IsOpen() const { return m_hInf != INVALID_HANDLE_VALUE; }
    // The folder that holds the file.
    LPCSTR GetINFFilePath() const { return m_ksINFFolder.GetText(); }

    // The first line of the section; FALSE when the file is closed or the section has no lines.
    BOOL FindFirstLine(LPCSTR pszSection, INFCONTEXT* pContext);
    // Field nField of the first line whose key is pszKey and that has that field, its localised
    // text (ResolveStringToken). nField -1: the fields 1, 2, ... of the last such line joined
    // without a separator. pszOut holds INF_FIELD_SIZE bytes.
    BOOL GetKeyValue(LPCSTR pszSection, LPCSTR pszKey, char* pszOut, int nField);
    // GetKeyValue, upper-cased when asked.
    BOOL GetKeyValueEx(LPCSTR pszSection, LPCSTR pszKey, char* pszOut, int nField, BOOL bUpperCase);
    // Field nFieldB of the nOccurrence-th line (from 0) whose field nFieldA equals pszText; a
    // matching line without field nFieldB ends the search with FALSE.
    BOOL GetLineFieldWhere(LPCSTR pszSection, LPCSTR pszText, DWORD nFieldA, char* pszOut,
                           DWORD nFieldB, DWORD nOccurrence);
    // Replaces a text by its translation in the user's locale strings section, when there is one.
    void ResolveStringToken(char* pszText);
    // Appends key, field 1 and field 2 (empty when absent) of every line that has a key and a
    // field 1; TRUE when a line was appended.
    BOOL GetSectionTriples(LPCSTR pszSection, KStringTripleList& list);

    KString m_ksINFFolder;
    KString m_ksINFFileName;
    UINT m_nErrorLine;
    HINF m_hInf;
    char m_szInstallSectionTag[INF_FIELD_SIZE];
    char m_szDecorationTag[INF_FIELD_SIZE];

private:
    BOOL ReadField(INFCONTEXT& context, DWORD nField, char* pszOut);
};
