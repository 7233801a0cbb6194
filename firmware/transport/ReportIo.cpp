// Report I/O on a channel: one output report written, input reports read until the wanted id
// arrives. Time-outs and unexplained failures are retried, each report at most
// QV_REPORT_ISSUE_LIMIT times, so a device that never answers cannot hold the caller.
#include "firmware/core/HidLibTrace.h"
#include "firmware/core/HidSystem.h"
#include "firmware/core/QvAudioHidDevice.h"

// Moves single reports over a channel's handles: a transfer is started through m_port, awaited for
// a limited time, then collected or cancelled. WriteReport and ReadReport are the channel 0 forms
// of WriteReportOn and ReadInputReport. A write that times out is issued again, while a read gives
// up at its first time-out but reads past reports with other ids. GetInputReport uses no channel
// and asks the given device handle directly.
QvAudioHidDevStatus QvAudioHidDevice::WriteReport(const BYTE* report, DWORD length, DWORD* written, DWORD)
{
    HID_TRACE_SCOPE("QvAudioHidDevice::WriteReport");
    return WriteReportOn(0, report, length, written, 0);
}

QvAudioHidDevStatus QvAudioHidDevice::WriteReportOn(DWORD channel, const BYTE* report, DWORD length,
                                                    DWORD* written, DWORD delayMs)
{
    HID_TRACE_SCOPE("QvAudioHidDevice::WriteReportOn");
    if (written)
        *written = 0;
    // The channel number is checked before it indexes m_channels.
    if (!report || channel >= m_channelCount || m_channels[channel].hWrite == INVALID_HANDLE_VALUE ||
        !m_channels[channel].hWrite)
        return QVS_WRITE_ERROR;
    HidPortIo io = {m_channels[channel].hWrite, m_channels[channel].hEvent, {}};
    DWORD failedAttempts = 0;
    // Time-outs and general failures both use up this count, so the loop ends even when they
    // alternate.
    for (DWORD issued = 0; issued < QV_REPORT_ISSUE_LIMIT; ++issued) {
        DWORD error = m_port->StartWrite(&io, report, length);
        // ERROR_IO_PENDING is the normal answer of an overlapped start; the outcome comes from the
        // wait below.
        if (error != ERROR_SUCCESS && error != ERROR_IO_PENDING) {
            HidLibTraceF(HIDTRACE_IO, "WriteFile failed: %lu", error);
            return QVS_WRITE_ERROR;
        }
        // The pause falls between start and wait, so the device gets delayMs on top of
        // m_writeWaitMs.
        if (delayMs)
            HidSystem().Sleep(delayMs);
        if (m_port->WaitIo(&io, m_writeWaitMs, nullptr) != WAIT_OBJECT_0) {
            HidLibTrace(HIDTRACE_IO, "WriteReport: time-out, the report goes again");
            // The same io record serves the next pass, so the pending transfer is cancelled first.
            m_port->CancelIo(&io);
            continue;
        }
        DWORD bytes = 0;
        error = m_port->IoResult(&io, &bytes);
        if (error == ERROR_SUCCESS) {
            if (written)
                *written = bytes;
            return QVS_OK;
        }
        // Only ERROR_GEN_FAILURE is worth another try. With a limit of 3, the third such failure
        // ends the call after two retries.
        if (error != ERROR_GEN_FAILURE || ++failedAttempts >= m_writeRetryLimit) {
            HidLibTraceF(HIDTRACE_IO, "WriteReport failed: %lu", error);
            return QVS_WRITE_ERROR;
        }
        HidSystem().Sleep(m_retryPauseMs);
    }
    HidLibTrace(HIDTRACE_IO, "WriteReport: the report never completed");
    return QVS_WRITE_ERROR;
}

namespace {
// These errors end a read at once. A write treats ERROR_GEN_FAILURE differently and retries it.
bool DeviceGone(DWORD error)
{
    return error == ERROR_DEVICE_NOT_CONNECTED || error == ERROR_GEN_FAILURE;
}
} // namespace

QvAudioHidDevStatus QvAudioHidDevice::ReadInputReport(DWORD channel, BYTE reportId, BYTE* report, DWORD length,
                                                      DWORD* bytesRead)
{
    HID_TRACE_SCOPE("QvAudioHidDevice::ReadInputReport");
    if (bytesRead)
        *bytesRead = 0;
    if (channel >= QV_MAX_CHANNELS || channel >= m_channelCount || !report || length == 0 ||
        m_channels[channel].hRead == INVALID_HANDLE_VALUE || !m_channels[channel].hRead)
        return QVS_READ_ERROR;
    HidPortIo io = {m_channels[channel].hRead, m_channels[channel].hEvent, {}};
    DWORD reports = 0;
    DWORD unexplained = 0;
    for (;;) {
        DWORD error = m_port->StartRead(&io, report, length);
        if (error != ERROR_SUCCESS && error != ERROR_IO_PENDING) {
            HidLibTraceF(HIDTRACE_IO, "ReadFile failed: %lu", error);
            return QVS_READ_ERROR;
        }
        // The limit applies to each report, so a call that skips several reports can take several
        // times m_readWaitMs.
        if (m_port->WaitIo(&io, m_readWaitMs, nullptr) != WAIT_OBJECT_0) {
            m_port->CancelIo(&io);
            HidLibTrace(HIDTRACE_IO, "ReadInputReport: time-out");
            return QVS_READ_ERROR;
        }
        DWORD bytes = 0;
        error = m_port->IoResult(&io, &bytes);
        if (error != ERROR_SUCCESS) {
            // The count covers the whole call; a good report in between does not reset it.
            if (DeviceGone(error) || ++unexplained >= QV_REPORT_ISSUE_LIMIT) {
                HidLibTraceF(HIDTRACE_IO, "ReadInputReport failed: %lu", error);
                return QVS_READ_ERROR;
            }
            continue;
        }
        // A device may claim more than the buffer holds; the count never goes past it.
        if (bytes > length)
            bytes = length;
        ++reports;
        // The first byte of a report is its id. An empty report leaves nothing to compare, so it
        // counts as a mismatch.
        if (bytes > 0 && report[0] == reportId) {
            if (bytesRead)
                *bytesRead = bytes;
            return QVS_OK;
        }
        // Checked after the id, so with a limit of 5 a matching sixth report is still accepted and
        // a sixth mismatch ends the call.
        if (reports > m_readAttemptLimit) {
            HidLibTrace(HIDTRACE_IO, "ReadInputReport: Exceeded allowed read attempts");
            return QVS_READ_ERROR;
        }
    }
}

QvAudioHidDevStatus QvAudioHidDevice::ReadReport(BYTE reportId, BYTE* report, DWORD length, DWORD* bytesRead)
{
    HID_TRACE_SCOPE("QvAudioHidDevice::ReadReport");
    return ReadInputReport(0, reportId, report, length, bytesRead);
}

QvAudioHidDevStatus QvAudioHidDevice::GetInputReport(HANDLE device, BYTE* report, DWORD length)
{
    HID_TRACE_SCOPE("QvAudioHidDevice::GetInputReport");
    if (!device || device == INVALID_HANDLE_VALUE || length == 0 || !report)
        return QVS_INVALID_OPERATION;
    return m_port->GetInputReport(device, report, length) ? QVS_OK : QVS_READ_ERROR;
}
