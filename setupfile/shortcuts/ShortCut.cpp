// The shortcuts of setup INI files: the section choice, the .lnk files through the shell link
// object, their localized names, and their removal on uninstall.
#include "setupfile/shortcuts/CShortCut.h"

#include "device/audio/ComRef.h"
#include "device/inf/InfCodes.h"
#include "foundation/files/CFileUtils.h"
#include "foundation/files/FileOperationCodes.h"
#include "foundation/log/LogScope.h"

#include <shellapi.h>
#include <shlobj.h>
#include <shlwapi.h>

#include <cstdlib>
#include <cwchar>
#include <string>

namespace {

// Creates the .lnk files that a setup INI lists, gives them localized names and deletes them on
// uninstall. Creation and removal both begin with GetShortcutSection, which picks the INI section
// to read, and then walk that section's lines by index until a line has no name field. Creation
// passes each line to the second CreateShortcut, which builds the link through COM, and then sets
// the localized name through a replaceable function table. Removal rebuilds the same file path
// from the name and folder fields, so both sides must read those fields and join them alike.
const char kShortcutKey[] = "CreateShortCut";
// Carries a backslash at both ends, so it is placed straight between the common Programs folder
// and the shortcut name.
const wchar_t kCommonProgramsSubFolder[] = L"\\Music, Photos and Videos\\";

HRESULT RealSetLocalizedName(PCWSTR pszPath, PCWSTR pszResModule, int idsRes)
{
    return SHSetLocalizedName(pszPath, pszResModule, idsRes);
}

const SHORTCUT_SHELL_TABLE g_realShortcutShell = {RealSetLocalizedName};
// The working copy that CreateShortcut calls through. The constant table above stays unchanged, so
// the real function can be put back after a replacement.
SHORTCUT_SHELL_TABLE g_shortcutShell = g_realShortcutShell;

// Converts from the system ANSI code page. A failed conversion gives an empty string.
std::wstring Widen(LPCSTR psz)
{
    // With a length of -1 the count includes the terminating null: "abc" gives 4, four characters
    // are written, and the resize to 3 drops the null that the string object must not count as
    // text.
    int nChars = MultiByteToWideChar(CP_ACP, 0, psz, -1, NULL, 0);
    if (nChars <= 0)
        return std::wstring();
    std::wstring ws(nChars, L'\0');
    MultiByteToWideChar(CP_ACP, 0, psz, -1, &ws[0], nChars);
    ws.resize(nChars - 1);
    return ws;
}

// A shortcut name stays a file name in its folder: no separators, drive colon or dot names.
BOOL IsPlainShortcutName(LPCWSTR pszName)
{
    // An empty name would otherwise yield a file called just ".lnk".
    if (pszName[0] == L'\0' || wcscmp(pszName, L".") == 0 || wcscmp(pszName, L"..") == 0)
        return FALSE;
    return wcspbrk(pszName, L"\\/:") == NULL;
}

// Makes folder spellings comparable: "C:\Apps\\" becomes "C:\Apps". A single character is kept, so
// "\" does not turn into an empty string.
std::wstring WithoutTrailingBackslash(std::wstring ws)
{
    while (ws.size() > 1 && (ws.back() == L'\\' || ws.back() == L'/'))
        ws.pop_back();
    return ws;
}

// Shell folders and drive roots stay even when a removal leaves them empty.
BOOL IsProtectedFolder(LPCWSTR pszFolder)
{
    // The full path resolves relative parts and "..", so another spelling of a shell folder is
    // still recognized. A result of MAX_PATH or more means the buffer was too small. That case and
    // a failed call both count as protected, because a folder that cannot be identified must not
    // be removed.
    wchar_t szFull[MAX_PATH];
    DWORD dwLength = GetFullPathNameW(pszFolder, MAX_PATH, szFull, NULL);
    if (dwLength == 0 || dwLength >= MAX_PATH || PathIsRootW(szFull))
        return TRUE;
    const std::wstring full = WithoutTrailingBackslash(szFull);
    const int shellFolders[] = {CSIDL_PROGRAMS, CSIDL_COMMON_PROGRAMS, CSIDL_STARTMENU, CSIDL_COMMON_STARTMENU,
                                CSIDL_DESKTOPDIRECTORY, CSIDL_COMMON_DESKTOPDIRECTORY, CSIDL_STARTUP,
                                CSIDL_COMMON_STARTUP};
    for (int nFolder : shellFolders) {
        wchar_t szShell[MAX_PATH];
        // A shell folder that cannot be looked up is passed over and the remaining ones are still
        // compared.
        if (SUCCEEDED(SHGetFolderPathW(NULL, nFolder, NULL, SHGFP_TYPE_CURRENT, szShell)) &&
            lstrcmpiW(WithoutTrailingBackslash(szShell).c_str(), full.c_str()) == 0)
            return TRUE;
    }
    return FALSE;
}

} // namespace

// Returns a reference to the working table, so an assignment through it affects the next localized
// name that is set.
SHORTCUT_SHELL_TABLE& GetShortcutShell()
{
    return g_shortcutShell;
}

const SHORTCUT_SHELL_TABLE& GetRealShortcutShell()
{
    return g_realShortcutShell;
}

// Tries three places in order, and the first hit wins. For an install section "Main" these are the
// section named by its CreateShortCut line, then a section called CreateShortCut, then
// "Main.CreateShortCut". The buffer behind pszSection must hold INF_FIELD_SIZE characters. On
// FALSE it is left unwritten, so callers must not read it then.
BOOL CShortCut::GetShortcutSection(CInf& inf, LPCSTR pszInstallSection, LPSTR pszSection)
{
    LOG_SCOPE("CShortCut::GetShortcutSection : %s", pszInstallSection);
    char szField[INF_FIELD_SIZE];
    BOOL bRetVal = TRUE;
    if (inf.GetLineFieldWhere(pszInstallSection, kShortcutKey, 0, szField, 1, 0)) {
        lstrcpynA(pszSection, szField, INF_FIELD_SIZE);
    } else if (inf.GetLineFieldWhere(kShortcutKey, kShortcutKey, 0, szField, 0, 0)) {
        lstrcpynA(pszSection, kShortcutKey, INF_FIELD_SIZE);
    } else {
        CString csOwn = CString(pszInstallSection) + "." + kShortcutKey;
        bRetVal = inf.GetLineFieldWhere(csOwn, kShortcutKey, 0, szField, 1, 0);
        if (bRetVal)
            lstrcpynA(pszSection, csOwn, INF_FIELD_SIZE);
    }
    _log.Exit("CShortCut::GetShortcutSection : bRetVal = %d", bRetVal);
    return bRetVal;
}

// Handles the section line by line. A line that is skipped or whose link fails does not stop the
// ones after it, and failures are only logged, since nothing is returned.
void CShortCut::CreateShortcut(LPCSTR pszINIFileName, LPCSTR pszInstallSection)
{
    LOG_SCOPE("CShortCut::CreateShortcut");
    _log.Detail("pszINIFileName = %s", pszINIFileName ? pszINIFileName : "");
    _log.Detail("pszInstallSection = %s", pszInstallSection ? pszInstallSection : "");
    if (pszINIFileName == NULL || pszInstallSection == NULL)
        return;
    CInf inf;
    char szSection[INF_FIELD_SIZE];
    if (!inf.Initialize(pszINIFileName, TRUE) || !GetShortcutSection(inf, pszInstallSection, szSection))
        return;
    _log.Detail("szCreateShortcutSection = %s", szSection);
    // The index rises on skipped lines too, so a bad name cannot make the loop read the same line
    // forever.
    for (DWORD dwLine = 0;; ++dwLine) {
        wchar_t wszName[INF_WIDE_FIELD_CHARS];
        wchar_t wszFolder[INF_WIDE_FIELD_CHARS];
        if (!inf.GetLineFieldFromFileW(szSection, kShortcutKey, 0, wszName, 1, dwLine))
            break;
        _log.Detail("wszName = %S", wszName);
        // A missing folder field is turned into an empty string, because the code below reads the
        // buffer in either case.
        if (!inf.GetLineFieldFromFileW(szSection, kShortcutKey, 0, wszFolder, 2, dwLine))
            wszFolder[0] = L'\0';
        _log.Detail("wszName = %S", wszFolder);
        if (!IsPlainShortcutName(wszName)) {
            _log.Failure("CShortCut::CreateShortcut : not a plain shortcut name, line skipped");
            continue;
        }
        // Creates missing parent folders as well, which saving the link would not do. The result
        // is not needed: an existing folder is also reported as an error code, and a folder that
        // is really missing makes the save fail.
        if (wszFolder[0] != L'\0')
            SHCreateDirectoryExW(NULL, wszFolder, NULL);
        char szIcon[INF_FIELD_SIZE] = "";
        char szTarget[INF_FIELD_SIZE] = "";
        char szArgs[INF_FIELD_SIZE] = "";
        char szDescription[INF_FIELD_SIZE] = "";
        char szModule[INF_FIELD_SIZE] = "";
        char szResId[INF_FIELD_SIZE] = "";
        // Fields 3, 4, 5 and 8 are optional, and each falls back to an empty string. Fields 6 and
        // 7 are read further down, after the link has been made.
        if (!inf.GetLineFieldWhere(szSection, kShortcutKey, 0, szIcon, 3, dwLine))
            szIcon[0] = '\0';
        if (!inf.GetLineFieldWhere(szSection, kShortcutKey, 0, szTarget, 4, dwLine))
            szTarget[0] = '\0';
        if (!inf.GetLineFieldWhere(szSection, kShortcutKey, 0, szArgs, 5, dwLine))
            szArgs[0] = '\0';
        if (!inf.GetLineFieldWhere(szSection, kShortcutKey, 0, szDescription, 8, dwLine))
            szDescription[0] = '\0';
        CreateShortcut(wszName, wszFolder, szIcon, szTarget, szArgs, szDescription);

        // A localized name needs both the module and the resource number. A module field of blanks
        // alone counts as absent, which is what the trimmed copy is for.
        BOOL bModule = inf.GetLineFieldWhere(szSection, kShortcutKey, 0, szModule, 6, dwLine);
        BOOL bResId = inf.GetLineFieldWhere(szSection, kShortcutKey, 0, szResId, 7, dwLine);
        CString csModule(szModule);
        csModule.Trim();
        if (bModule && bResId && !csModule.IsEmpty()) {
            // The shell keys localized names by file name, so the name goes on the .lnk file itself.
            std::wstring linkFile = std::wstring(wszFolder) + L"\\" + wszName + L".lnk";
            HRESULT hr = GetShortcutShell().pfnSetLocalizedName(linkFile.c_str(), Widen(szModule).c_str(),
                                                                atoi(szResId));
            if (SUCCEEDED(hr))
                _log.Detail("SHSetLocalizedName OK");
            else
                _log.Failure("SHSetLocalizedName Failed = %ld", static_cast<long>(hr));
        }
    }
    inf.CloseInf();
}

// Builds one link and returns TRUE only when the file was saved. The name and path go straight
// into string objects and must not be NULL, while the description may be NULL or empty and is then
// not set.
BOOL CShortCut::CreateShortcut(LPCWSTR pszName, LPCWSTR pszPath, LPCSTR pszIcon, LPCSTR pszFilePath,
                               LPCSTR pszFileArgs, LPCSTR pszDescription)
{
    LOG_SCOPE("CShortCut::CreateShortcut");
    _log.Detail("pszName = %S", pszName);
    _log.Detail("pszPath = %S", pszPath);
    _log.Detail("pszIcon = %s", pszIcon);
    _log.Detail("pszFilePath = %s", pszFilePath);
    _log.Detail("pszFileArgs = %s", pszFileArgs);
    // Declared before the COM references so that it is destroyed after them. The interfaces must
    // be released while COM is still available on this thread.
    CComApartment apartment;
    BOOL bRetVal = FALSE;
    CComRef<IShellLinkW> link;
    HRESULT hr = CoCreateInstance(CLSID_ShellLink, NULL, CLSCTX_INPROC_SERVER, IID_IShellLinkW, link.ReceiveVoid());
    if (SUCCEEDED(hr)) {
        const std::wstring target = Widen(pszFilePath);
        link->SetPath(target.c_str());
        if (pszDescription != NULL && pszDescription[0] != '\0')
            link->SetDescription(Widen(pszDescription).c_str());
        link->SetArguments(Widen(pszFileArgs).c_str());
        link->SetShowCmd(SW_SHOWNORMAL);
        link->SetIconLocation(Widen(pszIcon).c_str(), 0);
        // The program starts in its own folder: for "C:\App\run.exe" the last backslash is at
        // index 6, which gives "C:\App". A target without a backslash gets an empty working
        // directory.
        const size_t nSlash = target.rfind(L'\\');
        link->SetWorkingDirectory(nSlash == std::wstring::npos ? L"" : target.substr(0, nSlash).c_str());
        CComRef<IPersistFile> file;
        hr = link->QueryInterface(IID_IPersistFile, file.ReceiveVoid());
        if (SUCCEEDED(hr)) {
            const std::wstring linkFile = std::wstring(pszPath) + L"\\" + pszName + L".lnk";
            // Writes the file to disk, replacing a link of the same name, so running the section
            // again refreshes the shortcut.
            hr = file->Save(linkFile.c_str(), TRUE);
        }
        bRetVal = SUCCEEDED(hr);
    }
    _log.Exit("CShortCut::CreateShortcut : bRetVal = %d", bRetVal);
    return bRetVal;
}

// Returns TRUE when at least one link file was deleted. An unusable INI file or a missing section
// gives FALSE, as does a run that finds nothing to delete.
BOOL CShortCut::DeleteShortcut(LPCSTR pszINIFileName, LPCSTR pszInstallSection)
{
    LOG_SCOPE("CShortCut::DeleteShortcut");
    BOOL bRetVal = FALSE;
    CInf inf;
    char szSection[INF_FIELD_SIZE];
    if (pszINIFileName == NULL || pszInstallSection == NULL || !inf.Initialize(pszINIFileName, TRUE) ||
        !GetShortcutSection(inf, pszInstallSection, szSection)) {
        _log.Exit("CShortCut::DeleteShortcut : bRetVal = %d", bRetVal);
        return bRetVal;
    }
    // An empty string marks the common Programs folder as unknown, and the two paths based on it
    // are then left out.
    wchar_t wszPrograms[MAX_PATH] = L"";
    if (FAILED(SHGetFolderPathW(NULL, CSIDL_COMMON_PROGRAMS, NULL, SHGFP_TYPE_CURRENT, wszPrograms)))
        wszPrograms[0] = L'\0';
    CFileUtils files;
    for (DWORD dwLine = 0;; ++dwLine) {
        wchar_t wszName[INF_WIDE_FIELD_CHARS];
        wchar_t wszFolder[INF_WIDE_FIELD_CHARS];
        if (!inf.GetLineFieldFromFileW(szSection, kShortcutKey, 0, wszName, 1, dwLine))
            break;
        // A line without a folder is passed over completely, including the common Programs
        // locations.
        if (!inf.GetLineFieldFromFileW(szSection, kShortcutKey, 0, wszFolder, 2, dwLine) || wszFolder[0] == L'\0')
            continue;
        // Applies the same rule as creation. A name such as "..\Other\App" would otherwise delete
        // a link outside the listed folder.
        if (!IsPlainShortcutName(wszName)) {
            _log.Failure("CShortCut::DeleteShortcut : not a plain shortcut name, line skipped");
            continue;
        }
        // The link is looked for in its listed folder, directly under the common Programs folder
        // and in the fixed subfolder there. Entries left empty are skipped by the loop below.
        std::wstring paths[3] = {std::wstring(wszFolder) + L"\\" + wszName + L".lnk", std::wstring(), std::wstring()};
        if (wszPrograms[0] != L'\0') {
            paths[1] = std::wstring(wszPrograms) + L"\\" + wszName + L".lnk";
            paths[2] = std::wstring(wszPrograms) + kCommonProgramsSubFolder + wszName + L".lnk";
        }
        // The files go first because only an empty folder can be removed. When several lines share
        // a folder, it disappears with the last link in it.
        for (const std::wstring& path : paths) {
            if (!path.empty() && (files.DeleteAFile(path.c_str(), 0) & DELETE_FILE_DONE))
                bRetVal = TRUE;
        }
        // An uninstall leaves no empty folder of its own behind; RemoveDirectory keeps a folder
        // that still holds anything.
        if (!IsProtectedFolder(wszFolder))
            RemoveDirectoryW(wszFolder);
    }
    inf.CloseInf();
    _log.Exit("CShortCut::DeleteShortcut : bRetVal = %d", bRetVal);
    return bRetVal;
}
