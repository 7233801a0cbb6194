// Loading hid.dll and setupapi.dll by their full paths in the system folder, once for the process.
#include "firmware/hid/HidPortLibraries.h"

#include "firmware/core/HidLibTrace.h"

#include <string>

namespace {

// Turns two system libraries into tables of typed function pointers. HidDll and SetupApi each run
// their loader at the first call and keep its answer, null included; the loader fills its table
// through Take, which stores one export and tells whether it was found. A table is given out only
// when each of its entries was found, so callers test the table once and not each pointer.
template <typename Function>
bool Take(HMODULE module, const char* name, Function* function)
{
    *function = reinterpret_cast<Function>(GetProcAddress(module, name));
    return *function != nullptr;
}

// Kept loaded for the process: the port's calls may come from any thread at any time.
HMODULE LoadSystemLibrary(const wchar_t* name)
{
    wchar_t folder[MAX_PATH] = {};
    const UINT length = GetSystemDirectoryW(folder, MAX_PATH);
    // GetSystemDirectoryW gives 0 on failure and the size it needs when the buffer is too small,
    // so a length of MAX_PATH or more means the folder was not written.
    if (length == 0 || length >= MAX_PATH)
        return nullptr;
    const std::wstring path = std::wstring(folder) + L"\\" + name;
    HMODULE module = LoadLibraryW(path.c_str());
    if (!module)
        HidLibTraceF(HIDTRACE_ERROR | HIDTRACE_CON, "Cannot load %S", path.c_str());
    return module;
}

const HidDllFunctions* LoadHid()
{
    HMODULE module = LoadSystemLibrary(L"hid.dll");
    if (!module)
        return nullptr;
    static HidDllFunctions functions;
    // The chain stops at the first export not found and leaves the later entries null; the
    // half-filled table is then never given out.
    const bool all = Take(module, "HidD_GetHidGuid", &functions.GetHidGuid) &&
                     Take(module, "HidD_GetAttributes", &functions.GetAttributes) &&
                     Take(module, "HidD_GetPreparsedData", &functions.GetPreparsedData) &&
                     Take(module, "HidD_FreePreparsedData", &functions.FreePreparsedData) &&
                     Take(module, "HidP_GetCaps", &functions.GetCaps) &&
                     Take(module, "HidD_GetIndexedString", &functions.GetIndexedString) &&
                     Take(module, "HidD_GetManufacturerString", &functions.GetManufacturerString) &&
                     Take(module, "HidD_GetProductString", &functions.GetProductString) &&
                     Take(module, "HidD_GetSerialNumberString", &functions.GetSerialNumberString) &&
                     Take(module, "HidD_GetInputReport", &functions.GetInputReport);
    if (!all) {
        HidLibTrace(HIDTRACE_ERROR | HIDTRACE_CON, "hid.dll lacks a function");
        return nullptr;
    }
    return &functions;
}

const SetupApiFunctions* LoadSetupApi()
{
    HMODULE module = LoadSystemLibrary(L"setupapi.dll");
    if (!module)
        return nullptr;
    static SetupApiFunctions functions;
    const bool all = Take(module, "SetupDiGetClassDevsW", &functions.GetClassDevs) &&
                     Take(module, "SetupDiEnumDeviceInterfaces", &functions.EnumDeviceInterfaces) &&
                     Take(module, "SetupDiGetDeviceInterfaceDetailW", &functions.GetDeviceInterfaceDetail) &&
                     Take(module, "SetupDiDestroyDeviceInfoList", &functions.DestroyDeviceInfoList);
    if (!all) {
        HidLibTrace(HIDTRACE_ERROR | HIDTRACE_CON, "setupapi.dll lacks a function");
        return nullptr;
    }
    return &functions;
}

} // namespace

const HidDllFunctions* HidDll()
{
    // Initialised once even when several threads arrive together. A failed load is kept as null
    // and not tried again.
    static const HidDllFunctions* const functions = LoadHid();
    return functions;
}

const SetupApiFunctions* SetupApi()
{
    static const SetupApiFunctions* const functions = LoadSetupApi();
    return functions;
}
