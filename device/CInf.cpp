// Opening INF-syntax files and reading their lines and fields through SetupAPI (through the
// run-time loader, so a system without SetupAPI gives readers that find nothing).
#include "device/CInf.h"

#include "device/CDynamicApi.h"
#include "foundation/log/LogScope.h"

#include <cstdio>
#include <cstring>

namespace {

// The [Strings] section and the name of the user's locale section: "strings.0409" up to LCID
// 0x999, "Strings.1009" above.
#define INF_STRINGS_SECTION "Strings"
// Reads INF-syntax text through one SetupAPI handle held in m_hInf. Initialize opens the file and
// stores its folder; the readers then start at FindFirstLine, step with KSetupFindNextLine and
// fetch fields through ReadField into buffers of INF_FIELD_SIZE. GetKeyValue also passes what it
// finds through ResolveStringToken, which swaps in the text of the user's locale. A closed file
// fails in FindFirstLine, so the readers built on it need no check of their own.
const LCID kLastFourDigitLocale = 0x999;

void CopyCut(char* pszOut, LPCSTR pszText)
{
    // The size includes the terminator, so at most 259 characters are copied and the result is
    // terminated.
    lstrcpynA(pszOut, pszText, INF_FIELD_SIZE);
}

} // namespace

CInf::CInf() : m_nErrorLine(0), m_hInf(INVALID_HANDLE_VALUE)
{
    m_szInstallSectionTag[0] = '\0';
    m_szDecorationTag[0] = '\0';
}

// Delegating first sets the handle to INVALID_HANDLE_VALUE, so the object counts as closed if
// Initialize returns early or the open fails.
CInf::CInf(const char* pszINFFileName) : CInf()
{
    Initialize(pszINFFileName, TRUE);
}

CInf::CInf(const CString& csINFFileName) : CInf(csINFFileName.GetString()) {}

CInf::~CInf()
{
    // CloseInf resets the handle, so a file closed by hand is not closed twice.
    if (m_hInf != INVALID_HANDLE_VALUE)
        GetDynamicApi()->KSetupCloseInfFile(m_hInf);
    m_hInf = INVALID_HANDLE_VALUE;
}

void CInf::Initialize(const char* pszINFFileName, BOOL bDecoration)
{
    LOG_SCOPE("CInf :: Initialize : pszINFFileName = %s", pszINFFileName ? pszINFFileName : "(null)");
    m_ksINFFileName.Assign(pszINFFileName);
    if (pszINFFileName == NULL || *pszINFFileName == '\0') {
        _log.Exit("CInf :: Initialize");
        return;
    }
    CString csPath(pszINFFileName);
    int nSlash = csPath.ReverseFind('\\');
    // The folder is kept without its trailing backslash: "C:\Drv\a.inf" gives "C:\Drv".
    m_ksINFFolder.Assign(nSlash >= 0 ? csPath.Left(nSlash).GetString() : csPath.GetString());
    // The NULL class accepts an INF of any class. On a syntax error SetupAPI puts the line number
    // in m_nErrorLine.
    m_hInf = GetDynamicApi()->KSetupOpenInfFile(pszINFFileName, NULL, INF_STYLE_WIN4, &m_nErrorLine);
    if (m_hInf != INVALID_HANDLE_VALUE) {
        m_szDecorationTag[0] = '\0';
        CopyCut(m_szInstallSectionTag, INF_NO_INSTALL_SECTION_TAG);
        // The models-section choice for the running Windows comes with the driver readers; a
        // setup INI file has no [Manufacturer] section for it to act on.
        (void)bDecoration;
        _log.Detail("m_szDecorationTag = %s", m_szDecorationTag);
        _log.Detail("m_szInstallSectionTag = %s", m_szInstallSectionTag);
    }
    _log.Exit("CInf :: Initialize");
}

void CInf::CloseInf()
{
    if (m_hInf == INVALID_HANDLE_VALUE)
        return;
    GetDynamicApi()->KSetupCloseInfFile(m_hInf);
    m_hInf = INVALID_HANDLE_VALUE;
    // Holds the calling thread for 100 ms after a real close; a file that is already closed
    // returns above without the wait.
    Sleep(100);
}

BOOL CInf::ReadField(INFCONTEXT& context, DWORD nField, char* pszOut)
{
    DWORD dwNeeded = 0;
    return GetDynamicApi()->KSetupGetStringField(&context, nField, pszOut, INF_FIELD_SIZE, &dwNeeded);
}

BOOL CInf::FindFirstLine(LPCSTR pszSection, INFCONTEXT* pContext)
{
    // IsOpen is tested first, so an invalid handle does not reach SetupAPI. The NULL key takes the
    // section's first line.
    return IsOpen() && GetDynamicApi()->KSetupFindFirstLine(m_hInf, pszSection, NULL, pContext);
}

BOOL CInf::GetKeyValue(LPCSTR pszSection, LPCSTR pszKey, char* pszOut, int nField)
{
    INFCONTEXT context;
    if (!FindFirstLine(pszSection, &context))
        return FALSE;
    BOOL bFound = FALSE;
    char szField[INF_FIELD_SIZE];
    do {
        // In a do-while loop, continue jumps to the condition, so a skipped line still moves on to
        // the next one.
        if (!ReadField(context, 0, szField) || lstrcmpiA(szField, pszKey) != 0)
            continue;
        if (nField >= 0) {
            // A matching line that lacks the field does not end the search; a later line with the
            // same key may have it.
            if (!ReadField(context, (DWORD)nField, szField))
                continue;
            ResolveStringToken(szField);
            CopyCut(pszOut, szField);
            return TRUE;
        }
        if (nField != -1)
            return FALSE;
        // Every matching line in turn; the last one's joined fields are the result.
        CString csJoined;
        bool bHasField1 = false;
        // Fields count from 1, as 0 is the key, and the first unreadable field ends the line. "Key
        // = a,b,c" gives "abc" when no field has a translation.
        for (DWORD i = 1; ReadField(context, i, szField); ++i) {
            bHasField1 = true;
            ResolveStringToken(szField);
            csJoined += szField;
        }
        bFound = bFound || bHasField1;
        CopyCut(pszOut, csJoined);
    } while (GetDynamicApi()->KSetupFindNextLine(&context, &context));
    return bFound;
}

BOOL CInf::GetKeyValueEx(LPCSTR pszSection, LPCSTR pszKey, char* pszOut, int nField, BOOL bUpperCase)
{
    // A local buffer keeps pszOut unchanged on failure, since GetKeyValue can write an empty text
    // and still return FALSE.
    char szValue[INF_FIELD_SIZE] = {};
    if (!GetKeyValue(pszSection, pszKey, szValue, nField))
        return FALSE;
    if (bUpperCase)
        CharUpperA(szValue);
    strcpy(pszOut, szValue);
    return TRUE;
}

BOOL CInf::GetLineFieldWhere(LPCSTR pszSection, LPCSTR pszText, DWORD nFieldA, char* pszOut,
                             DWORD nFieldB, DWORD nOccurrence)
{
    INFCONTEXT context;
    if (!FindFirstLine(pszSection, &context))
        return FALSE;
    DWORD nMatch = 0;
    char szField[INF_FIELD_SIZE];
    do {
        if (!ReadField(context, nFieldA, szField) || lstrcmpiA(szField, pszText) != 0)
            continue;
        // Only matching lines are counted. For nOccurrence 1, the first match compares 0 and is
        // skipped, and the second compares 1 and is taken.
        if (nMatch++ != nOccurrence)
            continue;
        if (!ReadField(context, nFieldB, szField))
            return FALSE;
        CopyCut(pszOut, szField);
        return TRUE;
    } while (GetDynamicApi()->KSetupFindNextLine(&context, &context));
    return FALSE;
}

// SetupAPI has already replaced %tokens% with their [Strings] values, so this works backwards: it
// finds the text among those values, takes its key and looks that key up in the locale section.
// With LCID 0x407 and Title = "Setup" in [Strings], "Setup" becomes the Title text of
// [strings.0407].
void CInf::ResolveStringToken(char* pszText)
{
    LCID lcid = GetUserDefaultLCID();
    char szLocaleSection[32];
    sprintf(szLocaleSection, lcid <= kLastFourDigitLocale ? "strings.0%X" : "Strings.%X", (unsigned)lcid);
    INFCONTEXT strings;
    if (!FindFirstLine(INF_STRINGS_SECTION, &strings))
        return;
    char szField[INF_FIELD_SIZE];
    do {
        if (!ReadField(strings, 1, szField) || lstrcmpiA(szField, pszText) != 0)
            continue;
        char szKey[INF_FIELD_SIZE];
        if (!ReadField(strings, 0, szKey))
            continue;
        INFCONTEXT local;
        // Without a locale section no other key can help, so the text stays as it is.
        if (!FindFirstLine(szLocaleSection, &local))
            return;
        // If this key has no translation, the outer loop goes on, because another key may hold the
        // same text.
        do {
            if (!ReadField(local, 0, szField) || lstrcmpiA(szField, szKey) != 0)
                continue;
            if (ReadField(local, 1, szField)) {
                CopyCut(pszText, szField);
                return;
            }
        } while (GetDynamicApi()->KSetupFindNextLine(&local, &local));
    } while (GetDynamicApi()->KSetupFindNextLine(&strings, &strings));
}

BOOL CInf::GetSectionTriples(LPCSTR pszSection, KStringTripleList& list)
{
    INFCONTEXT context;
    if (!FindFirstLine(pszSection, &context))
        return FALSE;
    BOOL bAdded = FALSE;
    char szKey[INF_FIELD_SIZE];
    char szField1[INF_FIELD_SIZE];
    char szField2[INF_FIELD_SIZE];
    do {
        if (!ReadField(context, 0, szKey) || *szKey == '\0' || !ReadField(context, 1, szField1))
            continue;
        // Field 2 is optional; clearing the buffer keeps the previous line's value out of this
        // triple.
        if (!ReadField(context, 2, szField2))
            szField2[0] = '\0';
        KStringTriple triple;
        triple.ksField0.Assign(szKey);
        triple.ksField1.Assign(szField1);
        triple.ksField2.Assign(szField2);
        if (list.Add(triple) != NULL)
            bAdded = TRUE;
    } while (GetDynamicApi()->KSetupFindNextLine(&context, &context));
    return bAdded;
}
