// The input-report listener: a thread that reads one channel's input reports and hands each to
// the handler of its report id. It stops through an event, its read is cancelled and the thread
// joined; it is never terminated from outside (it may be inside a handler or the heap).
#include "firmware/core/HidLibTrace.h"
#include "firmware/core/HidSystem.h"
#include "firmware/core/QvAudioHidDevice.h"

namespace {

// The handlers of the process, by report id (shared by every device).
QvInputReportHandler volatile s_handlers[QV_LISTENER_HANDLERS];

bool Gone(DWORD error)
{
    return error == ERROR_DEVICE_NOT_CONNECTED || error == ERROR_INVALID_HANDLE || error == ERROR_BAD_COMMAND ||
           error == ERROR_BROKEN_PIPE || error == ERROR_PIPE_NOT_CONNECTED || error == ERROR_FILE_NOT_FOUND;
}

struct ListenerStart {
    IHidPort* port;
    HANDLE hRead;
    HANDLE hEvent;
    HANDLE hStop;
};

// FALSE when the stop event ended the pause.
bool PauseBeforeRetry(HANDLE hStop)
{
    return HidSystem().WaitObject(hStop, QV_LISTENER_RETRY_MS) != WAIT_OBJECT_0;
}

DWORD WINAPI ListenerThread(LPVOID parameter)
{
    HID_TRACE_SCOPE("ListenerThread");
    ListenerStart start = *static_cast<ListenerStart*>(parameter);
    delete static_cast<ListenerStart*>(parameter);
    HidPortIo io = {start.hRead, start.hEvent, {}};
    BYTE report[QV_LISTENER_REPORT_BYTES];
    for (;;) {
        if (HidSystem().WaitObject(start.hStop, 0) == WAIT_OBJECT_0)
            break;
        DWORD error = start.port->StartRead(&io, report, sizeof(report));
        if (error != ERROR_SUCCESS && error != ERROR_IO_PENDING) {
            if (Gone(error) || !PauseBeforeRetry(start.hStop))
                break;
            continue;
        }
        DWORD wait = start.port->WaitIo(&io, INFINITE, start.hStop);
        if (wait != WAIT_OBJECT_0) {
            start.port->CancelIo(&io);
            if (wait == WAIT_OBJECT_0 + 1 || !PauseBeforeRetry(start.hStop))
                break;
            continue;
        }
        DWORD bytes = 0;
        error = start.port->IoResult(&io, &bytes);
        if (error != ERROR_SUCCESS) {
            if (Gone(error) || !PauseBeforeRetry(start.hStop))
                break;
            continue;
        }
        if (bytes > sizeof(report))
            bytes = sizeof(report);
        if (bytes == 0 || report[0] >= QV_LISTENER_HANDLERS)
            continue;
        QvInputReportHandler handler = s_handlers[report[0]];
        // The handler gets the data after the id byte: its count leaves the id out.
        if (handler)
            handler(report[0], report[0], report + 1, bytes - 1);
    }
    return 0;
}

} // namespace

QvAudioHidDevStatus QvAudioHidDevice::StartListener(DWORD channel, BYTE reportId, QvInputReportHandler handler)
{
    HID_TRACE_SCOPE("QvAudioHidDevice::StartListener");
    if (reportId >= QV_LISTENER_HANDLERS)
        return QVS_INVALID_PARAMETER;
    if (channel >= m_channelCount)
        return QVS_INVALID_OPERATION;
    s_handlers[reportId] = handler;
    if (m_listenerThread != INVALID_HANDLE_VALUE)
        return QVS_OK;
    m_listenerStop = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    if (!m_listenerStop)
        return QVS_SYSTEM_ERROR;
    ListenerStart* start = new ListenerStart{m_port, m_channels[channel].hRead, m_channels[channel].hEvent,
                                             m_listenerStop};
    HANDLE thread = CreateThread(nullptr, QV_LISTENER_STACK, ListenerThread, start,
                                 STACK_SIZE_PARAM_IS_A_RESERVATION, &m_listenerThreadId);
    if (!thread) {
        HidLibTrace(HIDTRACE_ERROR, "CreateThread");
        delete start;
        CloseHandle(m_listenerStop);
        m_listenerStop = nullptr;
        m_listenerThreadId = 0;
        return QVS_SYSTEM_ERROR;
    }
    m_listenerThread = thread;
    m_listenerChannel = channel;
    return QVS_OK;
}

void QvAudioHidDevice::StopListenerThread()
{
    HID_TRACE_SCOPE("QvAudioHidDevice::StopListenerThread");
    if (m_listenerThread == INVALID_HANDLE_VALUE)
        return;
    SetEvent(m_listenerStop);
    HidSystem().WaitObject(m_listenerThread, INFINITE);
    CloseHandle(m_listenerThread);
    CloseHandle(m_listenerStop);
    m_listenerThread = INVALID_HANDLE_VALUE;
    m_listenerStop = nullptr;
    m_listenerThreadId = 0;
}
