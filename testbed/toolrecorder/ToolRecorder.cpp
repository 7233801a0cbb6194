// The test bed's stand-in for a system tool that Wine lacks (takeown.exe) and a program whose
// start can be proven afterwards: each run appends its whole command line, as the system handed
// it over, as one line to the file that the environment variable TESTBED_TOOL_RECORD names, and
// ends with the exit code that TESTBED_TOOL_EXIT gives (default 0; decimal or 0x hexadecimal; a
// "/"-separated list gives the record's run n its nth code, the last one serving later runs).
// With TESTBED_TOOL_COPY_XML set, a run whose command line names a file after "/XML" (quoted or
// not) also copies that file beside the record as "<record>.<n>.xml", n being the run's line
// number from 1, so that a file the caller deletes afterwards can still be checked. As a child
// installer it also leaves its driver-install result: with TESTBED_TOOL_HWRETVAL =
// "<HKLM key>,<number>" it writes the REG_DWORD "HWRetVal" there (64-bit view); the number may be
// a "/"-separated list per run as above, "-" writing nothing. With TESTBED_TOOL_SAVED_LISTS =
// "<HKLM key>" it appends to "<record>.lists" one line per run with the device lists it finds
// saved under that key (64-bit view): "DeviceData=<csDeviceID>;... AllPosDeviceData=...". With
// TESTBED_TOOL_APP_STATUS = "<number>,<text>" it hands an application install's result to its
// parent as this program's child does: "InstallAppStatus" (REG_DWORD) and "RequiredDotNetVer"
// (REG_SZ) under HKLM "Software\Tlvr_Yor_Parms2" (64-bit view). As pnputil.exe it also carries out
// a driver package's deletion (PnpUtilStandIn.cpp), unless TESTBED_TOOL_NO_EFFECT is set, and with
// TESTBED_PNPUTIL_ADD set a driver package's addition. Plain
// Win32, no product code.
#include "testbed/toolrecorder/PnpUtilStandIn.h"

#include <windows.h>

#include <setupapi.h>

#include <cctype>
#include <cstdlib>
#include <cstring>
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

// The csDeviceID of each numbered device key under HKLM key\list, in number order until a gap.
std::string SavedDeviceIds(const std::string& key, const char* pszList)
{
    std::string ids;
    for (int n = 0;; ++n) {
        const std::string device = key + "\\" + pszList + "\\" + std::to_string(n);
        char szId[512] = {};
        DWORD cb = sizeof szId - 1;
        DWORD dwType = 0;
        HKEY hKey = NULL;
        if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, device.c_str(), 0, KEY_QUERY_VALUE | KEY_WOW64_64KEY, &hKey) !=
            ERROR_SUCCESS)
            break;
        const LONG lRead = RegQueryValueExA(hKey, "csDeviceID", NULL, &dwType, reinterpret_cast<BYTE*>(szId), &cb);
        RegCloseKey(hKey);
        if (lRead != ERROR_SUCCESS || dwType != REG_SZ)
            break;
        ids += std::string(n > 0 ? ";" : "") + szId;
    }
    return ids;
}

void RecordSavedLists(const char* pszRecord)
{
    char szKey[MAX_PATH];
    const DWORD cch = GetEnvironmentVariableA("TESTBED_TOOL_SAVED_LISTS", szKey, MAX_PATH);
    if (cch == 0 || cch >= MAX_PATH)
        return;
    const std::string line = "DeviceData=" + SavedDeviceIds(szKey, "DeviceData") +
                             " AllPosDeviceData=" + SavedDeviceIds(szKey, "AllPosDeviceData") + "\r\n";
    const std::string file = std::string(pszRecord) + ".lists";
    for (int i = 0; i < 100; ++i) {
        HANDLE hFile = CreateFileA(file.c_str(), FILE_APPEND_DATA, FILE_SHARE_READ, NULL, OPEN_ALWAYS,
                                   FILE_ATTRIBUTE_NORMAL, NULL);
        if (hFile == INVALID_HANDLE_VALUE) {
            Sleep(20);
            continue;
        }
        DWORD dwWritten = 0;
        WriteFile(hFile, line.data(), static_cast<DWORD>(line.size()), &dwWritten, NULL);
        CloseHandle(hFile);
        break;
    }
}

// Item nRun (from 0) of a "/"-separated list; the last item serves every later run.
std::string ItemForRun(const std::string& list, int nRun)
{
    size_t start = 0;
    for (int i = 0; i < nRun; ++i) {
        const size_t slash = list.find('/', start);
        if (slash == std::string::npos)
            break;
        start = slash + 1;
    }
    const size_t end = list.find('/', start);
    return list.substr(start, end == std::string::npos ? std::string::npos : end - start);
}

} // namespace

int main()
{
    char szRecord[MAX_PATH];
    int nRun = 0;
    DWORD cch = GetEnvironmentVariableA("TESTBED_TOOL_RECORD", szRecord, MAX_PATH);
    const bool bCopyXml = GetEnvironmentVariableA("TESTBED_TOOL_COPY_XML", nullptr, 0) > 0;
    if (cch > 0 && cch < MAX_PATH) {
        RecordSavedLists(szRecord);
        // Several tools may record at once: retry while another one holds the file.
        for (int i = 0; i < 100; ++i) {
            HANDLE hFile = CreateFileA(szRecord, FILE_APPEND_DATA | GENERIC_READ, FILE_SHARE_READ,
                                       NULL, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, NULL);
            if (hFile == INVALID_HANDLE_VALUE) {
                Sleep(20);
                continue;
            }
            const char* pszLine = GetCommandLineA();
            nRun = CountLines(hFile);
            if (bCopyXml) {
                const std::string xml = XmlFileOf(pszLine);
                if (!xml.empty()) {
                    const std::string copy = std::string(szRecord) + "." + std::to_string(nRun + 1) + ".xml";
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
    if (IsRunningAsPnpUtil() && GetEnvironmentVariableA("TESTBED_TOOL_NO_EFFECT", nullptr, 0) == 0)
        CarryOutPnpUtilDeletion(GetCommandLineA());
    if (IsRunningAsPnpUtil() && GetEnvironmentVariableA("TESTBED_PNPUTIL_ADD", nullptr, 0) != 0)
        CarryOutPnpUtilAddition(GetCommandLineA());
    char szHWRetVal[MAX_PATH + 16];
    cch = GetEnvironmentVariableA("TESTBED_TOOL_HWRETVAL", szHWRetVal, sizeof szHWRetVal);
    if (cch > 0 && cch < sizeof szHWRetVal) {
        const std::string setting = szHWRetVal;
        const size_t keyEnd = setting.rfind(',');
        const std::string value = keyEnd == std::string::npos
                                      ? std::string()
                                      : setting.substr(0, keyEnd + 1) + ItemForRun(setting.substr(keyEnd + 1), nRun);
        const size_t comma = value.rfind(',');
        HKEY hKey = NULL;
        if (comma != std::string::npos && value.substr(comma + 1) != "-" &&
            RegCreateKeyExA(HKEY_LOCAL_MACHINE, value.substr(0, comma).c_str(), 0, NULL, 0, KEY_SET_VALUE | KEY_WOW64_64KEY,
                            NULL, &hKey, NULL) == ERROR_SUCCESS) {
            const DWORD dwValue = static_cast<DWORD>(strtoul(value.c_str() + comma + 1, nullptr, 10));
            RegSetValueExA(hKey, "HWRetVal", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&dwValue), sizeof dwValue);
            RegCloseKey(hKey);
        }
    }
    char szAppStatus[MAX_PATH];
    cch = GetEnvironmentVariableA("TESTBED_TOOL_APP_STATUS", szAppStatus, sizeof szAppStatus);
    HKEY hAppKey = NULL;
    if (cch > 0 && cch < sizeof szAppStatus &&
        RegCreateKeyExA(HKEY_LOCAL_MACHINE, "Software\\Tlvr_Yor_Parms2", 0, NULL, 0, KEY_SET_VALUE | KEY_WOW64_64KEY,
                        NULL, &hAppKey, NULL) == ERROR_SUCCESS) {
        const char* pszComma = strchr(szAppStatus, ',');
        const DWORD dwStatus = static_cast<DWORD>(strtoul(szAppStatus, nullptr, 0));
        RegSetValueExA(hAppKey, "InstallAppStatus", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&dwStatus),
                       sizeof dwStatus);
        if (pszComma != nullptr)
            RegSetValueExA(hAppKey, "RequiredDotNetVer", 0, REG_SZ, reinterpret_cast<const BYTE*>(pszComma + 1),
                           static_cast<DWORD>(strlen(pszComma + 1) + 1));
        RegCloseKey(hAppKey);
    }
    char szExit[256];
    cch = GetEnvironmentVariableA("TESTBED_TOOL_EXIT", szExit, sizeof szExit);
    return (cch > 0 && cch < sizeof szExit) ? static_cast<int>(strtoul(ItemForRun(szExit, nRun).c_str(), nullptr, 0)) : 0;
}
