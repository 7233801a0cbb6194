// The Velm branch's I2C pass-through: output report 6 carries the transfer, input reports 7 bring
// what a read found.
#include "firmware/families/QvAudioHidDevFamilies.h"

#include "firmware/core/HidLibTrace.h"

#include <string.h>

namespace {

// Carries I2C transfers over HID reports. I2CWrite and I2CRead check their arguments, take the
// device lock, send the request through SendI2CRequest and unlock whatever the outcome. A read
// holds the lock until its replies are in, so request and replies stay together. The two flags set
// by I2CConfigure stay in the object and go into each later request.
const BYTE I2C_REQUEST_REPORT = 6;
const BYTE I2C_REPLY_REPORT = 7;
// The count shares its byte with the flags 0x80 and 0x40, and 32 (0x20) leaves both bits free.
const DWORD I2C_MAX_BYTES = 32;
const BYTE I2C_FLAG_80 = 0x80;
const BYTE I2C_FLAG_40 = 0x40;
// Report id, count, device address and the two register bytes.
const DWORD I2C_HEADER_BYTES = 5;
// A read takes replies until none comes within the read wait, at most this many.
const DWORD I2C_MAX_REPLIES = 1000;

} // namespace

QvAudioHidDevStatus QvAudioHidDevVelm::I2CConfigure(DWORD flag80, DWORD flag40)
{
    m_i2cFlag80 = flag80 != 0;
    m_i2cFlag40 = flag40 != 0;
    return QVS_OK;
}

// Report 6: the count with the option bits, the chip's address and the direction, the register
// (high byte first), and for a write its data. The caller holds the device mutex.
QvAudioHidDevStatus QvAudioHidDevVelm::SendI2CRequest(BYTE deviceAddress, WORD reg, BOOL read, const BYTE* data,
                                                      DWORD count)
{
    const DWORD length = m_channelCount ? m_channels[0].outputLength : 0;
    // The report must hold header and data, so a write of 32 bytes needs an output length of at
    // least 37. Without a channel the length is 0 and is refused here; the upper bound protects
    // the local array.
    if (length < I2C_HEADER_BYTES + (read ? 0 : count) || length > QV_MAX_REPORT_BYTES)
        return QVS_INVALID_CONFIGURATION;
    BYTE report[QV_MAX_REPORT_BYTES] = {};
    report[0] = I2C_REQUEST_REPORT;
    // A count of 16 with only the first flag set gives 0x90.
    report[1] = (BYTE)(count | (m_i2cFlag80 ? I2C_FLAG_80 : 0) | (m_i2cFlag40 ? I2C_FLAG_40 : 0));
    // The address is expected without its direction bit: 0x18 becomes 0x30 for a write and 0x31
    // for a read.
    report[2] = (BYTE)(deviceAddress * 2 + (read ? 1 : 0));
    report[3] = (BYTE)(reg >> 8);
    report[4] = (BYTE)reg;
    if (!read)
        memcpy(report + I2C_HEADER_BYTES, data, count);
    DWORD written = 0;
    // The full report length is sent, with zeros after the data, and a shorter write counts as an
    // error.
    QvAudioHidDevStatus status = WriteReportOn(0, report, length, &written, 0);
    return status == QVS_OK && written < length ? QVS_WRITE_ERROR : status;
}

QvAudioHidDevStatus QvAudioHidDevVelm::I2CWrite(BYTE deviceAddress, WORD reg, const BYTE* buffer, DWORD count)
{
    HID_TRACE_SCOPE("QvAudioHidDevVelm::I2CWrite");
    // The same status covers an empty request and one above 32 bytes.
    if (count == 0 || count > I2C_MAX_BYTES)
        return QVS_ZERO_BUFFER_SIZE;
    if (!buffer)
        return QVS_NULL_BUFFER;
    QvAudioHidDevStatus status = LockDevice();
    if (status != QVS_OK)
        return status;
    status = SendI2CRequest(deviceAddress, reg, FALSE, buffer, count);
    QvAudioHidDevStatus unlocked = UnlockDevice();
    return status != QVS_OK ? status : unlocked;
}

QvAudioHidDevStatus QvAudioHidDevVelm::I2CRead(BYTE deviceAddress, WORD reg, BYTE* buffer, DWORD count)
{
    HID_TRACE_SCOPE("QvAudioHidDevVelm::I2CRead");
    if (count == 0 || count > I2C_MAX_BYTES)
        return QVS_ZERO_BUFFER_SIZE;
    if (!buffer)
        return QVS_NULL_BUFFER;
    const DWORD inLength = m_channelCount ? m_channels[0].inputLength : 0;
    // A reply needs room for its report id and at least one data byte.
    if (inLength < 2 || inLength > QV_MAX_REPORT_BYTES)
        return QVS_INVALID_CONFIGURATION;
    QvAudioHidDevStatus status = LockDevice();
    if (status != QVS_OK)
        return status;
    status = SendI2CRequest(deviceAddress, reg, TRUE, nullptr, count);
    DWORD replies = 0, copied = 0;
    while (status == QVS_OK && replies < I2C_MAX_REPLIES && copied < count) {
        BYTE reply[QV_MAX_REPORT_BYTES] = {};
        DWORD got = 0;
        // No further reply is the normal end of a read, so the status is left alone and the check
        // after the loop decides.
        if (ReadInputReport(0, I2C_REPLY_REPORT, reply, inLength, &got) != QVS_OK)
            break;
        ++replies;
        // The first byte is the report id. For a count of 10 and replies with 7 data bytes each, 7
        // bytes are copied, then 3, so the caller's buffer is not overrun.
        const DWORD data = got > 1 ? got - 1 : 0;
        const DWORD n = data < count - copied ? data : count - copied;
        memcpy(buffer + copied, reply + 1, n);
        copied += n;
    }
    // Only a read that got no reply at all fails here.
    if (status == QVS_OK && replies == 0)
        status = QVS_READ_ERROR;
    QvAudioHidDevStatus unlocked = UnlockDevice();
    return status != QVS_OK ? status : unlocked;
}

QvAudioHidDevStatus QvAudioHidDevVelm::I2CReadByte(BYTE deviceAddress, WORD reg, BYTE* value)
{
    return I2CRead(deviceAddress, reg, value, 1);
}

QvAudioHidDevStatus QvAudioHidDevVelm::I2CWriteByte(BYTE deviceAddress, WORD reg, BYTE value)
{
    return I2CWrite(deviceAddress, reg, &value, 1);
}
