// The Kesh's commands: raw report I/O, one command sent and its reply polled for, and the
// builders the operations use.
#include "firmware/kesh/QvAudioHidDevKesh.h"

#include "firmware/core/HidLibTrace.h"
#include "firmware/core/HidSystem.h"

#include <string.h>

namespace {
const double Q823_ONE = 8388608.0;  // 2^23
// 256 times 2^23 is 2^31, one more than a signed 32-bit word can hold, so this is the first
// positive value that has to be clamped.
const double Q823_LIMIT = 256.0;
} // namespace

// Word 0 joins the masked id with the parameter count below it, word 1 is the module, and the
// parameters start at word 2. Words past the last parameter stay zero.
QvKeshCommand KeshCommand(DWORD id, const DWORD* params, DWORD count, DWORD module)
{
    QvKeshCommand command = {};
    // A null params forces the count to 0 whatever was passed; a count that is too large is cut to
    // KESH_MAX_PARAMS. Word 0 is built afterwards, so it states the number of words really copied.
    if (count > KESH_MAX_PARAMS || !params)
        count = params ? KESH_MAX_PARAMS : 0;
    command.words[0] = ((id & KESH_ID_MASK) << KESH_ID_SHIFT) | count;
    command.words[1] = module;
    for (DWORD i = 0; i < count; ++i)
        command.words[2 + i] = params[i];
    return command;
}

// Fixed point with 23 fraction bits, truncated toward zero: 1.0 gives 0x00800000 and -0.5 gives
// 0xFFC00000. Values out of range stop at the nearest end instead of wrapping.
DWORD KeshQ823(double value)
{
    // Only a NaN differs from itself. It must be caught here, since both range tests below are
    // false for it and the cast would then be undefined.
    if (value != value)
        return 0;
    if (value >= Q823_LIMIT)
        return 0x7FFFFFFF;
    // Exactly -256.0 is let through, because its product, -2^31, still fits a LONG.
    if (value < -Q823_LIMIT)
        return 0x80000000;
    // The step through LONG is needed for negative values: converting a negative double straight
    // to an unsigned type is undefined.
    return (DWORD)(LONG)(value * Q823_ONE);
}

QvAudioHidDevStatus QvAudioHidDevKesh::IoWrite(const BYTE* data, DWORD length)
{
    HID_TRACE_SCOPE("QvAudioHidDevKesh::IoWrite");
    if (!data)
        return QVS_NULL_BUFFER;
    if (length == 0)
        return QVS_ZERO_BUFFER_SIZE;
    for (DWORD done = 0; done < length; done += KESH_COMMAND_BYTES) {
        // Built afresh for each piece, so a short last piece is followed by zeros and not by bytes
        // of the piece before. A length of 130 goes out as 60, 60 and 10 bytes; if one report
        // fails, the earlier ones have already been sent.
        BYTE report[KESH_REPORT_BYTES] = {KESH_REPORT_ID, 0};
        const DWORD piece = length - done < KESH_COMMAND_BYTES ? length - done : KESH_COMMAND_BYTES;
        memcpy(report + 2, data + done, piece);
        QvAudioHidDevStatus status = WriteReport(report, sizeof(report), nullptr, 0);
        if (status != QVS_OK)
            return status;
    }
    return QVS_OK;
}

QvAudioHidDevStatus QvAudioHidDevKesh::IoRead(BYTE* buffer, DWORD length)
{
    HID_TRACE_SCOPE("QvAudioHidDevKesh::IoRead");
    if (!buffer)
        return QVS_NULL_BUFFER;
    if (length == 0)
        return QVS_ZERO_BUFFER_SIZE;
    if (length < KESH_COMMAND_BYTES)
        return QVS_BUFFER_TOO_SMALL;
    BYTE report[KESH_REPORT_BYTES] = {KESH_REPORT_ID, 0};
    // The count is tested first so that channel 0 is not touched when no channel is open. Whatever
    // the cause of a failure, the caller sees QVS_READ_ERROR.
    if (m_channelCount == 0 || GetInputReport(m_channels[0].hDevice, report, sizeof(report)) != QVS_OK)
        return QVS_READ_ERROR;
    memcpy(buffer, report + 2, KESH_COMMAND_BYTES);
    return QVS_OK;
}

// Writes the command as one report, then reads input reports until one has the complete bit set.
// Nothing here takes the device lock, so a caller whose commands belong together has to hold it,
// as I2CTransfer does.
QvAudioHidDevStatus QvAudioHidDevKesh::SendCommand(const QvKeshCommand* command, QvKeshCommand* reply,
                                                   LONG* errorCode)
{
    HID_TRACE_SCOPE("QvAudioHidDevKesh::SendCommand");
    // Cleared before anything can fail, so an early return leaves 0 and not a stale code.
    if (errorCode)
        *errorCode = 0;
    if (!command)
        return QVS_INVALID_PARAMETER;
    QvAudioHidDevStatus status = IoWrite(reinterpret_cast<const BYTE*>(command->words), KESH_COMMAND_BYTES);
    if (status != QVS_OK)
        return status;
    QvKeshCommand answer = {};
    DWORD reads = 0;
    BOOL complete = FALSE;
    // A report can be read before the device has finished, so it is read again until complete. The
    // first read comes without a wait, later ones after a short spin, and KESH_POLL_LIMIT bounds
    // the reads. A failed read ends the polling at once.
    while (!complete && reads < KESH_POLL_LIMIT) {
        if (reads > 0)
            HidSystem().SpinMicroseconds(KESH_POLL_SPIN_US);
        ++reads;
        memset(&answer, 0, sizeof(answer));
        status = IoRead(reinterpret_cast<BYTE*>(answer.words), KESH_COMMAND_BYTES);
        if (status != QVS_OK)
            return status;
        complete = (answer.words[0] & KESH_REPLY_COMPLETE) != 0;
    }
    if (!complete) {
        HidLibTrace(HIDTRACE_ERROR, "SendCommand(no reply)");
        return QVS_READ_ERROR;
    }
    if (reads > KESH_POLL_WARN)
        HidLibTraceF(HIDTRACE_WARN, "SendCommand: %lu reads before the reply", reads);
    LONG code = 0;
    if (answer.words[0] & KESH_REPLY_ERROR) {
        // With the error bit set, the field that normally holds the count holds the code. The cast
        // to SHORT restores its sign: a masked value of 0xFFFE becomes -2.
        code = (SHORT)(answer.words[0] & KESH_COUNT_MASK);
        HidLibTraceF(HIDTRACE_WARN, "BRIX: Firmware command returned with error %ld", code);
        status = QVS_BRIX_COMMAND_ERROR;
    }
    if (reply)
        *reply = answer;
    if (errorCode)
        *errorCode = code;
    return status;
}

QvAudioHidDevStatus QvAudioHidDevKesh::Command(DWORD id, const DWORD* params, DWORD count, QvKeshCommand* reply,
                                               DWORD module, LONG* errorCode)
{
    // A module of 0 stands for KESH_MODULE_APP, so 0 itself cannot be sent as a module through
    // this method.
    const QvKeshCommand command = KeshCommand(id, params, count, module ? module : KESH_MODULE_APP);
    LONG code = 0;
    QvAudioHidDevStatus status = SendCommand(&command, reply, &code);
    if (status != QVS_OK)
        HidLibTraceF(HIDTRACE_IO, "Command 0x%03lX failed: %lu (%ld)", id, status, code);
    if (errorCode)
        *errorCode = code;
    return status;
}

// The value is written only on success, so the caller's variable keeps its old content on failure.
// The pointer must not be null.
QvAudioHidDevStatus QvAudioHidDevKesh::CommandValue(DWORD id, const DWORD* params, DWORD count, DWORD* value)
{
    QvKeshCommand reply = {};
    QvAudioHidDevStatus status = Command(id, params, count, &reply);
    if (status != QVS_OK)
        return status;
    // A reply that does not carry the word it answers with is no answer.
    if (KeshReplyCount(reply) < 1)
        return QVS_READ_ERROR;
    *value = KeshReplyParam(reply, 1);
    return QVS_OK;
}
