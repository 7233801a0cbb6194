// Bit fields of a register: read the register, take or replace the bits, write it back.
#include "firmware/core/HidLibTrace.h"
#include "firmware/core/QvAudioHidDevice.h"

// Reads or replaces a run of bits inside a 1, 2 or 4 byte register. RegisterBitField does the
// work: it checks the field, reads the whole register and, for a write, puts the changed value
// back. The other methods narrow this to one-byte registers, and the single-bit ones pass the same
// position as low and high bit.
QvAudioHidDevStatus QvAudioHidDevice::RegisterBitField(DWORD direction, DWORD address, DWORD width, DWORD lowBit,
                                                       DWORD highBit, DWORD* value)
{
    HID_TRACE_SCOPE("QvAudioHidDevice::RegisterBitField");
    // Both positions end up below 32 and the field holds at least one bit, which the shifts below
    // rely on.
    if ((width != 1 && width != 2 && width != 4) || highBit >= width * 8 || highBit < lowBit)
        return QVS_INVALID_BIT_FIELD;
    if (!value)
        return QVS_NULL_BUFFER;
    const DWORD fieldBits = highBit - lowBit + 1;
    // A 32-bit shift of a 32-bit value is undefined, so the full field gets its mask directly.
    // Bits 4 to 6 give 3 bits and mask 7.
    const DWORD fieldMask = fieldBits >= 32 ? 0xFFFFFFFFu : ((1u << fieldBits) - 1);
    if (direction == QV_DIRECTION_WRITE && (*value & ~fieldMask) != 0)
        return QVS_INVALID_BIT_FIELD_VALUE;
    if (direction > QV_DIRECTION_WRITE)
        return QVS_INVALID_OPERATION;
    BYTE bytes[4] = {};
    QvAudioHidDevStatus status = RegisterRead(address, width, bytes, width, nullptr);
    if (status != QVS_OK)
        return status;
    DWORD registerValue = 0;
    // The lowest address holds the lowest byte: 0x34, 0x12 becomes 0x1234.
    for (DWORD i = 0; i < width; ++i)
        registerValue |= (DWORD)bytes[i] << (8 * i);
    if (direction == QV_DIRECTION_READ) {
        *value = (registerValue >> lowBit) & fieldMask;
        return QVS_OK;
    }
    // Writing 2 to bits 4 to 6 of 0x5A clears 0x70, leaving 0x0A, and gives 0x2A.
    registerValue = (registerValue & ~(fieldMask << lowBit)) | (*value << lowBit);
    for (DWORD i = 0; i < width; ++i)
        bytes[i] = (BYTE)(registerValue >> (8 * i));
    return RegisterWrite(address, width, bytes, width, nullptr);
}

QvAudioHidDevStatus QvAudioHidDevice::RegisterReadBits(DWORD address, DWORD lowBit, DWORD highBit, BYTE* value)
{
    if (!value)
        return QVS_NULL_BUFFER;
    DWORD field = 0;
    QvAudioHidDevStatus status = RegisterBitField(QV_DIRECTION_READ, address, 1, lowBit, highBit, &field);
    if (status == QVS_OK)
        *value = (BYTE)field;
    return status;
}

QvAudioHidDevStatus QvAudioHidDevice::RegisterWriteBits(DWORD address, DWORD lowBit, DWORD highBit, BYTE value)
{
    DWORD field = value;
    return RegisterBitField(QV_DIRECTION_WRITE, address, 1, lowBit, highBit, &field);
}

QvAudioHidDevStatus QvAudioHidDevice::RegisterReadBit(DWORD address, DWORD bit, BYTE* value)
{
    return RegisterReadBits(address, bit, bit, value);
}

QvAudioHidDevStatus QvAudioHidDevice::RegisterWriteBit(DWORD address, DWORD bit, BYTE value)
{
    return RegisterWriteBits(address, bit, bit, value);
}

QvAudioHidDevStatus QvAudioHidDevice::RegisterSetBit(DWORD address, DWORD bit)
{
    return RegisterWriteBit(address, bit, 1);
}

QvAudioHidDevStatus QvAudioHidDevice::RegisterClearBit(DWORD address, DWORD bit)
{
    return RegisterWriteBit(address, bit, 0);
}
