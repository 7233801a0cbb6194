// The machine-state snapshot: registry areas and file trees read whole, compared item by item.
#include "testbed/MachineSnapshot.h"

#include "testbed/ToolStandIns.h"

#include <algorithm>
#include <cctype>
#include <cstdio>

namespace testbed {

namespace {

// What differs between two runs without the program doing anything, or what the test run keeps
// for itself; each prefix is compared letter case aside.
const char* const kExclusions[] = {
    // Wine's own: the random seed, the performance and time-zone state it refreshes, its own
    // settings and the shell's per-session records.
    "REG HKLM64\\SOFTWARE\\Microsoft\\Cryptography\\RNG",
    "REG HKLM32\\SOFTWARE\\Microsoft\\Cryptography\\RNG",
    "REG HKLM64\\SOFTWARE\\Wine",
    "REG HKLM32\\SOFTWARE\\Wine",
    "REG HKCU\\Software\\Wine",
    "REG HKCU\\Software\\Microsoft\\Windows\\CurrentVersion\\Explorer",
    "REG HKLM64\\SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\Perflib",
    "REG HKLM32\\SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\Perflib",
    // Wine's audio layer makes its (empty) endpoint keys the first time a program loads it; the
    // endpoint settings themselves belong to the device.
    "REG HKLM64\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\MMDevices",
    // The test run's scratch keys and files, written by tests running beside this one.
    "REG HKLM64\\SOFTWARE\\TelvoricTest",
    "REG HKLM32\\SOFTWARE\\TelvoricTest",
    "REG HKCU\\Software\\TelvoricTest",
};

// The run's bookkeeping, which only a whole run's end clears: the tracked temporary records, the
// uninstallers' list, the saved parameters. Left out around engine steps only.
const char* const kRunEndExclusions[] = {
    "REG HKLM64\\SOFTWARE\\Telvoric\\CreatedTempFolders",
    "REG HKLM64\\SOFTWARE\\Telvoric\\CopiedFilesToTempFolder",
    "REG HKLM64\\SOFTWARE\\ISDel",
    "REG HKLM32\\SOFTWARE\\ISDel",
    "REG HKLM64\\SOFTWARE\\Tlvr_Yor_Parms",
    "REG HKLM32\\SOFTWARE\\Tlvr_Yor_Parms",
};

// The user's temporary folders and log folders that parallel tests and the log use; relative to
// the users folder, any user.
const char* const kUserFolderExclusions[] = {"\\Temp", "\\AppData\\Local\\Temp", "\\Local Settings\\Temp"};

std::string Upper(std::string text)
{
    for (char& c : text)
        c = static_cast<char>(toupper(static_cast<unsigned char>(c)));
    return text;
}

bool StartsWithNoCase(const std::string& text, const std::string& prefix)
{
    return text.size() >= prefix.size() && _strnicmp(text.c_str(), prefix.c_str(), prefix.size()) == 0;
}

std::string Hex(const BYTE* pData, size_t nSize)
{
    static const char digits[] = "0123456789abcdef";
    std::string text;
    text.reserve(nSize * 2);
    for (size_t i = 0; i < nSize; ++i) {
        text += digits[pData[i] >> 4];
        text += digits[pData[i] & 0xF];
    }
    return text;
}

// Size and a 64-bit FNV-1a digest of the file's content, taken eight bytes at a step (a snapshot
// reads every file of the system folders, some hundred megabytes); "unreadable" when it cannot be
// read. One read buffer serves every file of the snapshot.
std::string FileDigest(const std::string& path, std::vector<unsigned long long>& buffer)
{
    HANDLE h = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, NULL,
                           OPEN_EXISTING, FILE_FLAG_SEQUENTIAL_SCAN, NULL);
    if (h == INVALID_HANDLE_VALUE)
        return "unreadable";
    unsigned long long ullHash = 1469598103934665603ULL;
    unsigned long long ullSize = 0;
    DWORD dwRead = 0;
    while (ReadFile(h, buffer.data(), static_cast<DWORD>(buffer.size() * sizeof buffer[0]), &dwRead, NULL) &&
           dwRead > 0) {
        const unsigned long long* pWord = buffer.data();
        const unsigned long long* const pWordEnd = pWord + dwRead / sizeof *pWord;
        for (; pWord != pWordEnd; ++pWord) {
            ullHash ^= *pWord;
            ullHash *= 1099511628211ULL;
        }
        // The last few bytes of a read, one at a time.
        const BYTE* pByte = reinterpret_cast<const BYTE*>(pWordEnd);
        for (DWORD i = dwRead - dwRead % sizeof *pWord; i < dwRead; ++i, ++pByte) {
            ullHash ^= *pByte;
            ullHash *= 1099511628211ULL;
        }
        ullSize += dwRead;
    }
    CloseHandle(h);
    char szText[64];
    snprintf(szText, sizeof szText, "size %llu, digest %016llx", ullSize, ullHash);
    return szText;
}

std::string EnvFolder(const char* pszName)
{
    char szValue[MAX_PATH] = {};
    DWORD cch = GetEnvironmentVariableA(pszName, szValue, MAX_PATH);
    return cch > 0 && cch < MAX_PATH ? std::string(szValue) : std::string();
}

} // namespace

bool MachineSnapshot::IsExcluded(const std::string& path) const
{
    for (const char* pszPrefix : kExclusions)
        if (StartsWithNoCase(path, pszPrefix))
            return true;
    if (m_scope == SnapshotScope::EngineSteps)
        for (const char* pszPrefix : kRunEndExclusions)
            if (StartsWithNoCase(path, pszPrefix))
                return true;
    for (const std::string& prefix : m_exclusions)
        if (StartsWithNoCase(path, prefix))
            return true;
    return false;
}

void MachineSnapshot::AddRegistryTree(HKEY root, const std::string& rootName, const std::string& subKey, REGSAM view)
{
    const std::string item = "REG " + rootName + "\\" + subKey;
    if (IsExcluded(item))
        return;
    HKEY hKey = NULL;
    if (RegOpenKeyExA(root, subKey.c_str(), 0, KEY_READ | view, &hKey) != ERROR_SUCCESS)
        return;
    std::vector<char> name(16384);
    bool bRecorded = false;  // the key holds a value or a sub-key that counts
    std::vector<BYTE> data(1 << 16);
    for (DWORD dwIndex = 0;; ++dwIndex) {
        DWORD cchName = static_cast<DWORD>(name.size());
        DWORD dwType = 0;
        DWORD dwSize = static_cast<DWORD>(data.size());
        LONG lResult = RegEnumValueA(hKey, dwIndex, name.data(), &cchName, NULL, &dwType, data.data(), &dwSize);
        if (lResult == ERROR_MORE_DATA) {
            data.resize(dwSize + 1);
            --dwIndex;
            continue;
        }
        if (lResult != ERROR_SUCCESS)
            break;
        const std::string valueItem = item + " : " + std::string(name.data(), cchName);
        if (!IsExcluded(valueItem)) {
            m_items[Upper(valueItem)] = "type " + std::to_string(dwType) + ", " + Hex(data.data(), dwSize);
            bRecorded = true;
        }
    }
    std::vector<std::string> subKeys;
    for (DWORD dwIndex = 0;; ++dwIndex) {
        DWORD cchName = static_cast<DWORD>(name.size());
        if (RegEnumKeyExA(hKey, dwIndex, name.data(), &cchName, NULL, NULL, NULL, NULL) != ERROR_SUCCESS)
            break;
        subKeys.emplace_back(name.data(), cchName);
    }
    RegCloseKey(hKey);
    for (const std::string& child : subKeys) {
        const std::string childKey = subKey.empty() ? child : subKey + "\\" + child;
        bRecorded = bRecorded || !IsExcluded("REG " + rootName + "\\" + childKey);
        AddRegistryTree(root, rootName, childKey, view);
    }
    // A key that holds nothing but excluded keys (the maker's key around the run's bookkeeping)
    // is made with them; an empty key counts.
    if (bRecorded || subKeys.empty())
        m_items[Upper(item)] = "key";
}

void MachineSnapshot::AddFileTree(const std::string& folder)
{
    if (folder.empty() || IsExcluded("DIR " + folder))
        return;
    WIN32_FIND_DATAA data;
    HANDLE hFind = FindFirstFileA((folder + "\\*").c_str(), &data);
    if (hFind == INVALID_HANDLE_VALUE)
        return;
    m_items[Upper("DIR " + folder)] = "folder";
    std::vector<std::string> subFolders;
    do {
        const std::string name = data.cFileName;
        if (name == "." || name == "..")
            continue;
        const std::string path = folder + "\\" + name;
        if (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
            // A link is recorded as such, never followed.
            if (data.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT)
                m_items[Upper("DIR " + path)] = "link";
            else
                subFolders.push_back(path);
        } else if (!IsExcluded("FILE " + path)) {
            m_items[Upper("FILE " + path)] = FileDigest(path, m_readBuffer);
        }
    } while (FindNextFileA(hFind, &data));
    FindClose(hFind);
    for (const std::string& sub : subFolders)
        AddFileTree(sub);
}

MachineSnapshot MachineSnapshot::Take(const std::vector<std::string>& extraExclusions, SnapshotScope scope)
{
    MachineSnapshot snapshot;
    snapshot.m_exclusions = extraExclusions;
    snapshot.m_scope = scope;
    char szWindows[MAX_PATH] = {};
    GetWindowsDirectoryA(szWindows, MAX_PATH);
    const std::string windows = szWindows;
    const std::string users = windows.substr(0, 2) + "\\users";
    for (const char* pszTemp : kUserFolderExclusions) {
        WIN32_FIND_DATAA data;
        HANDLE hFind = FindFirstFileA((users + "\\*").c_str(), &data);
        if (hFind == INVALID_HANDLE_VALUE)
            continue;
        do {
            snapshot.m_exclusions.push_back("DIR " + users + "\\" + data.cFileName + pszTemp);
            snapshot.m_exclusions.push_back("FILE " + users + "\\" + data.cFileName + pszTemp);
        } while (FindNextFileA(hFind, &data));
        FindClose(hFind);
    }

    snapshot.AddRegistryTree(HKEY_LOCAL_MACHINE, "HKLM64", "SOFTWARE", KEY_WOW64_64KEY);
    snapshot.AddRegistryTree(HKEY_LOCAL_MACHINE, "HKLM32", "SOFTWARE", KEY_WOW64_32KEY);
    snapshot.AddRegistryTree(HKEY_LOCAL_MACHINE, "HKLM64", "SYSTEM\\CurrentControlSet\\Services", KEY_WOW64_64KEY);
    snapshot.AddRegistryTree(HKEY_LOCAL_MACHINE, "HKLM64", "SYSTEM\\CurrentControlSet\\Control\\Class",
                             KEY_WOW64_64KEY);
    snapshot.AddRegistryTree(HKEY_CURRENT_USER, "HKCU", "Software", KEY_WOW64_64KEY);

    std::vector<std::string> folders = {EnvFolder("ProgramW6432"), EnvFolder("ProgramFiles(x86)"),
                                        EnvFolder("ProgramData"), users, NativeSystemFolder(),
                                        windows + "\\inf"};
    if (scope == SnapshotScope::WholeRun) {
        snapshot.AddRegistryTree(HKEY_LOCAL_MACHINE, "HKLM64", "SYSTEM\\CurrentControlSet\\Enum", KEY_WOW64_64KEY);
        snapshot.AddRegistryTree(HKEY_LOCAL_MACHINE, "HKLM64", "SYSTEM\\CurrentControlSet\\Control\\Session Manager",
                                 KEY_WOW64_64KEY);
        // The program's temporary package copies and the work folder of its own.
        folders.push_back(windows + "\\Temp");
        folders.push_back(windows + "\\Tlvr");
    }
    folders.push_back(SystemFolderName());
    std::sort(folders.begin(), folders.end());
    snapshot.m_readBuffer.resize((1 << 20) / sizeof(unsigned long long));
    folders.erase(std::unique(folders.begin(), folders.end()), folders.end());
    for (const std::string& folder : folders)
        snapshot.AddFileTree(folder);
    std::vector<unsigned long long>().swap(snapshot.m_readBuffer);
    return snapshot;
}

std::vector<std::string> MachineSnapshot::DifferencesFrom(const MachineSnapshot& before) const
{
    std::vector<std::string> differences;
    for (const auto& item : m_items) {
        auto found = before.m_items.find(item.first);
        if (found == before.m_items.end())
            differences.push_back("+ " + item.first + " = " + item.second);
        else if (found->second != item.second)
            differences.push_back("~ " + item.first + " : " + found->second + " -> " + item.second);
    }
    for (const auto& item : before.m_items)
        if (m_items.find(item.first) == m_items.end())
            differences.push_back("- " + item.first);
    std::sort(differences.begin(), differences.end(),
              [](const std::string& a, const std::string& b) { return a.substr(2) < b.substr(2); });
    return differences;
}

namespace {

// '%', tab and line ends as "%" and two hex digits, so that an item and its text stay one line.
std::string Escape(const std::string& text)
{
    std::string out;
    for (char c : text) {
        if (c == '%' || c == '\t' || c == '\n' || c == '\r') {
            char sz[4];
            std::snprintf(sz, sizeof sz, "%%%02X", static_cast<unsigned char>(c));
            out += sz;
        } else {
            out += c;
        }
    }
    return out;
}

bool Unescape(const std::string& text, std::string& out)
{
    out.clear();
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '%') {
            out += text[i];
            continue;
        }
        if (i + 2 >= text.size() || !isxdigit(static_cast<unsigned char>(text[i + 1])) ||
            !isxdigit(static_cast<unsigned char>(text[i + 2])))
            return false;
        out += static_cast<char>(std::stoi(text.substr(i + 1, 2), nullptr, 16));
        i += 2;
    }
    return true;
}

#define SNAPSHOT_FILE_HEAD "machine-state snapshot 1"

} // namespace

bool MachineSnapshot::Save(const std::string& path) const
{
    FILE* f = std::fopen(path.c_str(), "wb");
    if (f == nullptr)
        return false;
    std::fprintf(f, "%s\n", SNAPSHOT_FILE_HEAD);
    for (const auto& item : m_items)
        std::fprintf(f, "%s\t%s\n", Escape(item.first).c_str(), Escape(item.second).c_str());
    return std::fclose(f) == 0;
}

bool MachineSnapshot::Load(const std::string& path, MachineSnapshot& snapshot)
{
    FILE* f = std::fopen(path.c_str(), "rb");
    if (f == nullptr)
        return false;
    std::string text;
    char buffer[65536];
    for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, f)) > 0;)
        text.append(buffer, n);
    std::fclose(f);
    snapshot.m_items.clear();
    size_t start = 0;
    bool bHead = true;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos)
            return false;
        const std::string line = text.substr(start, end - start);
        start = end + 1;
        if (bHead) {
            if (line != SNAPSHOT_FILE_HEAD)
                return false;
            bHead = false;
            continue;
        }
        const size_t tab = line.find('\t');
        std::string item, value;
        if (tab == std::string::npos || !Unescape(line.substr(0, tab), item) || !Unescape(line.substr(tab + 1), value))
            return false;
        snapshot.m_items[item] = value;
    }
    return !bHead;
}

std::string DescribeDifferences(const std::vector<std::string>& differences)
{
    std::string text;
    for (const std::string& line : differences)
        text += line.substr(0, 400) + "\n";
    return text;
}

} // namespace testbed
