// The forwarders of the run-time loader for the configuration manager, the driver update and the
// Toolhelp snapshots; what each answers when its library or export is missing is listed at the top
// of CDynamicApiForwarders.cpp.
#include "device/CDynamicApi.h"
#include "device/DynamicApiFind.h"

#include "device/AbortRequest.h"
#include "device/DynamicApiResults.h"

// Passes calls on to the configuration manager, NEWDEV.DLL and the Toolhelp functions, with a
// fixed answer when the function cannot be found. The configuration manager and Toolhelp methods
// use Find and return the call's result directly. The two NEWDEV methods use FindNewDev, which
// also hands back a library handle; they keep the call's last error, release the handle with
// FreeNewDev and put the error back.
CONFIGRET CDynamicApi::KCM_Locate_DevInst(PDEVINST pdnDevInst, DEVINSTID_A pDeviceID,
                                          ULONG ulFlags)
{
    // The header name CM_Locate_DevInst is a macro; the library exports the function under
    // DevNode, with A for the ANSI form.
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
    // When the export is missing, the status and problem number are not written, so callers must
    // check the result before reading them.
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
    // Nothing needs freeing here: a failed lookup has already released the library and left the
    // handle NULL.
    if (!pfn)
        return UPDATE_DRIVER_MISSING;

    DWORD dwResult = UPDATE_DRIVER_SUCCESS;
    BOOL bUpdated = pfn(hwndParent, HardwareId, FullInfPath, InstallFlags, bRebootRequired);
    // Read at once, because the calls below may change the thread's last error.
    DWORD dwCallError = GetLastError();
    // A failure with last error 5 returns 5; a failure with last error 0 gets a code of its own,
    // so it is not reported as 0.
    if (!bUpdated)
        dwResult = dwCallError != 0 ? dwCallError : UPDATE_DRIVER_FAILED_WITHOUT_CODE;

    // An abort request replaces the result even after a successful update; the update itself has
    // already run and is not undone.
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
    // CreateToolhelp32Snapshot fails with the same value, so callers need one test for both cases.
    return pfn ? pfn(dwFlags, th32ProcessID) : INVALID_HANDLE_VALUE;
}

BOOL CDynamicApi::KProcess32First(HANDLE hSnapshot, LPPROCESSENTRY32 lppe)
{
    auto pfn = Find(&DEVICE_API_TABLE::pfnProcess32First, DYNAMIC_API_KERNEL32, "Process32First");
    // FALSE also ends a process walk, so a missing export reads as an empty snapshot. The caller
    // must set dwSize in the entry before the call.
    return pfn ? pfn(hSnapshot, lppe) : FALSE;
}

BOOL CDynamicApi::KProcess32Next(HANDLE hSnapshot, LPPROCESSENTRY32 lppe)
{
    auto pfn = Find(&DEVICE_API_TABLE::pfnProcess32Next, DYNAMIC_API_KERNEL32, "Process32Next");
    return pfn ? pfn(hSnapshot, lppe) : FALSE;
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
    // Any nonzero answer is reduced to TRUE, so callers may compare against it.
    return bUninstalled ? TRUE : FALSE;
}

BOOL CDynamicApi::KModule32Next(HANDLE hSnapshot, LPMODULEENTRY32 lpme)
{
    auto pfn = Find(&DEVICE_API_TABLE::pfnModule32Next, DYNAMIC_API_KERNEL32, "Module32Next");
    return pfn ? pfn(hSnapshot, lpme) : FALSE;
}
