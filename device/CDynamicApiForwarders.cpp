// The forwarders of the run-time loader (here the device-information functions; the INF and file
// queue ones in CDynamicApiInfForwarders.cpp, configuration manager, driver update and Toolhelp in
// CDynamicApiSystemForwarders.cpp): each looks its function up (CDynamicApiLoader.cpp) and
// calls it, or answers as below when it is missing.
//
// Result of a forwarder whose library or export is missing:
//   SetupDiGetClassDevs, SetupDiCreateDeviceInfoList, SetupOpenInfFile(W) NULL
//   SetupDiOpenDevRegKey, CreateToolhelp32Snapshot                       INVALID_HANDLE_VALUE
//   SetupInitDefaultQueueCallback, SetupDefaultQueueCallbackA's address  NULL
//   SetupCloseInfFile, SetupTermDefaultQueueCallback                     nothing
//   CM_Locate_DevNode, CM_Reenumerate_DevNode, CM_Get_DevNode_Status_Ex  DYNAMIC_API_CR_MISSING
//   CMP_WaitNoPendingInstallEvents                                       DYNAMIC_API_WAIT_MISSING
//   UpdateDriverForPlugAndPlayDevices                                    UPDATE_DRIVER_MISSING
//   every other function                                                 FALSE
// The thread's last error is then that of the failed load or lookup (ERROR_MOD_NOT_FOUND,
// ERROR_PROC_NOT_FOUND), which lets enumeration loops tell a missing function from a failing one.
#include "device/CDynamicApi.h"
#include "device/DynamicApiFind.h"

#include "device/AbortRequest.h"
#include "device/DynamicApiResults.h"

// Carries out one device installation step on a device or, with a NULL DeviceInfoData, on the set
// as a whole. Parameters for the step are not passed here: they must already be stored in the set
// through KSetupDiSetClassInstallParams.
BOOL CDynamicApi::KSetupDiCallClassInstaller(DI_FUNCTION InstallFunction, HDEVINFO DeviceInfoSet,
                                             PSP_DEVINFO_DATA DeviceInfoData)
{
    // The member pointer gives Find its function type, so the compiler checks the arguments below
    // against the table's entry. It cannot check the export string, which must be kept in step
    // with the entry by hand; a misspelt one would behave like a missing export.
    auto pfn = Find(&DEVICE_API_TABLE::pfnSetupDiCallClassInstaller, DYNAMIC_API_SETUPAPI,
                    "SetupDiCallClassInstaller");
    // The call is the last step, so the thread's last error reaches the caller as the function
    // left it. FALSE alone does not tell a missing export from a failed step.
    return pfn ? pfn(InstallFunction, DeviceInfoSet, DeviceInfoData) : FALSE;
}

// Releases a set made by KSetupDiGetClassDevs or KSetupDiCreateDeviceInfoList. No check is made
// here that the set belongs to the library now loaded, so the holder has to compare SetupApiFrees
// before calling.
BOOL CDynamicApi::KSetupDiDestroyDeviceInfoList(HDEVINFO DeviceInfoSet)
{
    auto pfn = Find(&DEVICE_API_TABLE::pfnSetupDiDestroyDeviceInfoList, DYNAMIC_API_SETUPAPI,
                    "SetupDiDestroyDeviceInfoList");
    return pfn ? pfn(DeviceInfoSet) : FALSE;
}

BOOL CDynamicApi::KSetupDiGetDeviceRegistryProperty(HDEVINFO DeviceInfoSet,
                                                    PSP_DEVINFO_DATA DeviceInfoData,
                                                    DWORD Property, PDWORD PropertyRegDataType,
                                                    PBYTE PropertyBuffer, DWORD PropertyBufferSize,
                                                    PDWORD RequiredSize)
{
    // The "A" belongs to the real export name: the name without it is a macro of the Windows
    // headers, which a lookup by string does not see. Functions with a single version, such as
    // SetupDiEnumDeviceInfo, are looked up without a suffix.
    auto pfn = Find(&DEVICE_API_TABLE::pfnSetupDiGetDeviceRegistryProperty, DYNAMIC_API_SETUPAPI,
                    "SetupDiGetDeviceRegistryPropertyA");
    // A size query (NULL buffer, size 0) also returns FALSE, with ERROR_INSUFFICIENT_BUFFER and
    // the size in RequiredSize. When the function is missing, no output parameter is written, so a
    // caller should set its variables beforehand and not read them after a FALSE without checking
    // the error.
    return pfn ? pfn(DeviceInfoSet, DeviceInfoData, Property, PropertyRegDataType, PropertyBuffer,
                     PropertyBufferSize, RequiredSize)
               : FALSE;
}

// MemberIndex counts from 0, and the caller sets cbSize in DeviceInfoData first. For a set of two
// devices, indexes 0 and 1 give TRUE and index 2 gives FALSE with ERROR_NO_MORE_ITEMS. A loop that
// waits for that error alone would not end when the function is missing, so other errors must stop
// it too.
BOOL CDynamicApi::KSetupDiEnumDeviceInfo(HDEVINFO DeviceInfoSet, DWORD MemberIndex,
                                         PSP_DEVINFO_DATA DeviceInfoData)
{
    auto pfn = Find(&DEVICE_API_TABLE::pfnSetupDiEnumDeviceInfo, DYNAMIC_API_SETUPAPI,
                    "SetupDiEnumDeviceInfo");
    return pfn ? pfn(DeviceInfoSet, MemberIndex, DeviceInfoData) : FALSE;
}

HDEVINFO CDynamicApi::KSetupDiGetClassDevs(const GUID* ClassGuid, PCSTR Enumerator,
                                           HWND hwndParent, DWORD Flags)
{
    auto pfn = Find(&DEVICE_API_TABLE::pfnSetupDiGetClassDevs, DYNAMIC_API_SETUPAPI,
                    "SetupDiGetClassDevsA");
    // There are two failure values: NULL from here when the function is missing, and
    // INVALID_HANDLE_VALUE from SetupAPI itself when the call fails. A caller has to test for both
    // before using the set.
    return pfn ? pfn(ClassGuid, Enumerator, hwndParent, Flags) : NULL;
}

// Undoes KSetupDiBuildDriverInfoList, so DriverType and DeviceInfoData must name the same list
// that was built; a NULL DeviceInfoData means the set's own class driver list.
BOOL CDynamicApi::KSetupDiDestroyDriverInfoList(HDEVINFO DeviceInfoSet,
                                                PSP_DEVINFO_DATA DeviceInfoData, DWORD DriverType)
{
    auto pfn = Find(&DEVICE_API_TABLE::pfnSetupDiDestroyDriverInfoList, DYNAMIC_API_SETUPAPI,
                    "SetupDiDestroyDriverInfoList");
    return pfn ? pfn(DeviceInfoSet, DeviceInfoData, DriverType) : FALSE;
}

// Makes a device from KSetupDiCreateDeviceInfo known to the system; until then it exists just as
// an element of the set. CompareProc and CompareContext matter when Flags asks for a search for
// duplicates.
BOOL CDynamicApi::KSetupDiRegisterDeviceInfo(HDEVINFO DeviceInfoSet,
                                             PSP_DEVINFO_DATA DeviceInfoData, DWORD Flags,
                                             PSP_DETSIG_CMPPROC CompareProc, PVOID CompareContext,
                                             PSP_DEVINFO_DATA DupDeviceInfoData)
{
    auto pfn = Find(&DEVICE_API_TABLE::pfnSetupDiRegisterDeviceInfo, DYNAMIC_API_SETUPAPI,
                    "SetupDiRegisterDeviceInfo");
    return pfn ? pfn(DeviceInfoSet, DeviceInfoData, Flags, CompareProc, CompareContext,
                     DupDeviceInfoData)
               : FALSE;
}

// DriverInfoData normally comes from KSetupDiEnumDriverInfo on the same set and device. NULL
// clears the selection instead of choosing a driver.
BOOL CDynamicApi::KSetupDiSetSelectedDriver(HDEVINFO DeviceInfoSet,
                                            PSP_DEVINFO_DATA DeviceInfoData,
                                            PSP_DRVINFO_DATA_A DriverInfoData)
{
    auto pfn = Find(&DEVICE_API_TABLE::pfnSetupDiSetSelectedDriver, DYNAMIC_API_SETUPAPI,
                    "SetupDiSetSelectedDriverA");
    return pfn ? pfn(DeviceInfoSet, DeviceInfoData, DriverInfoData) : FALSE;
}

BOOL CDynamicApi::KSetupDiSetSelectedDevice(HDEVINFO DeviceInfoSet,
                                            PSP_DEVINFO_DATA DeviceInfoData)
{
    auto pfn = Find(&DEVICE_API_TABLE::pfnSetupDiSetSelectedDevice, DYNAMIC_API_SETUPAPI,
                    "SetupDiSetSelectedDevice");
    return pfn ? pfn(DeviceInfoSet, DeviceInfoData) : FALSE;
}

// Replaces the parameters as a whole. To change one flag, read the structure with
// KSetupDiGetDeviceInstallParams, alter it and write it back here; a structure filled from scratch
// would lose the other settings.
BOOL CDynamicApi::KSetupDiSetDeviceInstallParams(HDEVINFO DeviceInfoSet,
                                                 PSP_DEVINFO_DATA DeviceInfoData,
                                                 PSP_DEVINSTALL_PARAMS_A DeviceInstallParams)
{
    auto pfn = Find(&DEVICE_API_TABLE::pfnSetupDiSetDeviceInstallParams, DYNAMIC_API_SETUPAPI,
                    "SetupDiSetDeviceInstallParamsA");
    return pfn ? pfn(DeviceInfoSet, DeviceInfoData, DeviceInstallParams) : FALSE;
}

// Walks a list that KSetupDiBuildDriverInfoList must have built before with the same DriverType.
// MemberIndex counts from 0 and the end is reported as in KSetupDiEnumDeviceInfo, by FALSE with
// ERROR_NO_MORE_ITEMS.
BOOL CDynamicApi::KSetupDiEnumDriverInfo(HDEVINFO DeviceInfoSet, PSP_DEVINFO_DATA DeviceInfoData,
                                         DWORD DriverType, DWORD MemberIndex,
                                         PSP_DRVINFO_DATA_A DriverInfoData)
{
    auto pfn = Find(&DEVICE_API_TABLE::pfnSetupDiEnumDriverInfo, DYNAMIC_API_SETUPAPI,
                    "SetupDiEnumDriverInfoA");
    return pfn ? pfn(DeviceInfoSet, DeviceInfoData, DriverType, MemberIndex, DriverInfoData)
               : FALSE;
}

// Fills the driver list that KSetupDiEnumDriverInfo reads and KSetupDiSetSelectedDriver chooses
// from. Install parameters that steer the search, such as a given INF path, have to be set before
// this call.
BOOL CDynamicApi::KSetupDiBuildDriverInfoList(HDEVINFO DeviceInfoSet,
                                              PSP_DEVINFO_DATA DeviceInfoData, DWORD DriverType)
{
    auto pfn = Find(&DEVICE_API_TABLE::pfnSetupDiBuildDriverInfoList, DYNAMIC_API_SETUPAPI,
                    "SetupDiBuildDriverInfoList");
    return pfn ? pfn(DeviceInfoSet, DeviceInfoData, DriverType) : FALSE;
}

// Adds a new element to an existing set. With DICD_GENERATE_ID in CreationFlags, DeviceName is a
// root-enumerated device name from which a unique instance ID is made; without it, DeviceName must
// be a full instance ID.
BOOL CDynamicApi::KSetupDiCreateDeviceInfo(HDEVINFO DeviceInfoSet, PCSTR DeviceName,
                                           const GUID* ClassGuid, PCSTR DeviceDescription,
                                           HWND hwndParent, DWORD CreationFlags,
                                           PSP_DEVINFO_DATA DeviceInfoData)
{
    auto pfn = Find(&DEVICE_API_TABLE::pfnSetupDiCreateDeviceInfo, DYNAMIC_API_SETUPAPI,
                    "SetupDiCreateDeviceInfoA");
    return pfn ? pfn(DeviceInfoSet, DeviceName, ClassGuid, DeviceDescription, hwndParent,
                     CreationFlags, DeviceInfoData)
               : FALSE;
}

// Starts an empty set, to be filled by KSetupDiCreateDeviceInfo, whereas KSetupDiGetClassDevs
// returns one filled with devices found on the system.
HDEVINFO CDynamicApi::KSetupDiCreateDeviceInfoList(const GUID* ClassGuid, HWND hwndParent)
{
    auto pfn = Find(&DEVICE_API_TABLE::pfnSetupDiCreateDeviceInfoList, DYNAMIC_API_SETUPAPI,
                    "SetupDiCreateDeviceInfoList");
    // As with KSetupDiGetClassDevs, NULL stands for the missing function and INVALID_HANDLE_VALUE
    // for a failed call, so both need a test.
    return pfn ? pfn(ClassGuid, hwndParent) : NULL;
}

// ClassGuidListSize and RequiredSize count GUIDs, not bytes: room for one GUID is passed as 1, not
// 16. One class name can match several GUIDs.
BOOL CDynamicApi::KSetupDiClassGuidsFromName(PCSTR ClassName, LPGUID ClassGuidList,
                                             DWORD ClassGuidListSize, PDWORD RequiredSize)
{
    auto pfn = Find(&DEVICE_API_TABLE::pfnSetupDiClassGuidsFromName, DYNAMIC_API_SETUPAPI,
                    "SetupDiClassGuidsFromNameA");
    return pfn ? pfn(ClassName, ClassGuidList, ClassGuidListSize, RequiredSize) : FALSE;
}

BOOL CDynamicApi::KSetupDiDeleteDevRegKey(HDEVINFO DeviceInfoSet, PSP_DEVINFO_DATA DeviceInfoData,
                                          DWORD Scope, DWORD HwProfile, DWORD KeyType)
{
    auto pfn = Find(&DEVICE_API_TABLE::pfnSetupDiDeleteDevRegKey, DYNAMIC_API_SETUPAPI,
                    "SetupDiDeleteDevRegKey");
    return pfn ? pfn(DeviceInfoSet, DeviceInfoData, Scope, HwProfile, KeyType) : FALSE;
}

// DeviceInstanceIdSize counts characters and includes the terminating zero, so an ID of 20
// characters needs a size of at least 21.
BOOL CDynamicApi::KSetupDiGetDeviceInstanceId(HDEVINFO DeviceInfoSet,
                                              PSP_DEVINFO_DATA DeviceInfoData,
                                              PSTR DeviceInstanceId, DWORD DeviceInstanceIdSize,
                                              PDWORD RequiredSize)
{
    auto pfn = Find(&DEVICE_API_TABLE::pfnSetupDiGetDeviceInstanceId, DYNAMIC_API_SETUPAPI,
                    "SetupDiGetDeviceInstanceIdA");
    return pfn ? pfn(DeviceInfoSet, DeviceInfoData, DeviceInstanceId, DeviceInstanceIdSize,
                     RequiredSize)
               : FALSE;
}

// The caller sets cbSize before the call, as SetupAPI uses it to check the structure; this
// forwarder does not fill it in.
BOOL CDynamicApi::KSetupDiGetDeviceInstallParams(HDEVINFO DeviceInfoSet,
                                                 PSP_DEVINFO_DATA DeviceInfoData,
                                                 PSP_DEVINSTALL_PARAMS_A DeviceInstallParams)
{
    auto pfn = Find(&DEVICE_API_TABLE::pfnSetupDiGetDeviceInstallParams, DYNAMIC_API_SETUPAPI,
                    "SetupDiGetDeviceInstallParamsA");
    return pfn ? pfn(DeviceInfoSet, DeviceInfoData, DeviceInstallParams) : FALSE;
}

BOOL CDynamicApi::KSetupDiGetDeviceInfoListDetail(
    HDEVINFO DeviceInfoSet, PSP_DEVINFO_LIST_DETAIL_DATA_A DeviceInfoSetDetailData)
{
    auto pfn = Find(&DEVICE_API_TABLE::pfnSetupDiGetDeviceInfoListDetail, DYNAMIC_API_SETUPAPI,
                    "SetupDiGetDeviceInfoListDetailA");
    return pfn ? pfn(DeviceInfoSet, DeviceInfoSetDetailData) : FALSE;
}

HKEY CDynamicApi::KSetupDiOpenDevRegKey(HDEVINFO DeviceInfoSet, PSP_DEVINFO_DATA DeviceInfoData,
                                        DWORD Scope, DWORD HwProfile, DWORD KeyType,
                                        REGSAM samDesired)
{
    auto pfn = Find(&DEVICE_API_TABLE::pfnSetupDiOpenDevRegKey, DYNAMIC_API_SETUPAPI,
                    "SetupDiOpenDevRegKey");
    // INVALID_HANDLE_VALUE is also what SetupAPI returns when the key cannot be opened, so one
    // test covers both cases, and a test against NULL would miss them. The cast is needed because
    // the constant is a void pointer, which C++ does not convert to HKEY by itself.
    return pfn ? pfn(DeviceInfoSet, DeviceInfoData, Scope, HwProfile, KeyType, samDesired)
               : static_cast<HKEY>(INVALID_HANDLE_VALUE);
}

// Stores the parameters that a following KSetupDiCallClassInstaller uses. ClassInstallParams
// points to the header at the start of a larger structure: the header's cbSize covers the header
// alone, while ClassInstallParamsSize covers the whole structure.
BOOL CDynamicApi::KSetupDiSetClassInstallParams(HDEVINFO DeviceInfoSet,
                                                PSP_DEVINFO_DATA DeviceInfoData,
                                                PSP_CLASSINSTALL_HEADER ClassInstallParams,
                                                DWORD ClassInstallParamsSize)
{
    // This function has an "A" version although no string appears among its parameters.
    auto pfn = Find(&DEVICE_API_TABLE::pfnSetupDiSetClassInstallParams, DYNAMIC_API_SETUPAPI,
                    "SetupDiSetClassInstallParamsA");
    return pfn ? pfn(DeviceInfoSet, DeviceInfoData, ClassInstallParams, ClassInstallParamsSize)
               : FALSE;
}

// Takes no new state as an argument: it works from the property-change parameters stored earlier
// through KSetupDiSetClassInstallParams.
BOOL CDynamicApi::KSetupDiChangeState(HDEVINFO DeviceInfoSet, PSP_DEVINFO_DATA DeviceInfoData)
{
    auto pfn = Find(&DEVICE_API_TABLE::pfnSetupDiChangeState, DYNAMIC_API_SETUPAPI,
                    "SetupDiChangeState");
    return pfn ? pfn(DeviceInfoSet, DeviceInfoData) : FALSE;
}

// PropertyBufferSize is in bytes and, for string properties, includes the terminating zero; a list
// of strings also needs the extra zero that closes the list.
BOOL CDynamicApi::KSetupDiSetDeviceRegistryProperty(HDEVINFO DeviceInfoSet, PSP_DEVINFO_DATA DeviceInfoData,
                                                    DWORD Property, const BYTE* PropertyBuffer,
                                                    DWORD PropertyBufferSize)
{
    auto pfn = Find(&DEVICE_API_TABLE::pfnSetupDiSetDeviceRegistryProperty, DYNAMIC_API_SETUPAPI,
                    "SetupDiSetDeviceRegistryPropertyA");
    return pfn ? pfn(DeviceInfoSet, DeviceInfoData, Property, PropertyBuffer, PropertyBufferSize) : FALSE;
}

// Takes the element out of the set in memory; the device itself stays installed. Removing it from
// the system is a matter for KSetupDiCallClassInstaller or KDiUninstallDevice.
BOOL CDynamicApi::KSetupDiDeleteDeviceInfo(HDEVINFO DeviceInfoSet, PSP_DEVINFO_DATA DeviceInfoData)
{
    auto pfn = Find(&DEVICE_API_TABLE::pfnSetupDiDeleteDeviceInfo, DYNAMIC_API_SETUPAPI, "SetupDiDeleteDeviceInfo");
    return pfn ? pfn(DeviceInfoSet, DeviceInfoData) : FALSE;
}
