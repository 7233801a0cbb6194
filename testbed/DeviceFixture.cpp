// Root-enumerated test devices through the system's SetupAPI.
#include "testbed/DeviceFixture.h"

#include "testbed/TestBed.h"

#include <setupapi.h>
#include <newdev.h>
#include <cfgmgr32.h>

#include <algorithm>
#include <cctype>

namespace testbed {

// {5A8C1E2D-7E2D-4F1B-9C3A-54656C766F72}
const GUID TESTBED_DEVICE_CLASS = {0x5a8c1e2d, 0x7e2d, 0x4f1b, {0x9c, 0x3a, 0x54, 0x65, 0x6c, 0x76, 0x6f, 0x72}};

// {4D36E97D-E325-11CE-BFC1-08002BE10318}
const GUID SYSTEM_DEVICE_CLASS = {0x4d36e97d, 0xe325, 0x11ce, {0xbf, 0xc1, 0x08, 0x00, 0x2b, 0xe1, 0x03, 0x18}};

namespace {

// The texts as a REG_MULTI_SZ image: each with its zero, and one more at the end.
std::string MultiSz(const std::vector<std::string>& texts)
{
    // For "A" and "BC" the image is A, zero, B, C, zero, zero: 6 bytes. An empty list gives a
    // single zero.
    std::string image;
    for (const std::string& text : texts) {
        image += text;
        image += '\0';
    }
    image += '\0';
    return image;
}

// A device name of letters and digits that no other device of this run carries.
std::string UniqueDeviceName()
{
    std::string name = UniqueName("TLVRFIX");
    std::string clean;
    for (char ch : name) {
        if (isalnum(static_cast<unsigned char>(ch)))
            clean += static_cast<char>(toupper(static_cast<unsigned char>(ch)));
    }
    return clean;
}

// Compares without regard to case, as Windows treats device IDs.
bool SameText(const std::string& a, const std::string& b) { return lstrcmpiA(a.c_str(), b.c_str()) == 0; }

// Calls pfnVisit with the set and each device of the present devices of all classes, until it
// answers true; false when the set cannot be opened.
template <typename Visit>
bool ForEachPresentDevice(Visit pfnVisit)
{
    // DIGCF_ALLCLASSES makes the null class acceptable, and DIGCF_PRESENT leaves out devices that
    // are registered but not there now.
    HDEVINFO hSet = SetupDiGetClassDevsA(nullptr, nullptr, nullptr, DIGCF_PRESENT | DIGCF_ALLCLASSES);
    if (hSet == INVALID_HANDLE_VALUE)
        return false;
    SP_DEVINFO_DATA data{};
    // SetupAPI rejects the structure unless its size is filled in before the call.
    data.cbSize = sizeof data;
    for (DWORD i = 0; SetupDiEnumDeviceInfo(hSet, i, &data); ++i) {
        // Stopping early still reaches the release of the set below, so visitors must not destroy
        // it themselves.
        if (pfnVisit(hSet, data))
            break;
    }
    SetupDiDestroyDeviceInfoList(hSet);
    return true;
}

std::string InstanceIdOf(HDEVINFO hSet, SP_DEVINFO_DATA& data)
{
    // Room for the longest instance ID and its zero; a failed call gives an empty text.
    char szId[MAX_DEVICE_ID_LEN + 1] = {};
    if (!SetupDiGetDeviceInstanceIdA(hSet, &data, szId, sizeof szId, nullptr))
        return std::string();
    return szId;
}

} // namespace

DeviceFixture::~DeviceFixture()
{
    // Works on a copy because Remove erases from m_instanceIds, which would upset the loop and the
    // reference it passes on.
    std::vector<std::string> ids = m_instanceIds;
    for (const std::string& id : ids)
        Remove(id);
}

// Creates a device element, gives it its IDs and registers it, in that order, so that the device
// has its hardware IDs when the system first learns of it. Returns the instance ID, or an empty
// text when a step fails.
std::string DeviceFixture::Add(const std::vector<std::string>& hardwareIds,
                               const std::vector<std::string>& compatibleIds, const GUID& classGuid,
                               const std::string& description, const std::string& deviceName)
{
    HDEVINFO hSet = SetupDiCreateDeviceInfoList(&classGuid, nullptr);
    if (hSet == INVALID_HANDLE_VALUE)
        return std::string();
    std::string instanceId;
    SP_DEVINFO_DATA data{};
    data.cbSize = sizeof data;
    const std::string hardware = MultiSz(hardwareIds);
    const std::string compatible = MultiSz(compatibleIds);
    // The chain stops at the first failing step. DICD_GENERATE_ID treats the name as a
    // root-enumerated device ID and lets the system add the instance part, as in ROOT\NAME\0000.
    // The sizes passed on include the closing zeros that a REG_MULTI_SZ needs, and compatible IDs
    // are left unset when none are given.
    bool ok = SetupDiCreateDeviceInfoA(hSet, (deviceName.empty() ? UniqueDeviceName() : deviceName).c_str(), &classGuid, description.c_str(), nullptr,
                                       DICD_GENERATE_ID, &data) &&
              SetupDiSetDeviceRegistryPropertyA(hSet, &data, SPDRP_HARDWAREID,
                                                reinterpret_cast<const BYTE*>(hardware.data()),
                                                static_cast<DWORD>(hardware.size())) &&
              (compatibleIds.empty() ||
               SetupDiSetDeviceRegistryPropertyA(hSet, &data, SPDRP_COMPATIBLEIDS,
                                                 reinterpret_cast<const BYTE*>(compatible.data()),
                                                 static_cast<DWORD>(compatible.size()))) &&
              SetupDiCallClassInstaller(DIF_REGISTERDEVICE, hSet, &data);
    if (ok) {
        instanceId = InstanceIdOf(hSet, data);
        // Recorded so that Remove accepts the ID and the destructor takes the device away.
        m_instanceIds.push_back(instanceId);
    } else if (data.DevInst != 0) {
        // A device created but not registered leaves nothing behind once the set goes.
        SetupDiDeleteDeviceInfo(hSet, &data);
    }
    SetupDiDestroyDeviceInfoList(hSet);
    return instanceId;
}

// Removes only devices that this fixture added; any other ID gives false and is left alone. The
// device is opened by its instance ID in a fresh set, as Add does not keep its own.
bool DeviceFixture::Remove(const std::string& instanceId)
{
    auto it = std::find(m_instanceIds.begin(), m_instanceIds.end(), instanceId);
    if (it == m_instanceIds.end())
        return false;
    HDEVINFO hSet = SetupDiCreateDeviceInfoList(nullptr, nullptr);
    if (hSet == INVALID_HANDLE_VALUE)
        return false;
    SP_DEVINFO_DATA data{};
    data.cbSize = sizeof data;
    bool removed = SetupDiOpenDeviceInfoA(hSet, instanceId.c_str(), nullptr, 0, &data) &&
                   SetupDiCallClassInstaller(DIF_REMOVE, hSet, &data);
    SetupDiDestroyDeviceInfoList(hSet);
    // A device that could not be removed stays in the list, so the destructor tries it once more.
    if (removed)
        m_instanceIds.erase(it);
    return removed;
}

bool DeviceFixture::SetTextProperty(const std::string& instanceId, DWORD property, const std::string& text)
{
    HDEVINFO hSet = SetupDiCreateDeviceInfoList(nullptr, nullptr);
    if (hSet == INVALID_HANDLE_VALUE)
        return false;
    SP_DEVINFO_DATA data{};
    data.cbSize = sizeof data;
    // The size counts the terminating zero, as a REG_SZ property expects. This suits single texts
    // and not the ID lists, which need the double zero of MultiSz. No check is made that the
    // fixture added the device.
    bool set = SetupDiOpenDeviceInfoA(hSet, instanceId.c_str(), nullptr, 0, &data) &&
               SetupDiSetDeviceRegistryPropertyA(hSet, &data, property, reinterpret_cast<const BYTE*>(text.c_str()),
                                                 static_cast<DWORD>(text.size() + 1));
    SetupDiDestroyDeviceInfoList(hSet);
    return set;
}

// Writes a value into the device's driver key, creating the key when the device has none yet. The
// data goes in byte for byte with no zero added, so a caller writing a REG_SZ must include the
// zero in the string.
bool DeviceFixture::SetDriverValue(const std::string& instanceId, const std::string& name, DWORD type,
                                   const std::string& data)
{
    HDEVINFO hSet = SetupDiCreateDeviceInfoList(nullptr, nullptr);
    if (hSet == INVALID_HANDLE_VALUE)
        return false;
    SP_DEVINFO_DATA info{};
    info.cbSize = sizeof info;
    bool set = false;
    if (SetupDiOpenDeviceInfoA(hSet, instanceId.c_str(), nullptr, 0, &info)) {
        // DIREG_DRV selects the driver key, not the device's hardware key. Failure is reported as
        // INVALID_HANDLE_VALUE, so a test against null would miss it.
        HKEY hKey = SetupDiCreateDevRegKeyA(hSet, &info, DICS_FLAG_GLOBAL, 0, DIREG_DRV, nullptr, nullptr);
        if (hKey != INVALID_HANDLE_VALUE) {
            set = RegSetValueExA(hKey, name.c_str(), 0, type, reinterpret_cast<const BYTE*>(data.data()),
                                 static_cast<DWORD>(data.size())) == ERROR_SUCCESS;
            RegCloseKey(hKey);
        }
    }
    SetupDiDestroyDeviceInfoList(hSet);
    return set;
}

bool InstallDriver(const std::string& hardwareId, const std::string& infPath)
{
    HMODULE hNewDev = LoadLibraryA("newdev.dll");
    if (!hNewDev)
        return false;
    // Looked up at run time, so the program has no link-time need of newdev.dll; a missing
    // function makes the result false.
    auto pfnUpdate = reinterpret_cast<decltype(&UpdateDriverForPlugAndPlayDevicesA)>(
        GetProcAddress(hNewDev, "UpdateDriverForPlugAndPlayDevicesA"));
    BOOL bReboot = FALSE;
    // INSTALLFLAG_FORCE installs this INF even over a driver that matches better. Passing bReboot
    // makes the system report a needed restart there instead of asking the user.
    bool updated = pfnUpdate && pfnUpdate(nullptr, hardwareId.c_str(), infPath.c_str(), INSTALLFLAG_FORCE, &bReboot);
    FreeLibrary(hNewDev);
    return updated;
}

std::string WriteDriverInf(const std::string& path, const std::vector<std::string>& hardwareIds,
                           const std::vector<std::pair<std::string, std::string>>& hkrValues,
                           const std::string& description, const GUID& classGuid)
{
    // Any class other than the system one is written as the test class, whatever GUID was passed.
    const bool system = IsEqualGUID(classGuid, SYSTEM_DEVICE_CLASS) != FALSE;
    std::string text = std::string("[Version]\r\nSignature=\"$Windows NT$\"\r\n") +
                       (system ? "Class=System\r\nClassGuid={4D36E97D-E325-11CE-BFC1-08002BE10318}\r\n"
                               : "Class=TelvoricTest\r\nClassGuid={5A8C1E2D-7E2D-4F1B-9C3A-54656C766F72}\r\n") +
                       "Provider=Telvoric\r\nDriverVer=01/01/2020,1.0.0.0\r\n\r\n[Manufacturer]\r\n"
                       "Telvoric=Models\r\n\r\n[Models]\r\n";
    // All IDs share the one [Inst] section, so each device installed from this file gets the same
    // values.
    for (const std::string& id : hardwareIds)
        text += "\"" + description + "\"=Inst," + id + "\r\n";
    text += "\r\n[Inst]\r\nAddReg=Inst.AddReg\r\n\r\n[Inst.AddReg]\r\n";
    // The pair Mode and 1 becomes HKR,,Mode,,"1", where the empty flags field means REG_SZ. The
    // texts go in unescaped, so quotes and percent signs keep their INF meaning.
    for (const auto& value : hkrValues)
        text += "HKR,," + value.first + ",,\"" + value.second + "\"\r\n";
    return WriteTextFile(path, text) ? path : std::string();
}

bool IsDevicePresent(const std::string& instanceId)
{
    bool found = false;
    ForEachPresentDevice([&](HDEVINFO hSet, SP_DEVINFO_DATA& data) {
        // Returning the result ends the walk at the match; if the device set cannot be opened, the
        // answer is false too.
        found = SameText(InstanceIdOf(hSet, data), instanceId);
        return found;
    });
    return found;
}

namespace {

// The hardware IDs of one element of a device list.
std::vector<std::string> HardwareIdsOf(HDEVINFO hSet, SP_DEVINFO_DATA& data)
{
    std::vector<std::string> ids;
    DWORD dwSize = 0;
    // This first call only asks for the size, which stays 0 when the device has no hardware IDs.
    SetupDiGetDeviceRegistryPropertyA(hSet, &data, SPDRP_HARDWAREID, nullptr, nullptr, 0, &dwSize);
    // The two spare zeros end the walk below even if the stored data lacks its own.
    std::string buffer(dwSize + 2, '\0');
    if (dwSize != 0 && SetupDiGetDeviceRegistryPropertyA(hSet, &data, SPDRP_HARDWAREID, nullptr,
                                                         reinterpret_cast<BYTE*>(&buffer[0]), dwSize, nullptr)) {
        // With A, zero, B, C, zero, zero the walk takes A at 0 and BC at 2, then stops at the zero
        // at 5.
        for (const char* p = buffer.c_str(); *p != '\0'; p += strlen(p) + 1)
            ids.push_back(p);
    }
    return ids;
}

} // namespace

std::vector<std::string> DeviceHardwareIds(const std::string& instanceId)
{
    std::vector<std::string> ids;
    ForEachPresentDevice([&](HDEVINFO hSet, SP_DEVINFO_DATA& data) {
        // False here means go on to the next device. An ID that is never met leaves the list
        // empty, the same result as a device without hardware IDs.
        if (!SameText(InstanceIdOf(hSet, data), instanceId))
            return false;
        ids = HardwareIdsOf(hSet, data);
        return true;
    });
    return ids;
}

std::vector<std::pair<std::string, GUID>> PresentDevicesWithHardwareId(const std::string& hardwareId)
{
    std::vector<std::pair<std::string, GUID>> found;
    ForEachPresentDevice([&](HDEVINFO hSet, SP_DEVINFO_DATA& data) {
        for (const std::string& id : HardwareIdsOf(hSet, data)) {
            if (SameText(id, hardwareId)) {
                found.emplace_back(InstanceIdOf(hSet, data), data.ClassGuid);
                // One match is enough, so a device that lists the ID twice is still reported once.
                break;
            }
        }
        // Never ends the walk, since several devices may carry the same hardware ID.
        return false;
    });
    return found;
}

} // namespace testbed
