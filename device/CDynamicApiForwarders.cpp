// The forwarders of the run-time loader: each looks its function up (CDynamicApiLoader.cpp) and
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

#include "device/AbortRequest.h"
#include "device/DynamicApiResults.h"

namespace {

// The entry of the test table when one is set (ERROR_PROC_NOT_FOUND when it is empty).
template <typename Fn>
Fn TableEntry(const DEVICE_API_TABLE* pTable, Fn DEVICE_API_TABLE::*pEntry)
{
    Fn pfn = pTable->*pEntry;
    if (!pfn)
        SetLastError(ERROR_PROC_NOT_FOUND);
    return pfn;
}

} // namespace

template <typename Fn>
Fn CDynamicApi::Find(Fn DEVICE_API_TABLE::*pEntry, DYNAMIC_API_LIBRARY eLibrary, LPCSTR pszExport)
{
    if (m_pTable)
        return TableEntry(m_pTable, pEntry);
    return reinterpret_cast<Fn>(FindExport(eLibrary, pszExport));
}

template <typename Fn>
Fn CDynamicApi::FindNewDev(Fn DEVICE_API_TABLE::*pEntry, LPCSTR pszExport, HMODULE* phNewDev)
{
    if (m_pTable) {
        *phNewDev = NULL;
        return TableEntry(m_pTable, pEntry);
    }
    return reinterpret_cast<Fn>(FindNewDevExport(pszExport, phNewDev));
}

BOOL CDynamicApi::KSetupCopyOEMInf(PCSTR SourceInfFileName, PCSTR OEMSourceMediaLocation,
                                   DWORD OEMSourceMediaType, DWORD CopyStyle,
                                   PSTR DestinationInfFileName, DWORD DestinationInfFileNameSize,
                                   PDWORD RequiredSize, PSTR* DestinationInfFileNameComponent)
{
    auto pfn = Find(&DEVICE_API_TABLE::pfnSetupCopyOEMInf, DYNAMIC_API_SETUPAPI, "SetupCopyOEMInfA");
    return pfn ? pfn(SourceInfFileName, OEMSourceMediaLocation, OEMSourceMediaType, CopyStyle,
                     DestinationInfFileName, DestinationInfFileNameSize, RequiredSize,
                     DestinationInfFileNameComponent)
               : FALSE;
}

BOOL CDynamicApi::KSetupDiCallClassInstaller(DI_FUNCTION InstallFunction, HDEVINFO DeviceInfoSet,
                                             PSP_DEVINFO_DATA DeviceInfoData)
{
    auto pfn = Find(&DEVICE_API_TABLE::pfnSetupDiCallClassInstaller, DYNAMIC_API_SETUPAPI,
                    "SetupDiCallClassInstaller");
    return pfn ? pfn(InstallFunction, DeviceInfoSet, DeviceInfoData) : FALSE;
}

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
    auto pfn = Find(&DEVICE_API_TABLE::pfnSetupDiGetDeviceRegistryProperty, DYNAMIC_API_SETUPAPI,
                    "SetupDiGetDeviceRegistryPropertyA");
    return pfn ? pfn(DeviceInfoSet, DeviceInfoData, Property, PropertyRegDataType, PropertyBuffer,
                     PropertyBufferSize, RequiredSize)
               : FALSE;
}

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
    return pfn ? pfn(ClassGuid, Enumerator, hwndParent, Flags) : NULL;
}

BOOL CDynamicApi::KSetupDiDestroyDriverInfoList(HDEVINFO DeviceInfoSet,
                                                PSP_DEVINFO_DATA DeviceInfoData, DWORD DriverType)
{
    auto pfn = Find(&DEVICE_API_TABLE::pfnSetupDiDestroyDriverInfoList, DYNAMIC_API_SETUPAPI,
                    "SetupDiDestroyDriverInfoList");
    return pfn ? pfn(DeviceInfoSet, DeviceInfoData, DriverType) : FALSE;
}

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

BOOL CDynamicApi::KSetupDiSetDeviceInstallParams(HDEVINFO DeviceInfoSet,
                                                 PSP_DEVINFO_DATA DeviceInfoData,
                                                 PSP_DEVINSTALL_PARAMS_A DeviceInstallParams)
{
    auto pfn = Find(&DEVICE_API_TABLE::pfnSetupDiSetDeviceInstallParams, DYNAMIC_API_SETUPAPI,
                    "SetupDiSetDeviceInstallParamsA");
    return pfn ? pfn(DeviceInfoSet, DeviceInfoData, DeviceInstallParams) : FALSE;
}

BOOL CDynamicApi::KSetupDiEnumDriverInfo(HDEVINFO DeviceInfoSet, PSP_DEVINFO_DATA DeviceInfoData,
                                         DWORD DriverType, DWORD MemberIndex,
                                         PSP_DRVINFO_DATA_A DriverInfoData)
{
    auto pfn = Find(&DEVICE_API_TABLE::pfnSetupDiEnumDriverInfo, DYNAMIC_API_SETUPAPI,
                    "SetupDiEnumDriverInfoA");
    return pfn ? pfn(DeviceInfoSet, DeviceInfoData, DriverType, MemberIndex, DriverInfoData)
               : FALSE;
}

BOOL CDynamicApi::KSetupDiBuildDriverInfoList(HDEVINFO DeviceInfoSet,
                                              PSP_DEVINFO_DATA DeviceInfoData, DWORD DriverType)
{
    auto pfn = Find(&DEVICE_API_TABLE::pfnSetupDiBuildDriverInfoList, DYNAMIC_API_SETUPAPI,
                    "SetupDiBuildDriverInfoList");
    return pfn ? pfn(DeviceInfoSet, DeviceInfoData, DriverType) : FALSE;
}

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

HDEVINFO CDynamicApi::KSetupDiCreateDeviceInfoList(const GUID* ClassGuid, HWND hwndParent)
{
    auto pfn = Find(&DEVICE_API_TABLE::pfnSetupDiCreateDeviceInfoList, DYNAMIC_API_SETUPAPI,
                    "SetupDiCreateDeviceInfoList");
    return pfn ? pfn(ClassGuid, hwndParent) : NULL;
}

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

BOOL CDynamicApi::KSetupDiGetDeviceInstallParams(HDEVINFO DeviceInfoSet,
                                                 PSP_DEVINFO_DATA DeviceInfoData,
                                                 PSP_DEVINSTALL_PARAMS_A DeviceInstallParams)
{
    auto pfn = Find(&DEVICE_API_TABLE::pfnSetupDiGetDeviceInstallParams, DYNAMIC_API_SETUPAPI,
                    "SetupDiGetDeviceInstallParamsA");
    return pfn ? pfn(DeviceInfoSet, DeviceInfoData, DeviceInstallParams) : FALSE;
}

BOOL CDynamicApi::KSetupIterateCabinet(PCSTR CabinetFile, DWORD Reserved,
                                       PSP_FILE_CALLBACK_A MsgHandler, PVOID Context)
{
    auto pfn = Find(&DEVICE_API_TABLE::pfnSetupIterateCabinet, DYNAMIC_API_SETUPAPI,
                    "SetupIterateCabinetA");
    return pfn ? pfn(CabinetFile, Reserved, MsgHandler, Context) : FALSE;
}

void CDynamicApi::KSetupCloseInfFile(HINF InfHandle)
{
    auto pfn = Find(&DEVICE_API_TABLE::pfnSetupCloseInfFile, DYNAMIC_API_SETUPAPI,
                    "SetupCloseInfFile");
    if (pfn)
        pfn(InfHandle);
}

BOOL CDynamicApi::KSetupInstallFromInfSection(HWND Owner, HINF InfHandle, PCSTR SectionName,
                                              UINT Flags, HKEY RelativeKeyRoot,
                                              PCSTR SourceRootPath, UINT CopyFlags,
                                              PSP_FILE_CALLBACK_A MsgHandler, PVOID Context,
                                              HDEVINFO DeviceInfoSet,
                                              PSP_DEVINFO_DATA DeviceInfoData)
{
    auto pfn = Find(&DEVICE_API_TABLE::pfnSetupInstallFromInfSection, DYNAMIC_API_SETUPAPI,
                    "SetupInstallFromInfSectionA");
    return pfn ? pfn(Owner, InfHandle, SectionName, Flags, RelativeKeyRoot, SourceRootPath,
                     CopyFlags, MsgHandler, Context, DeviceInfoSet, DeviceInfoData)
               : FALSE;
}

PVOID CDynamicApi::KSetupInitDefaultQueueCallback(HWND OwnerWindow)
{
    auto pfn = Find(&DEVICE_API_TABLE::pfnSetupInitDefaultQueueCallback, DYNAMIC_API_SETUPAPI,
                    "SetupInitDefaultQueueCallback");
    return pfn ? pfn(OwnerWindow) : NULL;
}

PSP_FILE_CALLBACK_A CDynamicApi::KGetSetupDefaultQueueCallback()
{
    return Find(&DEVICE_API_TABLE::pfnSetupDefaultQueueCallback, DYNAMIC_API_SETUPAPI, "SetupDefaultQueueCallbackA");
}

BOOL CDynamicApi::KSetupFindNextLine(PINFCONTEXT ContextIn, PINFCONTEXT ContextOut)
{
    auto pfn = Find(&DEVICE_API_TABLE::pfnSetupFindNextLine, DYNAMIC_API_SETUPAPI,
                    "SetupFindNextLine");
    return pfn ? pfn(ContextIn, ContextOut) : FALSE;
}

BOOL CDynamicApi::KSetupGetStringField(PINFCONTEXT Context, DWORD FieldIndex, PSTR ReturnBuffer,
                                       DWORD ReturnBufferSize, PDWORD RequiredSize)
{
    auto pfn = Find(&DEVICE_API_TABLE::pfnSetupGetStringField, DYNAMIC_API_SETUPAPI,
                    "SetupGetStringFieldA");
    return pfn ? pfn(Context, FieldIndex, ReturnBuffer, ReturnBufferSize, RequiredSize) : FALSE;
}

BOOL CDynamicApi::KSetupGetBinaryField(PINFCONTEXT Context, DWORD FieldIndex, PBYTE ReturnBuffer,
                                       DWORD ReturnBufferSize, LPDWORD RequiredSize)
{
    auto pfn = Find(&DEVICE_API_TABLE::pfnSetupGetBinaryField, DYNAMIC_API_SETUPAPI,
                    "SetupGetBinaryField");
    return pfn ? pfn(Context, FieldIndex, ReturnBuffer, ReturnBufferSize, RequiredSize) : FALSE;
}

BOOL CDynamicApi::KSetupFindFirstLine(HINF InfHandle, PCSTR Section, PCSTR Key,
                                      PINFCONTEXT Context)
{
    auto pfn = Find(&DEVICE_API_TABLE::pfnSetupFindFirstLine, DYNAMIC_API_SETUPAPI,
                    "SetupFindFirstLineA");
    return pfn ? pfn(InfHandle, Section, Key, Context) : FALSE;
}

HINF CDynamicApi::KSetupOpenInfFile(PCSTR FileName, PCSTR InfClass, DWORD InfStyle,
                                    PUINT ErrorLine)
{
    auto pfn = Find(&DEVICE_API_TABLE::pfnSetupOpenInfFile, DYNAMIC_API_SETUPAPI,
                    "SetupOpenInfFileA");
    return pfn ? pfn(FileName, InfClass, InfStyle, ErrorLine) : NULL;
}

BOOL CDynamicApi::KSetupGetTargetPath(HINF InfHandle, PINFCONTEXT InfContext, PCSTR Section,
                                      PSTR ReturnBuffer, DWORD ReturnBufferSize,
                                      PDWORD RequiredSize)
{
    auto pfn = Find(&DEVICE_API_TABLE::pfnSetupGetTargetPath, DYNAMIC_API_SETUPAPI,
                    "SetupGetTargetPathA");
    return pfn ? pfn(InfHandle, InfContext, Section, ReturnBuffer, ReturnBufferSize, RequiredSize)
               : FALSE;
}

BOOL CDynamicApi::KSetupGetSourceFileLocation(HINF InfHandle, PINFCONTEXT InfContext,
                                              PCSTR FileName, PUINT SourceId, PSTR ReturnBuffer,
                                              DWORD ReturnBufferSize, PDWORD RequiredSize)
{
    auto pfn = Find(&DEVICE_API_TABLE::pfnSetupGetSourceFileLocation, DYNAMIC_API_SETUPAPI,
                    "SetupGetSourceFileLocationA");
    return pfn ? pfn(InfHandle, InfContext, FileName, SourceId, ReturnBuffer, ReturnBufferSize,
                     RequiredSize)
               : FALSE;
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
    return pfn ? pfn(DeviceInfoSet, DeviceInfoData, Scope, HwProfile, KeyType, samDesired)
               : static_cast<HKEY>(INVALID_HANDLE_VALUE);
}

BOOL CDynamicApi::KSetupDiSetClassInstallParams(HDEVINFO DeviceInfoSet,
                                                PSP_DEVINFO_DATA DeviceInfoData,
                                                PSP_CLASSINSTALL_HEADER ClassInstallParams,
                                                DWORD ClassInstallParamsSize)
{
    auto pfn = Find(&DEVICE_API_TABLE::pfnSetupDiSetClassInstallParams, DYNAMIC_API_SETUPAPI,
                    "SetupDiSetClassInstallParamsA");
    return pfn ? pfn(DeviceInfoSet, DeviceInfoData, ClassInstallParams, ClassInstallParamsSize)
               : FALSE;
}

BOOL CDynamicApi::KSetupDiChangeState(HDEVINFO DeviceInfoSet, PSP_DEVINFO_DATA DeviceInfoData)
{
    auto pfn = Find(&DEVICE_API_TABLE::pfnSetupDiChangeState, DYNAMIC_API_SETUPAPI,
                    "SetupDiChangeState");
    return pfn ? pfn(DeviceInfoSet, DeviceInfoData) : FALSE;
}

CONFIGRET CDynamicApi::KCM_Locate_DevInst(PDEVINST pdnDevInst, DEVINSTID_A pDeviceID,
                                          ULONG ulFlags)
{
    auto pfn = Find(&DEVICE_API_TABLE::pfnCM_Locate_DevInst, DYNAMIC_API_CFGMGR,
                    "CM_Locate_DevNodeA");
    return pfn ? pfn(pdnDevInst, pDeviceID, ulFlags) : DYNAMIC_API_CR_MISSING;
}

CONFIGRET CDynamicApi::KCM_Reenumerate_DevInst(DEVINST dnDevInst, ULONG ulFlags)
{
    auto pfn = Find(&DEVICE_API_TABLE::pfnCM_Reenumerate_DevInst, DYNAMIC_API_CFGMGR,
                    "CM_Reenumerate_DevNode");
    return pfn ? pfn(dnDevInst, ulFlags) : DYNAMIC_API_CR_MISSING;
}

CONFIGRET CDynamicApi::KCM_Get_DevInst_Status_Ex(PULONG pulStatus, PULONG pulProblemNumber,
                                                 DEVINST dnDevInst, ULONG ulFlags,
                                                 HMACHINE hMachine)
{
    auto pfn = Find(&DEVICE_API_TABLE::pfnCM_Get_DevInst_Status_Ex, DYNAMIC_API_CFGMGR,
                    "CM_Get_DevNode_Status_Ex");
    return pfn ? pfn(pulStatus, pulProblemNumber, dnDevInst, ulFlags, hMachine)
               : DYNAMIC_API_CR_MISSING;
}

DWORD CDynamicApi::KCMP_WaitNoPendingInstallEvents(DWORD dwTimeout)
{
    auto pfn = Find(&DEVICE_API_TABLE::pfnCMP_WaitNoPendingInstallEvents, DYNAMIC_API_CFGMGR,
                    "CMP_WaitNoPendingInstallEvents");
    return pfn ? pfn(dwTimeout) : DYNAMIC_API_WAIT_MISSING;
}

DWORD CDynamicApi::KUpdateDriverForPlugAndPlayDevices(HWND hwndParent, LPCSTR HardwareId,
                                                      LPCSTR FullInfPath, DWORD InstallFlags,
                                                      PBOOL bRebootRequired)
{
    HMODULE hNewDev = NULL;
    auto pfn = FindNewDev(&DEVICE_API_TABLE::pfnUpdateDriverForPlugAndPlayDevices,
                          "UpdateDriverForPlugAndPlayDevicesA", &hNewDev);
    if (!pfn)
        return UPDATE_DRIVER_MISSING;

    DWORD dwResult = UPDATE_DRIVER_SUCCESS;
    BOOL bUpdated = pfn(hwndParent, HardwareId, FullInfPath, InstallFlags, bRebootRequired);
    DWORD dwCallError = GetLastError();
    if (!bUpdated)
        dwResult = dwCallError != 0 ? dwCallError : UPDATE_DRIVER_FAILED_WITHOUT_CODE;

    if (TakeAbortRequest())
        dwResult = UPDATE_DRIVER_ABORTED;
    FreeNewDev(hNewDev);
    SetLastError(dwCallError);
    return dwResult;
}

BOOL CDynamicApi::KModule32First(HANDLE hSnapshot, LPMODULEENTRY32 lpme)
{
    auto pfn = Find(&DEVICE_API_TABLE::pfnModule32First, DYNAMIC_API_KERNEL32, "Module32First");
    return pfn ? pfn(hSnapshot, lpme) : FALSE;
}

HANDLE CDynamicApi::KCreateToolhelp32Snapshot(DWORD dwFlags, DWORD th32ProcessID)
{
    auto pfn = Find(&DEVICE_API_TABLE::pfnCreateToolhelp32Snapshot, DYNAMIC_API_KERNEL32,
                    "CreateToolhelp32Snapshot");
    return pfn ? pfn(dwFlags, th32ProcessID) : INVALID_HANDLE_VALUE;
}

BOOL CDynamicApi::KProcess32First(HANDLE hSnapshot, LPPROCESSENTRY32 lppe)
{
    auto pfn = Find(&DEVICE_API_TABLE::pfnProcess32First, DYNAMIC_API_KERNEL32, "Process32First");
    return pfn ? pfn(hSnapshot, lppe) : FALSE;
}

BOOL CDynamicApi::KProcess32Next(HANDLE hSnapshot, LPPROCESSENTRY32 lppe)
{
    auto pfn = Find(&DEVICE_API_TABLE::pfnProcess32Next, DYNAMIC_API_KERNEL32, "Process32Next");
    return pfn ? pfn(hSnapshot, lppe) : FALSE;
}

BOOL CDynamicApi::KSetupUninstallOEMInf(PCSTR InfFileName, DWORD Flags, PVOID Reserved)
{
    auto pfn = Find(&DEVICE_API_TABLE::pfnSetupUninstallOEMInf, DYNAMIC_API_SETUPAPI,
                    "SetupUninstallOEMInfA");
    return pfn ? pfn(InfFileName, Flags, Reserved) : FALSE;
}

BOOL CDynamicApi::KSetupEnumInfSections(HINF InfHandle, UINT Index, PSTR Buffer, UINT Size,
                                        UINT* SizeNeeded)
{
    auto pfn = Find(&DEVICE_API_TABLE::pfnSetupEnumInfSections, DYNAMIC_API_SETUPAPI,
                    "SetupEnumInfSectionsA");
    return pfn ? pfn(InfHandle, Index, Buffer, Size, SizeNeeded) : FALSE;
}

BOOL CDynamicApi::KSetupGetInfDriverStoreLocation(PCSTR FileName,
                                                  PSP_ALTPLATFORM_INFO AlternatePlatformInfo,
                                                  PCSTR LocaleName, PSTR ReturnBuffer,
                                                  DWORD ReturnBufferSize, PDWORD RequiredSize)
{
    auto pfn = Find(&DEVICE_API_TABLE::pfnSetupGetInfDriverStoreLocation, DYNAMIC_API_SETUPAPI,
                    "SetupGetInfDriverStoreLocationA");
    return pfn ? pfn(FileName, AlternatePlatformInfo, LocaleName, ReturnBuffer, ReturnBufferSize,
                     RequiredSize)
               : FALSE;
}

BOOL CDynamicApi::KDiUninstallDevice(HWND hwndParent, HDEVINFO DeviceInfoSet,
                                     PSP_DEVINFO_DATA DeviceInfoData, DWORD Flags,
                                     PBOOL NeedReboot)
{
    HMODULE hNewDev = NULL;
    auto pfn = FindNewDev(&DEVICE_API_TABLE::pfnDiUninstallDevice, "DiUninstallDevice", &hNewDev);
    if (!pfn)
        return FALSE;

    BOOL bUninstalled = pfn(hwndParent, DeviceInfoSet, DeviceInfoData, Flags, NeedReboot);
    DWORD dwCallError = GetLastError();
    // The uninstall's own result stands (the device is gone or not, whatever was asked
    // meanwhile), so an outside request is left in place for the next driver step to honour.
    FreeNewDev(hNewDev);
    SetLastError(dwCallError);
    return bUninstalled ? TRUE : FALSE;
}

BOOL CDynamicApi::KModule32Next(HANDLE hSnapshot, LPMODULEENTRY32 lpme)
{
    auto pfn = Find(&DEVICE_API_TABLE::pfnModule32Next, DYNAMIC_API_KERNEL32, "Module32Next");
    return pfn ? pfn(hSnapshot, lpme) : FALSE;
}

BOOL CDynamicApi::KSetupGetLineText(PINFCONTEXT Context, HINF InfHandle, PCSTR Section, PCSTR Key,
                                    PSTR ReturnBuffer, DWORD ReturnBufferSize, PDWORD RequiredSize)
{
    auto pfn = Find(&DEVICE_API_TABLE::pfnSetupGetLineText, DYNAMIC_API_SETUPAPI, "SetupGetLineTextA");
    return pfn ? pfn(Context, InfHandle, Section, Key, ReturnBuffer, ReturnBufferSize, RequiredSize) : FALSE;
}

HINF CDynamicApi::KSetupOpenInfFileW(PCWSTR FileName, PCWSTR InfClass, DWORD InfStyle, PUINT ErrorLine)
{
    auto pfn = Find(&DEVICE_API_TABLE::pfnSetupOpenInfFileW, DYNAMIC_API_SETUPAPI, "SetupOpenInfFileW");
    return pfn ? pfn(FileName, InfClass, InfStyle, ErrorLine) : NULL;
}

BOOL CDynamicApi::KSetupFindFirstLineW(HINF InfHandle, PCWSTR Section, PCWSTR Key, PINFCONTEXT Context)
{
    auto pfn = Find(&DEVICE_API_TABLE::pfnSetupFindFirstLineW, DYNAMIC_API_SETUPAPI, "SetupFindFirstLineW");
    return pfn ? pfn(InfHandle, Section, Key, Context) : FALSE;
}

BOOL CDynamicApi::KSetupGetStringFieldW(PINFCONTEXT Context, DWORD FieldIndex, PWSTR ReturnBuffer,
                                        DWORD ReturnBufferSize, PDWORD RequiredSize)
{
    auto pfn = Find(&DEVICE_API_TABLE::pfnSetupGetStringFieldW, DYNAMIC_API_SETUPAPI, "SetupGetStringFieldW");
    return pfn ? pfn(Context, FieldIndex, ReturnBuffer, ReturnBufferSize, RequiredSize) : FALSE;
}

BOOL CDynamicApi::KSetupDiSetDeviceRegistryProperty(HDEVINFO DeviceInfoSet, PSP_DEVINFO_DATA DeviceInfoData,
                                                    DWORD Property, const BYTE* PropertyBuffer,
                                                    DWORD PropertyBufferSize)
{
    auto pfn = Find(&DEVICE_API_TABLE::pfnSetupDiSetDeviceRegistryProperty, DYNAMIC_API_SETUPAPI,
                    "SetupDiSetDeviceRegistryPropertyA");
    return pfn ? pfn(DeviceInfoSet, DeviceInfoData, Property, PropertyBuffer, PropertyBufferSize) : FALSE;
}

BOOL CDynamicApi::KSetupDiDeleteDeviceInfo(HDEVINFO DeviceInfoSet, PSP_DEVINFO_DATA DeviceInfoData)
{
    auto pfn = Find(&DEVICE_API_TABLE::pfnSetupDiDeleteDeviceInfo, DYNAMIC_API_SETUPAPI, "SetupDiDeleteDeviceInfo");
    return pfn ? pfn(DeviceInfoSet, DeviceInfoData) : FALSE;
}

void CDynamicApi::KSetupTermDefaultQueueCallback(PVOID Context)
{
    if (Context == NULL) {
        return;
    }
    auto pfn = Find(&DEVICE_API_TABLE::pfnSetupTermDefaultQueueCallback, DYNAMIC_API_SETUPAPI,
                    "SetupTermDefaultQueueCallback");
    if (pfn) {
        pfn(Context);
    }
}
