// Implementation of the test helpers; plain Win32, no product code, so a fault of the product
// cannot hide in the helpers that check it.
#include "testbed/TestBed.h"

#include "testbed/FileLinks.h"
#include "testbed/WaitScale.h"

#include <shellapi.h>
#include <atomic>
#include <cstdio>
#include <vector>

namespace testbed {

// A folder that is missing or cannot be listed gives the same empty set as one without files.
std::set<std::string> FilesIn(const std::string& folder)
{
    std::set<std::string> names;
    WIN32_FIND_DATAA data;
    HANDLE hFind = FindFirstFileA((folder + "\\*").c_str(), &data);
    if (hFind == INVALID_HANDLE_VALUE)
        return names;
    do {
        if (!(data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY))
            names.insert(data.cFileName);
    } while (FindNextFileA(hFind, &data));
    FindClose(hFind);
    return names;
}

std::string UniqueName(const std::string& hint)
{
    // The counter separates names within the process, also between threads; the pid separates
    // processes running side by side, and the ticks a later process that gets the same pid.
    static std::atomic<unsigned> counter{0};
    // The text is cut after 95 characters, from the end, where the unique parts stand. Those need
    // at most 33 (three numbers of up to 10 digits and three dashes), so a hint of up to 62
    // characters keeps the name whole.
    char buf[96];
    std::snprintf(buf, sizeof buf, "%s-%lu-%u-%lu", hint.c_str(), GetCurrentProcessId(),
                  counter.fetch_add(1), GetTickCount());
    return buf;
}

bool RemoveTree(const std::string& path)
{
    // A link goes itself: what it leads to belongs to someone else.
    DWORD attributes = GetFileAttributesA(path.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_REPARSE_POINT))
        return RemoveLink(path);
    WIN32_FIND_DATAA fd;
    HANDLE h = FindFirstFileA((path + "\\*").c_str(), &fd);
    if (h != INVALID_HANDLE_VALUE) {
        do {
            std::string name = fd.cFileName;
            if (name == "." || name == "..")
                continue;
            std::string full = path + "\\" + name;
            // Asked before the directory bit, because a link to a folder carries both bits and
            // only the link may go.
            if (fd.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) {
                RemoveLink(full);
            } else if (fd.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
                RemoveTree(full);
            } else {
                // DeleteFileA refuses a read-only file, so the attributes are reset first.
                SetFileAttributesA(full.c_str(), FILE_ATTRIBUTE_NORMAL);
                DeleteFileA(full.c_str());
            }
        } while (FindNextFileA(h, &fd));
        FindClose(h);
    }
    SetFileAttributesA(path.c_str(), FILE_ATTRIBUTE_NORMAL);
    RemoveDirectoryA(path.c_str());
    // The single deletions are not checked, since this last look answers for them all: one file
    // still held keeps its folder from being removed, and so each folder above it up to path. A
    // path that never existed gives true.
    return GetFileAttributesA(path.c_str()) == INVALID_FILE_ATTRIBUTES;
}

bool RemoveTreeWhenFree(const std::string& path, DWORD timeoutMs)
{
    const DWORD dwStart = GetTickCount();
    const DWORD dwBound = ScaledWait(timeoutMs);
    while (!RemoveTree(path)) {
        // The unsigned difference stays right when the tick count wraps: from 0xFFFFFFF0 to 0x10
        // it gives 0x20, or 32 ms. The tree is tried before the clock is read, so a timeout of 0
        // still makes one attempt.
        if (GetTickCount() - dwStart >= dwBound)
            return false;
        Sleep(50);
    }
    return true;
}

ScratchFolder::ScratchFolder(const std::string& hint)
{
    // This fails without harm when the folder is already there. It is shared by the scratch
    // folders and stays behind; the destructor removes only m_path.
    CreateDirectoryA("C:\\TestScratch", nullptr);
    m_path = "C:\\TestScratch\\" + UniqueName(hint);
    CreateDirectoryA(m_path.c_str(), nullptr);
}

ScratchFolder::ScratchFolder(const std::string& hint, const std::string& parent)
{
    // Both "C:\windows\Temp" and "C:\windows\Temp\" end up with one backslash before the name. The
    // parent must exist already, as CreateDirectoryA makes only the last folder of a path.
    m_path = parent + (!parent.empty() && parent.back() == '\\' ? "" : "\\") + UniqueName(hint);
    CreateDirectoryA(m_path.c_str(), nullptr);
}

ScratchFolder::~ScratchFolder() { RemoveTree(m_path); }

// RegCreateKeyExA also makes the missing keys of parent, which outlive this object; the destructor
// deletes from m_subKey downwards. A key that could not be made is not reported here.
ScratchRegKey::ScratchRegKey(REGSAM view, HKEY root, const std::string& parent)
    : m_root(root), m_view(view), m_subKey(parent + "\\" + UniqueName("k"))
{
    HKEY h = nullptr;
    if (RegCreateKeyExA(m_root, m_subKey.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS | m_view, nullptr,
                        &h, nullptr) == ERROR_SUCCESS)
        RegCloseKey(h);
}

// Deletes depth first, because Windows refuses to delete a key that still has subkeys. The view
// goes along at each level, so that opening and deleting reach the same side of the registry.
static void DeleteKeyTree(HKEY root, const std::string& subKey, REGSAM view)
{
    HKEY h = nullptr;
    if (RegOpenKeyExA(root, subKey.c_str(), 0, KEY_ALL_ACCESS | view, &h) != ERROR_SUCCESS)
        return;
    // The names are gathered before the first deletion: deleting during the enumeration would move
    // the later subkeys down an index, and the loop would step over some.
    std::vector<std::string> children;
    char name[256];
    for (DWORD i = 0;; ++i) {
        // The call overwrites len with the length of the name it found, so it must be set to the
        // full buffer size again for each subkey.
        DWORD len = sizeof name;
        if (RegEnumKeyExA(h, i, name, &len, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS)
            break;
        children.push_back(name);
    }
    RegCloseKey(h);
    for (const auto& c : children)
        DeleteKeyTree(root, subKey + "\\" + c, view);
    RegDeleteKeyExA(root, subKey.c_str(), view, 0);
}

ScratchRegKey::~ScratchRegKey() { DeleteKeyTree(m_root, m_subKey, m_view); }

std::string ScratchRegKey::RegExePath() const
{
    const char* root = m_root == HKEY_LOCAL_MACHINE ? "HKLM"
                     : m_root == HKEY_CURRENT_USER  ? "HKCU"
                     : m_root == HKEY_USERS         ? "HKU"
                     : m_root == HKEY_CLASSES_ROOT  ? "HKCR" : "?";
    return std::string(root) + "\\" + m_subKey;
}

namespace {
struct Handle {
    HANDLE h = nullptr;
    ~Handle() { if (h && h != INVALID_HANDLE_VALUE) CloseHandle(h); }
};

// Does the work of RunProgram and RunCapture. A null output means no pipe and no inherited
// handles; otherwise stdout and stderr share one pipe, which keeps their texts in the order they
// were written.
long RunWithPipe(const std::string& commandLine, std::string* output, DWORD timeoutMs,
                 const std::string& currentDir)
{
    SECURITY_ATTRIBUTES sa{sizeof sa, nullptr, TRUE};
    Handle readEnd, writeEnd;
    STARTUPINFOA si{};
    si.cb = sizeof si;
    if (output) {
        if (!CreatePipe(&readEnd.h, &writeEnd.h, &sa, 0))
            return -1;
        // The pipe's ends are both created inheritable, but the child should get only the write
        // end.
        SetHandleInformation(readEnd.h, HANDLE_FLAG_INHERIT, 0);
        si.dwFlags = STARTF_USESTDHANDLES;
        si.hStdOutput = writeEnd.h;
        si.hStdError = writeEnd.h;
        si.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
    }
    PROCESS_INFORMATION pi{};
    // CreateProcessA takes the command line as a writable buffer, so the text is copied and given
    // its closing zero.
    std::vector<char> cmd(commandLine.begin(), commandLine.end());
    cmd.push_back('\0');
    if (!CreateProcessA(nullptr, cmd.data(), nullptr, nullptr, output != nullptr, 0, nullptr,
                        currentDir.empty() ? nullptr : currentDir.c_str(), &si, &pi))
        return -1;
    Handle process, thread;
    process.h = pi.hProcess;
    thread.h = pi.hThread;
    if (output) {
        // While this process holds a write end of its own, ReadFile would never report the end of
        // the pipe. The member is cleared so that the destructor does not close the handle a
        // second time.
        CloseHandle(writeEnd.h);
        writeEnd.h = nullptr;
        char buf[4096];
        DWORD got = 0;
        // The pipe is emptied before the wait for the process, because a program that fills the
        // pipe's buffer stops until someone reads and would never reach its end.
        while (ReadFile(readEnd.h, buf, sizeof buf, &got, nullptr) && got > 0)
            output->append(buf, got);
    }
    if (WaitForSingleObject(pi.hProcess, ScaledWait(timeoutMs)) != WAIT_OBJECT_0) {
        TerminateProcess(pi.hProcess, 1);
        return -2;
    }
    DWORD code = 0;
    GetExitCodeProcess(pi.hProcess, &code);
    // An exit code of 0xFFFFFFFF arrives as -1 and 0xFFFFFFFE as -2, the same values that stand
    // for a failed start and a timeout.
    return static_cast<long>(code);
}
} // namespace

long RunProgram(const std::string& commandLine, DWORD timeoutMs, const std::string& currentDir)
{
    return RunWithPipe(commandLine, nullptr, timeoutMs, currentDir);
}

long RunCapture(const std::string& commandLine, std::string& output, DWORD timeoutMs)
{
    output.clear();
    return RunWithPipe(commandLine, &output, timeoutMs, std::string());
}

long RegQuery(const std::string& args, const std::string& view, std::string& output)
{
    // Under WOW64 this path goes through Sysnative and starts the 64-bit reg.exe, so an empty view
    // means the 64-bit registry in both builds.
    std::string cmd = "\"" + NativeSystemFolder() + "\\reg.exe\" query " + args;
    if (!view.empty())
        cmd += " /reg:" + view;
    return RunCapture(cmd, output);
}

bool ReadTextFile(const std::string& path, std::string& text)
{
    text.clear();
    // All sharing is allowed, so a log can be read while its writer still has it open. The bytes
    // are taken as they are, with their carriage returns.
    HANDLE h = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                           nullptr, OPEN_EXISTING, 0, nullptr);
    if (h == INVALID_HANDLE_VALUE)
        return false;
    char buf[8192];
    DWORD got = 0;
    while (ReadFile(h, buf, sizeof buf, &got, nullptr) && got > 0)
        text.append(buf, got);
    CloseHandle(h);
    return true;
}

bool WriteTextFile(const std::string& path, const std::string& text)
{
    HANDLE h = CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    if (h == INVALID_HANDLE_VALUE)
        return false;
    DWORD written = 0;
    BOOL ok = WriteFile(h, text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
    CloseHandle(h);
    // An empty text counts as written, since 0 bytes are asked for and 0 reported.
    return ok && written == text.size();
}

bool FileExists(const std::string& path)
{
    DWORD a = GetFileAttributesA(path.c_str());
    return a != INVALID_FILE_ATTRIBUTES && !(a & FILE_ATTRIBUTE_DIRECTORY);
}

bool FolderExists(const std::string& path)
{
    DWORD a = GetFileAttributesA(path.c_str());
    return a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_DIRECTORY);
}

std::string ExeFolder()
{
    char buf[MAX_PATH];
    DWORD n = GetModuleFileNameA(nullptr, buf, MAX_PATH);
    std::string s(buf, n);
    return s.substr(0, s.find_last_of('\\'));
}

// A line with several hits counts once, and a last line without a newline counts too: "ok\nok ok"
// searched for "ok" gives 2.
int CountLinesContaining(const std::string& text, const std::string& needle)
{
    int count = 0;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos)
            end = text.size();
        if (text.substr(start, end - start).find(needle) != std::string::npos)
            ++count;
        start = end + 1;
    }
    return count;
}

} // namespace testbed
