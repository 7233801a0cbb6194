// The transfer engine: a read or write of any length split into reports laid out by the memory
// map row and the family's header format, checked, verified and counted in the result record.
#include "firmware/core/HidLibTrace.h"
#include "firmware/core/QvAudioHidDevice.h"

#include <string.h>

namespace {

// Adds the complements of bytes 1 to end - 1, modulo 256; the report id at byte 0 is left out.
// Bytes 0x01 and 0x02 give 0xFE + 0xFD = 0x1FB, kept as 0xFB.
BYTE Checksum(const BYTE* report, DWORD end)
{
    BYTE sum = 0;
    for (DWORD i = 1; i < end; ++i)
        sum = (BYTE)(sum + (BYTE)~report[i]);
    return sum;
}

} // namespace

QvProgressCallback QvAudioHidDevice::SetProgressCallback(QvProgressCallback callback, ULONG_PTR userData)
{
    QvProgressCallback previous = m_progressCallback;
    m_progressCallback = callback;
    // Both setters share this one field: a non-zero value given to either replaces it for both,
    // and 0 keeps what is stored.
    if (userData)
        m_callbackUserData = userData;
    return previous;
}

// MemoryTransfer calls the callback after each completed report, with the device mutex held; a
// non-zero return aborts the transfer.
QvTransferCallback QvAudioHidDevice::SetTransferCallback(QvTransferCallback callback, ULONG_PTR userData)
{
    QvTransferCallback previous = m_transferCallback;
    m_transferCallback = callback;
    if (userData)
        m_callbackUserData = userData;
    return previous;
}

// Checks the request against the map row before it takes the mutex, then sends one report per
// chunk and reads a reply where one is due. A request refused by these checks leaves the caller's
// result record untouched.
QvAudioHidDevStatus QvAudioHidDevice::MemoryTransfer(DWORD direction, DWORD memoryType, DWORD options,
                                                     DWORD address, DWORD count, BYTE* buffer, DWORD bufferSize,
                                                     QvAudioHidDevTransferResult* result)
{
    HID_TRACE_SCOPE("QvAudioHidDevice::MemoryTransfer");
    if (m_deviceType < 0 || m_deviceType >= QV_TYPE_COUNT)
        return QVS_INVALID_DEVICE_TYPE;
    if (!m_signature.memoryMap || direction > QV_DIRECTION_WRITE)
        return QVS_INVALID_OPERATION;
    // Must come before the row lookup, which uses the type as an index.
    if (memoryType >= QV_MEMORY_TYPES)
        return QVS_INVALID_MEMORY_TYPE;
    const QvMemoryMapRow& row = m_memoryMap[memoryType];
    if (!(row.access & (direction == QV_DIRECTION_WRITE ? QV_ACCESS_WRITE : QV_ACCESS_READ)))
        return QVS_INVALID_MEMORY_ACCESS;
    if (address < row.firstAddress || address > row.lastAddress)
        return QVS_INVALID_MEMORY_ADDRESS;
    if (count == 0)
        return QVS_INVALID_MEMORY_ACCESS;
    // The row's address range limits the start, endLimit the last byte. The sum is 64 bits wide:
    // address 0x10 with count 0xFFFFFFFF would wrap to 0x0E in 32 bits and pass.
    if ((ULONGLONG)address + count - 1 > row.endLimit)
        return QVS_INVALID_MEMORY_ADDRESS;
    if (!buffer)
        return QVS_NULL_BUFFER;
    // A write takes its source index modulo bufferSize, so 0 must not get through.
    if (bufferSize == 0)
        return QVS_ZERO_BUFFER_SIZE;

    const BOOL write = direction == QV_DIRECTION_WRITE;
    const DWORD flags = m_signature.protocolFlags;
    const BYTE* bits = m_signature.commandBits;
    // Without a channel both lengths are 0, and the layout check below refuses the transfer.
    const DWORD outLength = m_channelCount ? m_channels[0].outputLength : 0;
    const DWORD inLength = m_channelCount ? m_channels[0].inputLength : 0;
    const DWORD checksumBytes = (flags & QV_PROTOCOL_CHECKSUM) ? 1 : 0;
    // The row's layout must fit the channel's reports, and those the largest report there is.
    if (row.maxData == 0 || outLength > QV_MAX_REPORT_BYTES || inLength > QV_MAX_REPORT_BYTES ||
        (DWORD)row.outputDataOffset + row.maxData + checksumBytes > outLength || row.outputDataOffset < 1)
        return QVS_INVALID_CONFIGURATION;

    // From here on errors leave the loop by break, not return, so that the unlock at the end is
    // reached. The mutex stays held across all reports of the transfer.
    QvAudioHidDevStatus status = LockDevice();
    if (status != QVS_OK)
        return status;
    // A read is cut to what the buffer holds, and requestedLength records the cut count. A write
    // keeps its count and repeats the buffer: 64 bytes from a buffer of 16 send it four times.
    if (!write && count > bufferSize)
        count = bufferSize;

    QvAudioHidDevTransferResult record;
    memset(&record, 0, sizeof(record));
    // The caller sets recordSize before the call; it limits how much of the record is copied back.
    record.recordSize = result ? result->recordSize : 0;
    record.direction = direction;
    record.memoryType = memoryType;
    record.requestedLength = count;
    record.bytesRemaining = count;
    const DWORD firstAddress = address;
    const BOOL verify = write && (options & QV_OPTION_VERIFY);

    while (record.bytesRemaining > 0) {
        // The last report may be shorter: 70 bytes at 32 per report go as 32, 32 and 6.
        DWORD n = record.bytesRemaining < row.maxData ? record.bytesRemaining : row.maxData;
        BYTE out[QV_MAX_REPORT_BYTES] = {};
        out[0] = row.outputReportId;
        switch (flags & QV_PROTOCOL_HEADER_MASK) {
        case QV_HEADER_ADDRESS13:
            // The address is split into its upper 5 and lower 8 bits: 0x1C05 gives 0x1C and 0x05.
            out[1] = (BYTE)((address >> 8) & 0x1F);
            out[2] = (BYTE)(address & 0xFF);
            break;
        case QV_HEADER_COUNTED:
            if (row.access & QV_ACCESS_OPTIONS) {
                // Option bits 1 to 3 move to bits 3 to 5, so options 0x06 gives 0x18. Neither
                // address nor count is sent.
                out[1] = (BYTE)((options & 0x0E) * 4);
            } else {
                // Address bit 16 travels as 0x10 in the first byte: 32 bytes at 0x12345 give 0x10,
                // 0x20, 0x23, 0x45.
                out[1] = address >= 0x10000 ? 0x10 : 0x00;
                out[2] = (BYTE)n;
                out[3] = (BYTE)((address >> 8) & 0xFF);
                out[4] = (BYTE)(address & 0xFF);
            }
            break;
        default:
            break;
        }
        // The command bits are merged after the switch because its cases assign out[1] and would
        // wipe them.
        if (write)
            out[1] |= bits[QV_CMD_WRITE];
        if (memoryType == QV_MEMORY_EEPROM)
            out[1] |= bits[QV_CMD_TYPE0];
        else if (memoryType == QV_MEMORY_SPACE3)
            out[1] |= bits[QV_CMD_TYPE3];
        else if (memoryType == QV_MEMORY_OTP)
            out[1] |= bits[QV_CMD_TYPE5];
        // The modulo repeats a buffer shorter than the count; MemoryFill relies on it with a
        // buffer of one byte.
        if (write)
            for (DWORD i = 0; i < n; ++i)
                out[row.outputDataOffset + i] = buffer[(record.bytesDone + i) % bufferSize];
        // Comes last, since it covers header and data. It sits right behind the n data bytes, so
        // it moves forward in a short report.
        if (checksumBytes)
            out[row.outputDataOffset + n] = Checksum(out, row.outputDataOffset + n);

        DWORD moved = 0;
        status = WriteReportOn(0, out, outLength, &moved, write ? row.writeDelayMs : row.readDelayMs);
        // Where a write brings no reply of its own, the same report goes out again without the
        // write bits, to read the bytes back. The changed header byte calls for a new checksum.
        if (status == QVS_OK && verify && !(flags & QV_PROTOCOL_ALWAYS_REPLY)) {
            BYTE request[QV_MAX_REPORT_BYTES];
            memcpy(request, out, sizeof(request));
            request[1] &= (BYTE)~bits[QV_CMD_WRITE];
            if (checksumBytes)
                request[row.outputDataOffset + n] = Checksum(request, row.outputDataOffset + n);
            status = WriteReportOn(0, request, outLength, &moved, row.readDelayMs);
        }
        BYTE in[QV_MAX_REPORT_BYTES] = {};
        // With an always-reply protocol the reply is read after an unverified write too, and its
        // length checked.
        if (status == QVS_OK && (!write || (flags & QV_PROTOCOL_ALWAYS_REPLY) || verify)) {
            DWORD got = 0;
            status = ReadInputReport(0, row.inputReportId, in, inLength, &got);
            // A reply too short for the data it should carry is a failed read.
            if (status == QVS_OK && got < (DWORD)row.inputDataOffset + n)
                status = QVS_READ_ERROR;
        }
        // The failed report is not added to bytesDone, although a write may have reached the
        // device before its reply failed.
        if (status != QVS_OK) {
            record.lastReportBytes = 0;
            break;
        }
        // A mismatch neither stops the transfer nor changes the status: a caller that verifies
        // must look at the failed-byte count. The counts run over the whole transfer, while
        // differences is indexed by position within a report, so later reports overwrite earlier
        // entries.
        if (verify) {
            for (DWORD i = 0; i < n; ++i) {
                BYTE sent = out[row.outputDataOffset + i];
                BYTE back = in[row.inputDataOffset + i];
                if (sent != back) {
                    ++record.TotalNumberOfFailedBytes;
                    ++record.differingBytes;
                }
                if (i < QV_REPORT_DATA_BYTES && i < QV_TRANSFER_DIFFERENCES) {
                    QvTransferDifference& entry = record.differences[i];
                    entry.differs = sent != back;
                    entry.address = address + i;
                    entry.written = sent;
                    entry.read = back;
                }
            }
            record.IsVerificationDone = 1;
        }
        const BYTE* data = write ? out + row.outputDataOffset : in + row.inputDataOffset;
        // Stays within the buffer because a read's count was cut to bufferSize above.
        if (!write)
            memcpy(buffer + record.bytesDone, data, n);
        record.bytesDone += n;
        record.bytesRemaining -= n;
        record.lastFirstAddress = address;
        record.lastLastAddress = address + n - 1;
        address += n;
        record.lastReportBytes = n;
        memcpy(record.lastData, data, n < QV_REPORT_DATA_BYTES ? n : QV_REPORT_DATA_BYTES);
        // The report is already counted here, so an abort after the last one returns QVS_ABORTED
        // with bytesRemaining at 0.
        if (m_transferCallback && m_transferCallback(m_callbackUserData, record.bytesDone, &record)) {
            status = QVS_ABORTED;
            break;
        }
    }

    // During the loop these two fields describe the latest report, for the callback; now they take
    // the whole range done. With bytesDone 0 the last address is one below the first, so check
    // bytesDone before using them.
    record.lastFirstAddress = firstAddress;
    record.lastLastAddress = firstAddress + record.bytesDone - 1;
    if (result) {
        // A smaller record gets just its leading part, and a recordSize of 0 gets nothing.
        DWORD size = record.recordSize < sizeof(record) ? record.recordSize : (DWORD)sizeof(record);
        memcpy(result, &record, size);
    }
    QvAudioHidDevStatus unlocked = UnlockDevice();
    // The transfer's own failure takes precedence over one from the unlock.
    return status != QVS_OK ? status : unlocked;
}

// The verify option has no effect on a read; option bits 1 to 3 matter for rows with the options
// flag under a counted header.
QvAudioHidDevStatus QvAudioHidDevice::MemoryRead(DWORD memoryType, DWORD options, DWORD address, DWORD count,
                                                 BYTE* buffer, DWORD bufferSize, QvAudioHidDevTransferResult* result)
{
    HID_TRACE_SCOPE("QvAudioHidDevice::MemoryRead");
    return MemoryTransfer(QV_DIRECTION_READ, memoryType, options, address, count, buffer, bufferSize, result);
}

// The const_cast is sound because the write direction does not store into the buffer.
QvAudioHidDevStatus QvAudioHidDevice::MemoryWrite(DWORD memoryType, DWORD options, DWORD address, DWORD count,
                                                  const BYTE* buffer, DWORD bufferSize,
                                                  QvAudioHidDevTransferResult* result)
{
    HID_TRACE_SCOPE("QvAudioHidDevice::MemoryWrite");
    return MemoryTransfer(QV_DIRECTION_WRITE, memoryType, options, address, count, const_cast<BYTE*>(buffer),
                          bufferSize, result);
}

// Neither verified nor recorded: the returned status is the sole outcome.
QvAudioHidDevStatus QvAudioHidDevice::MemoryFill(DWORD memoryType, DWORD address, DWORD count, BYTE value)
{
    HID_TRACE_SCOPE("QvAudioHidDevice::MemoryFill");
    return MemoryTransfer(QV_DIRECTION_WRITE, memoryType, 0, address, count, &value, 1, nullptr);
}

// With bufferSize below count it reads just bufferSize bytes and can still return QVS_OK;
// bytesDone in the result tells how many came.
QvAudioHidDevStatus QvAudioHidDevice::EepromRead(DWORD address, DWORD count, BYTE* buffer, DWORD bufferSize,
                                                 QvAudioHidDevTransferResult* result)
{
    HID_TRACE_SCOPE("QvAudioHidDevice::EepromRead");
    return MemoryTransfer(QV_DIRECTION_READ, QV_MEMORY_EEPROM, 0, address, count, buffer, bufferSize, result);
}

// Passes no options, so nothing is verified; use MemoryWrite with QV_OPTION_VERIFY for that. A row
// without write access, as in map A, refuses it.
QvAudioHidDevStatus QvAudioHidDevice::EepromWrite(DWORD address, DWORD count, const BYTE* buffer, DWORD bufferSize,
                                                  QvAudioHidDevTransferResult* result)
{
    HID_TRACE_SCOPE("QvAudioHidDevice::EepromWrite");
    return MemoryTransfer(QV_DIRECTION_WRITE, QV_MEMORY_EEPROM, 0, address, count, const_cast<BYTE*>(buffer),
                          bufferSize, result);
}

QvAudioHidDevStatus QvAudioHidDevice::RegisterRead(DWORD address, DWORD count, BYTE* buffer, DWORD bufferSize,
                                                   QvAudioHidDevTransferResult* result)
{
    HID_TRACE_SCOPE("QvAudioHidDevice::RegisterRead");
    return MemoryTransfer(QV_DIRECTION_READ, QV_MEMORY_REGISTER, 0, address, count, buffer, bufferSize, result);
}

// Unverified, like EepromWrite, and a buffer shorter than count is repeated.
QvAudioHidDevStatus QvAudioHidDevice::RegisterWrite(DWORD address, DWORD count, const BYTE* buffer,
                                                    DWORD bufferSize, QvAudioHidDevTransferResult* result)
{
    HID_TRACE_SCOPE("QvAudioHidDevice::RegisterWrite");
    return MemoryTransfer(QV_DIRECTION_WRITE, QV_MEMORY_REGISTER, 0, address, count, const_cast<BYTE*>(buffer),
                          bufferSize, result);
}

// A null value is refused by the transfer's buffer check.
QvAudioHidDevStatus QvAudioHidDevice::RegisterReadByte(DWORD address, BYTE* value)
{
    return RegisterRead(address, 1, value, 1, nullptr);
}

QvAudioHidDevStatus QvAudioHidDevice::RegisterWriteByte(DWORD address, BYTE value)
{
    return RegisterWrite(address, 1, &value, 1, nullptr);
}

QvAudioHidDevStatus QvAudioHidDevice::RegisterReadWord(DWORD address, WORD* value)
{
    // Needs its own check, since the transfer sees the local array and not this pointer.
    if (!value)
        return QVS_NULL_BUFFER;
    BYTE bytes[2] = {};
    QvAudioHidDevStatus status = RegisterRead(address, 2, bytes, 2, nullptr);
    // The low byte lies at the lower address: 0x34 then 0x12 gives 0x1234. On failure the caller's
    // value is left as it was.
    if (status == QVS_OK)
        *value = (WORD)(bytes[0] | (bytes[1] << 8));
    return status;
}

// Both bytes go in one transfer under one lock, low byte first; a row of one data byte per report
// splits them into two reports.
QvAudioHidDevStatus QvAudioHidDevice::RegisterWriteWord(DWORD address, WORD value)
{
    BYTE bytes[2] = {(BYTE)(value & 0xFF), (BYTE)(value >> 8)};
    return RegisterWrite(address, 2, bytes, 2, nullptr);
}
