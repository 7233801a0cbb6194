// What the recorder does when it runs as pnputil.exe (Wine has none): a deletion of a published
// driver package ("-f -d oemN.inf" or "/f /d oemN.inf") is carried out through the system's
// SetupUninstallOEMInf, which removes the OEM INF and its PNF, and the stand-in driver store's
// folder of that package (the one the driver database's record names, where a test wrote one,
// else every folder of testbed/difx that holds an INF of the same bytes) goes with it, so that a
// test sees the effect where it lands. When asked (TESTBED_PNPUTIL_ADD), an
// addition ("-i -a <INF>") is carried out too: the INF gets a store folder of its own, as the
// stand-in of testbed/difx makes one, and its OEM copy "oem<n>.inf" with a PNF, as Windows
// publishes a package. Other commands are only recorded.
#include "testbed/toolrecorder/PnpUtilStandIn.h"

#include "testbed/SystemFolders.h"

#include <windows.h>
#include <setupapi.h>

#include <cctype>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

std::string Upper(std::string text)
{
    for (char& c : text)
        c = static_cast<char>(toupper(static_cast<unsigned char>(c)));
    return text;
}

std::string Bytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

std::vector<std::string> Words(const std::string& commandLine)
{
    std::vector<std::string> words;
    std::istringstream in(commandLine);
    for (std::string word; in >> word;)
        words.push_back(word);
    return words;
}

// The store of the test bed's one answer (the native one, for a recorder of either bitness).
std::string StoreFolder() { return testbed::DriverStoreFolder() + "\\FileRepository"; }

void RemoveStoreFolder(const std::string& package)
{
    WIN32_FIND_DATAA file;
    HANDLE hFiles = FindFirstFileA((package + "\\*").c_str(), &file);
    if (hFiles != INVALID_HANDLE_VALUE) {
        do
            if (!(file.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY))
                DeleteFileA((package + "\\" + file.cFileName).c_str());
        while (FindNextFileA(hFiles, &file));
        FindClose(hFiles);
    }
    RemoveDirectoryA(package.c_str());
}

void RemoveStoreFolderOf(const std::string& infBytes)
{
    const std::string store = StoreFolder();
    WIN32_FIND_DATAA folder;
    HANDLE hFolders = FindFirstFileA((store + "\\*").c_str(), &folder);
    if (hFolders == INVALID_HANDLE_VALUE)
        return;
    do {
        const std::string name = folder.cFileName;
        if (!(folder.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) || name == "." || name == "..")
            continue;
        const std::string package = store + "\\" + name;
        bool bMatch = false;
        WIN32_FIND_DATAA file;
        HANDLE hInfs = FindFirstFileA((package + "\\*.inf").c_str(), &file);
        if (hInfs != INVALID_HANDLE_VALUE) {
            do
                bMatch = bMatch || Bytes(package + "\\" + file.cFileName) == infBytes;
            while (FindNextFileA(hInfs, &file));
            FindClose(hInfs);
        }
        if (bMatch)
            RemoveStoreFolder(package);
    } while (FindNextFileA(hFolders, &folder));
    FindClose(hFolders);
}

// Where a test gave the published INF the driver database's record of its package (as Windows
// keeps it), that package alone goes, with the record: the store knows its packages by name, not
// by text. False when there is no record.
bool RemoveRecordedStorePackage(const std::string& inf)
{
    const std::string key = "SYSTEM\\DriverDatabase\\DriverInfFiles\\" + inf;
    HKEY hKey = NULL;
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, key.c_str(), 0, KEY_READ | KEY_WOW64_64KEY, &hKey) != ERROR_SUCCESS)
        return false;
    char szPackage[MAX_PATH] = {};
    DWORD cbPackage = sizeof szPackage - 1;
    const bool bRead = RegQueryValueExA(hKey, "Active", NULL, NULL, reinterpret_cast<BYTE*>(szPackage), &cbPackage) ==
                       ERROR_SUCCESS;
    RegCloseKey(hKey);
    if (bRead && szPackage[0] != '\0')
        RemoveStoreFolder(StoreFolder() + "\\" + szPackage);
    RegDeleteKeyExA(HKEY_LOCAL_MACHINE, key.c_str(), KEY_WOW64_64KEY, 0);
    return true;
}

// The package's OEM INF as Windows publishes it: an "oem<n>.inf" of the INF folder that already
// holds these bytes, else the first free number, with a PNF beside it. (Wine's SetupCopyOEMInf
// keeps the INF's own name for a new INF, which no Windows does.)
void PublishOemInf(const std::string& inf, const std::string& bytes)
{
    char szWindows[MAX_PATH] = {};
    GetWindowsDirectoryA(szWindows, MAX_PATH);
    const std::string folder = std::string(szWindows) + "\\INF\\";
    for (int n = 0; n < 10000; ++n) {
        const std::string oem = folder + "oem" + std::to_string(n);
        if (GetFileAttributesA((oem + ".inf").c_str()) != INVALID_FILE_ATTRIBUTES) {
            if (Bytes(oem + ".inf") == bytes)
                return;
            continue;
        }
        if (CopyFileA(inf.c_str(), (oem + ".inf").c_str(), TRUE)) {
            std::ofstream pnf(oem + ".pnf", std::ios::binary);
            pnf << "PNF";
        }
        return;
    }
}

} // namespace

bool IsRunningAsPnpUtil()
{
    char szModule[MAX_PATH] = {};
    GetModuleFileNameA(NULL, szModule, MAX_PATH);
    const std::string module = Upper(szModule);
    const size_t slash = module.find_last_of('\\');
    return module.substr(slash == std::string::npos ? 0 : slash + 1) == "PNPUTIL.EXE";
}

void CarryOutPnpUtilDeletion(const char* pszCommandLine)
{
    const std::vector<std::string> words = Words(pszCommandLine);
    for (size_t i = 0; i + 2 < words.size(); ++i) {
        const std::string force = Upper(words[i]);
        const std::string del = Upper(words[i + 1]);
        if (!((force == "-F" && del == "-D") || (force == "/F" && del == "/D")))
            continue;
        const std::string inf = words[i + 2];
        char szWindows[MAX_PATH] = {};
        GetWindowsDirectoryA(szWindows, MAX_PATH);
        const std::string bytes = Bytes(std::string(szWindows) + "\\INF\\" + inf);
        if (SetupUninstallOEMInfA(inf.c_str(), SUOI_FORCEDELETE, NULL) && !RemoveRecordedStorePackage(inf) &&
            !bytes.empty())
            RemoveStoreFolderOf(bytes);
        return;
    }
}

void CarryOutPnpUtilAddition(const char* pszCommandLine)
{
    // "-i -a" and the INF path, quoted or not, up to the end of the line.
    const std::string line = pszCommandLine;
    const std::string upper = Upper(line);
    const size_t at = upper.find(" -I -A ");
    if (at == std::string::npos)
        return;
    std::string inf = line.substr(at + 7);
    while (!inf.empty() && inf[0] == ' ')
        inf.erase(0, 1);
    if (!inf.empty() && inf[0] == '"')
        inf = inf.substr(1, inf.find('"', 1) == std::string::npos ? std::string::npos : inf.find('"', 1) - 1);
    while (!inf.empty() && inf.back() == ' ')
        inf.pop_back();
    const std::string bytes = Bytes(inf);
    if (bytes.empty())
        return;
    std::string name = inf.substr(inf.find_last_of('\\') == std::string::npos ? 0 : inf.find_last_of('\\') + 1);
    for (char& c : name)
        c = static_cast<char>(tolower(static_cast<unsigned char>(c)));
    unsigned long hash = 2166136261ul;
    for (const char c : bytes)
        hash = (hash ^ static_cast<unsigned char>(c)) * 16777619ul;
    char szHash[16];
    wsprintfA(szHash, "%08lx", hash);
    const std::string store = StoreFolder();
    CreateDirectoryA(store.substr(0, store.find_last_of('\\')).c_str(), NULL);
    CreateDirectoryA(store.c_str(), NULL);
    const std::string package = store + "\\" + name + "_" + szHash;
    CreateDirectoryA(package.c_str(), NULL);
    CopyFileA(inf.c_str(), (package + "\\" + name).c_str(), FALSE);
    PublishOemInf(inf, bytes);
}
