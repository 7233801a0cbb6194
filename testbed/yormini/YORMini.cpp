// A stand-in for the package's mini launcher ("YORMini.exe"), which lies outside this system: at
// log-on Windows starts it from the pre-install Run value,
//
//   "<this program>" <program>#<command line> -<marker>
//
// and it starts <program> with <command line>, waits for it and ends with its exit code. A text
// that does not end in " -" and the marker word, or has no program before the "#", starts nothing
// and ends with YORMINI_REFUSED. Plain Win32; the layout comes from the writer's own header.
#include "install/handover/PreInstallRunFormat.h"

#include <windows.h>

#include <string>

namespace {

const DWORD YORMINI_REFUSED = 0x7E2D0001;
const DWORD YORMINI_NOT_STARTED = 0x7E2D0002;
const DWORD YORMINI_WAIT_MS = 300000;

// The command line without this program's own path (quoted or not) and the blanks after it.
std::string ArgumentsText(const std::string& commandLine)
{
    size_t pos = 0;
    if (!commandLine.empty() && commandLine[0] == '"') {
        pos = commandLine.find('"', 1);
        pos = pos == std::string::npos ? commandLine.size() : pos + 1;
    } else {
        pos = commandLine.find(' ');
        pos = pos == std::string::npos ? commandLine.size() : pos;
    }
    while (pos < commandLine.size() && commandLine[pos] == ' ')
        ++pos;
    return commandLine.substr(pos);
}

} // namespace

int main()
{
    const std::string text = ArgumentsText(GetCommandLineA());
    const std::string marker = std::string(" -") + PREINSTALL_RUN_MARKER;
    const size_t separator = text.find(PREINSTALL_RUN_PROGRAM_END);
    if (text.size() < marker.size() || text.compare(text.size() - marker.size(), marker.size(), marker) != 0 ||
        separator == std::string::npos || separator == 0 || separator > text.size() - marker.size())
        return (int)YORMINI_REFUSED;
    const std::string program = text.substr(0, separator);
    const std::string arguments = text.substr(separator + 1, text.size() - marker.size() - separator - 1);
    std::string commandLine = "\"" + program + "\" " + arguments;
    STARTUPINFOA si = {};
    si.cb = sizeof si;
    PROCESS_INFORMATION pi = {};
    if (!CreateProcessA(program.c_str(), &commandLine[0], NULL, NULL, FALSE, 0, NULL, NULL, &si, &pi))
        return (int)YORMINI_NOT_STARTED;
    CloseHandle(pi.hThread);
    DWORD dwExit = YORMINI_NOT_STARTED;
    if (WaitForSingleObject(pi.hProcess, YORMINI_WAIT_MS) == WAIT_OBJECT_0)
        GetExitCodeProcess(pi.hProcess, &dwExit);
    CloseHandle(pi.hProcess);
    return (int)dwExit;
}
