// The .NET Framework placeholders of application commands: a command naming "+20000+" or
// "+20001+" is replaced by the tool's path in the newest installed Framework folder.
#include "setupfile/engine/KINIFile.h"

#include "foundation/core/OwnedHandles.h"
#include "foundation/log/LogScope.h"
#include "foundation/system/OSVersion.h"
#include "setupfile/apps/AppLaunchCodes.h"

#include <cstdlib>
#include <cstring>
#include <string>

namespace {

// How each dot-separated part of a version folder name is widened into the weight; a name's parts
// beyond these are not weighed.
const int FRAMEWORK_PART_WIDTH[] = {1, 2, 6};
// Zeros are added on the right up to this length, so the first part counts in hundreds of
// millions, the second in millions and the third as it stands. The largest sum, 999999999, still
// fits a DWORD.
const int FRAMEWORK_PART_LENGTH[] = {9, 8, 0};
constexpr int FRAMEWORK_PART_COUNT = 3;

std::string Trimmed(const std::string& text)
{
    const char* pszBlanks = " \t\r\n";
    size_t first = text.find_first_not_of(pszBlanks);
    if (first == std::string::npos) {
        return std::string();
    }
    return text.substr(first, text.find_last_not_of(pszBlanks) - first + 1);
}

BOOL HasNoCase(const std::string& text, const char* pszNeedle)
{
    CString csText = text.c_str();
    CString csNeedle = pszNeedle;
    csText.MakeUpper();
    csNeedle.MakeUpper();
    return csText.Find(csNeedle) >= 0;
}

BOOL IsFile(const CString& csPath)
{
    DWORD dwAttributes = GetFileAttributesA(csPath);
    return dwAttributes != INVALID_FILE_ATTRIBUTES && (dwAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
}

// A path found earlier serves again only for the same tool under the same Framework root.
BOOL IsFoundForTool(const CString& csFound, const CString& csRoot, const CString& csTool)
{
    // The path must be the root, one folder name and the tool, compared without regard to case.
    // The root ends in a backslash, so a path under Framework64 does not pass for one under
    // Framework.
    CString csPath = csFound;
    CString csPrefix = csRoot;
    CString csTail = "\\" + csTool;
    csPath.MakeUpper();
    csPrefix.MakeUpper();
    csTail.MakeUpper();
    // The strict length test leaves at least one character for the folder name, so root and tail
    // cannot overlap and the Mid below gets a positive count.
    if (csPath.GetLength() <= csPrefix.GetLength() + csTail.GetLength() || csPath.Find(csPrefix) != 0 ||
        csPath.Right(csTail.GetLength()) != csTail) {
        return FALSE;
    }
    CString csFolder = csPath.Mid(csPrefix.GetLength(), csPath.GetLength() - csPrefix.GetLength() - csTail.GetLength());
    return csFolder.Find('\\') < 0;
}

} // namespace

// Weighs a folder name so that a plain number comparison orders versions: V4.0.30319 gives
// 400000000 + 0 + 30319 = 400030319, and V3.5 gives 300000000 + 5000000 = 305000000. *pdwVersion
// is written only when the result is TRUE.
BOOL KINIFile::GetFrameworkFolderVersion(CString* pcsToolPath, CString* pcsFolderName, BOOL bMustExist,
                                         DWORD* pdwVersion)
{
    LOG_SCOPE("KINIFile::GetFrameworkFolderVersion : csFolderName = %s", (LPCSTR)*pcsFolderName);
    if (bMustExist && !IsFile(*pcsToolPath)) {
        _log.Exit("KINIFile::GetFrameworkFolderVersion : bRetVal = 0");
        return FALSE;
    }
    std::string rest = std::string((LPCSTR)*pcsFolderName);
    // The first character, the V of a version folder, is dropped unread. The added dot closes the
    // last part, so the loop can cut every part at a dot.
    rest = rest.empty() ? std::string(".") : rest.substr(1) + ".";
    DWORD dwSum = 0;
    for (int i = 0; i < FRAMEWORK_PART_COUNT && rest.find('.') != std::string::npos; ++i) {
        size_t dot = rest.find('.');
        std::string part = Trimmed(rest.substr(0, dot));
        rest.erase(0, dot + 1);
        const size_t width = (size_t)FRAMEWORK_PART_WIDTH[i];
        if (part.size() > width) {
            part.resize(width);
        }
        // Filling on the left comes first and keeps 5 below 10 in the second part: they become 05
        // and 10, then 05000000 and 10000000.
        part.insert(0, width - part.size(), '0');
        if (part.size() < (size_t)FRAMEWORK_PART_LENGTH[i]) {
            part.append((size_t)FRAMEWORK_PART_LENGTH[i] - part.size(), '0');
        }
        // Only the leading digits count: a part that is no number weighs nothing.
        size_t digits = part.find_first_not_of("0123456789");
        dwSum += strtoul(part.substr(0, digits).c_str(), NULL, 10);
    }
    // A weight of 0 means the name holds no version, which lets the caller use 0 for "nothing
    // found yet".
    BOOL bRetVal = dwSum != 0;
    if (bRetVal) {
        *pdwVersion = dwSum;
    }
    _log.Exit("KINIFile::GetFrameworkFolderVersion : bRetVal = %d, dwVersion = %lu", bRetVal, dwSum);
    return bRetVal;
}

BOOL KINIFile::CheckIfNGENPath(LPSTR pszRootPath, DWORD dwFlags)
{
    LOG_SCOPE("KINIFile::CheckIfNGENPath : pszRootPath = %s", pszRootPath);
    // The command is copied because pszRootPath is also the buffer for the result. That buffer
    // must hold INI_TEXT_SIZE characters, and it keeps the command whenever FALSE is returned.
    const std::string command = pszRootPath;
    BOOL bRetVal = FALSE;
    if (command.find(NGEN_PLACEHOLDER_NEWEST) == std::string::npos &&
        command.find(NGEN_PLACEHOLDER_WITH_TOOL) == std::string::npos) {
        _log.Exit("KINIFile::CheckIfNGENPath : bRetVal = %d", bRetVal);
        return bRetVal;
    }
    char szWindows[MAX_PATH] = "";
    UINT cch = GetWindowsDirectoryA(szWindows, MAX_PATH);
    // For a buffer that is too small, GetWindowsDirectoryA returns the size it needs, so a large
    // count is a failure as well as 0.
    if (cch == 0 || cch >= MAX_PATH) {
        _log.Failure("GetWindowsDirectory failed, error = %lu", GetLastError());
        _log.Exit("KINIFile::CheckIfNGENPath : bRetVal = %d", bRetVal);
        return bRetVal;
    }
    CString csRoot = szWindows;
    csRoot += ((dwFlags & APP_LAUNCH_NATIVE_FRAMEWORK) != 0 && IsOS64Bit()) ? "\\Microsoft.NET\\Framework64\\"
                                                                             : "\\Microsoft.NET\\Framework\\";
    size_t lastSlash = command.rfind('\\');
    const std::string folderPart = lastSlash == std::string::npos ? command : command.substr(0, lastSlash);
    const CString csTool = lastSlash == std::string::npos ? NGEN_DEFAULT_TOOL : command.substr(lastSlash + 1).c_str();

    // A path kept in m_szNGENPath by an earlier call saves the folder search, provided root and
    // tool are the same.
    if (m_szNGENPath[0] != '\0' && IsFoundForTool(m_szNGENPath, csRoot, csTool)) {
        lstrcpynA(pszRootPath, m_szNGENPath, INI_TEXT_SIZE);
        _log.Line("pszRootPath = %s", pszRootPath);
        bRetVal = TRUE;
        _log.Exit("KINIFile::CheckIfNGENPath : bRetVal = %d", bRetVal);
        return bRetVal;
    }
    // With NGEN_PLACEHOLDER_NEWEST the version alone decides, even if the folder lacks the tool.
    // Otherwise folders without the tool are passed over.
    const BOOL bMustExist = !HasNoCase(folderPart, NGEN_PLACEHOLDER_NEWEST);
    CString csBest;
    DWORD dwBest = 0;
    WIN32_FIND_DATAA findData = {};
    CFindHandle hFind(FindFirstFileA(csRoot + "*", &findData));
    for (BOOL bMore = hFind.IsValid(); bMore; bMore = FindNextFileA(hFind.Get(), &findData)) {
        if ((findData.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0 || strcmp(findData.cFileName, ".") == 0 ||
            strcmp(findData.cFileName, "..") == 0) {
            continue;
        }
        CString csName = findData.cFileName;
        csName.MakeUpper();
        CString csCandidate = csRoot + csName + "\\" + csTool;
        _log.Line("csNGENFilePath = %s", (LPCSTR)csCandidate);
        DWORD dwVersion = 0;
        if (GetFrameworkFolderVersion(&csCandidate, &csName, bMustExist, &dwVersion) && dwVersion > dwBest) {
            dwBest = dwVersion;
            csBest = csCandidate;
        }
    }
    // lstrcpynA would cut a longer path without notice, so such a path counts as not found and the
    // command stays as it was.
    if (dwBest != 0 && csBest.GetLength() < (int)INI_TEXT_SIZE) {
        lstrcpynA(pszRootPath, csBest, INI_TEXT_SIZE);
        lstrcpynA(m_szNGENPath, csBest, INI_TEXT_SIZE);
        _log.Line("pszRootPath = %s", pszRootPath);
        bRetVal = TRUE;
    }
    _log.Exit("KINIFile::CheckIfNGENPath : bRetVal = %d", bRetVal);
    return bRetVal;
}
