// The system libraries the Win32 HID port calls, taken from the system folder when first needed:
// the setup program runs from folders others can write to, and neither hid.dll nor setupapi.dll
// is one of the libraries Windows always takes from its own folder, so neither is imported by name.
#pragma once

#include <windows.h>

#include <setupapi.h>

#include <hidsdi.h>

struct HidDllFunctions {
    decltype(&HidD_GetHidGuid) GetHidGuid;
    decltype(&HidD_GetAttributes) GetAttributes;
    decltype(&HidD_GetPreparsedData) GetPreparsedData;
    decltype(&HidD_FreePreparsedData) FreePreparsedData;
    decltype(&HidP_GetCaps) GetCaps;
    decltype(&HidD_GetIndexedString) GetIndexedString;
    decltype(&HidD_GetManufacturerString) GetManufacturerString;
    decltype(&HidD_GetProductString) GetProductString;
    decltype(&HidD_GetSerialNumberString) GetSerialNumberString;
    decltype(&HidD_GetInputReport) GetInputReport;
};

struct SetupApiFunctions {
    decltype(&SetupDiGetClassDevsW) GetClassDevs;
    decltype(&SetupDiEnumDeviceInterfaces) EnumDeviceInterfaces;
    decltype(&SetupDiGetDeviceInterfaceDetailW) GetDeviceInterfaceDetail;
    decltype(&SetupDiDestroyDeviceInfoList) DestroyDeviceInfoList;
};

// The functions, or null when the system's library cannot be loaded or lacks one of them.
const HidDllFunctions* HidDll();
const SetupApiFunctions* SetupApi();
