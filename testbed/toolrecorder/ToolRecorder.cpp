// The test bed's stand-in for a system tool that Wine lacks (takeown.exe) and a program whose
// start can be proven afterwards: each run appends its whole command line, as the system handed
// it over, as one line to the file that the environment variable TESTBED_TOOL_RECORD names, and
// ends with the exit code that TESTBED_TOOL_EXIT gives (default 0). With TESTBED_TOOL_COPY_XML
// set, a run whose command line names a file after "/XML" (quoted or not) also copies that file
// beside the record as "<record>.<n>.xml", n being the run's line number from 1, so that a file
// the caller deletes afterwards can still be checked. As a child installer it also leaves its
// driver-install result: with TESTBED_TOOL_HWRETVAL = "<HKLM key>,<number>" it writes the REG_DWORD
// "HWRetVal" there (64-bit view). Plain Win32, no product code.
#include <windows.h>

#include <cctype>
#include <cstdlib>
#include <string>

namespace {

// The file named after "/XML" in the command line; empty when none.
std::string XmlFileOf(const std::string& commandLine)
{
    std::string upper = commandLine;
    for (char& c : upper)
        c = static_cast<char>(toupper(static_cast<unsigned char>(c)));
    size_t pos = upper.find("/XML");
    if (pos == std::string::npos)
        return std::string();
    pos = commandLine.find_first_not_of(" \t", pos + 4);
    if (pos == std::string::npos)
        return std::string();
    if (commandLine[pos] == '"') {
        size_t end = commandLine.find('"', pos + 1);
        return end == std::string::npos ? std::string() : commandLine.substr(pos + 1, end - pos - 1);
    }
    size_t end = commandLine.find_first_of(" \t", pos);
    return commandLine.substr(pos, end == std::string::npos ? std::string::npos : end - pos);
}

// The number of lines in the record file (its run count so far).
int CountLines(HANDLE hFile)
{
    int nLines = 0;
    char buffer[4096];
    DWORD dwRead = 0;
    SetFilePointer(hFile, 0, nullptr, FILE_BEGIN);
    while (ReadFile(hFile, buffer, sizeof buffer, &dwRead, nullptr) && dwRead > 0) {
        for (DWORD i = 0; i < dwRead; ++i)
            nLines += buffer[i] == '\n';
    }
    return nLines;
}

} // namespace

int main()
{
    char szRecord[MAX_PATH];
    DWORD cch = GetEnvironmentVariableA("TESTBED_TOOL_RECORD", szRecord, MAX_PATH);
    const bool bCopyXml = GetEnvironmentVariableA("TESTBED_TOOL_COPY_XML", nullptr, 0) > 0;
    if (cch > 0 && cch < MAX_PATH) {
        // Several tools may record at once: retry while another one holds the file.
        for (int i = 0; i < 100; ++i) {
            HANDLE hFile = CreateFileA(szRecord, FILE_APPEND_DATA | (bCopyXml ? GENERIC_READ : 0), FILE_SHARE_READ,
                                       NULL, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, NULL);
            if (hFile == INVALID_HANDLE_VALUE) {
                Sleep(20);
                continue;
            }
            const char* pszLine = GetCommandLineA();
            if (bCopyXml) {
                const std::string xml = XmlFileOf(pszLine);
                if (!xml.empty()) {
                    const std::string copy = std::string(szRecord) + "." + std::to_string(CountLines(hFile) + 1) + ".xml";
                    CopyFileA(xml.c_str(), copy.c_str(), FALSE);
                }
            }
            DWORD dwWritten = 0;
            SetFilePointer(hFile, 0, nullptr, FILE_END);
            WriteFile(hFile, pszLine, lstrlenA(pszLine), &dwWritten, NULL);
            WriteFile(hFile, "\r\n", 2, &dwWritten, NULL);
            CloseHandle(hFile);
            break;
        }
    }
    char szHWRetVal[MAX_PATH + 16];
    cch = GetEnvironmentVariableA("TESTBED_TOOL_HWRETVAL", szHWRetVal, sizeof szHWRetVal);
    if (cch > 0 && cch < sizeof szHWRetVal) {
        std::string value = szHWRetVal;
        const size_t comma = value.rfind(',');
        HKEY hKey = NULL;
        if (comma != std::string::npos &&
            RegCreateKeyExA(HKEY_LOCAL_MACHINE, value.substr(0, comma).c_str(), 0, NULL, 0, KEY_SET_VALUE | KEY_WOW64_64KEY,
                            NULL, &hKey, NULL) == ERROR_SUCCESS) {
            const DWORD dwValue = static_cast<DWORD>(strtoul(value.c_str() + comma + 1, nullptr, 10));
            RegSetValueExA(hKey, "HWRetVal", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&dwValue), sizeof dwValue);
            RegCloseKey(hKey);
        }
    }
    char szExit[32];
    cch = GetEnvironmentVariableA("TESTBED_TOOL_EXIT", szExit, sizeof szExit);
    return (cch > 0 && cch < sizeof szExit) ? atoi(szExit) : 0;
}
