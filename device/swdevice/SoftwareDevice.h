// CSoftwareDevice: the root-enumerated software devices of the System setup class that a driver
// package needs: telling such a device record apart, creating and installing the devices of a
// list from their INF, and removing present ones by their device name. It keeps no state; SetupAPI
// is reached through the run-time loader. Its operations write nothing to the log.
#pragma once

#include "foundation/setup/DeviceRecords.h"
#include "framework/CList.h"
#include "framework/CString.h"

#include <windows.h>

// The class whose devices these are, by name, and the buses whose devices are never software ones.
#define SWDEVICE_CLASS_NAME "SYSTEM"
inline constexpr const char* SWDEVICE_HARDWARE_BUSES[] = {"USB", "HDAUDIO", "INTELAUDIO", "ACPI"};
// The enumerator of the devices this class creates: their instance IDs are "ROOT\<name>\<n>".
#define SWDEVICE_ENUMERATOR "ROOT"
// The pause after each device installed from a list.
constexpr DWORD SWDEVICE_INSTALL_PAUSE_MS = 1000;

class CSoftwareDevice {
public:
    CSoftwareDevice() {}

    // TRUE for a record of class type "SYSTEM_SOFTWARE" on a bus that is not a hardware bus.
    BOOL IsRootEnumSoftwareDevice(const _DEVICE_DATA* pDevice);
    // Installs every entry in order, pausing after each one installed.
    void InstallSoftwareDevices(CList<SFTDEVICE_INFO>* pDevices);
    // Creates one System-class device and installs the INF driver whose description is the
    // entry's; TRUE only when the driver was installed. A device that was registered but whose
    // driver did not install is removed again.
    BOOL InstallSystemClassDevice(const SFTDEVICE_INFO& entry);
    // Removes every present System-class device whose instance ID is "ROOT\<text>\<n>" (the text
    // compared exactly, case-sensitive); an empty text or one holding a backslash removes nothing.
    // TRUE when at least one removal succeeded.
    BOOL RemoveSystemClassDevice(const CString& csInstanceIdText);
    void RemoveSystemClassDeviceAndWait(const CString& csInstanceIdText, DWORD dwMilliseconds);
};
