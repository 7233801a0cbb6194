// The real calls of CInterfaceDriver, SetupAPI taken from the system folder.
#include "device/audio/InterfaceDriverApi.h"

#include "device/audio/CInterfaceDriver.h"
#include "foundation/core/SystemExports.h"

namespace {

// Builds the table of real calls once and keeps it in two places: a constant table, and a writable
// one copied from it on first use. Replacing an entry changes only the writable copy, so the
// constant table still holds the pointer to restore.
INTERFACE_DRIVER_API MakeRealTable()
{
    INTERFACE_DRIVER_API api = {};
    const char szSetupApi[] = "setupapi.dll";
    // The cast type comes from the field itself, so a changed signature in the struct carries over
    // here.
    api.pfnSetupDiGetClassDevsW = GetKeptSystemLibraryExportAs<decltype(api.pfnSetupDiGetClassDevsW)>(
        szSetupApi, "SetupDiGetClassDevsW");
    api.pfnSetupDiEnumDeviceInterfaces =
        GetKeptSystemLibraryExportAs<decltype(api.pfnSetupDiEnumDeviceInterfaces)>(
            szSetupApi, "SetupDiEnumDeviceInterfaces");
    api.pfnSetupDiGetDeviceInterfaceDetailW =
        GetKeptSystemLibraryExportAs<decltype(api.pfnSetupDiGetDeviceInterfaceDetailW)>(
            szSetupApi, "SetupDiGetDeviceInterfaceDetailW");
    api.pfnSetupDiDestroyDeviceInfoList =
        GetKeptSystemLibraryExportAs<decltype(api.pfnSetupDiDestroyDeviceInfoList)>(
            szSetupApi, "SetupDiDestroyDeviceInfoList");
    api.pfnOpenDeviceInterface = &CInterfaceDriver::OpenDeviceInterface;
    api.pfnCreateFileW = &::CreateFileW;
    api.pfnDeviceIoControl = &::DeviceIoControl;
    return api;
}

} // namespace

const INTERFACE_DRIVER_API& GetRealInterfaceDriverApi()
{
    static const INTERFACE_DRIVER_API s_real = MakeRealTable();
    return s_real;
}

INTERFACE_DRIVER_API& GetInterfaceDriverApi()
{
    // Each caller gets this same object, so a replaced entry stays in force until it is put back.
    static INTERFACE_DRIVER_API s_api = GetRealInterfaceDriverApi();
    return s_api;
}
