// CInf: opening and closing a file, and the line and field readers every other part builds on.
#include "device/inf/CInf.h"

#include "device/CDynamicApi.h"
#include "foundation/core/SystemClock.h"
#include "foundation/log/LogScope.h"

#include "device/inf/InfText.h"

#include <string.h>

using inftext::CopyBounded;
using inftext::Upper;

// Owns the SetupAPI handle of an INF file and turns its sections into visited lines and copied
// fields. Initialize opens the file and can choose its models section; the readers then work until
// CloseInf or the destructor returns the handle. Line walks go through ForEachLine, whose visitor
// returns true to stop, and fields come from ReadField. Section names are cached once per opened
// file, so the cache has to be emptied whenever the file changes. A notice about a full list is
// logged once per CInfListNote.
void CInfListNote::NoteFull(DWORD dwCount)
{
    if (m_bNoted) {
        return;
    }
    m_bNoted = TRUE;
    LOG_SCOPE("CInf::ListFull : %s", m_pszReader);
    _log.Failure("%s : the list holds %lu entries; further entries are dropped", m_pszReader,
                 static_cast<unsigned long>(dwCount));
}

// The other constructors delegate to this one, so the handle is invalid and both tags are
// terminated before Initialize tests IsOpen.
CInf::CInf() : m_uErrorLine(0), m_hInf(INVALID_HANDLE_VALUE), m_bSectionNamesRead(FALSE)
{
    m_szInstallSectionTag[0] = '\0';
    m_szDecorationTag[0] = '\0';
}

CInf::CInf(LPCSTR pszINFFileName) : CInf() { Initialize(pszINFFileName, TRUE); }

CInf::CInf(const CString& csINFFileName) : CInf() { Initialize(csINFFileName.GetString(), TRUE); }

CInf::~CInf()
{
    if (IsOpen()) {
        GetDynamicApi()->KSetupCloseInfFile(m_hInf);
    }
    m_hInf = INVALID_HANDLE_VALUE;
}

// Empties the section name cache and leaves the handle alone. Without this step after a change of
// file, IsSectionPresent would answer from the names of the previous INF.
void CInf::Reset()
{
    m_sectionNames.clear();
    m_sectionNamesAsWritten.clear();
    m_bSectionNamesRead = FALSE;
}

BOOL CInf::Initialize(LPCSTR pszINFFileName, BOOL bDecoration)
{
    LOG_SCOPE("CInf :: Initialize : pszINFFileName = %s", pszINFFileName ? pszINFFileName : "");
    m_ksINFFileName.Assign(pszINFFileName);
    if (pszINFFileName == NULL || *pszINFFileName == '\0') {
        _log.Exit("CInf :: Initialize");
        return IsOpen();
    }
    const char* pszLastSlash = strrchr(pszINFFileName, '\\');
    if (pszLastSlash != NULL) {
        // The folder has no trailing backslash: "C:\Drv\a.inf" gives "C:\Drv".
        m_ksINFFolder.Assign(std::string(pszINFFileName, pszLastSlash - pszINFFileName).c_str());
    } else {
        m_ksINFFolder.Assign(pszINFFileName);
    }
    // A handle still open from an earlier file would otherwise be lost.
    if (IsOpen()) {
        GetDynamicApi()->KSetupCloseInfFile(m_hInf);
        m_hInf = INVALID_HANDLE_VALUE;
    }
    // The cache is emptied before the open is tried, so a failed open leaves no names of the
    // earlier file behind.
    Reset();
    m_uErrorLine = 0;
    HINF hInf = GetDynamicApi()->KSetupOpenInfFile(pszINFFileName, NULL, INF_STYLE_WIN4, &m_uErrorLine);
    if (hInf == NULL || hInf == INVALID_HANDLE_VALUE) {
        // The error code is read before anything is logged, since logging may itself change it.
        DWORD dwError = GetLastError();
        _log.Failure("SetupOpenInfFileA(%s) failed, error = 0x%lX, line = %u", pszINFFileName,
                     static_cast<unsigned long>(dwError), m_uErrorLine);
        m_hInf = INVALID_HANDLE_VALUE;
        _log.Exit("CInf :: Initialize");
        return FALSE;
    }
    m_hInf = hInf;
    m_szDecorationTag[0] = '\0';
    // Both tags are reset before the choice, so a file opened without decoration does not keep the
    // tags of the one before it.
    CopyBounded(m_szInstallSectionTag, INF_NO_MODELS_SECTION, INF_NAME_SIZE);
    if (bDecoration) {
        SetupForManufacturerDecoration();
    }
    _log.Detail("m_szDecorationTag = %s", m_szDecorationTag);
    _log.Detail("m_szInstallSectionTag = %s", m_szInstallSectionTag);
    _log.Exit("CInf :: Initialize");
    return TRUE;
}

void CInf::CloseInf()
{
    // A repeated close returns here, without the pause below.
    if (!IsOpen()) {
        return;
    }
    GetDynamicApi()->KSetupCloseInfFile(m_hInf);
    m_hInf = INVALID_HANDLE_VALUE;
    Reset();
    ClockSleep(INF_CLOSE_PAUSE_MS);
}

BOOL CInf::IsEnumINF()
{
    LOG_SCOPE("CInf::IsEnumINF");
    BOOL bRetVal = TRUE;
    _log.Line("CInf::IsEnumINF  bRetVal = %d", bRetVal);
    return bRetVal;
}

// ---- Helpers ----

BOOL CInf::ReadField(INFCONTEXT& context, DWORD dwField, LPSTR pszOut)
{
    DWORD dwRequired = 0;
    // Reading into a local buffer leaves pszOut untouched on failure, which callers with a preset
    // value rely on. On success pszOut needs room for the field and its terminator, up to
    // INF_FIELD_SIZE bytes.
    char szField[INF_FIELD_SIZE];
    if (!GetDynamicApi()->KSetupGetStringField(&context, dwField, szField, INF_FIELD_SIZE, &dwRequired)) {
        return FALSE;
    }
    szField[INF_FIELD_SIZE - 1] = '\0';
    strcpy(pszOut, szField);
    return TRUE;
}

BOOL CInf::FieldEquals(INFCONTEXT& context, DWORD dwField, LPCSTR pszText)
{
    char szField[INF_FIELD_SIZE];
    // The comparison ignores case, and a field that cannot be read equals nothing, not even an
    // empty text.
    return ReadField(context, dwField, szField) && lstrcmpiA(szField, pszText) == 0;
}

// TRUE means only that the section has a first line, not that a visitor accepted one; readers
// therefore keep a result variable of their own.
BOOL CInf::ForEachLine(LPCSTR pszSection, const LINE_VISITOR& visit)
{
    if (!IsOpen() || pszSection == NULL) {
        return FALSE;
    }
    CDynamicApi* pApi = GetDynamicApi();
    INFCONTEXT context;
    if (!pApi->KSetupFindFirstLine(m_hInf, pszSection, NULL, &context)) {
        return FALSE;
    }
    do {
        if (visit(context)) {
            break;
        }
    } while (pApi->KSetupFindNextLine(&context, &context));
    return TRUE;
}

void CInf::ForEachNamedSection(LPCSTR pszSection, LPCSTR pszKey, const SECTION_VISITOR& visit)
{
    ForEachLine(pszSection, [&](INFCONTEXT& line) {
        if (!FieldEquals(line, 0, pszKey)) {
            return false;
        }
        char szName[INF_FIELD_SIZE];
        // "AddReg=A,B" visits A and then B. Further lines with the same key follow until the
        // visitor returns true.
        for (DWORD n = 1; ReadField(line, n, szName); ++n) {
            if (visit(szName)) {
                return true;
            }
        }
        return false;
    });
}

BOOL CInf::HasLines(LPCSTR pszSection)
{
    if (!IsOpen() || pszSection == NULL) {
        return FALSE;
    }
    INFCONTEXT context;
    return GetDynamicApi()->KSetupFindFirstLine(m_hInf, pszSection, NULL, &context);
}

const std::unordered_set<std::string>& CInf::SectionNames()
{
    if (!m_bSectionNamesRead && IsOpen()) {
        // Set before the loop, so an enumeration that fails or finds nothing is not repeated until
        // Reset clears the flag.
        m_bSectionNamesRead = TRUE;
        char szName[INF_FIELD_SIZE];
        for (UINT i = 0;; ++i) {
            UINT uNeeded = 0;
            if (!GetDynamicApi()->KSetupEnumInfSections(m_hInf, i, szName, INF_FIELD_SIZE, &uNeeded)) {
                // A name too long for the buffer is skipped; any other failure ends the list.
                if (GetLastError() == ERROR_INSUFFICIENT_BUFFER) {
                    continue;
                }
                break;
            }
            // The set holds upper-case names for lookups that ignore case; the vector keeps the
            // spelling and the order in which SetupAPI lists them.
            m_sectionNames.insert(Upper(szName));
            m_sectionNamesAsWritten.push_back(szName);
        }
    }
    return m_sectionNames;
}

const std::vector<std::string>& CInf::SectionNamesAsWritten()
{
    // Called for its effect: it fills both containers on first use.
    SectionNames();
    return m_sectionNamesAsWritten;
}

void CInf::ForEachModelLine(LPCSTR pszDeviceID, const std::function<bool(LPCSTR)>& visit)
{
    // "ALL", in any letter case, visits every line with a readable install section; any other ID
    // is compared with field 2 only.
    BOOL bAll = lstrcmpiA(pszDeviceID, "ALL") == 0;
    ForEachLine(m_szInstallSectionTag, [&](INFCONTEXT& line) {
        char szSection[INF_FIELD_SIZE];
        if (!bAll && !FieldEquals(line, 2, pszDeviceID)) {
            return false;
        }
        if (!ReadField(line, 1, szSection)) {
            return false;
        }
        return visit(szSection);
    });
}

// ---- Readers ----

BOOL CInf::FindFirstLine(LPCSTR pszSection) { return HasLines(pszSection); }

BOOL CInf::SectionHasLines(LPCSTR pszSection) { return HasLines(pszSection); }

// Looks the name up among the enumerated sections, so a section without lines is found too, while
// SectionHasLines needs a first line.
BOOL CInf::IsSectionPresent(LPCSTR pszSection)
{
    if (!IsOpen() || pszSection == NULL) {
        return FALSE;
    }
    const std::unordered_set<std::string>& names = SectionNames();
    return names.find(Upper(pszSection)) != names.end();
}

BOOL CInf::GetLineField(LPCSTR pszSection, LPSTR pszOut, DWORD dwField, DWORD dwLine)
{
    BOOL bFound = FALSE;
    DWORD dwIndex = 0;
    ForEachLine(pszSection, [&](INFCONTEXT& line) {
        // Lines count from 0, so dwLine = 2 reads the third line. A number past the last line
        // leaves bFound at FALSE.
        if (dwIndex++ != dwLine) {
            return false;
        }
        bFound = ReadField(line, dwField, pszOut);
        return true;
    });
    return bFound;
}

BOOL CInf::GetLineFieldWhere(LPCSTR pszSection, LPCSTR pszText, DWORD dwFieldA, LPSTR pszOut,
                             DWORD dwFieldB, DWORD dwOccurrence)
{
    BOOL bFound = FALSE;
    DWORD dwMatch = 0;
    ForEachLine(pszSection, [&](INFCONTEXT& line) {
        if (!FieldEquals(line, dwFieldA, pszText)) {
            return false;
        }
        // Only lines that passed the comparison are counted, also from 0: dwOccurrence = 1 takes
        // the second match, however many other lines lie between.
        if (dwMatch++ != dwOccurrence) {
            return false;
        }
        bFound = ReadField(line, dwFieldB, pszOut);
        return true;
    });
    return bFound;
}

BOOL CInf::GetLineTextWhere(LPCSTR pszSection, LPCSTR pszText, DWORD dwField, LPSTR pszOut,
                            DWORD dwOutSize)
{
    BOOL bFound = FALSE;
    ForEachLine(pszSection, [&](INFCONTEXT& line) {
        if (!FieldEquals(line, dwField, pszText)) {
            return false;
        }
        DWORD dwRequired = 0;
        GetDynamicApi()->KSetupGetLineText(&line, NULL, NULL, NULL, pszOut, dwOutSize, &dwRequired);
        bFound = TRUE;
        return true;
    });
    return bFound;
}

BOOL CInf::GetKeyValue(LPCSTR pszSection, LPCSTR pszKey, LPSTR pszOut, int nField)
{
    // -1 asks for all fields from 1 on, joined; 0 and above ask for that one field.
    if (nField < -1) {
        return FALSE;
    }
    BOOL bFound = FALSE;
    ForEachLine(pszSection, [&](INFCONTEXT& line) {
        if (!FieldEquals(line, 0, pszKey)) {
            return false;
        }
        char szField[INF_FIELD_SIZE];
        if (nField >= 0) {
            // A line of the key that lacks the field does not end the search; a later line with
            // the same key may still supply it.
            if (!ReadField(line, static_cast<DWORD>(nField), szField)) {
                return false;
            }
            ResolveStringToken(szField);
            strcpy(pszOut, szField);
            bFound = TRUE;
            return true;
        }
        // Every line of the key: the last one's fields, joined, are the value.
        std::string joined;
        for (DWORD n = 1; ReadField(line, n, szField); ++n) {
            ResolveStringToken(szField);
            joined += szField;
            if (n == 1) {
                bFound = TRUE;
            }
        }
        // Each matching line replaces the text of the one before: "K=a,b" followed by "K=c" first
        // stores "ab" and finally "c". The copy is bounded because the joined fields can be longer
        // than one field buffer.
        CopyBounded(pszOut, joined.c_str(), INF_FIELD_SIZE);
        return false;
    });
    return bFound;
}

BOOL CInf::GetKeyValueEx(LPCSTR pszSection, LPCSTR pszKey, LPSTR pszOut, int nField, BOOL bUpper)
{
    // With nField = -1, GetKeyValue can write to its output and still return FALSE, as for a key
    // without values; this buffer keeps such a write away from pszOut.
    char szValue[INF_FIELD_SIZE] = "";
    if (!GetKeyValue(pszSection, pszKey, szValue, nField)) {
        return FALSE;
    }
    if (bUpper) {
        CharUpperA(szValue);
    }
    strcpy(pszOut, szValue);
    return TRUE;
}
