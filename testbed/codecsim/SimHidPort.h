// The simulated HID port: HID interfaces with the identity, capabilities and strings a test gives,
// each a channel of a simulated codec; every discovery step can be made to fail; handles are
// counted, so a test sees that a released device left none open. Installed for the life of the
// object (SetHidPort), the Win32 port comes back when it goes.
#pragma once

#include "firmware/hid/HidPort.h"
#include "testbed/codecsim/SimCodec.h"

#include <map>
#include <memory>
#include <mutex>
#include <string>

namespace codecsim {

struct SimInterface {
    std::wstring path;
    USHORT vendorId = 0x7E2D;
    USHORT productId = 0x0B01;
    USHORT version = 0x0100;
    HidPortCaps caps = {};
    bool signatureReadable = true;  // string 41; unreadable as Wine's own devices answer
    std::wstring signature;
    bool optionsReadable = true;    // string 50
    std::wstring options;
    std::wstring manufacturer, product, serial;
    std::shared_ptr<SimCodec> codec;  // null: a HID device that is no codec
    int channel = 0;
    // Discovery steps that fail for this interface.
    bool failQueryOpen = false, failAttributes = false, failCaps = false, failWriteOpen = false,
         failReadOpen = false, failDetails = false;
};

class SimHidPort : public IHidPort {
public:
    SimHidPort();
    ~SimHidPort() override;

    // An interface of a codec, with the codec's usage and report lengths and the given string 41.
    SimInterface& AddCodecInterface(const std::shared_ptr<SimCodec>& codec, const std::wstring& signature,
                                    int channel = 0);
    SimInterface& AddInterface(const SimInterface& item);
    std::vector<SimInterface> interfaces;

    // Failures of the walk itself.
    bool failList = false;          // the interface list cannot be had
    DWORD failWalkAt = 0xFFFFFFFF;  // the walk fails at this index
    DWORD outOfMemoryAt = 0xFFFFFFFF;
    bool failListClose = false;
    bool failEvent = false;

    // Sends an unsolicited input report to the host on an interface's read side.
    void PushInput(size_t interfaceIndex, const std::vector<BYTE>& report);

    int OpenHandles() const;
    DWORD Timeouts() const { return m_timeouts; }
    DWORD Cancels() const { return m_cancels; }
    DWORD WritesStarted() const { return m_writes; }

    std::unique_ptr<IHidInterfaceList> OpenInterfaceList(DWORD* error) override;
    HANDLE Open(const wchar_t* path, HidOpenMode mode, DWORD* error) override;
    void Close(HANDLE handle) override;
    HANDLE CreateIoEvent() override;
    BOOL Attributes(HANDLE device, HidPortAttributes* attributes) override;
    BOOL Capabilities(HANDLE device, HidPortCaps* caps) override;
    BOOL String(HANDLE device, HidStringKind kind, ULONG index, wchar_t* buffer, ULONG bytes) override;
    DWORD StartWrite(HidPortIo* io, const BYTE* report, DWORD length) override;
    DWORD StartRead(HidPortIo* io, BYTE* report, DWORD length) override;
    DWORD WaitIo(HidPortIo* io, DWORD ms, HANDLE hStop) override;
    void CancelIo(HidPortIo* io) override;
    DWORD IoResult(HidPortIo* io, DWORD* bytes) override;
    BOOL GetInputReport(HANDLE device, BYTE* report, DWORD length) override;

private:
    struct Handle {
        size_t item;      // index into interfaces; events have none
        bool event;
        HidOpenMode mode;
    };
    struct Pending {
        bool active = false;
        bool complete = false;
        bool read = false;
        DWORD error = ERROR_SUCCESS;
        DWORD bytes = 0;
        BYTE* buffer = nullptr;
        DWORD length = 0;
    };
    struct Queue {
        std::deque<Reply> replies;
    };

    const Handle* Find(HANDLE handle) const;
    bool TakeReply(size_t item, Pending& pending);
    Queue& QueueOf(size_t item);

    mutable std::recursive_mutex m_lock;
    std::map<HANDLE, Handle> m_handles;
    std::map<HANDLE, Pending> m_pending;
    std::map<std::pair<SimCodec*, int>, Queue> m_queues;
    HANDLE m_arrival;  // set whenever a reply or pushed report is queued
    ULONG_PTR m_next = 0x5100;
    DWORD m_timeouts = 0;
    DWORD m_cancels = 0;
    DWORD m_writes = 0;
    IHidPort* m_saved;
};

} // namespace codecsim
