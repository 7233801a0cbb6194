// One reading of the present devices, and the per-device answers read at most once.
#include "install/devices/PresentDevices.h"

#include "device/CDynamicApi.h"
#include "device/devnode/CDevNode.h"
#include "device/devnode/DevNodeCodes.h"
#include "device/devnode/DeviceListWalk.h"
#include "foundation/log/LogScope.h"

// Takes one reading of the present devices and answers questions about them by index. The
// constructor stores each device with its upper-cased hardware IDs, Find turns an ID into an index
// or -1, and the other queries accept that index, answering FALSE when it is out of range. Driver
// details are read on first demand through a CDevNode attached to the same device list and then
// kept in the device's entry. The list handle therefore stays open until the destructor, and a
// device connected later is not seen by this object.
CPresentDevices::CPresentDevices() : m_hDevInfo(INVALID_HANDLE_VALUE)
{
    LOG_SCOPE("CPresentDevices::CPresentDevices");
    m_hDevInfo = GetDynamicApi()->KSetupDiGetClassDevs(NULL, NULL, NULL, DIGCF_ALLCLASSES | DIGCF_PRESENT);
    if (!IsDeviceListHandle(m_hDevInfo)) {
        _log.Failure("the present devices cannot be listed, error = %lu", GetLastError());
        m_hDevInfo = INVALID_HANDLE_VALUE;
        return;
    }
    SP_DEVINFO_DATA data;
    WalkDeviceList(m_hDevInfo, &data, [&](SP_DEVINFO_DATA& element) {
        KStringList kslIds;
        if (!ReadDeviceHardwareIDs(m_hDevInfo, &element, kslIds)) {
            return false;
        }
        DEVICE device;
        device.data = element;
        KPOSITION pos = kslIds.GetHeadPosition();
        while (pos != NULL) {
            CString csId(kslIds.GetNext(pos));
            csId.MakeUpper();
            device.ids.push_back(csId);
            m_cslAllIDs.AddTail(csId);
        }
        m_devices.push_back(device);
        return false;
    });
    _log.Exit("CPresentDevices::CPresentDevices : devices = %d, hardware IDs = %d", (int)m_devices.size(),
              (int)m_cslAllIDs.GetCount());
}

CPresentDevices::~CPresentDevices()
{
    if (IsDeviceListHandle(m_hDevInfo)) {
        GetDynamicApi()->KSetupDiDestroyDeviceInfoList(m_hDevInfo);
    }
}

// Does not check the index, so callers do that first. The node gets a pointer into m_devices,
// which no longer grows once the constructor is done.
void CPresentDevices::Attach(int nDevice, CDevNode& node)
{
    node.Attach(m_hDevInfo, &m_devices[nDevice].data);
}

// Returns the first device, in listing order, with a hardware ID that contains the text and that
// passes the bus filter. VEN_1234 finds PCI\VEN_1234&DEV_5678, but a text longer than the stored
// ID finds nothing.
int CPresentDevices::Find(const CString& csID)
{
    CString csText(csID);
    csText.MakeUpper();
    if (csText.IsEmpty() || (DWORD)csText.GetLength() > DEVNODE_ID_MAX_CHARS) {
        return -1;
    }
    const std::string key(csText.GetString());
    auto cached = m_found.find(key);
    if (cached != m_found.end()) {
        return cached->second;
    }
    int nFound = -1;
    for (int n = 0; n < (int)m_devices.size() && nFound < 0; ++n) {
        for (const CString& csId : m_devices[n].ids) {
            if (csId.Find(csText.GetString()) < 0) {
                continue;
            }
            // The bus filter: a PCI or USB device must be one the bus enumerates.
            BOOL bPass = TRUE;
            if (csId.Find(DEVNODE_BUS_PCI) >= 0 || csId.Find(DEVNODE_BUS_USB) >= 0) {
                CDevNode node;
                Attach(n, node);
                bPass = node.IsEnumDevice();
            }
            if (bPass) {
                nFound = n;
            }
            // One matching ID settles this device: the filter asks about the device itself, so its
            // other IDs are not tried, and the search goes on with the next device if it failed.
            break;
        }
    }
    // Failures are stored too, as -1, so an absent ID is searched for only once.
    m_found[key] = nFound;
    return nFound;
}

BOOL CPresentDevices::GetDriverVersion(int nDevice, DWORD adwVersion[4])
{
    // Cleared before any check, so the caller has zeros whenever the answer is FALSE.
    for (int i = 0; i < 4; ++i) {
        adwVersion[i] = 0;
    }
    if (nDevice < 0 || nDevice >= (int)m_devices.size()) {
        return FALSE;
    }
    DEVICE& device = m_devices[nDevice];
    // 0 means not yet read, 1 read and -1 failed; a failure is remembered and not tried again.
    if (device.nVersionRead == 0) {
        CDevNode node;
        Attach(nDevice, node);
        device.nVersionRead = node.GetDriverVersion(device.adwVersion) ? 1 : -1;
    }
    if (device.nVersionRead < 0) {
        return FALSE;
    }
    for (int i = 0; i < 4; ++i) {
        adwVersion[i] = device.adwVersion[i];
    }
    return TRUE;
}

BOOL CPresentDevices::GetProviderName(int nDevice, CString& csProvider)
{
    if (nDevice < 0 || nDevice >= (int)m_devices.size()) {
        return FALSE;
    }
    DEVICE& device = m_devices[nDevice];
    if (device.nProviderRead == 0) {
        CDevNode node;
        Attach(nDevice, node);
        device.nProviderRead = node.GetDevRegValueString(DRIVER_PROVIDER_NAME_VALUE, device.csProvider) != 0 ? 1 : -1;
    }
    // On failure csProvider keeps the caller's text, unlike the version array, which is cleared.
    if (device.nProviderRead < 0) {
        return FALSE;
    }
    csProvider = device.csProvider;
    return TRUE;
}

BOOL CPresentDevices::HasOwnDriver(int nDevice)
{
    if (nDevice < 0 || nDevice >= (int)m_devices.size()) {
        return FALSE;
    }
    DEVICE& device = m_devices[nDevice];
    // Here a negative value means not yet read, because 0 is already the answer no.
    if (device.nOwnDriver < 0) {
        CDevNode node;
        Attach(nDevice, node);
        CString csDesc;
        BYTE abFlags[sizeof(DWORD)] = {};
        DWORD dwSize = sizeof(abFlags);
        // All three must succeed: a readable description, readable configuration flags and
        // IsDeviceInstalled. The flags' value is not examined here, only that it can be read.
        device.nOwnDriver = node.GetDeviceDesc(csDesc) &&
                                    node.GetDeviceRegistryProperty(SPDRP_CONFIGFLAGS, abFlags, &dwSize) &&
                                    node.IsDeviceInstalled(TRUE)
                                ? 1
                                : 0;
    }
    return device.nOwnDriver == 1;
}
