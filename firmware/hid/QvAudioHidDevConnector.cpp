// Discovery: the walk over the HID interfaces, the signature match and the opening of channels.
#include "firmware/hid/QvAudioHidDevConnector.h"

#include "firmware/core/HidLibTrace.h"
#include "firmware/families/QvAudioHidDevFamilies.h"
#include "firmware/hid/QvHidDeviceSignature.h"

#include <new>
#include <string.h>

namespace {

// Finds a codec among the HID interfaces and turns it into one object with open channels. Connect
// sets up a Scan and walks the interface list; ExamineInterface passes over a path, takes it as
// the device or, once a device is held, attaches it as a further channel. The Scan carries the
// device, the mutex and the status from one interface to the next, while the connector keeps the
// current device and the paths already handed out between connections.
const char LIB_VERSION[] = "1.0.60.33";

} // namespace

// The state of one walk. Once device is set, ExamineInterface stops matching signatures and only
// looks for further channels. hMutex belongs to the scan until a device object takes it over.
struct QvAudioHidDevConnector::Scan {
    IHidPort* port;
    LONG requestedType;
    USHORT vendorId;
    USHORT productId;
    BOOL enumerate;
    HANDLE hMutex;
    QvAudioHidDevice* device;
    USHORT foundVendor;
    USHORT foundProduct;
    QvAudioHidDevStatus status;
};

// Gives the first row at or after firstRow whose usage page, usage and three report lengths are
// all equal and whose text rule holds. A caller that cannot use the row asks again from row + 1.
LONG QvMatchSignature(USHORT usagePage, USHORT usage, USHORT featureLength, USHORT inputLength,
                      USHORT outputLength, const wchar_t* signatureString, LONG firstRow)
{
    HID_TRACE_SCOPE("QvMatchSignature");
    for (LONG row = firstRow < 0 ? 0 : firstRow; row < QV_TYPE_COUNT; ++row) {
        const QvHidDeviceSignature& s = QV_SIGNATURES[row];
        if (s.usagePage != usagePage || s.usage != usage || s.featureLength != featureLength ||
            s.inputLength != inputLength || s.outputLength != outputLength)
            continue;
        // A string that was read must agree in its first compareChars characters, even on a row
        // that does not require one; an unreadable string fits only the rows that do not require
        // it.
        if (signatureString ? wcsncmp(signatureString, s.signature, s.compareChars) == 0 : !s.required)
            return row;
    }
    return -1;
}

QvAudioHidDevConnector::QvAudioHidDevConnector() : m_current(nullptr), m_pathCount(0)
{
    memset(m_paths, 0, sizeof(m_paths));
    memset(m_spare, 0, sizeof(m_spare));
}

QvAudioHidDevConnector::~QvAudioHidDevConnector()
{
    ReleaseCurrent();
}

void QvAudioHidDevConnector::ReleaseCurrent()
{
    HID_TRACE_SCOPE("QvAudioHidDevConnector::ReleaseCurrent");
    // The pointer is cleared with the release, so a second call, such as the destructor's after an
    // explicit one, does nothing.
    if (m_current) {
        m_current->Release();
        m_current = nullptr;
    }
}

// Paths are kept as the slots hold them (cut to a slot's length), and compared the same way.
BOOL QvAudioHidDevConnector::IsEnumerated(const std::wstring& path) const
{
    wchar_t spare[QV_CONNECTOR_PATH_CHARS];
    // Without the same cut, a path longer than a slot would never equal its stored copy and would
    // be handed out again.
    lstrcpynW(spare, path.c_str(), QV_CONNECTOR_PATH_CHARS);
    for (DWORD i = 0; i < m_pathCount; ++i)
        if (wcscmp(m_paths[i], spare) == 0)
            return TRUE;
    return FALSE;
}

void QvAudioHidDevConnector::RememberPath(const std::wstring& path)
{
    lstrcpynW(m_spare, path.c_str(), QV_CONNECTOR_PATH_CHARS);
    // A full table takes no more paths; ExamineInterface then counts every path as listed while
    // enumerating.
    if (m_pathCount < QV_CONNECTOR_PATHS)
        lstrcpynW(m_paths[m_pathCount++], m_spare, QV_CONNECTOR_PATH_CHARS);
}

// TRUE goes on to the next interface, also after one that could not be opened, queried or matched.
// FALSE means that a channel could not be opened, attached or made into a device. Until a record
// is taken over by a device object, each way out closes what was opened here.
BOOL QvAudioHidDevConnector::ExamineInterface(Scan& scan, const std::wstring& path)
{
    HID_TRACE_SCOPE("QvAudioHidDevConnector::ExamineInterface");
    DWORD error = 0;
    HANDLE hQuery = scan.port->Open(path.c_str(), HID_OPEN_QUERY, &error);
    if (hQuery == INVALID_HANDLE_VALUE) {
        HidTraceText(HIDTRACE_CON, "Cannot open", path.c_str());
        return TRUE;
    }
    HidPortAttributes attributes = {};
    HidPortCaps caps = {};
    if (!scan.port->Attributes(hQuery, &attributes) || !scan.port->Capabilities(hQuery, &caps)) {
        HidTraceText(HIDTRACE_CON, "Cannot query", path.c_str());
        scan.port->Close(hQuery);
        return TRUE;
    }

    BOOL secondChannel = FALSE;
    LONG type = -1;
    DWORD flags = 0;
    if (scan.device) {
        // With a device in hand, an interface is of use only as another channel with the same
        // vendor and product. An enumerating scan attaches none, so it closes every interface
        // after its find.
        secondChannel = !scan.enumerate && attributes.vendorId == scan.foundVendor &&
                        attributes.productId == scan.foundProduct;
        if (!secondChannel) {
            scan.port->Close(hQuery);
            return TRUE;
        }
    } else {
        wchar_t text[QV_HID_STRING_BYTES / sizeof(wchar_t) + 1] = {};
        BOOL readable = scan.port->String(hQuery, HID_STRING_INDEXED, QV_STRING_SIGNATURE, text,
                                          QV_HID_STRING_BYTES);
        // The buffer has one character more than String is told of, and it is set to zero here, so
        // the text ends even if the driver filled all the bytes.
        text[QV_HID_STRING_BYTES / sizeof(wchar_t)] = 0;
        BOOL listed = scan.enumerate && (m_pathCount >= QV_CONNECTOR_PATHS || IsEnumerated(path));
        // A row can fit the HID identity and still fail the caller's filters, so the search goes
        // on from the row after it. For a listed path the loop body never runs and type stays -1.
        for (LONG row = QvMatchSignature(caps.usagePage, caps.usage, caps.featureLength, caps.inputLength,
                                         caps.outputLength, readable ? text : nullptr, 0);
             row >= 0 && !listed;
             row = QvMatchSignature(caps.usagePage, caps.usage, caps.featureLength, caps.inputLength,
                                    caps.outputLength, readable ? text : nullptr, row + 1)) {
            LONG rowType = row;
            DWORD rowFlags = 0;
            // For this vendor and product, row 0 is taken as type 1 and the flag records the
            // change. It happens before typeMatch, so a request for type 1 accepts this row and a
            // request for type 0 does not.
            if (rowType == 0 && attributes.vendorId == QV_USB_VENDOR_ID &&
                attributes.productId == QV_FORCED_VELM_PRODUCT_ID) {
                rowFlags = QV_CHANNEL_FLAG_FORCED_TYPE;
                rowType = 1;
                HidLibTrace(HIDTRACE_CON, "Device type forced to QVTarn-like QVVelm");
            }
            BOOL vendorMatch = scan.vendorId == 0 || scan.vendorId == attributes.vendorId;
            BOOL productMatch = scan.productId == 0 || scan.productId == attributes.productId;
            // Enumeration is a mode and not a codec type, so it must pass here without being
            // compared to the row.
            BOOL typeMatch = scan.requestedType == QV_TYPE_ANY || scan.enumerate || scan.requestedType == rowType;
            if (vendorMatch && productMatch && typeMatch) {
                type = rowType;
                flags = rowFlags;
                break;
            }
        }
        if (type < 0) {
            scan.port->Close(hQuery);
            return TRUE;
        }
    }

    // The channel: its event, and its write and read handles (overlapped on the first channel).
    HANDLE hEvent = scan.port->CreateIoEvent();
    HANDLE hWrite = INVALID_HANDLE_VALUE;
    HANDLE hRead = INVALID_HANDLE_VALUE;
    if (hEvent)
        hWrite = scan.port->Open(path.c_str(), secondChannel ? HID_OPEN_WRITE : HID_OPEN_WRITE_OVERLAPPED, &error);
    if (hWrite != INVALID_HANDLE_VALUE)
        hRead = scan.port->Open(path.c_str(), secondChannel ? HID_OPEN_READ : HID_OPEN_READ_OVERLAPPED, &error);
    // Each step runs only if the one before succeeded, so pathCopy is null when the event, either
    // handle or the memory was refused, and one test covers them all.
    wchar_t* pathCopy = hRead != INVALID_HANDLE_VALUE ? new (std::nothrow) wchar_t[path.size() + 1] : nullptr;
    if (!pathCopy) {
        HidLibTrace(HIDTRACE_CON | HIDTRACE_ERROR, "Cannot open the channel");
        if (hRead != INVALID_HANDLE_VALUE)
            scan.port->Close(hRead);
        if (hWrite != INVALID_HANDLE_VALUE)
            scan.port->Close(hWrite);
        if (hEvent)
            scan.port->Close(hEvent);
        scan.port->Close(hQuery);
        // hRead keeps its value after the close and tells the cause: if it had been opened, only
        // the path copy can have failed.
        scan.status = hRead != INVALID_HANDLE_VALUE ? QVS_NO_MEMORY : QVS_SYSTEM_ERROR;
        return FALSE;
    }
    wcscpy(pathCopy, path.c_str());

    QvAudioHidDevInfo info = {};
    if (secondChannel) {
        QvAudioHidDevInfo first = {};
        // A further interface is not matched against the signature table and type is still -1, so
        // type and flags come from the first channel.
        scan.device->DeviceGetInfo(&first);
        info.deviceType = first.deviceType;
        info.channelFlags = first.channelFlags;
    } else {
        info.deviceType = type;
        info.channelFlags = flags;
    }
    info.devicePath = pathCopy;
    info.vendorId = attributes.vendorId;
    info.productId = attributes.productId;
    info.versionNumber = attributes.version;
    info.usagePage = caps.usagePage;
    info.usage = caps.usage;
    info.featureLength = caps.featureLength;
    info.inputLength = caps.inputLength;
    info.outputLength = caps.outputLength;
    memcpy(info.capsCounts, caps.counts, sizeof(info.capsCounts));
    info.hDevice = hQuery;
    info.hWrite = hWrite;
    info.hRead = hRead;
    info.hEvent = hEvent;
    info.hMutex = secondChannel ? nullptr : scan.hMutex;

    if (secondChannel) {
        // When the device refuses the record, the path copy and the four handles still belong to
        // this method and are let go here.
        scan.status = scan.device->AttachChannel(&info);
        if (scan.status != QVS_OK) {
            delete[] pathCopy;
            scan.port->Close(hRead);
            scan.port->Close(hWrite);
            scan.port->Close(hEvent);
            scan.port->Close(hQuery);
            return FALSE;
        }
        return TRUE;
    }
    QvAudioHidDevice* device = nullptr;
    try {
        // A failed allocation inside is turned into null, so that the cleanup below runs for it
        // too.
        device = QvAudioHidDevCreate(type, flags, &info);
    } catch (const std::bad_alloc&) {
        device = nullptr;
    }
    if (!device) {
        // The record never reached an object: its handles go here.
        delete[] pathCopy;
        scan.port->Close(hRead);
        scan.port->Close(hWrite);
        scan.port->Close(hEvent);
        scan.port->Close(hQuery);
        if (type >= 0 && type < QV_TYPE_COUNT)
            scan.status = QVS_NO_MEMORY;
        return FALSE;
    }
    scan.hMutex = nullptr;  // the object owns it now
    // This reference lets the connector give one back in ReleaseCurrent while the caller still
    // holds its own.
    device->AddRef();
    scan.device = device;
    scan.foundVendor = attributes.vendorId;
    scan.foundProduct = attributes.productId;
    // Remembered only once the object exists, so an interface whose opening failed can be tried
    // again by a later enumeration.
    if (scan.enumerate)
        RememberPath(path);
    return TRUE;
}

IQvAudioHidDev* QvAudioHidDevConnector::Connect(LONG deviceType, USHORT vendorId, USHORT productId,
                                                QvAudioHidDevStatus* status)
{
    HID_TRACE_SCOPE("QvAudioHidDevConnector::Connect");
    HidLibTraceF(HIDTRACE_CON, "====== Lib Version: %s", LIB_VERSION);
    HidLibTrace(HIDTRACE_CON, "Connect()");
    // The values follow the order of Scan's fields; a field added or moved there must be matched
    // here.
    Scan scan = {&HidPort(), deviceType, vendorId, productId, deviceType == QV_TYPE_ENUMERATE, nullptr,
                 nullptr, 0, 0, QVS_OK};
    // Made before the walk because the record of the first match must already carry it.
    scan.hMutex = CreateMutexW(nullptr, FALSE, nullptr);
    if (!scan.hMutex) {
        HidLibTrace(HIDTRACE_CON | HIDTRACE_ERROR, "CreateMutex");
        if (status)
            *status = QVS_SYSTEM_ERROR;
        return nullptr;
    }
    DWORD error = 0;
    std::unique_ptr<IHidInterfaceList> list = scan.port->OpenInterfaceList(&error);
    if (!list) {
        HidLibTrace(HIDTRACE_CON | HIDTRACE_ERROR, "SetupDiGetClassDevs");
        scan.status = QVS_SYSTEM_ERROR;
    } else {
        for (DWORD index = 0;; ++index) {
            std::wstring path;
            DWORD result = list->Next(index, &path);
            if (result == ERROR_NO_MORE_ITEMS) {
                HidLibTrace(HIDTRACE_CON, "SetupDiEnumDeviceInterfaces: last device");
                break;
            }
            if (result == ERROR_NOT_ENOUGH_MEMORY) {
                scan.status = QVS_NO_MEMORY;
                break;
            }
            // An interface with unreadable details is passed over, while the errors around this
            // test end the walk.
            if (result == ERROR_INVALID_DATA)
                continue;
            if (result != ERROR_SUCCESS) {
                HidLibTrace(HIDTRACE_CON | HIDTRACE_ERROR, "SetupDiEnumDeviceInterfaces");
                scan.status = QVS_SYSTEM_ERROR;
                break;
            }
            if (!ExamineInterface(scan, path))
                break;
        }
        // The list's own failure is reported only when no earlier error would be hidden by it.
        if (!list->Close() && scan.status == QVS_OK)
            scan.status = QVS_SYSTEM_ERROR;
    }
    // Still set only when no device object took it over.
    if (scan.hMutex)
        CloseHandle(scan.hMutex);
    if (scan.status == QVS_OK && !scan.device) {
        HidLibTrace(HIDTRACE_CON, "Requested Telvoric HID Audio device is not found");
        scan.status = QVS_DEVICE_NOT_FOUND;
    }
    if (status)
        *status = scan.status;
    // The device is returned whatever the status is: an error after the match ends the walk but
    // does not release the device.
    return scan.device;
}

QvAudioHidDevConnector& QvAudioHidDevTheConnector()
{
    // Built at the first call and destroyed in the reverse order of the process's static objects:
    // the program makes that call while its static objects are built, after the application's.
    static QvAudioHidDevConnector connector;
    return connector;
}

IQvAudioHidDev* QvAudioHidDevConnect(QvAudioHidDevStatus* status)
{
    HID_TRACE_SCOPE("QvAudioHidDevConnect");
    QvAudioHidDevConnector& connector = QvAudioHidDevTheConnector();
    // The old device gives up the connector's reference before the interfaces are opened again,
    // and CurrentDevice is null during the walk.
    connector.ReleaseCurrent();
    IQvAudioHidDev* device = connector.Connect(QV_TYPE_ANY, 0, 0, status);
    connector.SetCurrentDevice(device);
    return device;
}
