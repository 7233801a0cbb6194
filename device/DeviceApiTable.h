// The functions of the device-installation libraries and of Toolhelp that the run-time loader
// (CDynamicApi) forwards to, one typed entry each, and the libraries they live in.
//
// The loader normally finds each function in its library at the moment it is called. A test can
// hand the loader a table of its own instead: then every forwarder calls that table's entry, and a
// NULL entry answers as a missing export does. That is how device states Wine cannot produce
// (disabled devices, problem codes, restart requests, failures) are reached without touching the
// real SetupDiChangeState or DiUninstallDevice, which end the process under Wine.
#pragma once

#include <windows.h>
#include <setupapi.h>
#include <cfgmgr32.h>
#include <newdev.h>
#include <tlhelp32.h>

// Not declared by every SDK: Windows Vista's driver-store lookup.
typedef BOOL(WINAPI* PFN_SETUPGETINFDRIVERSTORELOCATIONA)(PCSTR FileName,
                                                           PSP_ALTPLATFORM_INFO AlternatePlatformInfo,
                                                           PCSTR LocaleName, PSTR ReturnBuffer,
                                                           DWORD ReturnBufferSize,
                                                           PDWORD RequiredSize);

// Entries in the order in which CDynamicApi declares its forwarders.
struct DEVICE_API_TABLE {
    decltype(&::SetupCopyOEMInfA) pfnSetupCopyOEMInf;
    decltype(&::SetupDiCallClassInstaller) pfnSetupDiCallClassInstaller;
    decltype(&::SetupDiDestroyDeviceInfoList) pfnSetupDiDestroyDeviceInfoList;
    decltype(&::SetupDiGetDeviceRegistryPropertyA) pfnSetupDiGetDeviceRegistryProperty;
    decltype(&::SetupDiEnumDeviceInfo) pfnSetupDiEnumDeviceInfo;
    decltype(&::SetupDiGetClassDevsA) pfnSetupDiGetClassDevs;
    decltype(&::SetupDiDestroyDriverInfoList) pfnSetupDiDestroyDriverInfoList;
    decltype(&::SetupDiRegisterDeviceInfo) pfnSetupDiRegisterDeviceInfo;
    decltype(&::SetupDiSetSelectedDriverA) pfnSetupDiSetSelectedDriver;
    decltype(&::SetupDiSetSelectedDevice) pfnSetupDiSetSelectedDevice;
    decltype(&::SetupDiSetDeviceInstallParamsA) pfnSetupDiSetDeviceInstallParams;
    decltype(&::SetupDiEnumDriverInfoA) pfnSetupDiEnumDriverInfo;
    decltype(&::SetupDiBuildDriverInfoList) pfnSetupDiBuildDriverInfoList;
    decltype(&::SetupDiCreateDeviceInfoA) pfnSetupDiCreateDeviceInfo;
    decltype(&::SetupDiCreateDeviceInfoList) pfnSetupDiCreateDeviceInfoList;
    decltype(&::SetupDiClassGuidsFromNameA) pfnSetupDiClassGuidsFromName;
    decltype(&::SetupDiDeleteDevRegKey) pfnSetupDiDeleteDevRegKey;
    decltype(&::SetupDiGetDeviceInstanceIdA) pfnSetupDiGetDeviceInstanceId;
    decltype(&::SetupDiGetDeviceInstallParamsA) pfnSetupDiGetDeviceInstallParams;
    decltype(&::SetupIterateCabinetA) pfnSetupIterateCabinet;
    decltype(&::SetupCloseInfFile) pfnSetupCloseInfFile;
    decltype(&::SetupInstallFromInfSectionA) pfnSetupInstallFromInfSection;
    decltype(&::SetupInitDefaultQueueCallback) pfnSetupInitDefaultQueueCallback;
    decltype(&::SetupDefaultQueueCallbackA) pfnSetupDefaultQueueCallback;
    decltype(&::SetupFindNextLine) pfnSetupFindNextLine;
    decltype(&::SetupGetStringFieldA) pfnSetupGetStringField;
    decltype(&::SetupGetBinaryField) pfnSetupGetBinaryField;
    decltype(&::SetupFindFirstLineA) pfnSetupFindFirstLine;
    decltype(&::SetupOpenInfFileA) pfnSetupOpenInfFile;
    decltype(&::SetupGetTargetPathA) pfnSetupGetTargetPath;
    decltype(&::SetupGetSourceFileLocationA) pfnSetupGetSourceFileLocation;
    decltype(&::SetupGetLineTextA) pfnSetupGetLineText;
    decltype(&::SetupOpenInfFileW) pfnSetupOpenInfFileW;
    decltype(&::SetupFindFirstLineW) pfnSetupFindFirstLineW;
    decltype(&::SetupGetStringFieldW) pfnSetupGetStringFieldW;
    decltype(&::SetupDiSetDeviceRegistryPropertyA) pfnSetupDiSetDeviceRegistryProperty;
    decltype(&::SetupDiDeleteDeviceInfo) pfnSetupDiDeleteDeviceInfo;
    decltype(&::SetupDiGetDeviceInfoListDetailA) pfnSetupDiGetDeviceInfoListDetail;
    decltype(&::SetupDiOpenDevRegKey) pfnSetupDiOpenDevRegKey;
    decltype(&::SetupDiSetClassInstallParamsA) pfnSetupDiSetClassInstallParams;
    decltype(&::SetupDiChangeState) pfnSetupDiChangeState;
    decltype(&::CM_Locate_DevNodeA) pfnCM_Locate_DevInst;
    decltype(&::CM_Reenumerate_DevNode) pfnCM_Reenumerate_DevInst;
    decltype(&::CM_Get_DevNode_Status_Ex) pfnCM_Get_DevInst_Status_Ex;
    decltype(&::CMP_WaitNoPendingInstallEvents) pfnCMP_WaitNoPendingInstallEvents;
    decltype(&::UpdateDriverForPlugAndPlayDevicesA) pfnUpdateDriverForPlugAndPlayDevices;
    decltype(&::Module32First) pfnModule32First;
    decltype(&::CreateToolhelp32Snapshot) pfnCreateToolhelp32Snapshot;
    decltype(&::Process32First) pfnProcess32First;
    decltype(&::Process32Next) pfnProcess32Next;
    decltype(&::SetupUninstallOEMInfA) pfnSetupUninstallOEMInf;
    decltype(&::SetupEnumInfSectionsA) pfnSetupEnumInfSections;
    PFN_SETUPGETINFDRIVERSTORELOCATIONA pfnSetupGetInfDriverStoreLocation;
    decltype(&::DiUninstallDevice) pfnDiUninstallDevice;
    decltype(&::Module32Next) pfnModule32Next;
    decltype(&::SetupTermDefaultQueueCallback) pfnSetupTermDefaultQueueCallback;
};

// The libraries the loader takes the functions from. SETUPAPI, CFGMGR32 and KERNEL32 stay loaded
// for the run; NEWDEV is loaded around each call of its two functions.
enum DYNAMIC_API_LIBRARY {
    DYNAMIC_API_SETUPAPI,
    DYNAMIC_API_CFGMGR,
    DYNAMIC_API_KERNEL32,
    DYNAMIC_API_NEWDEV,
    DYNAMIC_API_LIBRARY_COUNT
};

// The file names the loader takes from the system folder, by DYNAMIC_API_LIBRARY.
extern const char* const DYNAMIC_API_LIBRARY_FILE[DYNAMIC_API_LIBRARY_COUNT];
