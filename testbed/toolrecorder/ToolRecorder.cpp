// The test bed's stand-in for a system tool that Wine lacks (takeown.exe) and a program whose
// start can be proven afterwards: each run appends its whole command line, as the system handed
// it over, as one line to the file that the environment variable TESTBED_TOOL_RECORD names, and
// ends with the exit code that TESTBED_TOOL_EXIT gives (default 0). Plain Win32, no product code.
#include <windows.h>

#include <cstdlib>

int main()
{
    char szRecord[MAX_PATH];
    DWORD cch = GetEnvironmentVariableA("TESTBED_TOOL_RECORD", szRecord, MAX_PATH);
    if (cch > 0 && cch < MAX_PATH) {
        // Several tools may record at once: retry while another one holds the file.
        for (int i = 0; i < 100; ++i) {
            HANDLE hFile = CreateFileA(szRecord, FILE_APPEND_DATA, FILE_SHARE_READ, NULL, OPEN_ALWAYS,
                                       FILE_ATTRIBUTE_NORMAL, NULL);
            if (hFile == INVALID_HANDLE_VALUE) {
                Sleep(20);
                continue;
            }
            const char* pszLine = GetCommandLineA();
            DWORD dwWritten = 0;
            WriteFile(hFile, pszLine, lstrlenA(pszLine), &dwWritten, NULL);
            WriteFile(hFile, "\r\n", 2, &dwWritten, NULL);
            CloseHandle(hFile);
            break;
        }
    }
    char szExit[32];
    cch = GetEnvironmentVariableA("TESTBED_TOOL_EXIT", szExit, sizeof szExit);
    return (cch > 0 && cch < sizeof szExit) ? atoi(szExit) : 0;
}
