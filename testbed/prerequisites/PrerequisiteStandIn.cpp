// The test bed's stand-in for the prerequisite packages (a .NET Framework installer, the DirectX
// redistributable and its set-up program, a hotfix). Each run appends "<its file name> <its
// arguments>" to the file that TESTBED_PREREQ_RECORD names. What it then does is told through the
// environment, so that one program serves every package:
//   TESTBED_PREREQ_WRITES  "<file name>|<HKLM key>|<value>|DWORD:<n> or SZ:<text>" entries separated
//                          by ";": a run whose own file name is <file name> writes that value (64-bit
//                          view), as the real package leaves its key.
//   a "/T:<folder>" argument: a redistributable's quiet extraction; the run copies itself into that
//                          folder as DXSETUP.EXE, the set-up program such a package leaves.
//   TESTBED_PREREQ_LINGER  "<file name>|<ms>": a run whose own file name is <file name> leaves a
//                          process behind, as a set-up program may: a copy of itself that holds the
//                          run's current folder and its own file, neither shared for deletion, for
//                          <ms> milliseconds. The run ends only once they are held.
// Plain Win32, no product code.
#include <windows.h>

#include <cstdlib>
#include <cstring>
#include <string>

namespace {

std::string Env(const char* pszName)
{
    char szValue[4096];
    DWORD cch = GetEnvironmentVariableA(pszName, szValue, sizeof szValue);
    return cch > 0 && cch < sizeof szValue ? std::string(szValue, cch) : std::string();
}

std::string OwnPath()
{
    char szPath[MAX_PATH] = {};
    GetModuleFileNameA(nullptr, szPath, MAX_PATH);
    return szPath;
}

std::string FileNameOf(const std::string& path)
{
    size_t pos = path.find_last_of("\\/");
    return pos == std::string::npos ? path : path.substr(pos + 1);
}

// The arguments: the command line after the program's own (quoted or plain) text.
std::string Arguments()
{
    const char* p = GetCommandLineA();
    if (*p == '"') {
        p = strchr(p + 1, '"');
        p = p != nullptr ? p + 1 : "";
    } else {
        while (*p != '\0' && *p != ' ')
            ++p;
    }
    while (*p == ' ')
        ++p;
    return p;
}

void Record(const std::string& line)
{
    const std::string path = Env("TESTBED_PREREQ_RECORD");
    if (path.empty())
        return;
    HANDLE hFile = CreateFileA(path.c_str(), FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                               OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (hFile == INVALID_HANDLE_VALUE)
        return;
    const std::string text = line + "\r\n";
    DWORD dwWritten = 0;
    WriteFile(hFile, text.data(), static_cast<DWORD>(text.size()), &dwWritten, nullptr);
    CloseHandle(hFile);
}

void WriteValue(const std::string& key, const std::string& name, const std::string& data)
{
    HKEY hKey = nullptr;
    if (RegCreateKeyExA(HKEY_LOCAL_MACHINE, key.c_str(), 0, nullptr, 0, KEY_SET_VALUE | KEY_WOW64_64KEY, nullptr,
                        &hKey, nullptr) != ERROR_SUCCESS)
        return;
    if (data.compare(0, 6, "DWORD:") == 0) {
        DWORD dw = strtoul(data.c_str() + 6, nullptr, 0);
        RegSetValueExA(hKey, name.c_str(), 0, REG_DWORD, reinterpret_cast<const BYTE*>(&dw), sizeof dw);
    } else if (data.compare(0, 3, "SZ:") == 0) {
        const std::string text = data.substr(3);
        RegSetValueExA(hKey, name.c_str(), 0, REG_SZ, reinterpret_cast<const BYTE*>(text.c_str()),
                       static_cast<DWORD>(text.size() + 1));
    }
    RegCloseKey(hKey);
}

void ApplyWrites(const std::string& ownName)
{
    std::string list = Env("TESTBED_PREREQ_WRITES");
    size_t start = 0;
    while (start < list.size()) {
        size_t end = list.find(';', start);
        if (end == std::string::npos)
            end = list.size();
        const std::string entry = list.substr(start, end - start);
        start = end + 1;
        size_t a = entry.find('|');
        size_t b = a == std::string::npos ? a : entry.find('|', a + 1);
        size_t c = b == std::string::npos ? b : entry.find('|', b + 1);
        if (c == std::string::npos || lstrcmpiA(entry.substr(0, a).c_str(), ownName.c_str()) != 0)
            continue;
        WriteValue(entry.substr(a + 1, b - a - 1), entry.substr(b + 1, c - b - 1), entry.substr(c + 1));
    }
}

void ExtractSelf(const std::string& arguments)
{
    size_t pos = arguments.find("/T:");
    if (pos == std::string::npos)
        return;
    std::string folder = arguments.substr(pos + 3);
    if (!folder.empty() && folder[0] == '"') {
        size_t end = folder.find('"', 1);
        folder = folder.substr(1, end == std::string::npos ? std::string::npos : end - 1);
    } else {
        folder = folder.substr(0, folder.find(' '));
    }
    CopyFileA(OwnPath().c_str(), (folder + "\\DXSETUP.EXE").c_str(), FALSE);
}

const char kLingerArgument[] = "--linger ";

// The process left behind: holds its current folder and its own file, tells the run that started
// it through the event named on its command line, then holds them for the time given.
int Linger(const std::string& arguments)
{
    const std::string rest = arguments.substr(sizeof kLingerArgument - 1);
    const DWORD dwMs = strtoul(rest.c_str(), nullptr, 10);
    const size_t space = rest.find(' ');
    char szFolder[MAX_PATH] = {};
    GetCurrentDirectoryA(MAX_PATH, szFolder);
    HANDLE hFolder = CreateFileA(szFolder, FILE_LIST_DIRECTORY, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                 OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    HANDLE hFile = CreateFileA(OwnPath().c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                               FILE_ATTRIBUTE_NORMAL, nullptr);
    if (space != std::string::npos) {
        HANDLE hHeld = OpenEventA(EVENT_MODIFY_STATE, FALSE, rest.substr(space + 1).c_str());
        if (hHeld != nullptr) {
            SetEvent(hHeld);
            CloseHandle(hHeld);
        }
    }
    Sleep(dwMs);
    if (hFile != INVALID_HANDLE_VALUE)
        CloseHandle(hFile);
    if (hFolder != INVALID_HANDLE_VALUE)
        CloseHandle(hFolder);
    return 0;
}

void LeaveProcessBehind(const std::string& ownName)
{
    const std::string entry = Env("TESTBED_PREREQ_LINGER");
    const size_t bar = entry.find('|');
    if (bar == std::string::npos || lstrcmpiA(entry.substr(0, bar).c_str(), ownName.c_str()) != 0)
        return;
    const std::string eventName = "TestbedPrereqLinger" + std::to_string(GetCurrentProcessId());
    HANDLE hHeld = CreateEventA(nullptr, TRUE, FALSE, eventName.c_str());
    std::string commandLine = "\"" + OwnPath() + "\" " + kLingerArgument + entry.substr(bar + 1) + " " + eventName;
    STARTUPINFOA si = {};
    si.cb = sizeof si;
    PROCESS_INFORMATION pi = {};
    if (CreateProcessA(nullptr, &commandLine[0], nullptr, nullptr, FALSE, DETACHED_PROCESS, nullptr, nullptr, &si,
                       &pi)) {
        HANDLE waits[] = {hHeld, pi.hProcess};
        WaitForMultipleObjects(2, waits, FALSE, INFINITE);
        CloseHandle(pi.hThread);
        CloseHandle(pi.hProcess);
    }
    if (hHeld != nullptr)
        CloseHandle(hHeld);
}

} // namespace

int main()
{
    const std::string ownName = FileNameOf(OwnPath());
    const std::string arguments = Arguments();
    if (arguments.compare(0, sizeof kLingerArgument - 1, kLingerArgument) == 0)
        return Linger(arguments);
    Record(ownName + " " + arguments);
    ExtractSelf(arguments);
    ApplyWrites(ownName);
    LeaveProcessBehind(ownName);
    return 0;
}
