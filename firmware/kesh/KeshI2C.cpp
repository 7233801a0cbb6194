// The Kesh's I2C tunnel (two channels set up by command, one byte a transfer), the companion
// chip's register I/O over it, and the probe that finds the companion.
#include "firmware/kesh/QvAudioHidDevKesh.h"

#include "firmware/core/HidLibTrace.h"
#include "firmware/families/QvAudioHidDevFamilies.h"

namespace {

enum : DWORD { READ_CHANNEL = 0, WRITE_CHANNEL = 1 };
// The flag sits one past the settings words, so each row of m_i2cChannels needs KESH_I2C_WORDS + 1
// entries.
const DWORD SET_FLAG = KESH_I2C_WORDS;
const DWORD MAX_WIDTH = 3;
const DWORD COMPANION_WIDTH = 2;
const DWORD COMPANION_SPEED_HZ = 400000;
// Tried in this order; the probe stops at the first address whose identity registers match.
const BYTE COMPANION_ADDRESSES[] = {0x14, 0x54};

// The companion's identity registers and the values a companion shows there.
struct IdentityRow {
    WORD reg;
    BYTE low;
    BYTE high;
};
// Both bounds are inclusive: register 0x1000 may read 1 to 5, while 0x1001 must read exactly 2.
const IdentityRow IDENTITY[] = {{0x1000, 1, 5}, {0x1001, 2, 2}, {0x1002, 5, 5}, {0x1005, 1, 9}};

const DWORD REGISTER_MEMORY_TYPE = 1;

} // namespace

// Accepts any arguments and changes nothing; the settings that transfers use come from
// I2CChannelSetup.
QvAudioHidDevStatus QvAudioHidDevKesh::I2CConfigure(DWORD, DWORD)
{
    return QVS_OK;
}

// A channel's settings go to the device only when they make sense, and are remembered only when it
// took them; the set-up itself reports nothing (a transfer on an unset channel does).
QvAudioHidDevStatus QvAudioHidDevKesh::I2CChannelSetup(const DWORD words[KESH_I2C_WORDS])
{
    HID_TRACE_SCOPE("QvAudioHidDevKesh::I2CChannelSetup");
    const DWORD channel = words[KESH_I2C_CHANNEL];
    // The channel number becomes a row index below, so it must be 0 or 1 before anything is
    // stored.
    if (!m_i2cPresent || channel > WRITE_CHANNEL || words[KESH_I2C_SIXTH] > 1 || words[KESH_I2C_ADDRESS] == 0 ||
        words[KESH_I2C_WIDTH] < 1 || words[KESH_I2C_WIDTH] > MAX_WIDTH || words[KESH_I2C_SPEED] == 0) {
        HidLibTrace(HIDTRACE_WARN, "I2C channel settings refused");
        return QVS_OK;
    }
    // When the device refuses the command, the row keeps its earlier settings and flag, so a
    // channel set up before stays usable with those.
    if (Command(KESH_CMD_I2C_CHANNEL, words, KESH_I2C_WORDS) == QVS_OK) {
        for (DWORD i = 0; i < KESH_I2C_WORDS; ++i)
            m_i2cChannels[channel][i] = words[i];
        m_i2cChannels[channel][SET_FLAG] = 1;
    }
    return QVS_OK;
}

// Moves one byte in two or three commands: set up, start and, for a read, fetch. The direction
// doubles as the row index and must be 0 or 1; callers check the row's set flag first through
// CheckTransfer.
QvAudioHidDevStatus QvAudioHidDevKesh::I2CTransfer(DWORD direction, WORD reg, BYTE* value)
{
    const DWORD* channel = m_i2cChannels[direction];
    const DWORD width = channel[KESH_I2C_WIDTH];
    // Only the channel's register bytes: the data byte goes above them.
    DWORD word = width == 1 ? (reg & 0xFF) : reg;
    // Two-byte register numbers are swapped so that the high byte lies lowest in the word: 0x1002
    // becomes 0x0210. Writing 0xAB there then gives 0x00AB0210.
    if (width == 2)
        word = (DWORD)(((reg & 0xFF) << 8) | (reg >> 8));
    // The data byte goes just above the register bytes. The width test keeps the shift at 24 or
    // less, as shifting a 32-bit word by 32 is undefined.
    if (direction == WRITE_CHANNEL && width < 4)
        word |= (DWORD)*value << (8 * width);
    // The lock spans all the commands of the transfer, so no other holder of it can put a command
    // between set-up, start and fetch. Every path after this point must reach UnlockDevice.
    QvAudioHidDevStatus status = LockDevice();
    if (status != QVS_OK)
        return status;
    const DWORD setup[4] = {direction, 0, 1, word};
    status = Command(KESH_CMD_I2C_TRANSFER, setup, 4);
    if (status == QVS_OK)
        status = Command(KESH_CMD_I2C_START, &direction, 1);
    if (status == QVS_OK && direction == READ_CHANNEL) {
        const DWORD fetch[3] = {0, 0, 1};
        DWORD byte = 0;
        status = CommandValue(KESH_GET | KESH_CMD_I2C_TRANSFER, fetch, 3, &byte);
        // Stored only after a successful fetch, so a failed read leaves the caller's byte as it
        // was.
        if (status == QVS_OK)
            *value = (BYTE)byte;
    }
    UnlockDevice();
    return status;
}

namespace {
// The order decides which error is reported: a missing I2C port comes before an unset channel, and
// both come before a bad buffer. A count of 0 is an error here.
QvAudioHidDevStatus CheckTransfer(BOOL present, const DWORD* channel, const void* buffer, DWORD count)
{
    if (!present)
        return QVS_NOT_IMPLEMENTED;
    if (!channel[SET_FLAG])
        return QVS_INVALID_CONFIGURATION;
    if (!buffer)
        return QVS_NULL_BUFFER;
    return count == 0 ? QVS_ZERO_BUFFER_SIZE : QVS_OK;
}
} // namespace

// Several bytes are several transfers at consecutive registers.
QvAudioHidDevStatus QvAudioHidDevKesh::I2CWrite(BYTE, WORD reg, const BYTE* buffer, DWORD count)
{
    HID_TRACE_SCOPE("QvAudioHidDevKesh::I2CWrite");
    QvAudioHidDevStatus status = CheckTransfer(m_i2cPresent, m_i2cChannels[WRITE_CHANNEL], buffer, count);
    for (DWORD i = 0; i < count && status == QVS_OK; ++i) {
        // I2CTransfer takes a writable pointer because reads share it, so a copy is passed instead
        // of the caller's const data.
        BYTE byte = buffer[i];
        status = I2CTransfer(WRITE_CHANNEL, (WORD)(reg + i), &byte);
    }
    return status;
}

// The device address argument is ignored: the chip reached is the one set for the read channel.
// Bytes read before a failure stay in the buffer.
QvAudioHidDevStatus QvAudioHidDevKesh::I2CRead(BYTE, WORD reg, BYTE* buffer, DWORD count)
{
    HID_TRACE_SCOPE("QvAudioHidDevKesh::I2CRead");
    QvAudioHidDevStatus status = CheckTransfer(m_i2cPresent, m_i2cChannels[READ_CHANNEL], buffer, count);
    for (DWORD i = 0; i < count && status == QVS_OK; ++i)
        status = I2CTransfer(READ_CHANNEL, (WORD)(reg + i), buffer + i);
    return status;
}

QvAudioHidDevStatus QvAudioHidDevKesh::I2CReadByte(BYTE deviceAddress, WORD reg, BYTE* value)
{
    return I2CRead(deviceAddress, reg, value, 1);
}

QvAudioHidDevStatus QvAudioHidDevKesh::I2CWriteByte(BYTE deviceAddress, WORD reg, BYTE value)
{
    return I2CWrite(deviceAddress, reg, &value, 1);
}

// The transfer callback hears of every register byte; a non-zero answer stops the caller.
QvAudioHidDevStatus QvAudioHidDevKesh::AfterRegister(DWORD direction, DWORD reg, BYTE value)
{
    if (!m_transferCallback)
        return QVS_OK;
    // Describes a transfer of a single byte, so the first and last address are both the register.
    QvAudioHidDevTransferResult result = {};
    result.recordSize = sizeof(result);
    result.direction = direction;
    result.memoryType = REGISTER_MEMORY_TYPE;
    result.requestedLength = 1;
    result.bytesDone = 1;
    result.lastReportBytes = 1;
    result.lastFirstAddress = reg;
    result.lastLastAddress = reg;
    result.lastData[0] = value;
    return m_transferCallback(m_callbackUserData, 1, &result) ? QVS_ABORTED : QVS_OK;
}

// The callback runs after the byte has arrived, so with QVS_ABORTED the value is already filled
// in.
QvAudioHidDevStatus QvAudioHidDevKesh::RegRead(DWORD reg, BYTE* value)
{
    if (!value)
        return QVS_NULL_BUFFER;
    QvAudioHidDevStatus status = I2CReadByte(m_companionAddress, (WORD)reg, value);
    return status == QVS_OK ? AfterRegister(QV_DIRECTION_READ, reg, *value) : status;
}

// When the callback aborts, the register has already been written; QVS_ABORTED does not mean it
// kept its old value.
QvAudioHidDevStatus QvAudioHidDevKesh::RegWrite(DWORD reg, BYTE value)
{
    QvAudioHidDevStatus status = I2CWriteByte(m_companionAddress, (WORD)reg, value);
    return status == QVS_OK ? AfterRegister(QV_DIRECTION_WRITE, reg, value) : status;
}

// Goes through RegRead, so the callback can stop the block after any byte, with the earlier ones
// already stored. Unlike I2CRead, a count of 0 succeeds.
QvAudioHidDevStatus QvAudioHidDevKesh::RegReadBlock(DWORD reg, DWORD count, BYTE* buffer)
{
    if (!buffer)
        return QVS_NULL_BUFFER;
    QvAudioHidDevStatus status = QVS_OK;
    for (DWORD i = 0; i < count && status == QVS_OK; ++i)
        status = RegRead(reg + i, buffer + i);
    return status;
}

QvAudioHidDevStatus QvAudioHidDevKesh::RegWriteBlock(DWORD reg, DWORD count, const BYTE* buffer)
{
    if (!buffer)
        return QVS_NULL_BUFFER;
    QvAudioHidDevStatus status = QVS_OK;
    for (DWORD i = 0; i < count && status == QVS_OK; ++i)
        status = RegWrite(reg + i, buffer[i]);
    return status;
}

// For each candidate address it points both channels there, then compares the identity registers.
// A match leaves the channels set for the register methods to use.
QvAudioHidDevStatus QvAudioHidDevKesh::ProbeCompanion()
{
    HID_TRACE_SCOPE("QvAudioHidDevKesh::ProbeCompanion");
    BYTE found = 0;
    for (BYTE address : COMPANION_ADDRESSES) {
        const DWORD reads[KESH_I2C_WORDS] = {READ_CHANNEL, 0, 2, 1, address, 0, COMPANION_WIDTH, COMPANION_SPEED_HZ};
        const DWORD writes[KESH_I2C_WORDS] = {WRITE_CHANNEL, 0, 3, 0, address, 0, COMPANION_WIDTH,
                                              COMPANION_SPEED_HZ};
        // The channels must be set before the identity reads, since I2CReadByte takes the chip
        // from the channel and not from its argument. A refused set-up still returns QVS_OK, so
        // the result is not tested here.
        I2CChannelSetup(reads);
        I2CChannelSetup(writes);
        BOOL matches = TRUE;
        for (const IdentityRow& row : IDENTITY) {
            BYTE value = 0;
            // One failed read or value out of range rejects the address: 6 in register 0x1000 is
            // enough. I2CReadByte is used and not RegRead, so the transfer callback does not hear
            // of the probing.
            if (I2CReadByte(address, row.reg, &value) != QVS_OK || value < row.low || value > row.high) {
                matches = FALSE;
                break;
            }
        }
        if (matches) {
            found = address;
            HidTraceValue(HIDTRACE_CON, "AutoConfigure(I2C-address-final)", address);
            break;
        }
    }
    if (!found)
        return QVS_DEVICE_NOT_FOUND;
    // Stored only after a full match; a non-null m_companion is what HasCompanion takes as proof
    // that the probe succeeded.
    m_companionAddress = found;
    m_companion = new QvAudioHidDevVelm(QV_TYPE_VELM, 0, nullptr);
    return QVS_OK;
}

// Only success is remembered. While no companion is found, each call probes again and sends I2C
// commands, so this is not a cheap test on such a device.
BOOL QvAudioHidDevKesh::HasCompanion()
{
    HID_TRACE_SCOPE("QvAudioHidDevKesh::HasCompanion");
    if (!m_companion)
        ProbeCompanion();
    return m_companion != nullptr;
}
