// Finding the setup INI files of a folder and putting them in the order of their INI_ORDER:
// ascending for an install, descending for an uninstall.
#include "setupfile/engine/KINIFile.h"

#include "device/CDynamicApi.h"
#include "foundation/files/CFileUtils.h"
#include "foundation/log/LogScope.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

// Collects the paths of a folder's INI files and puts them in processing order. LocateINIFileNames
// goes by file name alone and adds the PINI file when it exists and is not listed yet.
// SortINIFiles then opens each file, drops those without the type key and rewrites the list from
// the sorted records. A list of one entry is returned as it is, without the type test;
// IsProcessThisINIFile looks for the same key in a single file.
#define INI_FILE_PATTERN "*.INI"

// INI_ORDER as a number: the leading digits with an optional sign (0 without any); a value
// outside the signed 32-bit range is held at its end, so it still sorts first or last.
LONG ParseOrderNumber(LPCSTR pszText)
{
    // strtoll holds longer numbers at the 64-bit limits, so the tests below catch those too.
    // "9999999999" becomes 0x7FFFFFFF, which sorts even behind LAST (0x1FFFFFFF); "12abc" becomes
    // 12.
    long long llValue = strtoll(pszText, NULL, 10);
    if (llValue > 0x7FFFFFFFLL) {
        return 0x7FFFFFFF;
    }
    if (llValue < -0x7FFFFFFFLL - 1) {
        return (LONG)(-0x7FFFFFFFLL - 1);
    }
    return (LONG)llValue;
}

// The type test and order number of one file, from one opening of it.
BOOL ReadOrderRecord(LPCSTR pszPath, INI_ORDER_RECORD& record)
{
    CInf inf;
    if (!inf.Initialize(pszPath, FALSE)) {
        return FALSE;
    }
    char szValue[INF_FIELD_SIZE] = {};
    if (!inf.GetLineFieldWhere(INI_SECTION_VERSION, INI_KEY_DEVTYPE, 0, szValue, 0, 0)) {
        return FALSE;
    }
    // The record is filled once the type key has been found; a FALSE answer leaves it untouched.
    lstrcpynA(record.szPath, pszPath, INI_ORDER_TEXT_CHARS);
    LPCSTR pszSlash = strrchr(pszPath, '\\');
    lstrcpynA(record.szFileName, pszSlash != NULL ? pszSlash + 1 : pszPath, INI_ORDER_TEXT_CHARS);
    if (!inf.GetKeyValueEx(INI_SECTION_VERSION, INI_KEY_INI_ORDER, szValue, 1, FALSE)) {
        // 0x0FFFFFFF puts a file without an order behind the usual small numbers but before one
        // marked LAST.
        record.nOrder = INI_ORDER_NONE;
    } else if (lstrcmpiA(szValue, INI_ORDER_LAST_TEXT) == 0) {
        record.nOrder = INI_ORDER_LAST;
    } else {
        record.nOrder = ParseOrderNumber(szValue);
    }
    // Stands last because it overrides whatever INI_ORDER gave: a file with INI_ORDER = 500 and a
    // PINI_FILE key gets 10. The key's value is not compared here.
    if (inf.GetLineFieldWhere(INI_SECTION_FLAGS, "PINI_FILE", 0, szValue, 0, 0)) {
        record.nOrder = INI_ORDER_PINI;
    }
    return TRUE;
}

// Mode 1: a comes before b when its order is smaller, or equal with a smaller name; mode 2 the
// other way round.
bool ComesBefore(const INI_ORDER_RECORD& a, const INI_ORDER_RECORD& b, DWORD dwSortMode)
{
    // The name settles equal orders, which makes descending the exact reverse of ascending. With
    // A.INI and B.INI both at 5, mode 1 gives A, B and mode 2 gives B, A.
    int nName = _stricmp(a.szFileName, b.szFileName);
    if (dwSortMode == INI_SORT_ASCENDING) {
        return a.nOrder < b.nOrder || (a.nOrder == b.nOrder && nName < 0);
    }
    return a.nOrder > b.nOrder || (a.nOrder == b.nOrder && nName > 0);
}

} // namespace

// Adds to what the list already holds and does not empty it first. The result says whether the
// list has entries at the end, so entries from before the call count too.
BOOL KINIFile::LocateINIFileNames(LPCSTR pszFolder, KStringList* pList)
{
    LOG_SCOPE("KINIFile::LocateINIFileNames : pszInstallPath = %s", pszFolder);
    CString csFolder(pszFolder);
    // "C:\Setup\" and "C:\Setup" must give the same paths, without a doubled backslash.
    csFolder.TrimRight('\\');
    BOOL bFullNoted = FALSE;
    // Add answers NULL once the list is full. The flag keeps this to one failure line, however
    // many files follow.
    auto Append = [&](LPCSTR pszPath) {
        if (pList->Add(pszPath) == NULL && !bFullNoted) {
            _log.Failure("more than %lu setup INI files, %s and later ones are left out", INI_LIST_LIMIT, pszPath);
            bFullNoted = TRUE;
        }
    };
    WIN32_FIND_DATAA findData;
    HANDLE hFind = FindFirstFileA(csFolder + "\\" INI_FILE_PATTERN, &findData);
    if (hFind != INVALID_HANDLE_VALUE) {
        do {
            if (findData.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
                // In a do-while loop continue goes to the condition, so FindNextFileA still moves
                // on to the next entry.
                continue;
            }
            CString csPath = csFolder + "\\" + findData.cFileName;
            // A path must fit a 260-character buffer with its zero: 259 characters pass, 260 are
            // left out.
            if (csPath.GetLength() >= (int)INI_TEXT_SIZE) {
                _log.Failure("path too long, left out: %s", csPath.GetString());
                continue;
            }
            Append(csPath);
            _log.Detail("szTestFile = %s", csPath.GetString());
        } while (FindNextFileA(hFind, &findData));
        FindClose(hFind);
    }
    CString csPINIFile;
    // Also reached when the folder has no INI file or does not exist. The PINI file may lie in the
    // searched folder itself; the path comparison keeps it from being listed twice.
    if (GetPINIFilePath(csPINIFile) && CFileUtils().IsFileExist(csPINIFile)) {
        BOOL bListed = FALSE;
        for (KPOSITION pos = pList->GetHeadPosition(); pos != NULL && !bListed;) {
            bListed = IsSamePath(pList->GetNext(pos), csPINIFile);
        }
        if (!bListed) {
            Append(csPINIFile);
        }
    }
    _log.Exit("KINIFile::LocateINIFileNames : pkslINIFileNames->GetCount() = %lu", pList->GetCount());
    return pList->GetCount() != 0;
}

// Walks the lines of [Version] and compares field 0, which is the line's key, until the type key
// turns up. A file that cannot be opened as an INF gives FALSE.
BOOL KINIFile::IsProcessThisINIFile(LPCSTR pszINIFile)
{
    LOG_SCOPE("KINIFile::IsProcessThisINIFile : pszINIFile = %s", pszINIFile);
    BOOL bRetVal = FALSE;
    CDynamicApi* pApi = GetDynamicApi();
    UINT uErrorLine = 0;
    HINF hInf = pApi->KSetupOpenInfFile(pszINIFile, NULL, INF_STYLE_WIN4, &uErrorLine);
    if (hInf != INVALID_HANDLE_VALUE) {
        INFCONTEXT context;
        BOOL bLine = pApi->KSetupFindFirstLine(hInf, INI_SECTION_VERSION, NULL, &context);
        while (bLine && !bRetVal) {
            char szKey[INF_FIELD_SIZE] = {};
            DWORD dwRequired = 0;
            if (pApi->KSetupGetStringField(&context, 0, szKey, sizeof(szKey), &dwRequired)) {
                bRetVal = lstrcmpiA(szKey, INI_KEY_DEVTYPE) == 0;
            }
            // SetupAPI allows the same context for input and output, so the walk needs no second
            // one.
            bLine = pApi->KSetupFindNextLine(&context, &context);
        }
        pApi->KSetupCloseInfFile(hInf);
    }
    _log.Exit("KINIFile::IsProcessThisINIFile : bRetVal = %d", bRetVal);
    return bRetVal;
}

// Replaces the list's content with the sorted paths of the files that passed ReadOrderRecord. The
// list can therefore come back shorter, or empty when none of several files has the type key.
void KINIFile::SortINIFiles(KStringList* pList, DWORD dwSortMode)
{
    LOG_SCOPE("CINIFile::SortINIFiles : dwSortMode = %lu", dwSortMode);
    if (pList->GetCount() <= 1) {
        return;
    }
    // Each file is opened once, for its type and its order.
    KNameValueList records;
    for (KPOSITION pos = pList->GetHeadPosition(); pos != NULL;) {
        LPCSTR pszPath = pList->GetNext(pos);
        INI_ORDER_RECORD record;
        if (!ReadOrderRecord(pszPath, record)) {
            _log.Detail("not a setup INI file, left out: %s", pszPath);
            continue;
        }
        if (records.Add(record) == NULL) {
            _log.Failure("more than %lu setup INI files, %s left out", INI_LIST_LIMIT, pszPath);
            continue;
        }
        _log.Detail("PRE-SORT : szINIFileName = %s, unOrderNumer = %ld", record.szPath, record.nOrder);
    }
    SortINIFileRecords(&records, dwSortMode);
    // The records carry their own copies of the paths, so the list can be emptied before it is
    // filled again.
    pList->RemoveAll();
    for (KPOSITION pos = records.GetHeadPosition(); pos != NULL;) {
        const INI_ORDER_RECORD* pRecord = records.GetNext(pos);
        pList->Add(pRecord->szPath);
        _log.Detail("POST-SORT : szINIFileName = %s, unOrderNumer = %ld", pRecord->szPath, pRecord->nOrder);
    }
}

// Sorts a copy of the records and writes it back into the same list positions, so the number of
// entries stays the same. A mode other than the two sort modes leaves the list as it was.
void KINIFile::SortINIFileRecords(KNameValueList* pRecords, DWORD dwSortMode)
{
    if (dwSortMode != INI_SORT_ASCENDING && dwSortMode != INI_SORT_DESCENDING) {
        return;
    }
    std::vector<INI_ORDER_RECORD> sorted(pRecords->GetCount());
    size_t i = 0;
    for (KPOSITION pos = pRecords->GetHeadPosition(); pos != NULL; ++i) {
        sorted[i].CopyFrom(*pRecords->GetNext(pos));
    }
    // Records with the same order and the same file name, such as two files from different
    // folders, keep their sequence in either mode.
    std::stable_sort(sorted.begin(), sorted.end(), [dwSortMode](const INI_ORDER_RECORD& a, const INI_ORDER_RECORD& b) {
        return ComesBefore(a, b, dwSortMode);
    });
    i = 0;
    for (KPOSITION pos = pRecords->GetHeadPosition(); pos != NULL; ++i) {
        // GetNext moves pos on, so the position to write to is kept first.
        KPOSITION at = pos;
        pRecords->GetNext(pos);
        pRecords->SetAt(at, sorted[i]);
    }
}
