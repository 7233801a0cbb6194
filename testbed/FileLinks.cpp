// Links in the prefix. Wine makes no junctions (FSCTL_SET_REPARSE_POINT is refused), but it shows
// a Unix symbolic link as a reparse point and follows it like one: that is made with the host's
// own "ln", started through Wine, which runs Unix programs too (without a waitable end: the result
// is polled).
#include "testbed/FileLinks.h"

#include <windows.h>
#include <winioctl.h>

#include <cstring>
#include <vector>

namespace testbed {

namespace {

const DWORD kLinkWaitMs = 10000;

typedef char*(CDECL* UnixFileNameFunc)(LPCWSTR);
typedef WCHAR*(CDECL* DosFileNameFunc)(const char*);

std::wstring Widen(const std::string& text)
{
    std::wstring wide(text.size() + 1, L'\0');
    int n = MultiByteToWideChar(CP_ACP, 0, text.c_str(), -1, &wide[0], static_cast<int>(wide.size()));
    wide.resize(n > 0 ? n - 1 : 0);
    return wide;
}

std::string UnixPath(const std::string& path)
{
    auto pfn = reinterpret_cast<UnixFileNameFunc>(GetProcAddress(GetModuleHandleA("kernel32.dll"), "wine_get_unix_file_name"));
    if (pfn == nullptr)
        return std::string();
    char* psz = pfn(Widen(path).c_str());
    if (psz == nullptr)
        return std::string();
    std::string text(psz);
    HeapFree(GetProcessHeap(), 0, psz);
    return text;
}

std::string DosPath(const char* pszUnix)
{
    auto pfn = reinterpret_cast<DosFileNameFunc>(GetProcAddress(GetModuleHandleA("kernel32.dll"), "wine_get_dos_file_name"));
    if (pfn == nullptr)
        return std::string();
    WCHAR* psz = pfn(pszUnix);
    if (psz == nullptr)
        return std::string();
    char szPath[MAX_PATH] = "";
    WideCharToMultiByte(CP_ACP, 0, psz, -1, szPath, MAX_PATH, nullptr, nullptr);
    HeapFree(GetProcessHeap(), 0, psz);
    return szPath;
}

// Starts a host program with Unix path arguments (in double quotes, split as Windows splits a
// command line: none of the test paths holds a quote).
bool StartHostProgram(const char* pszProgram, const std::string& args)
{
    std::string program = DosPath(pszProgram);
    if (program.empty())
        return false;
    std::string commandLine = "\"" + program + "\" " + args;
    std::vector<char> line(commandLine.begin(), commandLine.end());
    line.push_back('\0');
    STARTUPINFOA si = {};
    si.cb = sizeof(si);
    PROCESS_INFORMATION pi = {};
    if (!CreateProcessA(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi))
        return false;
    CloseHandle(pi.hThread);
    CloseHandle(pi.hProcess);
    return true;
}

bool WaitForAttributes(const std::string& path, bool (*pfnDone)(DWORD))
{
    for (DWORD waited = 0; waited < kLinkWaitMs; waited += 50) {
        if (pfnDone(GetFileAttributesA(path.c_str())))
            return true;
        Sleep(50);
    }
    return false;
}

// A junction, where the platform makes them (Windows): a folder whose reparse data names the target.
bool MakeJunction(const std::string& linkPath, const std::string& targetPath)
{
    if (!CreateDirectoryA(linkPath.c_str(), nullptr))
        return false;
    HANDLE hLink = CreateFileA(linkPath.c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                               FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    bool made = false;
    if (hLink != INVALID_HANDLE_VALUE) {
        const std::wstring substitute = L"\\??\\" + Widen(targetPath);
        const std::wstring print = Widen(targetPath);
        const WORD cbSubstitute = static_cast<WORD>(substitute.size() * sizeof(WCHAR));
        const WORD cbPrint = static_cast<WORD>(print.size() * sizeof(WCHAR));
        std::vector<BYTE> buffer(16 + cbSubstitute + cbPrint + 4, 0);
        auto put16 = [&buffer](size_t offset, WORD value) { memcpy(&buffer[offset], &value, sizeof(value)); };
        const DWORD tag = IO_REPARSE_TAG_MOUNT_POINT;
        memcpy(&buffer[0], &tag, sizeof(tag));
        put16(4, static_cast<WORD>(buffer.size() - 8));
        put16(8, 0);
        put16(10, cbSubstitute);
        put16(12, static_cast<WORD>(cbSubstitute + sizeof(WCHAR)));
        put16(14, cbPrint);
        memcpy(&buffer[16], substitute.c_str(), cbSubstitute);
        memcpy(&buffer[16 + cbSubstitute + sizeof(WCHAR)], print.c_str(), cbPrint);
        DWORD returned = 0;
        made = DeviceIoControl(hLink, FSCTL_SET_REPARSE_POINT, buffer.data(), static_cast<DWORD>(buffer.size()),
                               nullptr, 0, &returned, nullptr) != FALSE;
        CloseHandle(hLink);
    }
    if (!made)
        RemoveDirectoryA(linkPath.c_str());
    return made;
}

} // namespace

bool MakeLink(const std::string& linkPath, const std::string& targetPath)
{
    DWORD targetAttributes = GetFileAttributesA(targetPath.c_str());
    if (targetAttributes != INVALID_FILE_ATTRIBUTES && (targetAttributes & FILE_ATTRIBUTE_DIRECTORY) &&
        MakeJunction(linkPath, targetPath))
        return true;
    std::string unixLink = UnixPath(linkPath);
    std::string unixTarget = UnixPath(targetPath);
    if (unixLink.empty() || unixTarget.empty() || !StartHostProgram("/bin/ln", "-s \"" + unixTarget + "\" \"" + unixLink + "\""))
        return false;
    return WaitForAttributes(linkPath, [](DWORD attributes) {
        return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
    });
}

bool RemoveLink(const std::string& linkPath)
{
    // Wine's RemoveDirectory on a Unix link removes the folder it leads to, and a link whose target
    // is gone is no longer seen at all: the host removes it, and the folder listing tells when.
    std::string unixLink = UnixPath(linkPath);
    if (unixLink.empty()) {
        DWORD attributes = GetFileAttributesA(linkPath.c_str());
        if (attributes == INVALID_FILE_ATTRIBUTES)
            return true;
        return (attributes & FILE_ATTRIBUTE_REPARSE_POINT) && RemoveDirectoryA(linkPath.c_str());
    }
    if (!StartHostProgram("/bin/rm", "-f \"" + unixLink + "\""))
        return false;
    for (DWORD waited = 0; waited < kLinkWaitMs; waited += 50) {
        WIN32_FIND_DATAA fd;
        HANDLE hFind = FindFirstFileA(linkPath.c_str(), &fd);
        if (hFind == INVALID_HANDLE_VALUE)
            return true;
        FindClose(hFind);
        Sleep(50);
    }
    return false;
}

bool MakeHardLink(const std::string& secondName, const std::string& existingFile)
{
    return CreateHardLinkA(secondName.c_str(), existingFile.c_str(), nullptr) != FALSE;
}

} // namespace testbed
