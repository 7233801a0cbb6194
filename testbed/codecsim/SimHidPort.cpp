// The simulated HID port's interface list, handles and overlapped reports.
#include "testbed/codecsim/SimHidPort.h"

#include <string.h>

namespace codecsim {

namespace {

// Stands in for the Win32 HID layer, serving entries of the interfaces vector as devices. A host
// walks the paths with SimList, opens one and gets a made-up handle that maps back to an entry.
// StartWrite hands a report to the entry's codec and queues its replies by codec and channel;
// StartRead and WaitIo move them into the host's buffer. Each operation goes from start through
// WaitIo to IoResult or CancelIo. One recursive lock guards handles, operations and queues, and
// m_arrival wakes waiting readers.
class SimList : public IHidInterfaceList {
public:
    explicit SimList(SimHidPort* port) : m_port(port) {}
    DWORD Next(DWORD index, std::wstring* path) override
    {
        // Both planned failures are tested before the end of the list, so one can also be placed
        // at interfaces.size(), just past the last entry.
        if (index == m_port->failWalkAt)
            return ERROR_INVALID_FUNCTION;
        if (index == m_port->outOfMemoryAt)
            return ERROR_NOT_ENOUGH_MEMORY;
        if (index >= m_port->interfaces.size())
            return ERROR_NO_MORE_ITEMS;
        if (m_port->interfaces[index].failDetails)
            return ERROR_INVALID_DATA;
        *path = m_port->interfaces[index].path;
        return ERROR_SUCCESS;
    }
    BOOL Close() override { return !m_port->failListClose; }

private:
    SimHidPort* m_port;
};

} // namespace

SimHidPort::SimHidPort()
{
    m_arrival = CreateEventW(nullptr, FALSE, FALSE, nullptr);
    m_saved = SetHidPort(this);
}

SimHidPort::~SimHidPort()
{
    // Ports must go in the reverse order of their creation, since each puts back the one it found
    // installed.
    SetHidPort(m_saved);
    CloseHandle(m_arrival);
}

SimInterface& SimHidPort::AddCodecInterface(const std::shared_ptr<SimCodec>& codec, const std::wstring& signature,
                                            int channel)
{
    SimInterface item;
    // Numbered by position, so the first path holds #sim0# and paths stay distinct while entries
    // are only appended. Open finds an interface by this string alone.
    item.path = L"\\\\?\\hid#vid_7e2d&pid_0b01#sim" + std::to_wstring(interfaces.size()) + L"#{4d1e55b2}";
    item.caps.usagePage = 0x000C;
    item.caps.usage = 1;
    item.caps.inputLength = codec->InputLength();
    item.caps.outputLength = codec->OutputLength();
    item.signature = signature;
    item.codec = codec;
    item.channel = channel;
    return AddInterface(item);
}

// The returned reference holds only until the next interface is added, because the vector may move
// its entries. Handles keep an index instead and survive that growth.
SimInterface& SimHidPort::AddInterface(const SimInterface& item)
{
    interfaces.push_back(item);
    return interfaces.back();
}

int SimHidPort::OpenHandles() const
{
    std::lock_guard<std::recursive_mutex> lock(m_lock);
    return (int)m_handles.size();
}

const SimHidPort::Handle* SimHidPort::Find(HANDLE handle) const
{
    auto it = m_handles.find(handle);
    return it == m_handles.end() ? nullptr : &it->second;
}

// The key is codec and channel, not the interface, so two interfaces on the same codec channel
// draw from one queue. Interfaces without a codec share the null key.
SimHidPort::Queue& SimHidPort::QueueOf(size_t item)
{
    return m_queues[{interfaces[item].codec.get(), interfaces[item].channel}];
}

std::unique_ptr<IHidInterfaceList> SimHidPort::OpenInterfaceList(DWORD* error)
{
    if (failList) {
        *error = ERROR_INVALID_FUNCTION;
        return nullptr;
    }
    return std::unique_ptr<IHidInterfaceList>(new SimList(this));
}

HANDLE SimHidPort::Open(const wchar_t* path, HidOpenMode mode, DWORD* error)
{
    std::lock_guard<std::recursive_mutex> lock(m_lock);
    for (size_t i = 0; i < interfaces.size(); ++i) {
        const SimInterface& item = interfaces[i];
        if (item.path != path)
            continue;
        bool fails = (mode == HID_OPEN_QUERY && item.failQueryOpen) ||
                     ((mode == HID_OPEN_WRITE || mode == HID_OPEN_WRITE_OVERLAPPED) && item.failWriteOpen) ||
                     ((mode == HID_OPEN_READ || mode == HID_OPEN_READ_OVERLAPPED) && item.failReadOpen);
        if (fails)
            break;
        // Handles are plain numbers, not kernel objects: counting from 0x5100, the first is 0x5104
        // and the next 0x5108. They must not reach real Win32 calls.
        HANDLE handle = (HANDLE)(m_next += 4);
        m_handles[handle] = {i, false, mode};
        return handle;
    }
    *error = ERROR_FILE_NOT_FOUND;
    return INVALID_HANDLE_VALUE;
}

void SimHidPort::Close(HANDLE handle)
{
    std::lock_guard<std::recursive_mutex> lock(m_lock);
    m_handles.erase(handle);
    m_pending.erase(handle);
}

HANDLE SimHidPort::CreateIoEvent()
{
    std::lock_guard<std::recursive_mutex> lock(m_lock);
    if (failEvent)
        return nullptr;
    HANDLE handle = (HANDLE)(m_next += 4);
    // Item 0 is a filler. The event flag makes the device methods refuse this handle before they
    // would take it for interface 0.
    m_handles[handle] = {0, true, HID_OPEN_QUERY};
    return handle;
}

BOOL SimHidPort::Attributes(HANDLE device, HidPortAttributes* attributes)
{
    std::lock_guard<std::recursive_mutex> lock(m_lock);
    const Handle* h = Find(device);
    if (!h || h->event || interfaces[h->item].failAttributes)
        return FALSE;
    const SimInterface& item = interfaces[h->item];
    *attributes = {item.vendorId, item.productId, item.version};
    return TRUE;
}

BOOL SimHidPort::Capabilities(HANDLE device, HidPortCaps* caps)
{
    std::lock_guard<std::recursive_mutex> lock(m_lock);
    const Handle* h = Find(device);
    if (!h || h->event || interfaces[h->item].failCaps)
        return FALSE;
    *caps = interfaces[h->item].caps;
    return TRUE;
}

BOOL SimHidPort::String(HANDLE device, HidStringKind kind, ULONG index, wchar_t* buffer, ULONG bytes)
{
    std::lock_guard<std::recursive_mutex> lock(m_lock);
    const Handle* h = Find(device);
    if (!h || h->event || !buffer || bytes < sizeof(wchar_t))
        return FALSE;
    const SimInterface& item = interfaces[h->item];
    const std::wstring* text = nullptr;
    switch (kind) {
    case HID_STRING_INDEXED:
        if (index == 41 && item.signatureReadable)
            text = &item.signature;
        else if (index == 50 && item.optionsReadable)
            text = &item.options;
        break;
    case HID_STRING_MANUFACTURER: text = &item.manufacturer; break;
    case HID_STRING_PRODUCT: text = &item.product; break;
    case HID_STRING_SERIAL: text = &item.serial; break;
    }
    if (!text) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    // As HID does: as much as fits, terminated only when there is room.
    size_t chars = std::min<size_t>(text->size() + 1, bytes / sizeof(wchar_t));
    // For the text AB, a buffer of 6 bytes takes both characters and the terminator, one of 4
    // bytes just the characters.
    memcpy(buffer, text->c_str(), chars * sizeof(wchar_t));
    return TRUE;
}

bool SimHidPort::TakeReply(size_t item, Pending& pending)
{
    Queue& queue = QueueOf(item);
    if (queue.replies.empty())
        return false;
    Reply reply = queue.replies.front();
    queue.replies.pop_front();
    size_t copy = std::min<size_t>(reply.bytes.size(), pending.length);
    memcpy(pending.buffer, reply.bytes.data(), copy);
    // The count reported is the reply's claim, not the bytes copied: a 64-byte reply claiming 64
    // puts 62 bytes into a 62-byte buffer and still reports 64.
    pending.bytes = reply.claimed;
    pending.complete = true;
    pending.error = ERROR_SUCCESS;
    if (interfaces[item].codec)
        interfaces[item].codec->LogInput(interfaces[item].channel, reply);
    return true;
}

DWORD SimHidPort::StartWrite(HidPortIo* io, const BYTE* report, DWORD length)
{
    std::lock_guard<std::recursive_mutex> lock(m_lock);
    ++m_writes;
    const Handle* h = Find(io->hFile);
    if (!h || h->event)
        return ERROR_INVALID_HANDLE;
    SimInterface& item = interfaces[h->item];
    // One operation per handle: starting another discards the state of the former, finished or
    // not.
    Pending& pending = m_pending[io->hFile];
    pending = Pending();
    pending.active = true;
    if (!item.codec) {
        pending.complete = true;
        pending.bytes = length;
        return ERROR_IO_PENDING;
    }
    std::deque<Reply> replies;
    DWORD result = item.codec->Receive(item.channel, report, length, &replies);
    // A vanished codec fails the start itself; other errors are held back until IoResult, as with
    // a real overlapped write.
    if (result == ERROR_DEVICE_NOT_CONNECTED) {
        pending.active = false;
        return result;
    }
    for (Reply& reply : replies)
        QueueOf(h->item).replies.push_back(reply);
    if (!replies.empty())
        SetEvent(m_arrival);
    // ERROR_IO_PENDING from the codec leaves the write unfinished. WaitIo completes only reads
    // later, so waits on this write end in a time-out or by hStop.
    if (result != ERROR_IO_PENDING) {
        pending.complete = true;
        pending.error = result;
        pending.bytes = result == ERROR_SUCCESS ? length : 0;
    }
    return ERROR_IO_PENDING;
}

DWORD SimHidPort::StartRead(HidPortIo* io, BYTE* report, DWORD length)
{
    std::lock_guard<std::recursive_mutex> lock(m_lock);
    const Handle* h = Find(io->hFile);
    if (!h || h->event)
        return ERROR_INVALID_HANDLE;
    SimInterface& item = interfaces[h->item];
    if (item.codec && item.codec->IsGone())
        return ERROR_DEVICE_NOT_CONNECTED;
    Pending& pending = m_pending[io->hFile];
    pending = Pending();
    pending.active = true;
    pending.read = true;
    pending.buffer = report;
    pending.length = length;
    // A reply already queued completes the read here, though the caller still collects it through
    // WaitIo and IoResult. Otherwise the buffer must stay valid until the read ends or is
    // cancelled, as WaitIo fills it later.
    TakeReply(h->item, pending);
    return ERROR_IO_PENDING;
}

DWORD SimHidPort::WaitIo(HidPortIo* io, DWORD ms, HANDLE hStop)
{
    for (;;) {
        {
            // The lock covers only the check: another thread needs it in PushInput or StartWrite
            // to queue a report while this one waits.
            std::lock_guard<std::recursive_mutex> lock(m_lock);
            const Handle* h = Find(io->hFile);
            auto it = m_pending.find(io->hFile);
            if (!h || it == m_pending.end() || !it->second.active)
                return WAIT_FAILED;
            Pending& pending = it->second;
            if (!pending.complete && pending.read)
                TakeReply(h->item, pending);
            if (pending.complete)
                return WAIT_OBJECT_0;
            // Nothing arrives while a single-threaded caller waits: the time-out comes at once.
            if (!hStop) {
                ++m_timeouts;
                return WAIT_TIMEOUT;
            }
        }
        HANDLE handles[2] = {m_arrival, hStop};
        // The arrival is listed first, so when both are signalled the queue is checked before the
        // stop counts. The signal says only that some queue grew, hence the loop. After a stop or
        // time-out the operation stays pending.
        DWORD wait = WaitForMultipleObjects(2, handles, FALSE, ms);
        if (wait == WAIT_OBJECT_0 + 1)
            return wait;
        if (wait != WAIT_OBJECT_0) {
            ++m_timeouts;
            return wait;
        }
    }
}

void SimHidPort::CancelIo(HidPortIo* io)
{
    std::lock_guard<std::recursive_mutex> lock(m_lock);
    ++m_cancels;
    auto it = m_pending.find(io->hFile);
    if (it != m_pending.end())
        it->second = Pending();
}

DWORD SimHidPort::IoResult(HidPortIo* io, DWORD* bytes)
{
    std::lock_guard<std::recursive_mutex> lock(m_lock);
    *bytes = 0;
    auto it = m_pending.find(io->hFile);
    if (it == m_pending.end() || !it->second.complete)
        return ERROR_IO_INCOMPLETE;
    Pending pending = it->second;
    // A result can be collected once: after this reset a second call gets ERROR_IO_INCOMPLETE and
    // 0 bytes.
    it->second = Pending();
    *bytes = pending.bytes;
    return pending.error;
}

void SimHidPort::PushInput(size_t interfaceIndex, const std::vector<BYTE>& report)
{
    std::lock_guard<std::recursive_mutex> lock(m_lock);
    QueueOf(interfaceIndex).replies.push_back({report, (DWORD)report.size()});
    SetEvent(m_arrival);
}

BOOL SimHidPort::GetInputReport(HANDLE device, BYTE* report, DWORD length)
{
    std::lock_guard<std::recursive_mutex> lock(m_lock);
    const Handle* h = Find(device);
    if (!h || h->event)
        return FALSE;
    Queue& queue = QueueOf(h->item);
    // Queued reports go out first, oldest first. Only an empty queue lets the codec make up an
    // answer, which is how SimKesh is polled, as its Receive queues nothing.
    if (queue.replies.empty()) {
        SimInterface& item = interfaces[h->item];
        return item.codec && item.codec->AnswerPoll(item.channel, report, length);
    }
    size_t copy = std::min<size_t>(queue.replies.front().bytes.size(), length);
    memcpy(report, queue.replies.front().bytes.data(), copy);
    queue.replies.pop_front();
    return TRUE;
}

} // namespace codecsim
