// Where the program runs from and the system folders it works in.
#include "foundation/system/SystemFolders.h"

#include "foundation/registry/CRegistryKey.h"
#include "foundation/registry/RegistryView.h"

#include <string.h>

#include <string>
#include <vector>

namespace {

// Finds the running program's path, the Windows folders and the native Program Files folder, and
// judges by text comparison where a path lies. GetModulePath reads the path at whatever length;
// ReadModulePath narrows it to a MAX_PATH buffer for the functions that cut out the folder or file
// name or test the install location. The functions built on the Windows folder ask the system for
// it on each call and refuse a length of 0 or of MAX_PATH and more. No state is kept between
// calls, so they can come in any order.
const char kWindowsTempName[] = "\\TEMP\\";
const char kCurrentVersionKey[] = "Software\\Microsoft\\Windows\\CurrentVersion";
// Folder names under which the maker's products install.
const char* const kMakerFolderNames[] = {"TELVORIC", "HALDIMERE"};

// The running program's full path; FALSE when it is missing or longer than the buffer.
BOOL ReadModulePath(char (&szPath)[MAX_PATH])
{
    CString csPath = GetModulePath();
    // A path of 259 characters still fits with its terminator; one of 260 does not.
    if (csPath.IsEmpty() || csPath.GetLength() >= MAX_PATH)
        return FALSE;
    memcpy(szPath, csPath.GetString(), csPath.GetLength() + 1);
    return TRUE;
}

std::string UpperCased(LPCSTR pszText)
{
    std::string text(pszText);
    // An empty string has no first character to pass by address, so it skips the call.
    if (!text.empty()) {
        CharUpperBuffA(&text[0], static_cast<DWORD>(text.size()));
    }
    return text;
}

BOOL CopyIfFits(const std::string& text, LPSTR pszOut, DWORD cchOut)
{
    // The size is checked before anything is written, so a refused text leaves the buffer
    // unchanged. "C:\" needs cchOut of at least 4.
    if (pszOut == NULL || text.size() + 1 > cchOut) {
        return FALSE;
    }
    memcpy(pszOut, text.c_str(), text.size() + 1);
    return TRUE;
}

} // namespace

CString GetModulePath()
{
    std::vector<char> buffer(MAX_PATH);
    for (;;) {
        DWORD dwLength = GetModuleFileNameA(NULL, buffer.data(), (DWORD)buffer.size());
        if (dwLength == 0)
            return CString();
        // A truncated path is reported with the full buffer size, so only a smaller length proves
        // that the path is whole. Otherwise the buffer grows from 260 to 520, 1040 and so on.
        if (dwLength < buffer.size())
            return CString(buffer.data(), (int)dwLength);
        buffer.resize(buffer.size() * 2);
    }
}

BOOL GetModuleFolder(LPSTR pszPath, BOOL bWithoutBackslash)
{
    char szModule[MAX_PATH];
    if (!ReadModulePath(szModule)) {
        pszPath[0] = '\0';
        return FALSE;
    }
    char* pszLastBackslash = strrchr(szModule, '\\');
    if (pszLastBackslash != NULL) {
        // "C:\App\a.exe" is cut to "C:\App\", or to "C:\App" when the backslash itself is
        // overwritten.
        pszLastBackslash[bWithoutBackslash ? 0 : 1] = '\0';
    }
    memcpy(pszPath, szModule, strlen(szModule) + 1);
    return TRUE;
}

BOOL GetModuleFileNameOnly(LPSTR pszName)
{
    char szModule[MAX_PATH];
    if (!ReadModulePath(szModule)) {
        pszName[0] = '\0';
        return FALSE;
    }
    const char* pszLastBackslash = strrchr(szModule, '\\');
    const char* pszFileName = pszLastBackslash != NULL ? pszLastBackslash + 1 : szModule;
    memmove(pszName, pszFileName, strlen(pszFileName) + 1);
    return TRUE;
}

BOOL GetWindowsTempFolder(LPSTR pszPath, DWORD cchPath, BOOL bCreate)
{
    char szWindows[MAX_PATH];
    UINT cchWindows = GetWindowsDirectoryA(szWindows, MAX_PATH);
    if (cchWindows == 0 || cchWindows >= MAX_PATH) {
        return FALSE;
    }
    std::string temp = std::string(szWindows) + kWindowsTempName;
    if (!CopyIfFits(temp, pszPath, cchPath)) {
        return FALSE;
    }
    // The result tells that the path was built; whether the folder could be created does not enter
    // into it.
    if (bCreate && GetFileAttributesA(pszPath) == INVALID_FILE_ATTRIBUTES) {
        CreateDirectoryA(pszPath, NULL);
    }
    return TRUE;
}

// Splits off the last two parts of the path and compares the rest with the temporary folder. For
// "C:\Windows\TEMP\abc\x.exe" nFile is 19 and nFolder 15, which gives the folder "abc" and the
// start "C:\Windows\TEMP\".
BOOL LiesInWindowsTempCopyFolder(LPCSTR pszPath)
{
    char szTemp[MAX_PATH] = {};
    const std::string path(pszPath != NULL ? pszPath : "");
    const size_t nFile = path.rfind('\\');
    // nFile must be above 0 because the next search starts at nFile - 1; a path ending in a
    // backslash names no file.
    if (nFile == std::string::npos || nFile == 0 || nFile + 1 == path.size())
        return FALSE;
    const size_t nFolder = path.rfind('\\', nFile - 1);
    if (nFolder == std::string::npos || nFolder + 1 == nFile || !GetWindowsTempFolder(szTemp, MAX_PATH, FALSE))
        return FALSE;
    const std::string folder = path.substr(nFolder + 1, nFile - nFolder - 1);
    // "." and ".." would name the temporary folder itself or its parent, not a folder of its own.
    return folder != "." && folder != ".." && lstrcmpiA(path.substr(0, nFolder + 1).c_str(), szTemp) == 0;
}

BOOL GetWindowsDrive(LPSTR pszDrive, DWORD cchDrive)
{
    char szWindows[MAX_PATH];
    UINT cchWindows = GetWindowsDirectoryA(szWindows, MAX_PATH);
    if (cchWindows == 0 || cchWindows >= MAX_PATH) {
        return FALSE;
    }
    std::string drive(szWindows);
    size_t firstBackslash = drive.find('\\');
    if (firstBackslash != std::string::npos) {
        // "C:\Windows" has its first backslash at 2 and is cut to three characters, "C:\".
        drive.resize(firstBackslash + 1);
    }
    return CopyIfFits(drive, pszDrive, cchDrive);
}

BOOL IsInstalledFolderPath(LPCSTR pszModulePath, LPCSTR pszProgramFilesDir)
{
    if (pszModulePath == NULL || pszProgramFilesDir == NULL || pszProgramFilesDir[0] == '\0') {
        return FALSE;
    }
    // kMakerFolderNames is already in upper case, so only the two paths need converting; new names
    // there must be upper case too.
    std::string modulePath = UpperCased(pszModulePath);
    if (modulePath.find(UpperCased(pszProgramFilesDir)) == std::string::npos) {
        return FALSE;
    }
    for (const char* pszMaker : kMakerFolderNames) {
        if (modulePath.find(pszMaker) != std::string::npos) {
            return TRUE;
        }
    }
    return FALSE;
}

BOOL GetNativeProgramFilesFolder(CString& csFolder)
{
    CRegistryKey key(HKEY_LOCAL_MACHINE, GetSystemKeyView());
    CString csRead;
    // Reading into a local string first keeps csFolder unchanged on failure.
    if (key.ReadString(kCurrentVersionKey, "ProgramFilesDir", csRead) == 0 || csRead.GetLength() > MAX_PATH) {
        return FALSE;
    }
    csFolder = csRead;
    return TRUE;
}

BOOL IsRunFromInstalledFolder()
{
    char szModule[MAX_PATH];
    if (!ReadModulePath(szModule)) {
        return FALSE;
    }
    // The 64-bit view's folder ("C:\Program Files") is also the start of the 32-bit one
    // ("C:\Program Files (x86)"), so either install location is recognised.
    CString csProgramFiles;
    if (!GetNativeProgramFilesFolder(csProgramFiles)) {
        return FALSE;
    }
    return IsInstalledFolderPath(szModule, csProgramFiles);
}

BOOL GetWindowsFolderText(CString& csFolder)
{
    char szWindows[MAX_PATH];
    UINT uLength = GetWindowsDirectoryA(szWindows, MAX_PATH);
    if (uLength == 0 || uLength >= MAX_PATH)
        return FALSE;
    csFolder = szWindows;
    csFolder.TrimRight('\\');
    return TRUE;
}
