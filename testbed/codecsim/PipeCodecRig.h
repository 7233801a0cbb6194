// The named-pipe rig: a simulated codec served on two message-mode pipes (reports to it, replies
// from it), so the Win32 port's real overlapped channel I/O (pending, time-out, cancel, retry)
// runs under Wine, where no HID codec can be plugged in. Channel() opens the pipes through the
// Win32 port as discovery opens a codec's first channel; the device built on it closes them.
// The codec answers from another thread, which the scheduler may start late: while the rig lives,
// the library's waits on a channel are stretched (PIPE_RIG_PATIENCE times), so an answered report
// never times out and an unanswered one still does.
#pragma once

#include "firmware/core/HidSystem.h"
#include "firmware/hid/QvAudioHidDevInfo.h"
#include "testbed/codecsim/SimCodec.h"

#include <memory>
#include <string>

namespace codecsim {

const DWORD PIPE_RIG_PATIENCE = 50;

class PipeCodecRig {
public:
    explicit PipeCodecRig(const std::shared_ptr<SimCodec>& codec);
    // Waits for the server to end: release the device built on the channel first.
    ~PipeCodecRig();
    PipeCodecRig(const PipeCodecRig&) = delete;
    PipeCodecRig& operator=(const PipeCodecRig&) = delete;

    // The first channel's record: overlapped write and read handles on the pipes, an event, a mutex.
    QvAudioHidDevInfo Channel();
    bool Served() const { return m_thread != nullptr; }

private:
    static DWORD WINAPI Serve(LPVOID self);
    static DWORD PatientWait(DWORD count, const HANDLE* handles, DWORD ms);
    void ServeReports();

    std::shared_ptr<SimCodec> m_codec;
    std::wstring m_toCodec;
    std::wstring m_fromCodec;
    HANDLE m_inbound;
    HANDLE m_outbound;
    HANDLE m_thread = nullptr;
    HID_SYSTEM_TABLE m_system;
    const HID_SYSTEM_TABLE* m_savedSystem;
};

} // namespace codecsim
