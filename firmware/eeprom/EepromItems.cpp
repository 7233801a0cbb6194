// The layout table as the device sees it: entries, the computed text-signature entry, the active
// patch partition, and the cached header.
#include "firmware/core/HidLibTrace.h"
#include "firmware/core/QvAudioHidDevice.h"
#include "firmware/eeprom/EepromLayout.h"

#include <string.h>

namespace {
// Answers questions about the EEPROM layout from the register table, reading the device where the
// table holds only an address. A marker byte of 'P' shows that a partition holds a patch, and both
// the patch count and the choice of the active partition rest on it. The text signature is
// searched for on first use and then kept in the table.
const DWORD PARTITION_MARKERS[3] = {QV_REG_PARTITION1_MARKER, QV_REG_PARTITION2_MARKER, QV_REG_PARTITION3_MARKER};
} // namespace

LONG QvAudioHidDevice::GetRegisterTableEntry(DWORD index)
{
    if (index >= QV_REGISTER_ENTRIES)
        return -1;
    if (index == QV_REG_TEXT_SIGNATURE)
        return TextSignatureAddress();
    return m_registers[index];
}

LONG QvAudioHidDevice::TextSignatureAddress()
{
    HID_TRACE_SCOPE("QvAudioHidDevice::TextSignatureAddress");
    if (m_textSignatureKnown)
        return m_registers[QV_REG_TEXT_SIGNATURE];
    // This answer is not cached, so a call made before AutoConfigure has set both flags does not
    // block a later search.
    if (m_registers[QV_REG_PATCH_PRESENT] != 1 || m_registers[QV_REG_EEPROM_VALID] != 1)
        return -1;
    LONG found = -1;
    DWORD pointer = 0;
    char text[QV_DEVICE_TEXT_MAX_CHARS + 1] = {};
    if (m_registers[QV_REG_DEVICE_TEXT_POINTER] >= 0 &&
        UsbStringGetPointer((DWORD)m_registers[QV_REG_DEVICE_TEXT_POINTER], &pointer) == QVS_OK &&
        EepromReadText(pointer, text, sizeof(text)) == QVS_OK && pointer != 0) {
        // Steps over the text and its terminator: a 4-character text at 0x200 puts the mark at
        // 0x205 and the result at 0x207.
        DWORD after = pointer + (DWORD)strlen(text) + 1;
        BYTE mark[3] = {};
        if (EepromRead(after, 3, mark, sizeof(mark), nullptr) == QVS_OK && mark[0] == 'Q' && mark[1] == 'V')
            found = (LONG)(after + 2);
    }
    m_registers[QV_REG_TEXT_SIGNATURE] = found;
    m_textSignatureKnown = TRUE;
    return found;
}

LONG QvAudioHidDevice::PartitionItemAddress(DWORD item)
{
    HID_TRACE_SCOPE("QvAudioHidDevice::PartitionItemAddress");
    // Partition 1's items sit at index item itself, while those of the other two follow their
    // markers. Partition 1 is kept when its marker is absent, unreadable or 'P'.
    LONG chosen = m_registers[item];
    BYTE marker = 0;
    LONG first = m_registers[QV_REG_PARTITION1_MARKER];
    if (first < 0 || EepromRead((DWORD)first, 1, &marker, 1, nullptr) != QVS_OK || marker == EE_PATCH_MARK)
        return chosen;
    LONG second = m_registers[QV_REG_PARTITION2_MARKER];
    LONG third = m_registers[QV_REG_PARTITION3_MARKER];
    if (second >= 0 && EepromRead((DWORD)second, 1, &marker, 1, nullptr) == QVS_OK && marker == EE_PATCH_MARK)
        chosen = m_registers[QV_REG_PARTITION2_MARKER + item];
    else if (third >= 0 && EepromRead((DWORD)third, 1, &marker, 1, nullptr) == QVS_OK && marker == EE_PATCH_MARK)
        chosen = m_registers[QV_REG_PARTITION3_MARKER + item];
    // Falls back to partition 1 when the active partition has no such item.
    return chosen == -1 ? m_registers[item] : chosen;
}

QvAudioHidDevStatus QvAudioHidDevice::DeviceGetPatchCount(DWORD* count)
{
    HID_TRACE_SCOPE("QvAudioHidDevice::DeviceGetPatchCount");
    if (!count)
        return QVS_NULL_POINTER;
    *count = 0;
    for (DWORD entry : PARTITION_MARKERS) {
        BYTE marker = 0;
        if (m_registers[entry] >= 0 && EepromRead((DWORD)m_registers[entry], 1, &marker, 1, nullptr) == QVS_OK &&
            marker == EE_PATCH_MARK)
            ++*count;
    }
    return QVS_OK;
}

QvAudioHidDevStatus QvAudioHidDevice::EepromGetConfiguration(BYTE* header, DWORD size)
{
    HID_TRACE_SCOPE("QvAudioHidDevice::EepromGetConfiguration");
    if (!header)
        return QVS_NULL_BUFFER;
    if (size == 0)
        return QVS_ZERO_BUFFER_SIZE;
    if (size < QV_EEPROM_HEADER_BYTES)
        return QVS_BUFFER_TOO_SMALL;
    memcpy(header, m_header, QV_EEPROM_HEADER_BYTES);
    return QVS_OK;
}
