// The named-pipe rig's server: each message on the inbound pipe is an output report for the codec;
// its replies go back as messages on the outbound pipe.
#include "testbed/codecsim/PipeCodecRig.h"

#include "firmware/core/HidConstants.h"
#include "firmware/hid/Win32HidPort.h"

#include <string.h>

namespace codecsim {

namespace {
// Serves a SimCodec to the library over two named pipes. The constructor installs a system table
// with stretched waits and creates the pipe ends; Channel opens the host ends and starts the
// server thread, which passes each message to the codec and writes its replies back. The thread
// ends when the host closes its handles, so these must be closed before the destructor joins it.
volatile LONG s_rigs = 0;
}

PipeCodecRig::PipeCodecRig(const std::shared_ptr<SimCodec>& codec) : m_codec(codec)
{
    m_system = HidRealSystem();
    m_system.WaitObjects = PatientWait;
    m_savedSystem = SetHidSystem(&m_system);
    // The process id and the counter keep pipe names apart between test processes and between rigs
    // in one process.
    std::wstring base = L"\\\\.\\pipe\\codecsim-" + std::to_wstring(GetCurrentProcessId()) + L"-" +
                        std::to_wstring(InterlockedIncrement(&s_rigs));
    m_toCodec = base + L"-out";
    m_fromCodec = base + L"-in";
    m_inbound = CreateNamedPipeW(m_toCodec.c_str(), PIPE_ACCESS_INBOUND, PIPE_TYPE_MESSAGE | PIPE_READMODE_MESSAGE, 1,
                                 4096, 4096, 0, nullptr);
    m_outbound = CreateNamedPipeW(m_fromCodec.c_str(), PIPE_ACCESS_OUTBOUND, PIPE_TYPE_MESSAGE, 1, 4096, 4096, 0,
                                  nullptr);
}

DWORD PipeCodecRig::PatientWait(DWORD count, const HANDLE* handles, DWORD ms)
{
    // A 100 ms wait becomes 5000 ms. INFINITE is kept out of the product, which would wrap to a
    // finite time-out.
    return WaitForMultipleObjects(count, handles, FALSE, ms == INFINITE ? INFINITE : ms * PIPE_RIG_PATIENCE);
}

PipeCodecRig::~PipeCodecRig()
{
    SetHidSystem(m_savedSystem);
    // The thread uses both pipe handles and the codec, so it is joined before the handles are
    // closed.
    if (m_thread) {
        WaitForSingleObject(m_thread, INFINITE);
        CloseHandle(m_thread);
    }
    if (m_inbound != INVALID_HANDLE_VALUE)
        CloseHandle(m_inbound);
    if (m_outbound != INVALID_HANDLE_VALUE)
        CloseHandle(m_outbound);
}

QvAudioHidDevInfo PipeCodecRig::Channel()
{
    Win32HidPort port;
    QvAudioHidDevInfo info = {};
    DWORD error = 0;
    info.deviceType = m_codec->Type();
    info.vendorId = 0x7E2D;
    info.productId = 0x0B01;
    info.usagePage = 0x000C;
    info.usage = 1;
    info.inputLength = m_codec->InputLength();
    info.outputLength = m_codec->OutputLength();
    info.hDevice = INVALID_HANDLE_VALUE;
    info.hWrite = port.Open(m_toCodec.c_str(), HID_OPEN_WRITE_OVERLAPPED, &error);
    info.hRead = port.Open(m_fromCodec.c_str(), HID_OPEN_READ_OVERLAPPED, &error);
    info.hEvent = port.CreateIoEvent();
    info.hMutex = CreateMutexW(nullptr, FALSE, nullptr);
    info.devicePath = new wchar_t[m_toCodec.size() + 1];
    wcscpy(info.devicePath, m_toCodec.c_str());
    // With an end unopened the server would block in ConnectNamedPipe and the destructor would
    // never return.
    if (info.hWrite != INVALID_HANDLE_VALUE && info.hRead != INVALID_HANDLE_VALUE)
        m_thread = CreateThread(nullptr, 0, Serve, this, 0, nullptr);
    return info;
}

DWORD WINAPI PipeCodecRig::Serve(LPVOID self)
{
    static_cast<PipeCodecRig*>(self)->ServeReports();
    return 0;
}

void PipeCodecRig::ServeReports()
{
    // The host ends are already open here, so both calls return at once with ERROR_PIPE_CONNECTED,
    // which needs no handling.
    ConnectNamedPipe(m_inbound, nullptr);
    ConnectNamedPipe(m_outbound, nullptr);
    BYTE report[QV_MAX_REPORT_BYTES * 2];
    for (;;) {
        DWORD got = 0;
        // The host closing its side ends the server.
        if (!ReadFile(m_inbound, report, sizeof(report), &got, nullptr))
            break;
        std::deque<Reply> replies;
        // The returned error cannot cross a pipe: a fault that fails the write reaches the host
        // only as a missing reply.
        m_codec->Receive(0, report, got, &replies);
        for (const Reply& reply : replies) {
            DWORD sent = 0;
            m_codec->LogInput(0, reply);
            if (!WriteFile(m_outbound, reply.bytes.data(), (DWORD)reply.bytes.size(), &sent, nullptr))
                return;
        }
    }
}

} // namespace codecsim
