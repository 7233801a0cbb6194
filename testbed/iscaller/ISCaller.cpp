// A stand-in for an InstallShield-based caller: starts the program with the caller's switches,
// waits for it, and reads back what such a caller reads: the exit code, the "CmdResult" answer
// under its product key (64-bit view) and the result file. What it read goes to a report file:
//
//   ISCaller -run <program> -args "<switches>" -report <file> [-cmdresult <product key>]
//            [-resultfile <file>]
//
// Report lines: "exit=<code>", "cmdresult=<text or (none)>", then the result file's bytes as read.
#include <windows.h>

#include <cstdio>
#include <string>

namespace {

std::string ReadWholeFile(const std::string& path)
{
    std::string text;
    FILE* pFile = fopen(path.c_str(), "rb");
    if (pFile == nullptr)
        return text;
    char buffer[4096];
    for (size_t n; (n = fread(buffer, 1, sizeof(buffer), pFile)) > 0;)
        text.append(buffer, n);
    fclose(pFile);
    return text;
}

std::string ReadCmdResult(const std::string& productKey)
{
    HKEY hKey = NULL;
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, ("Software\\" + productKey).c_str(), 0, KEY_READ | KEY_WOW64_64KEY, &hKey) !=
        ERROR_SUCCESS)
        return "(none)";
    char szValue[64] = {};
    DWORD dwSize = sizeof(szValue) - 1;
    DWORD dwType = 0;
    LONG lResult = RegQueryValueExA(hKey, "CmdResult", NULL, &dwType, reinterpret_cast<BYTE*>(szValue), &dwSize);
    RegCloseKey(hKey);
    return lResult == ERROR_SUCCESS && dwType == REG_SZ ? std::string(szValue, strnlen(szValue, dwSize)) : "(none)";
}

} // namespace

int main(int argc, char** argv)
{
    std::string program, args, report, productKey, resultFile;
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string name = argv[i];
        if (name == "-run")
            program = argv[i + 1];
        else if (name == "-args")
            args = argv[i + 1];
        else if (name == "-report")
            report = argv[i + 1];
        else if (name == "-cmdresult")
            productKey = argv[i + 1];
        else if (name == "-resultfile")
            resultFile = argv[i + 1];
    }
    if (program.empty() || report.empty())
        return 2;
    std::string commandLine = "\"" + program + "\" " + args;
    STARTUPINFOA si = {};
    si.cb = sizeof(si);
    PROCESS_INFORMATION pi = {};
    DWORD dwExit = static_cast<DWORD>(-1);
    if (CreateProcessA(NULL, &commandLine[0], NULL, NULL, FALSE, 0, NULL, NULL, &si, &pi)) {
        WaitForSingleObject(pi.hProcess, INFINITE);
        GetExitCodeProcess(pi.hProcess, &dwExit);
        CloseHandle(pi.hThread);
        CloseHandle(pi.hProcess);
    }
    FILE* pReport = fopen(report.c_str(), "wb");
    if (pReport == nullptr)
        return 3;
    std::string text = "exit=" + std::to_string(static_cast<long>(dwExit)) + "\n";
    text += "cmdresult=" + (productKey.empty() ? std::string("(none)") : ReadCmdResult(productKey)) + "\n";
    if (!resultFile.empty())
        text += ReadWholeFile(resultFile);
    fwrite(text.data(), 1, text.size(), pReport);
    fclose(pReport);
    return 0;
}
