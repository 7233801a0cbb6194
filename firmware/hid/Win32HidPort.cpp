// The HID port on Windows: SetupAPI for the interface list, the HID class library for a device's
// records and strings, overlapped ReadFile/WriteFile for the reports.
#include "firmware/hid/Win32HidPort.h"

#include "firmware/hid/HidPortLibraries.h"

#include "firmware/core/HidLibTrace.h"
#include "firmware/core/HidSystem.h"

#include <setupapi.h>
extern "C" {
#include <hidsdi.h>
}

#include <vector>

namespace {

// Carries out the steps of the HID port with Windows calls, reaching hid.dll and SetupAPI through
// the tables of HidDll and SetupApi. OpenInterfaceList gives a list that is walked by index and
// then closed, and Open gives the handles for the paths found. One report runs through a shared
// HidPortIo: StartWrite or StartRead, then WaitIo, then IoResult or CancelIo. That record and the
// report buffer must stay in place until the request has ended.
class Win32InterfaceList : public IHidInterfaceList {
public:
    Win32InterfaceList(const SetupApiFunctions& api, HDEVINFO set, const GUID& guid)
        : m_api(api), m_set(set), m_guid(guid)
    {
    }
    ~Win32InterfaceList() override
    {
        // Lets the set go when Close was not called; Close leaves the invalid value here, so the
        // set is not destroyed twice.
        if (m_set != INVALID_HANDLE_VALUE)
            m_api.DestroyDeviceInfoList(m_set);
    }

    DWORD Next(DWORD index, std::wstring* path) override
    {
        HID_TRACE_SCOPE("Win32InterfaceList::Next");
        SP_DEVICE_INTERFACE_DATA data = {};
        data.cbSize = sizeof(data);
        // Past the last index the error is ERROR_NO_MORE_ITEMS, which the caller takes as the
        // normal end.
        if (!m_api.EnumDeviceInterfaces(m_set, nullptr, &m_guid, index, &data))
            return GetLastError();
        DWORD size = 0;
        // This call has no buffer and is expected to fail with ERROR_INSUFFICIENT_BUFFER and the
        // size needed. Success, another error or a size below the fixed structure means there are
        // no usable details.
        if (m_api.GetDeviceInterfaceDetail(m_set, &data, nullptr, 0, &size, nullptr) ||
            GetLastError() != ERROR_INSUFFICIENT_BUFFER || size < sizeof(SP_DEVICE_INTERFACE_DETAIL_DATA_W))
            return ERROR_INVALID_DATA;
        std::vector<BYTE> buffer;
        try {
            buffer.resize(size);
        } catch (...) {
            return ERROR_NOT_ENOUGH_MEMORY;
        }
        auto* detail = reinterpret_cast<SP_DEVICE_INTERFACE_DETAIL_DATA_W*>(buffer.data());
        // SetupAPI wants the size of the fixed structure here, not that of the whole buffer, and
        // refuses the call otherwise.
        detail->cbSize = sizeof(SP_DEVICE_INTERFACE_DETAIL_DATA_W);
        if (!m_api.GetDeviceInterfaceDetail(m_set, &data, detail, size, nullptr, nullptr))
            return ERROR_INVALID_DATA;
        // The path ends where the buffer does, whatever the system wrote.
        size_t chars = (size - offsetof(SP_DEVICE_INTERFACE_DETAIL_DATA_W, DevicePath)) / sizeof(wchar_t);
        // DevicePath starts at byte 4, so a size of 204 leaves (204 - 4) / 2 = 100 characters to
        // search for the end.
        path->assign(detail->DevicePath, wcsnlen(detail->DevicePath, chars));
        return ERROR_SUCCESS;
    }

    BOOL Close() override
    {
        BOOL ok = m_api.DestroyDeviceInfoList(m_set);
        // Cleared even when the call failed, so the destructor does not try again.
        m_set = INVALID_HANDLE_VALUE;
        return ok;
    }

private:
    // The table is static for the process, so the reference outlives the list.
    const SetupApiFunctions& m_api;
    HDEVINFO m_set;
    GUID m_guid;
};

} // namespace

std::unique_ptr<IHidInterfaceList> Win32HidPort::OpenInterfaceList(DWORD* error)
{
    HID_TRACE_SCOPE("Win32HidPort::OpenInterfaceList");
    const HidDllFunctions* hid = HidDll();
    const SetupApiFunctions* api = SetupApi();
    if (!hid || !api) {
        *error = ERROR_MOD_NOT_FOUND;
        return nullptr;
    }
    GUID guid;
    hid->GetHidGuid(&guid);
    // DIGCF_DEVICEINTERFACE is needed because the GUID names an interface class, not a setup
    // class; DIGCF_PRESENT leaves out devices that are no longer attached.
    HDEVINFO set = api->GetClassDevs(&guid, nullptr, nullptr, DIGCF_PRESENT | DIGCF_DEVICEINTERFACE);
    if (set == INVALID_HANDLE_VALUE) {
        *error = GetLastError();
        return nullptr;
    }
    return std::unique_ptr<IHidInterfaceList>(new Win32InterfaceList(*api, set, guid));
}

HANDLE Win32HidPort::Open(const wchar_t* path, HidOpenMode mode, DWORD* error)
{
    HID_TRACE_SCOPE("Win32HidPort::Open");
    DWORD access = 0;
    DWORD flags = 0;
    switch (mode) {
    // Asking for no access also lets devices be queried whose reports Windows keeps to itself,
    // such as keyboards and mice.
    case HID_OPEN_QUERY:
        break;
    case HID_OPEN_WRITE:
        access = GENERIC_WRITE;
        break;
    case HID_OPEN_READ:
        access = GENERIC_READ;
        break;
    case HID_OPEN_WRITE_OVERLAPPED:
        access = GENERIC_WRITE;
        flags = FILE_FLAG_OVERLAPPED;
        break;
    case HID_OPEN_READ_OVERLAPPED:
        access = GENERIC_READ;
        flags = FILE_FLAG_OVERLAPPED;
        break;
    }
    // Reading and writing are both shared because one channel opens the same path three times: to
    // query, to write and to read.
    HANDLE handle = CreateFileW(path, access, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                                flags, nullptr);
    if (handle == INVALID_HANDLE_VALUE)
        *error = GetLastError();
    return handle;
}

void Win32HidPort::Close(HANDLE handle)
{
    // Both values mean no handle: CreateEventW fails with null, CreateFileW with
    // INVALID_HANDLE_VALUE.
    if (handle && handle != INVALID_HANDLE_VALUE)
        CloseHandle(handle);
}

HANDLE Win32HidPort::CreateIoEvent()
{
    // With manual reset the event stays set after a report ends, until the next StartWrite or
    // StartRead resets it.
    return CreateEventW(nullptr, TRUE, TRUE, nullptr);
}

BOOL Win32HidPort::Attributes(HANDLE device, HidPortAttributes* attributes)
{
    const HidDllFunctions* hid = HidDll();
    HIDD_ATTRIBUTES raw = {};
    raw.Size = sizeof(raw);
    if (!hid || !hid->GetAttributes(device, &raw))
        return FALSE;
    attributes->vendorId = raw.VendorID;
    attributes->productId = raw.ProductID;
    attributes->version = raw.VersionNumber;
    return TRUE;
}

BOOL Win32HidPort::Capabilities(HANDLE device, HidPortCaps* caps)
{
    const HidDllFunctions* hid = HidDll();
    PHIDP_PREPARSED_DATA preparsed = nullptr;
    if (!hid || !hid->GetPreparsedData(device, &preparsed))
        return FALSE;
    HIDP_CAPS raw = {};
    NTSTATUS status = hid->GetCaps(preparsed, &raw);
    // Freed before the status is tested, so a failed GetCaps leaves nothing behind.
    hid->FreePreparsedData(preparsed);
    if (status != HIDP_STATUS_SUCCESS)
        return FALSE;
    caps->usage = raw.Usage;
    caps->usagePage = raw.UsagePage;
    caps->inputLength = raw.InputReportByteLength;
    caps->outputLength = raw.OutputReportByteLength;
    caps->featureLength = raw.FeatureReportByteLength;
    // Index 0 holds the collection nodes, 1 to 3 input, 4 to 6 output and 7 to 9 feature, each as
    // buttons, values, data indices.
    const USHORT counts[10] = {raw.NumberLinkCollectionNodes, raw.NumberInputButtonCaps,
                               raw.NumberInputValueCaps,      raw.NumberInputDataIndices,
                               raw.NumberOutputButtonCaps,    raw.NumberOutputValueCaps,
                               raw.NumberOutputDataIndices,   raw.NumberFeatureButtonCaps,
                               raw.NumberFeatureValueCaps,    raw.NumberFeatureDataIndices};
    for (int i = 0; i < 10; ++i)
        caps->counts[i] = counts[i];
    return TRUE;
}

BOOL Win32HidPort::String(HANDLE device, HidStringKind kind, ULONG index, wchar_t* buffer, ULONG bytes)
{
    const HidDllFunctions* hid = HidDll();
    if (!hid)
        return FALSE;
    switch (kind) {
    case HID_STRING_INDEXED:
        return hid->GetIndexedString(device, index, buffer, bytes);
    case HID_STRING_MANUFACTURER:
        return hid->GetManufacturerString(device, buffer, bytes);
    case HID_STRING_PRODUCT:
        return hid->GetProductString(device, buffer, bytes);
    case HID_STRING_SERIAL:
        return hid->GetSerialNumberString(device, buffer, bytes);
    }
    return FALSE;
}

DWORD Win32HidPort::StartWrite(HidPortIo* io, const BYTE* report, DWORD length)
{
    // One record serves report after report, so what the last one left is cleared; this wipes the
    // event too, which is why it is set again afterwards.
    ZeroMemory(&io->ov, sizeof(io->ov));
    io->ov.hEvent = io->hEvent;
    ResetEvent(io->hEvent);
    if (WriteFile(io->hFile, report, length, nullptr, &io->ov))
        return ERROR_SUCCESS;
    // ERROR_IO_PENDING comes back this way as well and means that the write is under way, not that
    // it failed.
    return GetLastError();
}

DWORD Win32HidPort::StartRead(HidPortIo* io, BYTE* report, DWORD length)
{
    ZeroMemory(&io->ov, sizeof(io->ov));
    io->ov.hEvent = io->hEvent;
    ResetEvent(io->hEvent);
    // The count pointer is null because a pending read has no count yet; IoResult fetches it. The
    // driver may fill report until the request ends.
    if (ReadFile(io->hFile, report, length, nullptr, &io->ov))
        return ERROR_SUCCESS;
    return GetLastError();
}

DWORD Win32HidPort::WaitIo(HidPortIo* io, DWORD ms, HANDLE hStop)
{
    // The order fixes the answer: index 0 is the report and index 1 the stop. Without hStop the
    // count is 1 and the null entry is not waited on.
    HANDLE handles[2] = {io->hEvent, hStop};
    return HidSystem().WaitObjects(hStop ? 2 : 1, handles, ms);
}

void Win32HidPort::CancelIo(HidPortIo* io)
{
    CancelIoEx(io->hFile, &io->ov);
    DWORD bytes = 0;
    // CancelIoEx only asks for the cancel. Waiting here (TRUE) until the request is over keeps the
    // driver from writing into a buffer the caller has already freed.
    GetOverlappedResult(io->hFile, &io->ov, &bytes, TRUE);
}

DWORD Win32HidPort::IoResult(HidPortIo* io, DWORD* bytes)
{
    *bytes = 0;
    // FALSE means no waiting, so asking before the report has ended gives ERROR_IO_INCOMPLETE.
    if (GetOverlappedResult(io->hFile, &io->ov, bytes, FALSE))
        return ERROR_SUCCESS;
    return GetLastError();
}

BOOL Win32HidPort::GetInputReport(HANDLE device, BYTE* report, DWORD length)
{
    const HidDllFunctions* hid = HidDll();
    // The first byte of report must hold the report ID before the call.
    return hid && hid->GetInputReport(device, report, length);
}
