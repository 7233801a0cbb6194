// The system's own answers for the library's system table.
#include "firmware/core/HidSystem.h"

#include <initguid.h>
#include <mmdeviceapi.h>
#include <propidl.h>

namespace {

// The endpoint's device instance text, and its form factor.
const PROPERTYKEY s_keyInstance = {
    {0xB3F8FA53, 0x0004, 0x438E, {0x90, 0x03, 0x51, 0xA4, 0x6E, 0x13, 0x9B, 0xFC}}, 2};
const PROPERTYKEY s_keyFormFactor = {
    {0x1DA5D803, 0xD492, 0x4EDD, {0x8C, 0x23, 0xE0, 0xC0, 0xFF, 0xEE, 0x7F, 0x0E}}, 0};

void RealSleep(DWORD ms)
{
    ::Sleep(ms);
}

DWORD RealTickCount()
{
    return ::GetTickCount();
}

// Raw counter ticks, not a time: a span must be divided by the counter's frequency to become
// seconds.
ULONGLONG RealPerformanceCounter()
{
    LARGE_INTEGER value;
    ::QueryPerformanceCounter(&value);
    return (ULONGLONG)value.QuadPart;
}

// Keeps the thread running while it watches the counter, so it suits short waits only. Without a
// usable counter it returns at once, unwaited.
void RealSpinMicroseconds(DWORD us)
{
    LARGE_INTEGER frequency, start, now;
    if (!::QueryPerformanceFrequency(&frequency) || frequency.QuadPart <= 0)
        return;
    // Multiplied before dividing, so that short waits are not rounded to 0: at 10,000,000 ticks
    // per second, 50 us give 500,000,000 / 1,000,000 = 500 ticks.
    const LONGLONG ticks = frequency.QuadPart * (LONGLONG)us / 1000000;
    ::QueryPerformanceCounter(&start);
    do
        ::QueryPerformanceCounter(&now);
    while (now.QuadPart - start.QuadPart < ticks);
}

DWORD RealWaitObject(HANDLE handle, DWORD ms)
{
    return ::WaitForSingleObject(handle, ms);
}

DWORD RealWaitObjects(DWORD count, const HANDLE* handles, DWORD ms)
{
    // FALSE ends the wait as soon as one object is signalled. If several are, the answer names the
    // lowest index, so the order of the handles is their priority.
    return ::WaitForMultipleObjects(count, handles, FALSE, ms);
}

BOOL RealWindowsVersion(DWORD* platform, DWORD* major, DWORD* minor)
{
    OSVERSIONINFOW info = {};
    // The call fails unless the structure's size is set first. The three results are written only
    // after it succeeds.
    info.dwOSVersionInfoSize = sizeof(info);
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
    if (!::GetVersionExW(&info))
        return FALSE;
#pragma GCC diagnostic pop
    *platform = info.dwPlatformId;
    *major = info.dwMajorVersion;
    *minor = info.dwMinorVersion;
    return TRUE;
}

// Holds one COM reference, filled through &p, and releases it when the scope ends, on early
// returns too.
template <class T> struct ComRef {
    T* p = nullptr;
    ~ComRef()
    {
        if (p)
            p->Release();
    }
};

// Adds one endpoint to the list. A device whose property store cannot be opened is left out; one
// that merely lacks a property is still added, with an empty text or a form factor of 0.
void ReadEndpoint(IMMDevice* device, std::vector<HidRenderEndpoint>* endpoints)
{
    ComRef<IPropertyStore> store;
    if (FAILED(device->OpenPropertyStore(STGM_READ, &store.p)))
        return;
    HidRenderEndpoint endpoint = {L"", 0};
    PROPVARIANT value;
    PropVariantInit(&value);
    if (SUCCEEDED(store.p->GetValue(s_keyInstance, &value)) && value.vt == VT_LPWSTR && value.pwszVal)
        endpoint.instance = value.pwszVal;
    // Frees the string, which was copied above, and empties the variant for the next GetValue.
    PropVariantClear(&value);
    if (SUCCEEDED(store.p->GetValue(s_keyFormFactor, &value)) && value.vt == VT_UI4)
        endpoint.formFactor = value.ulVal;
    PropVariantClear(&value);
    endpoints->push_back(endpoint);
}

HRESULT RealActiveRenderEndpoints(std::vector<HidRenderEndpoint>* endpoints)
{
    // S_FALSE (COM already initialised on this thread) also counts as success and needs its own
    // CoUninitialize. A failure, such as a thread already in another apartment mode, must not be
    // balanced by one.
    HRESULT init = CoInitializeEx(nullptr, COINIT_MULTITHREADED);
    HRESULT hr;
    {
        // This inner scope makes the COM references go before CoUninitialize below.
        ComRef<IMMDeviceEnumerator> enumerator;
        hr = CoCreateInstance(__uuidof(MMDeviceEnumerator), nullptr, CLSCTX_ALL,
                              __uuidof(IMMDeviceEnumerator), (void**)&enumerator.p);
        ComRef<IMMDeviceCollection> list;
        if (SUCCEEDED(hr))
            hr = enumerator.p->EnumAudioEndpoints(eRender, DEVICE_STATE_ACTIVE, &list.p);
        UINT count = 0;
        if (SUCCEEDED(hr))
            hr = list.p->GetCount(&count);
        for (UINT i = 0; SUCCEEDED(hr) && i < count; ++i) {
            ComRef<IMMDevice> device;
            // A device that cannot be fetched is skipped and does not change the returned status.
            if (SUCCEEDED(list.p->Item(i, &device.p)))
                ReadEndpoint(device.p, endpoints);
        }
    }
    if (SUCCEEDED(init))
        CoUninitialize();
    return hr;
}

// Filled by position, so the order must follow the members of HID_SYSTEM_TABLE.
const HID_SYSTEM_TABLE s_real = {RealSleep, RealTickCount, RealPerformanceCounter, RealSpinMicroseconds,
                                 RealWaitObject, RealWaitObjects,
                                 RealWindowsVersion, RealActiveRenderEndpoints};
const HID_SYSTEM_TABLE* volatile s_current = &s_real;

} // namespace

const HID_SYSTEM_TABLE& HidSystem()
{
    return *s_current;
}

const HID_SYSTEM_TABLE* SetHidSystem(const HID_SYSTEM_TABLE* table)
{
    const HID_SYSTEM_TABLE* previous = s_current;
    // Only the pointer is kept, so the caller's table must outlive its installation.
    s_current = table ? table : &s_real;
    return previous;
}

const HID_SYSTEM_TABLE& HidRealSystem()
{
    return s_real;
}
