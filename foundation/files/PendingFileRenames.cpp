// Reading, parsing and rewriting the system's restart-time file operation list.
#include "foundation/files/PendingFileRenames.h"

#include "foundation/core/CAnsiToWide.h"
#include "foundation/registry/CRegKeyHandle.h"
#include "foundation/registry/RegistryViews.h"
#include "foundation/files/FileOperationCodes.h"

namespace {

// The prefix the system puts before the paths of the list.
const WCHAR PENDING_RENAMES_PATH_PREFIX[] = L"\\??\\";
// Counts the prefix without its closing zero, so it has to change together with the text above.
const size_t PENDING_RENAMES_PATH_PREFIX_CHARS = 4;

// Reading and writing both open the key here, so they work on the same registry view.
// RegCreateKeyExW opens the key when it exists, and samAccess limits the handle to what the caller
// needs.
BOOL OpenSessionManager(REGSAM samAccess, CRegKeyHandle& key)
{
    return RegCreateKeyExW(HKEY_LOCAL_MACHINE, WidenText(PENDING_RENAMES_KEY).c_str(), 0, NULL, 0,
                           samAccess | GetRunningProgramView(), NULL, key.Receive(), NULL) == ERROR_SUCCESS;
}

} // namespace

std::wstring WidenText(LPCSTR psz)
{
    // NULL and a text that cannot be converted both come out empty.
    CAnsiToWide wide(psz);
    return std::wstring(wide.Get(), static_cast<size_t>(wide.GetLength()));
}

std::string NarrowText(const std::wstring& ws)
{
    if (ws.empty())
        return std::string();
    // With a length of -1 the count includes the closing zero: "C:\a" gives 5, and the resize
    // below cuts the text back to 4.
    int cch = WideCharToMultiByte(CP_ACP, 0, ws.c_str(), -1, NULL, 0, NULL, NULL);
    if (cch <= 0)
        return std::string();
    std::string s(static_cast<size_t>(cch), '\0');
    WideCharToMultiByte(CP_ACP, 0, ws.c_str(), -1, &s[0], cch, NULL, NULL);
    s.resize(static_cast<size_t>(cch - 1));
    return s;
}

// Splits the image at its zeros by index rather than by string functions, so a value without
// closing zeros is never read past cbData. The strings are then taken two by two. An image of
// zeros alone is a valid list without pairs and gives TRUE.
BOOL ParsePendingFileRenames(const BYTE* pData, DWORD cbData, std::vector<PENDING_FILE_RENAME>& pairs)
{
    pairs.clear();
    if (pData == NULL)
        return FALSE;
    // Whole characters only; an odd last byte cannot belong to a path.
    size_t cch = cbData / sizeof(WCHAR);
    std::vector<std::wstring> strings;
    size_t nStart = 0;
    for (size_t i = 0; i < cch; ++i) {
        WCHAR ch;
        // Copied rather than read through a WCHAR pointer, as a byte buffer need not be aligned
        // for WCHAR.
        memcpy(&ch, pData + i * sizeof(WCHAR), sizeof(WCHAR));
        if (ch == L'\0') {
            std::wstring ws(i - nStart, L'\0');
            if (!ws.empty())
                memcpy(&ws[0], pData + nStart * sizeof(WCHAR), ws.size() * sizeof(WCHAR));
            strings.push_back(ws);
            nStart = i + 1;
        }
    }
    if (nStart < cch) {   // a last string without its zero still counts
        std::wstring ws(cch - nStart, L'\0');
        memcpy(&ws[0], pData + nStart * sizeof(WCHAR), ws.size() * sizeof(WCHAR));
        strings.push_back(ws);
    }
    // Drops the list's own closing zero and, when the last pair is a deletion, its empty
    // destination too. Empty strings further up stay, because they hold the places of earlier
    // destinations.
    while (!strings.empty() && strings.back().empty())
        strings.pop_back();
    // A single deletion of "a" is stored as a, 0, 0, 0 and splits into "a", "", "". Trimming
    // leaves "a" alone, and the empty string added here makes it a pair again.
    if (strings.size() % 2 != 0)   // the last deletion's empty destination was one of those zeros
        strings.push_back(std::wstring());
    // The count is even here, so i + 1 is always in range. An empty source means that the pairing
    // has slipped, so the whole list is refused rather than partly returned.
    for (size_t i = 0; i < strings.size(); i += 2) {
        if (strings[i].empty()) {
            pairs.clear();
            return FALSE;
        }
        pairs.push_back(PENDING_FILE_RENAME{strings[i], strings[i + 1]});
    }
    return TRUE;
}

// Writes what ParsePendingFileRenames reads back as the same pairs, provided that no source is
// empty. No pairs give a single zero.
std::vector<WCHAR> BuildPendingFileRenames(const std::vector<PENDING_FILE_RENAME>& pairs)
{
    std::vector<WCHAR> image;
    for (const PENDING_FILE_RENAME& pair : pairs) {
        image.insert(image.end(), pair.wsSource.begin(), pair.wsSource.end());
        image.push_back(L'\0');
        image.insert(image.end(), pair.wsDestination.begin(), pair.wsDestination.end());
        image.push_back(L'\0');
    }
    image.push_back(L'\0');
    return image;
}

BOOL ReadPendingFileRenames(std::vector<PENDING_FILE_RENAME>& pairs)
{
    pairs.clear();
    CRegKeyHandle key;
    if (!OpenSessionManager(KEY_QUERY_VALUE, key))
        return FALSE;
    const std::wstring wsValue = WidenText(PENDING_RENAMES_VALUE);
    DWORD dwType = REG_NONE;
    DWORD cbData = 0;
    if (RegQueryValueExW(key.Get(), wsValue.c_str(), NULL, &dwType, NULL, &cbData) != ERROR_SUCCESS ||
        dwType != REG_MULTI_SZ || cbData == 0)
        return FALSE;
    std::vector<BYTE> data(cbData + 10, 0);
    // The size passed in is the one first reported, not the larger buffer's. A value that has
    // grown between the two calls therefore fails instead of being taken in part.
    DWORD cbRead = cbData;
    if (RegQueryValueExW(key.Get(), wsValue.c_str(), NULL, &dwType, data.data(), &cbRead) != ERROR_SUCCESS ||
        dwType != REG_MULTI_SZ || cbRead > cbData)
        return FALSE;
    // Only the bytes actually read are parsed; the spare zeros at the buffer's end are not part of
    // the list.
    return ParsePendingFileRenames(data.data(), cbRead, pairs);
}

BOOL WritePendingFileRenames(const std::vector<PENDING_FILE_RENAME>& pairs)
{
    CRegKeyHandle key;
    if (!OpenSessionManager(KEY_SET_VALUE, key))
        return FALSE;
    std::vector<WCHAR> image = BuildPendingFileRenames(pairs);
    return RegSetValueExW(key.Get(), WidenText(PENDING_RENAMES_VALUE).c_str(), 0, REG_MULTI_SZ,
                          reinterpret_cast<const BYTE*>(image.data()),
                          static_cast<DWORD>(image.size() * sizeof(WCHAR))) == ERROR_SUCCESS;
}

BOOL IsPendingSourceFor(const std::wstring& wsSource, LPCSTR pszPath)
{
    std::wstring wsPath = WidenText(pszPath);
    if (wsPath.empty())
        return FALSE;
    std::wstring wsStored = wsSource;
    if (wsStored.compare(0, PENDING_RENAMES_PATH_PREFIX_CHARS, PENDING_RENAMES_PATH_PREFIX) == 0)
        wsStored.erase(0, PENDING_RENAMES_PATH_PREFIX_CHARS);
    return lstrcmpiW(wsStored.c_str(), wsPath.c_str()) == 0;
}

BOOL CancelPendingDeletion(LPCSTR pszPath)
{
    char szFull[MAX_PATH];
    // The list holds full paths, so a relative one is resolved first. A result of MAX_PATH or more
    // is the size needed, with no usable path in the buffer.
    DWORD cchFull = GetFullPathNameA(pszPath, MAX_PATH, szFull, NULL);
    if (cchFull == 0 || cchFull >= MAX_PATH)
        return FALSE;
    std::vector<PENDING_FILE_RENAME> pairs;
    if (!ReadPendingFileRenames(pairs))
        return FALSE;
    std::vector<PENDING_FILE_RENAME> kept;
    for (const PENDING_FILE_RENAME& pair : pairs) {
        // Only deletions are dropped, and every one that matches. A rename from the same source
        // stays, as do the other pairs in their order.
        if (!(pair.wsDestination.empty() && IsPendingSourceFor(pair.wsSource, szFull)))
            kept.push_back(pair);
    }
    // Nothing matched, so the system's value is left unwritten.
    if (kept.size() == pairs.size())
        return FALSE;
    return WritePendingFileRenames(kept);
}
