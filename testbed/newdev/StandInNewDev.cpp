// A stand-in for the system's device-install library under Wine, whose DiUninstallDevice ends the
// process. DiUninstallDevice removes the device as the class installer's removal does
// (DIF_REMOVE, which Wine carries out) and reports a restart when the removal asks for one. The
// driver updates do what Wine's own library does, through SetupAPI: the INF is made the driver of
// every device whose hardware or compatible IDs name the given ID (flags ignored, no restart
// reported, success also when no device matches). DiInstallDriver also copies the INF into the
// INF folder first and updates the devices of every ID its models sections list. The functions
// Wine leaves unimplemented fail with ERROR_CALL_NOT_IMPLEMENTED instead of ending the process.
#include <windows.h>
#include <setupapi.h>

#include <string>
#include <vector>

namespace {

std::wstring Wide(LPCSTR pszText)
{
    if (pszText == nullptr)
        return std::wstring();
    int n = MultiByteToWideChar(CP_ACP, 0, pszText, -1, nullptr, 0);
    std::wstring text(n > 0 ? n : 1, L'\0');
    MultiByteToWideChar(CP_ACP, 0, pszText, -1, &text[0], n);
    text.resize(lstrlenW(text.c_str()));
    return text;
}

// The IDs of a multi-string device property.
std::vector<std::wstring> IdsOf(HDEVINFO hSet, SP_DEVINFO_DATA* pDevice, DWORD dwProperty)
{
    std::vector<std::wstring> ids;
    WCHAR buffer[4096] = {};
    if (!SetupDiGetDeviceRegistryPropertyW(hSet, pDevice, dwProperty, nullptr, reinterpret_cast<BYTE*>(buffer),
                                           sizeof(buffer) - 2 * sizeof(WCHAR), nullptr))
        return ids;
    for (const WCHAR* p = buffer; *p != L'\0'; p += lstrlenW(p) + 1)
        ids.emplace_back(p);
    return ids;
}

bool NamesId(HDEVINFO hSet, SP_DEVINFO_DATA* pDevice, const std::wstring& id)
{
    for (DWORD dwProperty : {static_cast<DWORD>(SPDRP_HARDWAREID), static_cast<DWORD>(SPDRP_COMPATIBLEIDS)})
        for (const std::wstring& own : IdsOf(hSet, pDevice, dwProperty))
            if (lstrcmpiW(own.c_str(), id.c_str()) == 0)
                return true;
    return false;
}

// The INF's best driver for the device, installed on it.
void InstallInfOnDevice(HDEVINFO hSet, SP_DEVINFO_DATA* pDevice, const std::wstring& infPath)
{
    SP_DEVINSTALL_PARAMS_W params = {};
    params.cbSize = sizeof(params);
    if (!SetupDiGetDeviceInstallParamsW(hSet, pDevice, &params))
        return;
    lstrcpynW(params.DriverPath, infPath.c_str(), MAX_PATH);
    params.Flags |= DI_ENUMSINGLEINF;
    if (!SetupDiSetDeviceInstallParamsW(hSet, pDevice, &params) ||
        !SetupDiBuildDriverInfoList(hSet, pDevice, SPDIT_COMPATDRIVER) ||
        !SetupDiCallClassInstaller(DIF_SELECTBESTCOMPATDRV, hSet, pDevice))
        return;
    SetupDiCallClassInstaller(DIF_INSTALLDEVICE, hSet, pDevice);
}

BOOL UpdateDevicesOf(const std::wstring& id, const std::wstring& infPath, PBOOL pbReboot)
{
    if (pbReboot != nullptr)
        *pbReboot = FALSE;
    HDEVINFO hSet = SetupDiGetClassDevsW(nullptr, nullptr, nullptr, DIGCF_ALLCLASSES);
    if (hSet == INVALID_HANDLE_VALUE)
        return FALSE;
    SP_DEVINFO_DATA device = {};
    device.cbSize = sizeof(device);
    for (DWORD i = 0; SetupDiEnumDeviceInfo(hSet, i, &device); ++i)
        if (NamesId(hSet, &device, id))
            InstallInfOnDevice(hSet, &device, infPath);
    SetupDiDestroyDeviceInfoList(hSet);
    SetLastError(ERROR_SUCCESS);
    return TRUE;
}

// Every hardware ID the INF's models sections list (the third and later fields of their lines).
std::vector<std::wstring> ModelIdsOf(const std::wstring& infPath)
{
    std::vector<std::wstring> ids;
    HINF hInf = SetupOpenInfFileW(infPath.c_str(), nullptr, INF_STYLE_WIN4, nullptr);
    if (hInf == INVALID_HANDLE_VALUE)
        return ids;
    INFCONTEXT maker;
    for (BOOL bMaker = SetupFindFirstLineW(hInf, L"Manufacturer", nullptr, &maker); bMaker;
         bMaker = SetupFindNextLine(&maker, &maker)) {
        WCHAR section[MAX_PATH];
        if (!SetupGetStringFieldW(&maker, 1, section, MAX_PATH, nullptr))
            continue;
        std::vector<std::wstring> sections{section};
        WCHAR decoration[MAX_PATH];
        for (DWORD field = 2; SetupGetStringFieldW(&maker, field, decoration, MAX_PATH, nullptr); ++field)
            sections.push_back(std::wstring(section) + L"." + decoration);
        for (const std::wstring& models : sections) {
            INFCONTEXT line;
            for (BOOL bLine = SetupFindFirstLineW(hInf, models.c_str(), nullptr, &line); bLine;
                 bLine = SetupFindNextLine(&line, &line)) {
                WCHAR id[MAX_PATH];
                for (DWORD field = 2; SetupGetStringFieldW(&line, field, id, MAX_PATH, nullptr); ++field)
                    ids.emplace_back(id);
            }
        }
    }
    SetupCloseInfFile(hInf);
    return ids;
}

BOOL NotImplemented()
{
    SetLastError(ERROR_CALL_NOT_IMPLEMENTED);
    return FALSE;
}

} // namespace

extern "C" {

BOOL WINAPI DiUninstallDevice(HWND, HDEVINFO DeviceInfoSet, PSP_DEVINFO_DATA DeviceInfoData, DWORD,
                              PBOOL NeedReboot)
{
    if (NeedReboot != nullptr)
        *NeedReboot = FALSE;
    SP_REMOVEDEVICE_PARAMS remove = {};
    remove.ClassInstallHeader.cbSize = sizeof(SP_CLASSINSTALL_HEADER);
    remove.ClassInstallHeader.InstallFunction = DIF_REMOVE;
    remove.Scope = DI_REMOVEDEVICE_GLOBAL;
    // The whole device goes whether or not the set takes the scope (the global removal is the
    // class installer's default).
    SetupDiSetClassInstallParamsA(DeviceInfoSet, DeviceInfoData, &remove.ClassInstallHeader, sizeof(remove));
    if (!SetupDiCallClassInstaller(DIF_REMOVE, DeviceInfoSet, DeviceInfoData))
        return FALSE;
    SP_DEVINSTALL_PARAMS_A params = {};
    params.cbSize = sizeof(params);
    if (NeedReboot != nullptr && SetupDiGetDeviceInstallParamsA(DeviceInfoSet, DeviceInfoData, &params))
        *NeedReboot = (params.Flags & (DI_NEEDREBOOT | DI_NEEDRESTART)) != 0;
    SetLastError(ERROR_SUCCESS);
    return TRUE;
}

BOOL WINAPI UpdateDriverForPlugAndPlayDevicesW(HWND, LPCWSTR HardwareId, LPCWSTR FullInfPath, DWORD,
                                               PBOOL bRebootRequired)
{
    return UpdateDevicesOf(HardwareId != nullptr ? HardwareId : L"", FullInfPath != nullptr ? FullInfPath : L"",
                           bRebootRequired);
}

BOOL WINAPI UpdateDriverForPlugAndPlayDevicesA(HWND hwndParent, LPCSTR HardwareId, LPCSTR FullInfPath,
                                               DWORD InstallFlags, PBOOL bRebootRequired)
{
    return UpdateDriverForPlugAndPlayDevicesW(hwndParent, Wide(HardwareId).c_str(), Wide(FullInfPath).c_str(),
                                              InstallFlags, bRebootRequired);
}

BOOL WINAPI DiInstallDriverW(HWND, LPCWSTR InfPath, DWORD, PBOOL NeedReboot)
{
    if (NeedReboot != nullptr)
        *NeedReboot = FALSE;
    WCHAR copy[MAX_PATH] = {};
    if (InfPath == nullptr || !SetupCopyOEMInfW(InfPath, nullptr, SPOST_PATH, 0, copy, MAX_PATH, nullptr, nullptr))
        return FALSE;
    for (const std::wstring& id : ModelIdsOf(copy))
        UpdateDevicesOf(id, copy, nullptr);
    SetLastError(ERROR_SUCCESS);
    return TRUE;
}

BOOL WINAPI DiInstallDriverA(HWND hwndParent, LPCSTR InfPath, DWORD Flags, PBOOL NeedReboot)
{
    return DiInstallDriverW(hwndParent, InfPath != nullptr ? Wide(InfPath).c_str() : nullptr, Flags, NeedReboot);
}

BOOL WINAPI DiInstallDevice(HWND, HDEVINFO, PSP_DEVINFO_DATA, PSP_DRVINFO_DATA_W, DWORD, PBOOL)
{
    return NotImplemented();
}

BOOL WINAPI DiRollbackDriver(HDEVINFO, PSP_DEVINFO_DATA, HWND, DWORD, PBOOL) { return NotImplemented(); }

BOOL WINAPI DiShowUpdateDevice(HWND, HDEVINFO, PSP_DEVINFO_DATA, DWORD, PBOOL) { return NotImplemented(); }

BOOL WINAPI InstallNewDevice(HWND, LPGUID, PDWORD) { return NotImplemented(); }

BOOL WINAPI InstallSelectedDriver(HWND, HDEVINFO, LPCWSTR, BOOL, PDWORD) { return NotImplemented(); }

// Tells a test that this library, not Wine's, is the one loaded.
BOOL WINAPI TestbedStandInNewDev() { return TRUE; }

} // extern "C"
