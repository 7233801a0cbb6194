// A stand-in for the new-device library's driver update, for runs under Wine, doing what Windows
// does and Wine leaves out: the INF is staged into the INF folder first, the staged copy is applied
// to every present device that lists the hardware ID (among its hardware or compatible IDs), and
// each device's driver key names the staged INF and carries the driver's version, date, provider,
// description and matched ID. With no such device the call fails with ERROR_NO_SUCH_DEVINST (Wine's
// own answers TRUE). A restart is never needed here; the flags are only checked for validity.
#include <windows.h>
#include <newdev.h>
#include <setupapi.h>

#include <cctype>
#include <cstring>
#include <string>
#include <vector>

namespace {

const DWORD VALID_FLAGS = INSTALLFLAG_FORCE | INSTALLFLAG_READONLY | INSTALLFLAG_NONINTERACTIVE;

std::string InfFolder()
{
    char sz[MAX_PATH];
    UINT n = GetWindowsDirectoryA(sz, MAX_PATH);
    return n > 0 && n < MAX_PATH ? std::string(sz) + "\\inf" : std::string();
}

std::string FolderOf(const std::string& path)
{
    size_t slash = path.find_last_of('\\');
    return slash == std::string::npos ? std::string() : path.substr(0, slash);
}

// The INF's copy in the INF folder: the INF itself when it lies there, else the copy the system
// makes (SetupCopyOEMInf). Empty, with the error left, when it cannot be staged.
std::string StageInf(const char* pszInf)
{
    char szFull[MAX_PATH];
    DWORD n = GetFullPathNameA(pszInf, MAX_PATH, szFull, NULL);
    if (n == 0 || n >= MAX_PATH)
        return std::string();
    if (lstrcmpiA(FolderOf(szFull).c_str(), InfFolder().c_str()) == 0)
        return szFull;
    char szStaged[MAX_PATH] = {};
    if (!SetupCopyOEMInfA(szFull, NULL, SPOST_PATH, 0, szStaged, MAX_PATH, NULL, NULL))
        return std::string();
    return szStaged;
}

// Whether one multi-string property of the device holds the ID (without regard to case).
bool PropertyHoldsId(HDEVINFO hList, SP_DEVINFO_DATA* pDevice, DWORD dwProperty, const char* pszId)
{
    DWORD dwSize = 0;
    SetupDiGetDeviceRegistryPropertyA(hList, pDevice, dwProperty, NULL, NULL, 0, &dwSize);
    if (dwSize == 0)
        return false;
    std::vector<char> buffer(dwSize + 2, '\0');
    if (!SetupDiGetDeviceRegistryPropertyA(hList, pDevice, dwProperty, NULL,
                                           reinterpret_cast<BYTE*>(buffer.data()), dwSize, NULL))
        return false;
    for (const char* p = buffer.data(); *p != '\0'; p += strlen(p) + 1) {
        if (lstrcmpiA(p, pszId) == 0)
            return true;
    }
    return false;
}

// One field of a [Version] line, strings substituted; empty when missing.
std::string VersionField(const std::string& inf, const char* pszKey, DWORD dwField)
{
    HINF hInf = SetupOpenInfFileA(inf.c_str(), NULL, INF_STYLE_WIN4, NULL);
    if (hInf == INVALID_HANDLE_VALUE)
        return std::string();
    char sz[512] = {};
    INFCONTEXT line;
    if (!SetupFindFirstLineA(hInf, "Version", pszKey, &line) ||
        !SetupGetStringFieldA(&line, dwField, sz, sizeof sz, NULL))
        sz[0] = '\0';
    SetupCloseInfFile(hInf);
    return sz;
}

void SetText(HKEY hKey, const char* pszName, const std::string& value)
{
    if (!value.empty())
        RegSetValueExA(hKey, pszName, 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                       static_cast<DWORD>(value.size() + 1));
}

// What Windows records of the installed driver in the device's driver key.
void RecordDriver(HDEVINFO hList, SP_DEVINFO_DATA* pDevice, const std::string& staged, const char* pszId)
{
    HKEY hKey = SetupDiOpenDevRegKey(hList, pDevice, DICS_FLAG_GLOBAL, 0, DIREG_DRV, KEY_ALL_ACCESS);
    if (hKey == INVALID_HANDLE_VALUE)
        return;
    SetText(hKey, "InfPath", staged.substr(staged.find_last_of('\\') + 1));
    std::string date = VersionField(staged, "DriverVer", 1);
    for (char& c : date)
        c = c == '/' ? '-' : c;
    SetText(hKey, "DriverDate", date);
    SetText(hKey, "DriverVersion", VersionField(staged, "DriverVer", 2));
    SetText(hKey, "ProviderName", VersionField(staged, "Provider", 1));
    SP_DRVINFO_DATA_A driver = {};
    driver.cbSize = sizeof driver;
    if (SetupDiGetSelectedDriverA(hList, pDevice, &driver))
        SetText(hKey, "DriverDesc", driver.Description);
    std::string matched = pszId;
    for (char& c : matched)
        c = static_cast<char>(tolower(static_cast<unsigned char>(c)));
    SetText(hKey, "MatchingDeviceId", matched);
    RegCloseKey(hKey);
}

// Applies the staged INF to one device; 0 or the error.
DWORD InstallOn(HDEVINFO hList, SP_DEVINFO_DATA* pDevice, const std::string& staged, const char* pszId)
{
    SP_DEVINSTALL_PARAMS_A params = {};
    params.cbSize = sizeof params;
    if (!SetupDiGetDeviceInstallParamsA(hList, pDevice, &params))
        return GetLastError();
    lstrcpynA(params.DriverPath, staged.c_str(), MAX_PATH);
    params.Flags |= DI_ENUMSINGLEINF;
    if (!SetupDiSetDeviceInstallParamsA(hList, pDevice, &params) ||
        !SetupDiBuildDriverInfoList(hList, pDevice, SPDIT_COMPATDRIVER) ||
        !SetupDiCallClassInstaller(DIF_SELECTBESTCOMPATDRV, hList, pDevice) ||
        !SetupDiCallClassInstaller(DIF_INSTALLDEVICE, hList, pDevice))
        return GetLastError() != 0 ? GetLastError() : ERROR_GEN_FAILURE;
    RecordDriver(hList, pDevice, staged, pszId);
    return 0;
}

} // namespace

extern "C" BOOL WINAPI UpdateDriverForPlugAndPlayDevicesA(HWND, LPCSTR HardwareId, LPCSTR FullInfPath,
                                                          DWORD InstallFlags, PBOOL bRebootRequired)
{
    if (bRebootRequired != NULL)
        *bRebootRequired = FALSE;
    if (HardwareId == NULL || *HardwareId == '\0' || FullInfPath == NULL || *FullInfPath == '\0') {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    if (InstallFlags & ~VALID_FLAGS) {
        SetLastError(ERROR_INVALID_FLAGS);
        return FALSE;
    }
    if (GetFileAttributesA(FullInfPath) == INVALID_FILE_ATTRIBUTES) {
        SetLastError(ERROR_FILE_NOT_FOUND);
        return FALSE;
    }
    const std::string staged = StageInf(FullInfPath);
    if (staged.empty())
        return FALSE;
    HDEVINFO hList = SetupDiGetClassDevsA(NULL, NULL, NULL, DIGCF_ALLCLASSES | DIGCF_PRESENT);
    if (hList == INVALID_HANDLE_VALUE)
        return FALSE;
    DWORD dwError = ERROR_NO_SUCH_DEVINST;
    bool bFailed = false;
    SP_DEVINFO_DATA device = {};
    device.cbSize = sizeof device;
    for (DWORD i = 0; SetupDiEnumDeviceInfo(hList, i, &device); ++i) {
        if (!PropertyHoldsId(hList, &device, SPDRP_HARDWAREID, HardwareId) &&
            !PropertyHoldsId(hList, &device, SPDRP_COMPATIBLEIDS, HardwareId))
            continue;
        DWORD dwResult = InstallOn(hList, &device, staged, HardwareId);
        if (dwResult != 0) {
            dwError = dwResult;
            bFailed = true;
        } else if (!bFailed) {
            dwError = 0;
        }
    }
    SetupDiDestroyDeviceInfoList(hList);
    SetLastError(dwError);
    return dwError == 0;
}

extern "C" BOOL WINAPI UpdateDriverForPlugAndPlayDevicesW(HWND hwndParent, LPCWSTR HardwareId, LPCWSTR FullInfPath,
                                                          DWORD InstallFlags, PBOOL bRebootRequired)
{
    auto narrow = [](LPCWSTR psz) {
        if (psz == NULL)
            return std::string();
        int n = WideCharToMultiByte(CP_ACP, 0, psz, -1, NULL, 0, NULL, NULL);
        std::string text(n > 0 ? n : 1, '\0');
        if (n > 0)
            WideCharToMultiByte(CP_ACP, 0, psz, -1, &text[0], n, NULL, NULL);
        text.resize(strlen(text.c_str()));
        return text;
    };
    const std::string id = narrow(HardwareId), inf = narrow(FullInfPath);
    return UpdateDriverForPlugAndPlayDevicesA(hwndParent, HardwareId ? id.c_str() : NULL,
                                              FullInfPath ? inf.c_str() : NULL, InstallFlags, bRebootRequired);
}
