// Test programs: paths, copies and started processes.
#include "testbed/TestPrograms.h"

#include <aclapi.h>
#include <sddl.h>
#include "testbed/TestBed.h"
#include "testbed/WaitScale.h"

#include <shlobj.h>
#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace testbed {

// "/work/build" becomes "Z:\work\build"; a path that already names its drive only has its slashes
// turned.
std::string WineFolder(std::string folder)
{
    // The Unix root is drive Z:.
    if (!folder.empty() && folder[0] == '/')
        folder = "Z:" + folder;
    for (char& ch : folder)
        if (ch == '/')
            ch = '\\';
    return folder;
}

std::string TestProgramPath(const std::string& fileName)
{
    return WineFolder(TESTBED_PROGRAM_DIR) + "\\" + fileName;
}

std::string X86_64TestProgramPath(const std::string& fileName)
{
    return WineFolder(TESTBED_X86_64_PROGRAM_DIR) + "\\" + fileName;
}

bool CopyTestProgram(const std::string& fileName, const std::string& destination)
{
    // The result of creating the folders is not looked at, because folders that already exist are
    // reported as an error as well; the copy's own result decides. An existing destination is
    // overwritten.
    size_t slash = destination.find_last_of('\\');
    if (slash != std::string::npos)
        SHCreateDirectoryExA(nullptr, destination.substr(0, slash).c_str(), nullptr);
    return CopyFileA(TestProgramPath(fileName).c_str(), destination.c_str(), FALSE) != FALSE;
}

std::string UniqueProgramName(const std::string& hint)
{
    static LONG counter = 0;
    char buf[64];
    // Q and Z are not hex digits, so pid and counter cannot run into each other: pid 0x1A with
    // counter 2 gives "Q1AZ2", pid 0x1 with counter 0xA2 gives "Q1ZA2". At most 18 characters are
    // added, which leaves 45 for the hint.
    std::snprintf(buf, sizeof buf, "%sQ%lXZ%lX", hint.c_str(), GetCurrentProcessId(),
                  static_cast<unsigned long>(InterlockedIncrement(&counter)));
    std::string name = buf;
    for (char& ch : name)
        ch = static_cast<char>(toupper(static_cast<unsigned char>(ch)));
    return name;
}

RunningProgram::~RunningProgram()
{
    if (m_process != nullptr) {
        if (IsRunning()) {
            TerminateProcess(m_process, STILL_RUNNING_AT_TEARDOWN);
            // TerminateProcess only begins the ending. After this wait the program's files can
            // usually be deleted, so declare a RunningProgram after the ScratchFolder it runs
            // from: it is then destroyed first.
            WaitForSingleObject(m_process, ScaledWait(10000));
        }
        CloseHandle(m_process);
    }
}

// Meant for one call per object, since m_process is simply overwritten. After a false answer the
// process may still be running, but it is already stored, so the destructor ends it.
bool RunningProgram::Start(const std::string& exePath, const std::string& args)
{
    const std::string eventName = UniqueName("victim-ready");
    HANDLE ready = CreateEventA(nullptr, TRUE, FALSE, eventName.c_str());
    if (ready == nullptr)
        return false;
    std::string commandLine = "\"" + exePath + "\" " + args + " -ready " + eventName;
    std::vector<char> cmd(commandLine.begin(), commandLine.end());
    cmd.push_back('\0');
    STARTUPINFOA si{};
    si.cb = sizeof si;
    PROCESS_INFORMATION pi{};
    if (!CreateProcessA(nullptr, cmd.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi)) {
        CloseHandle(ready);
        return false;
    }
    CloseHandle(pi.hThread);
    m_process = pi.hProcess;
    m_pid = pi.dwProcessId;
    // Waiting on the process too lets a program that dies early fail the start at once instead of
    // using up the whole time. The event stands first because the lowest signalled index is
    // reported: a program that got ready and ended quickly still counts as started.
    HANDLE waits[2] = {ready, m_process};
    DWORD result = WaitForMultipleObjects(2, waits, FALSE, ScaledWait(30000));
    CloseHandle(ready);
    return result == WAIT_OBJECT_0;
}

bool RunningProgram::IsRunning() const
{
    // Asks the handle and not the exit code, since a program may end with 259, the value Windows
    // reports for one still running.
    return m_process != nullptr && WaitForSingleObject(m_process, 0) == WAIT_TIMEOUT;
}

long RunningProgram::WaitForExit(DWORD timeoutMs)
{
    if (m_process == nullptr || WaitForSingleObject(m_process, ScaledWait(timeoutMs)) != WAIT_OBJECT_0)
        return -2;
    DWORD code = 0;
    GetExitCodeProcess(m_process, &code);
    return static_cast<long>(code);
}

// An access of 0x1000 becomes "D:(A;;0x1000;;;WD)", a list with one entry that allows everyone
// just that. Handles opened earlier keep the access they were given, so this concerns only later
// openings.
bool RestrictProcessAccess(HANDLE process, DWORD dwAccess)
{
    char szSddl[64];
    wsprintfA(szSddl, "D:(A;;0x%lx;;;WD)", dwAccess);
    PSECURITY_DESCRIPTOR pSD = nullptr;
    if (!ConvertStringSecurityDescriptorToSecurityDescriptorA(szSddl, SDDL_REVISION_1, &pSD, nullptr))
        return false;
    BOOL bPresent = FALSE, bDefaulted = FALSE;
    PACL pDacl = nullptr;
    bool ok = GetSecurityDescriptorDacl(pSD, &bPresent, &pDacl, &bDefaulted) &&
              SetSecurityInfo(process, SE_KERNEL_OBJECT, DACL_SECURITY_INFORMATION, nullptr, nullptr, pDacl, nullptr) ==
                  ERROR_SUCCESS;
    // pDacl points into this descriptor, so it may be freed only after SetSecurityInfo has used
    // the list.
    LocalFree(pSD);
    return ok;
}

long RunningProgram::EndAndGetExitCode()
{
    if (m_process == nullptr)
        return -2;
    // A process that someone already terminated keeps that exit code: the call fails or changes
    // nothing, whether the process is still on its way out or gone.
    TerminateProcess(m_process, STILL_RUNNING_AT_TEARDOWN);
    return WaitForExit();
}

bool RunsInPrefix(const std::string& prefixName)
{
    const char* current = std::getenv("TESTBED_PREFIX");
    if (current == nullptr)
        return false;
    const std::string name = current;
    // A test bed without TESTBED_PREFIX set has answered false already, so tests bound to a prefix
    // do not run by accident outside it.
    if (name == prefixName)
        return true;
    // A numbered sibling ("win64-win10.solo2") is a further prefix of the same kind, so that the
    // tests that need such a prefix to themselves can run side by side in several of them.
    if (prefixName.empty() || std::isdigit(static_cast<unsigned char>(prefixName.back())) ||
        name.size() <= prefixName.size() || name.compare(0, prefixName.size(), prefixName) != 0)
        return false;
    // For "win64-win10.solo2" against "win64-win10.solo" only "2" is left, which is a number, so
    // it matches; ".solo2b" would not. A prefixName that itself ends in a digit gets no siblings,
    // or "win64-win1" would accept "win64-win10".
    return std::all_of(name.begin() + prefixName.size(), name.end(),
                       [](char c) { return std::isdigit(static_cast<unsigned char>(c)) != 0; });
}

} // namespace testbed
