// Firmware, patch and chip versions, their text forms, and the device text of a partition.
#include "firmware/core/HidLibTrace.h"
#include "firmware/core/QvAudioHidDevice.h"
#include "firmware/eeprom/EepromLayout.h"

#include <stdio.h>
#include <string.h>

namespace {

// Reads the firmware, patch and chip versions and the device text of a partition, and formats the
// versions as short strings. The addresses come from m_registers, where a negative entry means the
// item is not present; the caller then gets zeros or an empty text with success. The string
// getters share one path: CheckText validates and empties the buffer, a getter fetches the bytes,
// and Format turns the snprintf result into a status. Partition lookups fall back to the first
// partition's entry when the wanted one is not marked as patched.
const DWORD FIRMWARE_VERSION_BYTES = 16;
// Stricter than the format needs: four hex pairs with three dots take 11 characters and a
// terminator.
const DWORD MIN_FIRMWARE_TEXT = 28;
// Three hex pairs, two dashes and the terminator: 6 + 2 + 1 = 9.
const DWORD MIN_PATCH_TEXT = 9;
const DWORD MIN_CHIP_VERSION_TEXT = 3;
// The prefix "QV", five digits and the terminator: 2 + 5 + 1 = 8.
const DWORD MIN_CHIP_CODE_TEXT = 8;

// The values are indexes into m_registers, not EEPROM addresses. Row 0 belongs to partition 1, so
// callers subtract one.
const DWORD PARTITION_ENTRIES[3][3] = {
    // marker, text pointer, patch version
    {QV_REG_PARTITION1_MARKER, QV_REG_DEVICE_TEXT_POINTER, QV_REG_PATCH_VERSION},
    {QV_REG_PARTITION2_MARKER, QV_REG_PARTITION2_TEXT, QV_REG_PARTITION2_VERSION},
    {QV_REG_PARTITION3_MARKER, QV_REG_PARTITION3_TEXT, QV_REG_PARTITION3_VERSION},
};

// The buffer is emptied only after all checks pass; one that is too small is left untouched. Once
// this succeeds, a later failure in the caller finds an empty string in place.
QvAudioHidDevStatus CheckText(char* buffer, DWORD size, DWORD minimum)
{
    if (!buffer)
        return QVS_NULL_BUFFER;
    if (size == 0)
        return QVS_ZERO_BUFFER_SIZE;
    if (size < minimum)
        return QVS_BUFFER_TOO_SMALL;
    buffer[0] = 0;
    return QVS_OK;
}

// snprintf returns the length the full text would have, without the terminator. A result equal to
// size therefore already means a cut text: 11 characters need a size of at least 12.
QvAudioHidDevStatus Format(char* buffer, DWORD size, int written)
{
    return written < 0 || (DWORD)written >= size ? QVS_SYSTEM_ERROR : QVS_OK;
}

} // namespace

QvAudioHidDevStatus QvAudioHidDevice::DeviceGetFirmwareVersion(BYTE version[4])
{
    HID_TRACE_SCOPE("QvAudioHidDevice::DeviceGetFirmwareVersion");
    if (!version)
        return QVS_NULL_POINTER;
    memset(version, 0, 4);
    if (m_registers[QV_REG_FIRMWARE_VERSION] == -1)
        return QVS_OK;
    BYTE bytes[FIRMWARE_VERSION_BYTES] = {};
    QvAudioHidDevStatus status =
        RegisterRead((DWORD)m_registers[QV_REG_FIRMWARE_VERSION], sizeof(bytes), bytes, sizeof(bytes), nullptr);
    if (status != QVS_OK)
        return status;
    // Each pair of bytes is swapped, because the register holds two words low byte first: 01 02 03
    // 04 becomes 02 01 04 03.
    version[0] = bytes[1];
    version[1] = bytes[0];
    version[2] = bytes[3];
    version[3] = bytes[2];
    return QVS_OK;
}

// Only three bytes are read, so the fourth stays 0. A negative address is not an error and leaves
// the whole version zero.
QvAudioHidDevStatus QvAudioHidDevice::ReadPatchVersionAt(LONG address, BYTE version[4])
{
    memset(version, 0, 4);
    if (address < 0)
        return QVS_OK;
    return EepromRead((DWORD)address, 3, version, 3, nullptr);
}

QvAudioHidDevStatus QvAudioHidDevice::DeviceGetPatchVersion(BYTE version[4])
{
    HID_TRACE_SCOPE("QvAudioHidDevice::DeviceGetPatchVersion");
    if (!version)
        return QVS_NULL_POINTER;
    return ReadPatchVersionAt(PartitionItemAddress(QV_REG_PATCH_VERSION), version);
}

QvAudioHidDevStatus QvAudioHidDevice::DeviceGetChipVersion(DWORD* version)
{
    if (!version)
        return QVS_NULL_POINTER;
    *version = 0;
    return QVS_OK;
}

QvAudioHidDevStatus QvAudioHidDevice::DeviceGetChipNumber(DWORD* number)
{
    if (!number)
        return QVS_NULL_POINTER;
    *number = 0;
    return QVS_OK;
}

QvAudioHidDevStatus QvAudioHidDevice::DeviceGetChipRevision(DWORD* revision)
{
    HID_TRACE_SCOPE("QvAudioHidDevice::DeviceGetChipRevision");
    if (!revision)
        return QVS_NULL_POINTER;
    *revision = 0;
    // Without a revision register the answer is 0 with success, so 0 alone does not prove that the
    // chip was asked.
    if (m_registers[QV_REG_CHIP_REVISION] == -1)
        return QVS_OK;
    BYTE value = 0;
    QvAudioHidDevStatus status = RegisterReadByte((DWORD)m_registers[QV_REG_CHIP_REVISION], &value);
    *revision = value;
    return status;
}

QvAudioHidDevStatus QvAudioHidDevice::DeviceGetFirmwareVersionString(char* buffer, DWORD size)
{
    HID_TRACE_SCOPE("QvAudioHidDevice::DeviceGetFirmwareVersionString");
    QvAudioHidDevStatus status = CheckText(buffer, size, MIN_FIRMWARE_TEXT);
    BYTE v[4] = {};
    // Each step runs only if the one before succeeded, so the first failure is what the caller
    // sees.
    if (status == QVS_OK)
        status = DeviceGetFirmwareVersion(v);
    if (status == QVS_OK)
        status = Format(buffer, size, snprintf(buffer, size, "%02X.%02X.%02X.%02X", v[0], v[1], v[2], v[3]));
    return status;
}

QvAudioHidDevStatus QvAudioHidDevice::DeviceGetFirmwareVersionText(char* buffer, DWORD size)
{
    return DeviceGetFirmwareVersionString(buffer, size);
}

QvAudioHidDevStatus QvAudioHidDevice::DeviceGetPatchVersionString(char* buffer, DWORD size)
{
    HID_TRACE_SCOPE("QvAudioHidDevice::DeviceGetPatchVersionString");
    QvAudioHidDevStatus status = CheckText(buffer, size, MIN_PATCH_TEXT);
    BYTE v[4] = {};
    if (status == QVS_OK)
        status = DeviceGetPatchVersion(v);
    if (status == QVS_OK)
        status = Format(buffer, size, snprintf(buffer, size, "%02X-%02X-%02X", v[0], v[1], v[2]));
    return status;
}

QvAudioHidDevStatus QvAudioHidDevice::DeviceGetPartitionPatchVersionString(DWORD partition, char* buffer, DWORD size)
{
    HID_TRACE_SCOPE("QvAudioHidDevice::DeviceGetPartitionPatchVersionString");
    QvAudioHidDevStatus status = CheckText(buffer, size, MIN_PATCH_TEXT);
    if (status != QVS_OK)
        return status;
    // Checked after CheckText, so a wrong partition number also leaves an empty string.
    if (partition < 1 || partition > 3)
        return QVS_INVALID_PARAMETER;
    const DWORD* entries = PARTITION_ENTRIES[partition - 1];
    // The first partition's version is the fallback. It is replaced only if the wanted partition's
    // marker can be read and equals EE_PATCH_MARK and its version entry exists; a failed marker
    // read is not reported.
    LONG address = m_registers[QV_REG_PATCH_VERSION];
    BYTE marker = 0;
    if (m_registers[entries[0]] >= 0 && EepromRead((DWORD)m_registers[entries[0]], 1, &marker, 1, nullptr) == QVS_OK &&
        marker == EE_PATCH_MARK && m_registers[entries[2]] >= 0)
        address = m_registers[entries[2]];
    BYTE v[4] = {};
    if ((status = ReadPatchVersionAt(address, v)) != QVS_OK)
        return status;
    return Format(buffer, size, snprintf(buffer, size, "%02X-%02X-%02X", v[0], v[1], v[2]));
}

QvAudioHidDevStatus QvAudioHidDevice::DeviceGetChipVersionString(char* buffer, DWORD size)
{
    QvAudioHidDevStatus status = CheckText(buffer, size, MIN_CHIP_VERSION_TEXT);
    DWORD version = 0;
    if (status == QVS_OK)
        status = DeviceGetChipVersion(&version);
    if (status == QVS_OK)
        status = Format(buffer, size, snprintf(buffer, size, "%02X", (unsigned)(version & 0xFF)));
    return status;
}

QvAudioHidDevStatus QvAudioHidDevice::DeviceGetChipCodeString(char* buffer, DWORD size)
{
    QvAudioHidDevStatus status = CheckText(buffer, size, MIN_CHIP_CODE_TEXT);
    DWORD number = 0;
    if (status == QVS_OK)
        status = DeviceGetChipNumber(&number);
    if (status == QVS_OK)
        status = Format(buffer, size, snprintf(buffer, size, "QV%05lu", number));
    return status;
}

QvAudioHidDevStatus QvAudioHidDevice::DeviceGetPartitionText(DWORD partition, char* buffer, DWORD size)
{
    HID_TRACE_SCOPE("QvAudioHidDevice::DeviceGetPartitionText");
    if (!buffer)
        return QVS_NULL_BUFFER;
    if (size == 0)
        return QVS_ZERO_BUFFER_SIZE;
    buffer[0] = 0;
    if (partition > 3)
        return QVS_INVALID_PARAMETER;
    // Without a patch there is no device text to look up; the empty string is returned as success.
    if (m_registers[QV_REG_PATCH_PRESENT] != 1)
        return QVS_OK;
    LONG pointerAddress;
    // For partition 0, PartitionItemAddress makes the choice; 1 to 3 use the table row and the
    // marker test.
    if (partition == 0) {
        pointerAddress = PartitionItemAddress(QV_REG_DEVICE_TEXT_POINTER);
    } else {
        const DWORD* entries = PARTITION_ENTRIES[partition - 1];
        pointerAddress = m_registers[QV_REG_DEVICE_TEXT_POINTER];
        BYTE marker = 0;
        // The order matters: the entry is tested for a negative value before it is cast to an
        // unsigned address. If a condition fails, the first partition's pointer stays in use.
        if (m_registers[entries[0]] >= 0 &&
            EepromRead((DWORD)m_registers[entries[0]], 1, &marker, 1, nullptr) == QVS_OK && marker == EE_PATCH_MARK &&
            m_registers[entries[1]] >= 0)
            pointerAddress = m_registers[entries[1]];
    }
    if (pointerAddress < 0)
        return QVS_OK;
    DWORD pointer = 0;
    // The entry gives the place of a pointer, not of the text, so two reads follow. A pointer of
    // 0, 0xFF or 0xFFFF ends as an empty text in EepromReadText.
    QvAudioHidDevStatus status = UsbStringGetPointer((DWORD)pointerAddress, &pointer);
    return status != QVS_OK ? status : EepromReadText(pointer, buffer, size);
}

QvAudioHidDevStatus QvAudioHidDevice::EepromGetText(DWORD which, char* buffer, DWORD size)
{
    // Only text 0 exists; for other values the buffer is not touched.
    if (which != 0)
        return QVS_INVALID_PARAMETER;
    return DeviceGetPartitionText(0, buffer, size);
}

QvAudioHidDevStatus QvAudioHidDevice::DeviceGetDeviceString(char* buffer, DWORD size)
{
    return DeviceGetPartitionText(0, buffer, size);
}
