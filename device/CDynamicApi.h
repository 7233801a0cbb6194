// The one object through which the program calls SetupAPI, Configuration Manager, the new-device
// library (NEWDEV) and Toolhelp. It loads the libraries from the system folder at run time and
// looks each function up when it is called, so a missing library or export gives a fixed failure result (see
// DynamicApiResults.h and the table in CDynamicApiForwarders.cpp) instead of a program that cannot start.
//
// Each forwarder is named K + the function's name without its ANSI suffix, takes the function's
// own parameters and returns its own result. The driver update also honours the outside abort
// request (AbortRequest.h).
//
// The object writes nothing to the log: it sits below every caller that does.
#pragma once

#include "device/DeviceApiTable.h"

class CDynamicApi {
public:
    // Frees whatever is loaded, then loads SETUPAPI, CFGMGR32 and KERNEL32; the result is that of
    // KERNEL32. The configuration word is accepted for the caller's convenience and not kept.
    BOOL Initialize(ULONGLONG* pdwSetupConfig);
    // TRUE when the library is loaded (now or earlier).
    BOOL LoadSetupApi();
    BOOL LoadCfgMgr();
    BOOL LoadKernel32();
    // Frees the three libraries; a later forwarder loads its library again.
    void FreeLibraries();
    // How often SETUPAPI has been freed. A device list made before a free went with the library:
    // its holder compares this count and leaves the list alone rather than hand it to a library
    // loaded again, which never made it.
    DWORD SetupApiFrees() const { return m_dwSetupApiFrees; }

    // Seams for tests. A table replaces every library lookup (NULL entries are missing exports);
    // NULL returns to the libraries. A library name replaces the file name the loader looks for in
    // the system folder (NULL returns to the real one); a library of the old name is freed first.
    void SetFunctionTable(const DEVICE_API_TABLE* pTable) { m_pTable = pTable; }
    const DEVICE_API_TABLE* GetFunctionTable() const { return m_pTable; }
    void SetLibraryName(DYNAMIC_API_LIBRARY eLibrary, LPCSTR pszFileName);
    LPCSTR GetLibraryName(DYNAMIC_API_LIBRARY eLibrary) const;

    BOOL KSetupCopyOEMInf(PCSTR SourceInfFileName, PCSTR OEMSourceMediaLocation,
                          DWORD OEMSourceMediaType, DWORD CopyStyle, PSTR DestinationInfFileName,
                          DWORD DestinationInfFileNameSize, PDWORD RequiredSize,
                          PSTR* DestinationInfFileNameComponent);
    BOOL KSetupDiCallClassInstaller(DI_FUNCTION InstallFunction, HDEVINFO DeviceInfoSet,
                                    PSP_DEVINFO_DATA DeviceInfoData);
    BOOL KSetupDiDestroyDeviceInfoList(HDEVINFO DeviceInfoSet);
    BOOL KSetupDiGetDeviceRegistryProperty(HDEVINFO DeviceInfoSet, PSP_DEVINFO_DATA DeviceInfoData,
                                           DWORD Property, PDWORD PropertyRegDataType,
                                           PBYTE PropertyBuffer, DWORD PropertyBufferSize,
                                           PDWORD RequiredSize);
    BOOL KSetupDiEnumDeviceInfo(HDEVINFO DeviceInfoSet, DWORD MemberIndex,
                                PSP_DEVINFO_DATA DeviceInfoData);
    // NULL (not INVALID_HANDLE_VALUE) when SetupAPI is missing.
    HDEVINFO KSetupDiGetClassDevs(const GUID* ClassGuid, PCSTR Enumerator, HWND hwndParent,
                                  DWORD Flags);
    BOOL KSetupDiDestroyDriverInfoList(HDEVINFO DeviceInfoSet, PSP_DEVINFO_DATA DeviceInfoData,
                                       DWORD DriverType);
    BOOL KSetupDiRegisterDeviceInfo(HDEVINFO DeviceInfoSet, PSP_DEVINFO_DATA DeviceInfoData,
                                    DWORD Flags, PSP_DETSIG_CMPPROC CompareProc,
                                    PVOID CompareContext, PSP_DEVINFO_DATA DupDeviceInfoData);
    BOOL KSetupDiSetSelectedDriver(HDEVINFO DeviceInfoSet, PSP_DEVINFO_DATA DeviceInfoData,
                                   PSP_DRVINFO_DATA_A DriverInfoData);
    BOOL KSetupDiSetSelectedDevice(HDEVINFO DeviceInfoSet, PSP_DEVINFO_DATA DeviceInfoData);
    BOOL KSetupDiSetDeviceInstallParams(HDEVINFO DeviceInfoSet, PSP_DEVINFO_DATA DeviceInfoData,
                                        PSP_DEVINSTALL_PARAMS_A DeviceInstallParams);
    BOOL KSetupDiEnumDriverInfo(HDEVINFO DeviceInfoSet, PSP_DEVINFO_DATA DeviceInfoData,
                                DWORD DriverType, DWORD MemberIndex,
                                PSP_DRVINFO_DATA_A DriverInfoData);
    BOOL KSetupDiBuildDriverInfoList(HDEVINFO DeviceInfoSet, PSP_DEVINFO_DATA DeviceInfoData,
                                     DWORD DriverType);
    BOOL KSetupDiCreateDeviceInfo(HDEVINFO DeviceInfoSet, PCSTR DeviceName, const GUID* ClassGuid,
                                  PCSTR DeviceDescription, HWND hwndParent, DWORD CreationFlags,
                                  PSP_DEVINFO_DATA DeviceInfoData);
    // NULL (not INVALID_HANDLE_VALUE) when SetupAPI is missing.
    HDEVINFO KSetupDiCreateDeviceInfoList(const GUID* ClassGuid, HWND hwndParent);
    BOOL KSetupDiClassGuidsFromName(PCSTR ClassName, LPGUID ClassGuidList,
                                    DWORD ClassGuidListSize, PDWORD RequiredSize);
    BOOL KSetupDiDeleteDevRegKey(HDEVINFO DeviceInfoSet, PSP_DEVINFO_DATA DeviceInfoData,
                                 DWORD Scope, DWORD HwProfile, DWORD KeyType);
    BOOL KSetupDiGetDeviceInstanceId(HDEVINFO DeviceInfoSet, PSP_DEVINFO_DATA DeviceInfoData,
                                     PSTR DeviceInstanceId, DWORD DeviceInstanceIdSize,
                                     PDWORD RequiredSize);
    BOOL KSetupDiGetDeviceInstallParams(HDEVINFO DeviceInfoSet, PSP_DEVINFO_DATA DeviceInfoData,
                                        PSP_DEVINSTALL_PARAMS_A DeviceInstallParams);
    BOOL KSetupIterateCabinet(PCSTR CabinetFile, DWORD Reserved, PSP_FILE_CALLBACK_A MsgHandler,
                              PVOID Context);
    void KSetupCloseInfFile(HINF InfHandle);
    BOOL KSetupInstallFromInfSection(HWND Owner, HINF InfHandle, PCSTR SectionName, UINT Flags,
                                     HKEY RelativeKeyRoot, PCSTR SourceRootPath, UINT CopyFlags,
                                     PSP_FILE_CALLBACK_A MsgHandler, PVOID Context,
                                     HDEVINFO DeviceInfoSet, PSP_DEVINFO_DATA DeviceInfoData);
    PVOID KSetupInitDefaultQueueCallback(HWND OwnerWindow);
    // The system's default file-queue callback, to hand to an install call; NULL when not found.
    PSP_FILE_CALLBACK_A KGetSetupDefaultQueueCallback();
    BOOL KSetupFindNextLine(PINFCONTEXT ContextIn, PINFCONTEXT ContextOut);
    BOOL KSetupGetStringField(PINFCONTEXT Context, DWORD FieldIndex, PSTR ReturnBuffer,
                              DWORD ReturnBufferSize, PDWORD RequiredSize);
    BOOL KSetupGetBinaryField(PINFCONTEXT Context, DWORD FieldIndex, PBYTE ReturnBuffer,
                              DWORD ReturnBufferSize, LPDWORD RequiredSize);
    BOOL KSetupFindFirstLine(HINF InfHandle, PCSTR Section, PCSTR Key, PINFCONTEXT Context);
    // NULL (not INVALID_HANDLE_VALUE) when SetupAPI is missing.
    HINF KSetupOpenInfFile(PCSTR FileName, PCSTR InfClass, DWORD InfStyle, PUINT ErrorLine);
    BOOL KSetupGetTargetPath(HINF InfHandle, PINFCONTEXT InfContext, PCSTR Section,
                             PSTR ReturnBuffer, DWORD ReturnBufferSize, PDWORD RequiredSize);
    BOOL KSetupGetSourceFileLocation(HINF InfHandle, PINFCONTEXT InfContext, PCSTR FileName,
                                     PUINT SourceId, PSTR ReturnBuffer, DWORD ReturnBufferSize,
                                     PDWORD RequiredSize);
    BOOL KSetupGetLineText(PINFCONTEXT Context, HINF InfHandle, PCSTR Section, PCSTR Key,
                           PSTR ReturnBuffer, DWORD ReturnBufferSize, PDWORD RequiredSize);
    // The wide-character reader's own handle; NULL when SetupAPI is missing.
    HINF KSetupOpenInfFileW(PCWSTR FileName, PCWSTR InfClass, DWORD InfStyle, PUINT ErrorLine);
    BOOL KSetupFindFirstLineW(HINF InfHandle, PCWSTR Section, PCWSTR Key, PINFCONTEXT Context);
    BOOL KSetupGetStringFieldW(PINFCONTEXT Context, DWORD FieldIndex, PWSTR ReturnBuffer,
                               DWORD ReturnBufferSize, PDWORD RequiredSize);
    BOOL KSetupDiSetDeviceRegistryProperty(HDEVINFO DeviceInfoSet, PSP_DEVINFO_DATA DeviceInfoData,
                                           DWORD Property, const BYTE* PropertyBuffer,
                                           DWORD PropertyBufferSize);
    BOOL KSetupDiDeleteDeviceInfo(HDEVINFO DeviceInfoSet, PSP_DEVINFO_DATA DeviceInfoData);
    BOOL KSetupDiGetDeviceInfoListDetail(HDEVINFO DeviceInfoSet,
                                         PSP_DEVINFO_LIST_DETAIL_DATA_A DeviceInfoSetDetailData);
    // INVALID_HANDLE_VALUE when SetupAPI is missing.
    HKEY KSetupDiOpenDevRegKey(HDEVINFO DeviceInfoSet, PSP_DEVINFO_DATA DeviceInfoData,
                               DWORD Scope, DWORD HwProfile, DWORD KeyType, REGSAM samDesired);
    BOOL KSetupDiSetClassInstallParams(HDEVINFO DeviceInfoSet, PSP_DEVINFO_DATA DeviceInfoData,
                                       PSP_CLASSINSTALL_HEADER ClassInstallParams,
                                       DWORD ClassInstallParamsSize);
    BOOL KSetupDiChangeState(HDEVINFO DeviceInfoSet, PSP_DEVINFO_DATA DeviceInfoData);
    // The Configuration Manager forwarders answer DYNAMIC_API_CR_MISSING when it is missing.
    CONFIGRET KCM_Locate_DevInst(PDEVINST pdnDevInst, DEVINSTID_A pDeviceID, ULONG ulFlags);
    CONFIGRET KCM_Reenumerate_DevInst(DEVINST dnDevInst, ULONG ulFlags);
    CONFIGRET KCM_Get_DevInst_Status_Ex(PULONG pulStatus, PULONG pulProblemNumber,
                                        DEVINST dnDevInst, ULONG ulFlags, HMACHINE hMachine);
    // DYNAMIC_API_WAIT_MISSING when Configuration Manager is missing.
    DWORD KCMP_WaitNoPendingInstallEvents(DWORD dwTimeout);
    // UPDATE_DRIVER_SUCCESS, the call's system error, UPDATE_DRIVER_MISSING, or
    // UPDATE_DRIVER_ABORTED when an outside abort request was found after the call. The thread's
    // last error is the call's own when the forwarder returns.
    DWORD KUpdateDriverForPlugAndPlayDevices(HWND hwndParent, LPCSTR HardwareId,
                                             LPCSTR FullInfPath, DWORD InstallFlags,
                                             PBOOL bRebootRequired);
    BOOL KModule32First(HANDLE hSnapshot, LPMODULEENTRY32 lpme);
    // INVALID_HANDLE_VALUE when the export is missing.
    HANDLE KCreateToolhelp32Snapshot(DWORD dwFlags, DWORD th32ProcessID);
    BOOL KProcess32First(HANDLE hSnapshot, LPPROCESSENTRY32 lppe);
    BOOL KProcess32Next(HANDLE hSnapshot, LPPROCESSENTRY32 lppe);
    BOOL KSetupUninstallOEMInf(PCSTR InfFileName, DWORD Flags, PVOID Reserved);
    BOOL KSetupEnumInfSections(HINF InfHandle, UINT Index, PSTR Buffer, UINT Size,
                               UINT* SizeNeeded);
    BOOL KSetupGetInfDriverStoreLocation(PCSTR FileName, PSP_ALTPLATFORM_INFO AlternatePlatformInfo,
                                         PCSTR LocaleName, PSTR ReturnBuffer,
                                         DWORD ReturnBufferSize, PDWORD RequiredSize);
    // TRUE only when the device was uninstalled. An outside abort request is neither looked at
    // nor removed: it stays for the next driver update. The thread's last error is the call's own.
    BOOL KDiUninstallDevice(HWND hwndParent, HDEVINFO DeviceInfoSet,
                            PSP_DEVINFO_DATA DeviceInfoData, DWORD Flags, PBOOL NeedReboot);
    BOOL KModule32Next(HANDLE hSnapshot, LPMODULEENTRY32 lpme);
    // Releases a context of KSetupInitDefaultQueueCallback; a NULL context is not passed on.
    void KSetupTermDefaultQueueCallback(PVOID Context);

private:
    // No constructor: the one instance is a static object, zero-filled before the program starts,
    // so forwarders called by other start-up code find it ready.
    HMODULE m_hSetupApi;
    HMODULE m_hCfgMgr;
    HMODULE m_hKernel32;
    DWORD m_dwSetupApiFrees;
    const DEVICE_API_TABLE* m_pTable;                     // test table, or NULL
    LPCSTR m_apszLibraryName[DYNAMIC_API_LIBRARY_COUNT]; // test file names, or NULL

    BOOL LoadLibraryOnce(HMODULE& hModule, DYNAMIC_API_LIBRARY eLibrary);
    HMODULE& Handle(DYNAMIC_API_LIBRARY eLibrary);
    // The function of one table entry: from the test table when one is set, else looked up now in
    // its library (loaded on demand). NULL when the library or the export is missing.
    template <typename Fn>
    Fn Find(Fn DEVICE_API_TABLE::*pEntry, DYNAMIC_API_LIBRARY eLibrary, LPCSTR pszExport);
    // The same for a NEWDEV function: the library is loaded for this call only; *phNewDev gets the
    // reference to free (NULL when there is none).
    template <typename Fn>
    Fn FindNewDev(Fn DEVICE_API_TABLE::*pEntry, LPCSTR pszExport, HMODULE* phNewDev);
    // The lookups in the libraries behind those two (the loader's side).
    FARPROC FindExport(DYNAMIC_API_LIBRARY eLibrary, LPCSTR pszExport);
    FARPROC FindNewDevExport(LPCSTR pszExport, HMODULE* phNewDev);
    void FreeNewDev(HMODULE hNewDev);
};

// The one instance; never NULL.
CDynamicApi* GetDynamicApi();
// Loads the libraries at the start of the run (CDynamicApi::Initialize).
void InitDynamicApi(ULONGLONG* pdwSetupConfig);
// Frees them at the end of the run (CDynamicApi::FreeLibraries).
void UnloadDynamicApi();
