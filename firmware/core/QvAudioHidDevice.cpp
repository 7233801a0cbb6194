// The base codec object: construction, names and references, channel records, closing, and the
// operations whose base behaviour is a plain answer.
#include "firmware/core/QvAudioHidDevice.h"

#include "firmware/core/HidLibTrace.h"

#include <string.h>

// The object starts with one reference, owned by its creator, and with no channel. -1 marks what
// is still unknown: the sizes, the storage address and the device type. The port is looked up once
// here, and the destructor closes files through that same pointer.
QvAudioHidDevice::QvAudioHidDevice()
    : m_port(&HidPort()),
      m_refCount(1),
      m_eepromSize(-1),
      m_storageSize(-1),
      m_storageAddress(-1),
      m_channelCount(0),
      m_readAttemptLimit(QV_READ_ATTEMPT_LIMIT),
      m_readWaitMs(QV_READ_WAIT_MS),
      m_writeWaitMs(QV_WRITE_WAIT_MS),
      m_writeRetryLimit(QV_WRITE_RETRY_LIMIT),
      m_retryPauseMs(QV_RETRY_PAUSE_MS),
      m_deviceType(-1),
      m_validity(0),
      m_sizeCode(0),
      m_headerCached(FALSE),
      m_resetCapable(FALSE),
      m_textSignatureKnown(FALSE),
      m_progressCallback(nullptr),
      m_transferCallback(nullptr),
      m_callbackUserData(0),
      m_listenerThread(INVALID_HANDLE_VALUE),
      m_listenerThreadId(0),
      m_listenerStop(nullptr),
      m_listenerChannel(0)
{
    HID_TRACE_SCOPE("QvAudioHidDevice::QvAudioHidDevice");
    memset(m_channels, 0, sizeof(m_channels));
    memset(&m_signature, 0, sizeof(m_signature));
    memset(m_memoryMap, 0, sizeof(m_memoryMap));
    // Entries start at -1 rather than 0, so an unset one cannot be mistaken for register 0.
    for (DWORD i = 0; i < QV_REGISTER_ENTRIES; ++i)
        m_registers[i] = -1;
    memset(m_header, 0, sizeof(m_header));
    memset(m_reportBuffers, 0, sizeof(m_reportBuffers));
}

QvAudioHidDevice::~QvAudioHidDevice()
{
    HID_TRACE_SCOPE("QvAudioHidDevice::~QvAudioHidDevice");
    // Must come first: the listener works on a channel of this object, whose handles are closed
    // below.
    StopListenerThread();
    for (DWORD i = 0; i < m_channelCount; ++i) {
        QvAudioHidDevInfo& channel = m_channels[i];
        delete[] channel.devicePath;
        // Both null (a zeroed record) and INVALID_HANDLE_VALUE (a failed open) mean that there is
        // no file to close.
        HANDLE files[3] = {channel.hDevice, channel.hWrite, channel.hRead};
        for (HANDLE file : files)
            if (file && file != INVALID_HANDLE_VALUE)
                m_port->Close(file);
        // Events and mutexes are absent only as null, so one test is enough. The event is closed
        // through the port, but the mutex directly through Windows.
        if (channel.hEvent)
            m_port->Close(channel.hEvent);
        if (channel.hMutex)
            CloseHandle(channel.hMutex);
        memset(&channel, 0, sizeof(channel));
    }
    m_channelCount = 0;
}

void* QvAudioHidDevice::QueryInterface(const char* name)
{
    HID_TRACE_SCOPE("QvAudioHidDevice::QueryInterface");
    if (!name || lstrcmpiA(name, QV_IID_HIDDEV) != 0)
        return nullptr;
    // The reference is added for the caller, who owes a Release for each non-null answer.
    AddRef();
    // Once it is a void pointer, the type is lost: the caller must cast it back to IQvAudioHidDev,
    // not to another class of the hierarchy.
    return static_cast<IQvAudioHidDev*>(this);
}

LONG QvAudioHidDevice::AddRef()
{
    return InterlockedIncrement(&m_refCount);
}

// Lowers the count by compare-and-swap, so that two threads cannot both take the same step. If
// both read 2, one stores 1; the other sees 1 instead of 2, tries again from there, stores 0 and
// destroys the object. The result comes from the local count, because the members are gone after
// the delete.
LONG QvAudioHidDevice::Release()
{
    HID_TRACE_SCOPE("QvAudioHidDevice::Release");
    LONG count = m_refCount;
    while (count > 0) {
        LONG seen = InterlockedCompareExchange(&m_refCount, count - 1, count);
        if (seen == count) {
            --count;
            break;
        }
        count = seen;
    }
    if (count == 0)
        delete this;
    return count;
}

// Records the channel first, then gives the object its identity. With a type out of range,
// AttachChannel's own error takes precedence, and a channel that was accepted stays attached
// although the call fails. With a valid type the identity is set even if the channel was refused,
// and that refusal is returned.
QvAudioHidDevStatus QvAudioHidDevice::Attach(LONG deviceType, const QvAudioHidDevInfo* info)
{
    HID_TRACE_SCOPE("QvAudioHidDevice::Attach");
    QvAudioHidDevStatus status = AttachChannel(info);
    if (deviceType < 0 || deviceType >= QV_TYPE_COUNT)
        return status ? status : QVS_INVALID_DEVICE_TYPE;
    m_deviceType = deviceType;
    m_signature = QV_SIGNATURES[deviceType];
    if (m_signature.memoryMap) {
        // The object gets its own copy of the type's memory map, and the signature is pointed at
        // it, so changes made through this object do not reach the shared table or other devices.
        // Without a map the pointer stays null, and IsMemoryWritable answers FALSE.
        memcpy(m_memoryMap, m_signature.memoryMap, sizeof(m_memoryMap));
        m_signature.memoryMap = m_memoryMap;
    }
    memcpy(m_registers, QV_REGISTER_TABLE[deviceType], sizeof(m_registers));
    return status;
}

QvAudioHidDevStatus QvAudioHidDevice::DeviceGetInfo(QvAudioHidDevInfo* info)
{
    HID_TRACE_SCOPE("QvAudioHidDevice::DeviceGetInfo");
    return DeviceGetInfoByIndex(0, info);
}

QvAudioHidDevStatus QvAudioHidDevice::DeviceGetInfoByIndex(DWORD index, QvAudioHidDevInfo* info)
{
    HID_TRACE_SCOPE("QvAudioHidDevice::DeviceGetInfoByIndex");
    // Checked before the pointer, so an object without channels answers QVS_INVALID_OPERATION even
    // for a null info.
    if (index >= m_channelCount)
        return QVS_INVALID_OPERATION;
    if (!info)
        return QVS_NULL_POINTER;
    *info = m_channels[index];
    return QVS_OK;
}

QvAudioHidDevStatus QvAudioHidDevice::AttachChannel(const QvAudioHidDevInfo* info)
{
    HID_TRACE_SCOPE("QvAudioHidDevice::AttachChannel");
    if (!info)
        return QVS_NULL_POINTER;
    // A full table is reported as QVS_NO_MEMORY, and the new channel is not taken.
    if (m_channelCount >= QV_MAX_CHANNELS)
        return QVS_NO_MEMORY;
    // Copies the structure, not what it points to: from here on the destructor frees the path and
    // closes the handles, so the caller must not do so as well.
    m_channels[m_channelCount++] = *info;
    return QVS_OK;
}

DWORD QvAudioHidDevice::GetChannelCount()
{
    return m_channelCount;
}

QvAudioHidDevStatus QvAudioHidDevice::DeviceReset()
{
    return QVS_NOT_IMPLEMENTED;
}

LONGLONG QvAudioHidDevice::EepromGetSize()
{
    return m_eepromSize;
}

LONGLONG QvAudioHidDevice::EepromGetStorageSize()
{
    return m_storageSize;
}

LONGLONG QvAudioHidDevice::EepromGetStorageAddress()
{
    return m_storageAddress;
}

QvAudioHidDevStatus QvAudioHidDevice::EepromPrepareForPatch()
{
    return QVS_OK;
}

QvAudioHidDevStatus QvAudioHidDevice::SerialNumberGetTemplate(wchar_t*, DWORD)
{
    return QVS_INVALID_OPERATION;
}

QvAudioHidDevStatus QvAudioHidDevice::EepromPatch(DWORD, const wchar_t*, QvAudioHidDevTransferResult*)
{
    return QVS_NOT_IMPLEMENTED;
}

QvAudioHidDevStatus QvAudioHidDevice::CompanionPatch(DWORD, const wchar_t*, QvAudioHidDevTransferResult*)
{
    return QVS_NOT_IMPLEMENTED;
}

BOOL QvAudioHidDevice::IsMemoryWritable(DWORD memoryType)
{
    // The memory type is used as an index below, so it is checked here first. The comparison with
    // 0 in the result then turns the access bit into a plain TRUE or FALSE.
    if (m_deviceType < 0 || m_deviceType >= QV_TYPE_COUNT || memoryType >= QV_MEMORY_TYPES ||
        !m_signature.memoryMap)
        return FALSE;
    return (m_memoryMap[memoryType].access & QV_ACCESS_WRITE) != 0;
}

BOOL QvAudioHidDevice::HasCompanion()
{
    return FALSE;
}

BOOL QvAudioHidDevice::DeviceCanReset()
{
    return m_resetCapable;
}

// The refusal is the default; families whose devices send input reports override this together
// with StopInputListener.
QvAudioHidDevStatus QvAudioHidDevice::StartInputListener(QvInputReportHandler)
{
    return QVS_INVALID_INTERFACE;
}

QvAudioHidDevStatus QvAudioHidDevice::StopInputListener()
{
    return QVS_INVALID_INTERFACE;
}

QvAudioHidDevStatus QvAudioHidDevice::SendCustomerReport(DWORD)
{
    return QVS_INVALID_OPERATION;
}

QvAudioHidDevStatus QvAudioHidDevice::UsbStringsRelocate(const wchar_t*, DWORD)
{
    return QVS_INVALID_OPERATION;
}

// The Reserved operations here ignore their arguments: pointers may be null, and output values
// such as Reserved2's stay as the caller left them.
QvAudioHidDevStatus QvAudioHidDevice::Reserved1() { return QVS_INVALID_OPERATION; }
QvAudioHidDevStatus QvAudioHidDevice::Reserved2(DWORD*) { return QVS_INVALID_OPERATION; }
QvAudioHidDevStatus QvAudioHidDevice::Reserved3() { return QVS_INVALID_OPERATION; }
QvAudioHidDevStatus QvAudioHidDevice::Reserved4(DWORD*, DWORD*) { return QVS_INVALID_OPERATION; }
QvAudioHidDevStatus QvAudioHidDevice::Reserved5(DWORD, DWORD) { return QVS_INVALID_OPERATION; }
// The interface declares this parameter as an array of six; to the compiler that is the same type,
// so this still overrides it.
QvAudioHidDevStatus QvAudioHidDevice::Reserved6(const double*) { return QVS_INVALID_OPERATION; }
QvAudioHidDevStatus QvAudioHidDevice::Reserved7(const double*) { return QVS_INVALID_OPERATION; }
QvAudioHidDevStatus QvAudioHidDevice::Reserved8() { return QVS_INVALID_OPERATION; }
QvAudioHidDevStatus QvAudioHidDevice::Reserved9(BOOL) { return QVS_INVALID_OPERATION; }
QvAudioHidDevStatus QvAudioHidDevice::Reserved10(BOOL, BOOL, BOOL) { return QVS_INVALID_OPERATION; }
QvAudioHidDevStatus QvAudioHidDevice::Reserved11(const double*) { return QVS_INVALID_OPERATION; }
QvAudioHidDevStatus QvAudioHidDevice::Reserved12(DWORD) { return QVS_INVALID_OPERATION; }
