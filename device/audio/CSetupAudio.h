// USB selective suspend for every instance of a USB audio device: the install engine switches it
// per device when its configuration asks for it.
#pragma once

#include "foundation/setup/DeviceRecords.h"

#include <windows.h>

// Where the system keeps its USB device keys, and what each instance carries.
#define USB_ENUM_KEY "SYSTEM\\CurrentControlSet\\Enum\\USB"
#define USB_DEVICE_PARAMETERS_KEY "Device Parameters"
#define USB_SELECTIVE_SUSPEND_VALUE "SelectiveSuspendEnabled"
// The interface part of a composite device's ID ("VID_7E2D&PID_0101&MI_00").
#define USB_INTERFACE_MARK "&MI_"

class CSetupAudio {
public:
    // Writes "SelectiveSuspendEnabled" = 1 (bEnable) or deletes it in each instance of the USB
    // device that pDeviceData names. TRUE when at least one instance was changed; FALSE for a
    // device not on the USB bus or without an ID, which changes nothing.
    BOOL SetUSBSelectiveSuspendEnabled(const _DEVICE_DATA* pDeviceData, BOOL bEnable);
};

// TRUE when a key under Enum\USB belongs to the device: its name equals the device ID's text
// before "&MI_", or is that text followed by "&MI_" and an interface number. Never for an empty
// ID. Both are compared without regard to case.
BOOL IsUSBDeviceKeyOf(LPCSTR pszKeyName, LPCSTR pszDeviceID);
