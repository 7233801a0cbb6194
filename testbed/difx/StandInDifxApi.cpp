// A stand-in for the driver-install framework library. Each call appends "<function> <flags>
// <INF path>" to the file TESTBED_DIFX_JOURNAL names, and answers with the status in
// TESTBED_DIFX_STATUS (0 when unset) and the restart flag TESTBED_DIFX_REBOOT=1. With
// TESTBED_DIFX_ABORT=1 it leaves the outside abort request during the call. A successful install
// or pre-install emulates the driver store: the INF's folder is copied into the native store's
// FileRepository\<name>_<hash>\ (the test bed's one answer, testbed::DriverStoreFolder()) and the
// INF becomes the next free %windir%\INF\oemN.inf with a PNF beside it (an OEM INF of the same
// bytes is the package's already: none is added); an install also applies
// the INF to the present devices it lists (UpdateDriverForPlugAndPlayDevices). A successful
// uninstall of a store INF removes its package folder (the OEM copy is left to the program's own
// clean-up).
#include "device/AbortRequest.h"
#include "testbed/SystemFolders.h"

#include <windows.h>
#include <newdev.h>
#include <setupapi.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

std::string Env(const char* pszName)
{
    char sz[1024];
    DWORD n = GetEnvironmentVariableA(pszName, sz, sizeof sz);
    return n > 0 && n < sizeof sz ? std::string(sz) : std::string();
}

void Journal(const char* pszFunction, DWORD dwFlags, const char* pszInf)
{
    std::string path = Env("TESTBED_DIFX_JOURNAL");
    if (path.empty())
        return;
    FILE* f = fopen(path.c_str(), "ab");
    if (f == nullptr)
        return;
    fprintf(f, "%s %lu %s\n", pszFunction, static_cast<unsigned long>(dwFlags), pszInf ? pszInf : "");
    fclose(f);
}

// What the store emulation made, one path a line, in "<journal>.made" for the tests' clean-up.
void RecordMade(const std::string& path)
{
    std::string journal = Env("TESTBED_DIFX_JOURNAL");
    if (journal.empty())
        return;
    FILE* f = fopen((journal + ".made").c_str(), "ab");
    if (f == nullptr)
        return;
    fprintf(f, "%s\n", path.c_str());
    fclose(f);
}

DWORD Status() { return static_cast<DWORD>(strtoul(Env("TESTBED_DIFX_STATUS").c_str(), nullptr, 0)); }

void MaybeAbort()
{
    if (Env("TESTBED_DIFX_ABORT") != "1")
        return;
    HKEY hKey = nullptr;
    // Where the program looks for it: the 32-bit view on 64-bit Windows, whatever this library's
    // bitness (the registry-views table's restart hand-over view).
    BOOL bWow64 = FALSE;
    const REGSAM view = sizeof(void*) == 8 || (IsWow64Process(GetCurrentProcess(), &bWow64) && bWow64) ? KEY_WOW64_32KEY : 0;
    if (RegCreateKeyExA(HKEY_LOCAL_MACHINE, ABORT_REQUEST_KEY, 0, nullptr, 0, KEY_SET_VALUE | view,
                        nullptr, &hKey, nullptr) == ERROR_SUCCESS) {
        RegSetValueExA(hKey, ABORT_REQUEST_VALUE, 0, REG_SZ, reinterpret_cast<const BYTE*>("1"), 2);
        RegCloseKey(hKey);
    }
}

// File-system redirection off for the native system folder, as the real library works there.
class NativeFolders {
public:
    NativeFolders()
    {
        typedef BOOL(WINAPI * PFN)(PVOID*);
        auto pfn = reinterpret_cast<PFN>(GetProcAddress(GetModuleHandleA("kernel32.dll"), "Wow64DisableWow64FsRedirection"));
        m_bOff = pfn != nullptr && pfn(&m_pOld);
    }
    ~NativeFolders()
    {
        typedef BOOL(WINAPI * PFN)(PVOID);
        auto pfn = reinterpret_cast<PFN>(GetProcAddress(GetModuleHandleA("kernel32.dll"), "Wow64RevertWow64FsRedirection"));
        if (m_bOff && pfn != nullptr)
            pfn(m_pOld);
    }

private:
    PVOID m_pOld = nullptr;
    BOOL m_bOff = FALSE;
};

std::string FileBytes(const std::string& path)
{
    std::string bytes;
    FILE* f = fopen(path.c_str(), "rb");
    if (f == nullptr)
        return bytes;
    char buffer[4096];
    size_t n;
    while ((n = fread(buffer, 1, sizeof buffer, f)) > 0)
        bytes.append(buffer, n);
    fclose(f);
    return bytes;
}

unsigned long ContentHash(const std::string& path)
{
    unsigned long h = 2166136261ul;
    FILE* f = fopen(path.c_str(), "rb");
    if (f == nullptr)
        return h;
    int c;
    while ((c = fgetc(f)) != EOF)
        h = (h ^ static_cast<unsigned char>(c)) * 16777619ul;
    fclose(f);
    return h;
}

void AddToStore(const char* pszInf)
{
    std::string inf = pszInf;
    size_t slash = inf.find_last_of('\\');
    std::string folder = slash == std::string::npos ? "." : inf.substr(0, slash);
    std::string name = slash == std::string::npos ? inf : inf.substr(slash + 1);
    for (char& ch : name)
        ch = static_cast<char>(tolower(static_cast<unsigned char>(ch)));
    char szHash[16];
    snprintf(szHash, sizeof szHash, "%08lx", ContentHash(inf));
    // The store of the test bed's one answer, which names the native folder for either bitness.
    std::string store = testbed::DriverStoreFolder();
    CreateDirectoryA(store.c_str(), nullptr);
    store += "\\FileRepository";
    CreateDirectoryA(store.c_str(), nullptr);
    std::string package = store + "\\" + name + "_" + szHash;
    CreateDirectoryA(package.c_str(), nullptr);
    RecordMade(package);
    WIN32_FIND_DATAA fd;
    HANDLE h = FindFirstFileA((folder + "\\*").c_str(), &fd);
    if (h != INVALID_HANDLE_VALUE) {
        do {
            if (!(fd.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY))
                CopyFileA((folder + "\\" + fd.cFileName).c_str(), (package + "\\" + fd.cFileName).c_str(), FALSE);
        } while (FindNextFileA(h, &fd));
        FindClose(h);
    }
    // A package published before keeps its OEM INF: Windows gives that one back.
    const std::string bytes = FileBytes(inf);
    for (int n = 0; n < 10000; ++n) {
        std::string oem = testbed::WindowsFolder() + "\\INF\\oem" + std::to_string(n);
        if (GetFileAttributesA((oem + ".inf").c_str()) != INVALID_FILE_ATTRIBUTES) {
            if (!bytes.empty() && FileBytes(oem + ".inf") == bytes)
                break;
            continue;
        }
        if (CopyFileA(inf.c_str(), (oem + ".inf").c_str(), TRUE)) {
            RecordMade(oem + ".inf");
            RecordMade(oem + ".PNF");
            FILE* f = fopen((oem + ".PNF").c_str(), "wb");
            if (f != nullptr) {
                fputs("PNF", f);
                fclose(f);
            }
        }
        break;
    }
}

void RemoveFromStore(const char* pszStoreInf)
{
    std::string inf = pszStoreInf;
    size_t slash = inf.find_last_of('\\');
    if (slash == std::string::npos || inf.find("\\FileRepository\\") == std::string::npos)
        return;
    std::string package = inf.substr(0, slash);
    NativeFolders native;
    WIN32_FIND_DATAA fd;
    HANDLE h = FindFirstFileA((package + "\\*").c_str(), &fd);
    if (h != INVALID_HANDLE_VALUE) {
        do {
            if (!(fd.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY))
                DeleteFileA((package + "\\" + fd.cFileName).c_str());
        } while (FindNextFileA(h, &fd));
        FindClose(h);
    }
    RemoveDirectoryA(package.c_str());
}

// Applies the INF to the present devices of every hardware ID its models sections list, as the
// real library does for an install (Wine's new-device library returns TRUE with no device too).
void ApplyToDevices(const char* pszInf)
{
    HINF hInf = SetupOpenInfFileA(pszInf, nullptr, INF_STYLE_WIN4, nullptr);
    if (hInf == INVALID_HANDLE_VALUE)
        return;
    INFCONTEXT manufacturer;
    for (BOOL bMfg = SetupFindFirstLineA(hInf, "Manufacturer", nullptr, &manufacturer); bMfg;
         bMfg = SetupFindNextLine(&manufacturer, &manufacturer)) {
        char szModels[256];
        if (!SetupGetStringFieldA(&manufacturer, 1, szModels, sizeof szModels, nullptr))
            continue;
        INFCONTEXT model;
        for (BOOL bLine = SetupFindFirstLineA(hInf, szModels, nullptr, &model); bLine;
             bLine = SetupFindNextLine(&model, &model)) {
            for (DWORD dwField = 2; dwField <= SetupGetFieldCount(&model); ++dwField) {
                char szId[512];
                BOOL bReboot = FALSE;
                if (SetupGetStringFieldA(&model, dwField, szId, sizeof szId, nullptr))
                    UpdateDriverForPlugAndPlayDevicesA(nullptr, szId, pszInf, INSTALLFLAG_FORCE, &bReboot);
            }
        }
    }
    SetupCloseInfFile(hInf);
    // The system's own OEM copies of the INF, made by those updates, are recorded for clean-up.
    std::string wanted = FileBytes(pszInf);
    std::string folder = testbed::WindowsFolder() + "\\INF\\";
    WIN32_FIND_DATAA fd;
    HANDLE h = FindFirstFileA((folder + "oem*.inf").c_str(), &fd);
    if (h == INVALID_HANDLE_VALUE)
        return;
    do {
        std::string oem = folder + fd.cFileName;
        if (FileBytes(oem) == wanted) {
            RecordMade(oem);
            RecordMade(oem.substr(0, oem.size() - 4) + ".pnf");
        }
    } while (FindNextFileA(h, &fd));
    FindClose(h);
}

} // namespace

extern "C" DWORD WINAPI DriverPackageInstallA(PCSTR pszInf, DWORD dwFlags, const void*, BOOL* pbReboot)
{
    Journal("DriverPackageInstallA", dwFlags, pszInf);
    MaybeAbort();
    DWORD dwStatus = Status();
    if (pbReboot != nullptr)
        *pbReboot = Env("TESTBED_DIFX_REBOOT") == "1";
    if (dwStatus == 0 && pszInf != nullptr) {
        AddToStore(pszInf);
        ApplyToDevices(pszInf);
    }
    return dwStatus;
}

extern "C" DWORD WINAPI DriverPackagePreinstallA(PCSTR pszInf, DWORD dwFlags)
{
    Journal("DriverPackagePreinstallA", dwFlags, pszInf);
    DWORD dwStatus = Status();
    if (dwStatus == 0 && pszInf != nullptr)
        AddToStore(pszInf);
    return dwStatus;
}

extern "C" DWORD WINAPI DriverPackageUninstallA(PCSTR pszInf, DWORD dwFlags, const void*, BOOL* pbReboot)
{
    Journal("DriverPackageUninstallA", dwFlags, pszInf);
    DWORD dwStatus = Status();
    if (pbReboot != nullptr)
        *pbReboot = Env("TESTBED_DIFX_REBOOT") == "1";
    if (dwStatus == 0 && pszInf != nullptr)
        RemoveFromStore(pszInf);
    return dwStatus;
}
