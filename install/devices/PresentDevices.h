// CPresentDevices: one reading of the system's present devices for a device-list collection.
// Their hardware IDs are read once, in enumeration order, and what the collection asks of a
// device (its driver version, its driver's provider, whether it has a driver) is read at most
// once per device, however many package hardware IDs lead to it.
#pragma once

#include "framework/CString.h"
#include "framework/CStringList.h"

#include <windows.h>
#include <setupapi.h>

#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

class CDevNode;

// The driver key's value that names the driver's provider.
#define DRIVER_PROVIDER_NAME_VALUE "ProviderName"
// The provider and the manufacturer of Windows' own drivers.
#define INBOX_DRIVER_PROVIDER "Microsoft"

class CPresentDevices {
public:
    CPresentDevices();
    ~CPresentDevices();
    CPresentDevices(const CPresentDevices&) = delete;
    CPresentDevices& operator=(const CPresentDevices&) = delete;

    // Every hardware ID of every present device, upper-cased, device by device in enumeration
    // order and each device's in property order.
    const CStringList& GetAllHardwareIDs() const { return m_cslAllIDs; }
    // The first present device (enumeration order) one of whose hardware IDs contains the text,
    // upper-cased, and that passes the bus filter; -1 for none, an empty text or one no hardware
    // ID can hold.
    int Find(const CString& csID);
    // "DriverVersion" of the device's driver key as four numbers; FALSE, all 0, when unreadable.
    BOOL GetDriverVersion(int nDevice, DWORD adwVersion[4]);
    // "ProviderName" of the device's driver key; FALSE when it cannot be read.
    BOOL GetProviderName(int nDevice, CString& csProvider);
    // TRUE when the device has a driver that is not Windows' own: its description, configuration
    // flags and driver key read, its class reads and is not "UNKNOWN", and its manufacturer is not
    // "Microsoft" (an unreadable manufacturer counts as another).
    BOOL HasOwnDriver(int nDevice);

private:
    struct DEVICE {
        SP_DEVINFO_DATA data;
        std::vector<CString> ids;
        int nVersionRead = 0; // 0 not yet, 1 read, -1 unreadable
        DWORD adwVersion[4] = {0, 0, 0, 0};
        int nProviderRead = 0;
        CString csProvider;
        int nOwnDriver = -1;  // -1 not yet asked
    };
    void Attach(int nDevice, CDevNode& node);

    HDEVINFO m_hDevInfo;
    std::vector<DEVICE> m_devices;
    CStringList m_cslAllIDs;
    std::unordered_map<std::string, int> m_found;
};
