// The Kesh's versions and texts, taken from its companion chip when it has one, and the companion's
// RAM patch, which the Velm branch's register-window engine carries out over the Kesh's registers.
#include "firmware/kesh/QvAudioHidDevKesh.h"

#include "firmware/core/HidLibTrace.h"
#include "firmware/families/QvAudioHidDevFamilies.h"

#include <stdio.h>
#include <string.h>

namespace {

const DWORD MIN_VERSION_TEXT = 28;
const WORD COMPANION_MAJOR = 0x1002;
const WORD COMPANION_MINOR = 0x1001;
const WORD COMPANION_PATCH_VERSION[3] = {5508, 5509, 5510};
const DWORD COMPANION_EEPROM = 0;          // the register window's memory kind
const DWORD DEVICE_TEXT_POINTER = 32;
const DWORD PRODUCT_TEXT_OFFSET = 46;      // after the companion's I2C address
const DWORD COMPANION_TEXT_BYTES = 100;
const char PATCH_FILE_SUFFIX[] = ".ptc";
const BYTE FIRST_NUMBER_LIMIT = 2;

// Besides checking the buffer it empties it, so a version read that fails later leaves an empty
// string and not old text.
QvAudioHidDevStatus CheckVersionText(char* buffer, DWORD size)
{
    if (!buffer)
        return QVS_NULL_BUFFER;
    if (size == 0)
        return QVS_ZERO_BUFFER_SIZE;
    if (size < MIN_VERSION_TEXT)
        return QVS_BUFFER_TOO_SMALL;
    buffer[0] = 0;
    return QVS_OK;
}

} // namespace

// The companion object runs the transfer with this Kesh as its device. It dereferences
// m_companion, so HasCompanion must have returned true first.
QvAudioHidDevStatus QvAudioHidDevKesh::CompanionEeprom(DWORD address, DWORD count, BYTE* buffer)
{
    return m_companion->RegIoTransfer(this, QV_DIRECTION_READ, COMPANION_EEPROM, 0, address, count, buffer, count,
                                      nullptr);
}

QvAudioHidDevStatus QvAudioHidDevKesh::DeviceGetFirmwareVersionString(char* buffer, DWORD size)
{
    HID_TRACE_SCOPE("QvAudioHidDevKesh::DeviceGetFirmwareVersionString");
    QvAudioHidDevStatus status = CheckVersionText(buffer, size);
    if (status != QVS_OK)
        return status;
    BYTE v[4] = {};
    if (HasCompanion()) {
        status = RegRead(COMPANION_MAJOR, &v[0]);
        if (status == QVS_OK)
            status = RegRead(COMPANION_MINOR, &v[1]);
    } else {
        status = DeviceGetFirmwareVersion(v);
    }
    if (status == QVS_OK)
        snprintf(buffer, size, "%d.%d.%d.%d", v[0], v[1], v[2], v[3]);
    return status;
}

// Reports the Kesh's own version even when a companion is present, unlike
// DeviceGetFirmwareVersionString.
QvAudioHidDevStatus QvAudioHidDevKesh::DeviceGetFirmwareVersionText(char* buffer, DWORD size)
{
    HID_TRACE_SCOPE("QvAudioHidDevKesh::DeviceGetFirmwareVersionText");
    QvAudioHidDevStatus status = CheckVersionText(buffer, size);
    BYTE v[4] = {};
    if (status == QVS_OK)
        status = DeviceGetFirmwareVersion(v);
    if (status == QVS_OK)
        snprintf(buffer, size, "%d.%d.%d.%d", v[0] < FIRST_NUMBER_LIMIT ? v[0] : FIRST_NUMBER_LIMIT, 0, 0, 0);
    return status;
}

QvAudioHidDevStatus QvAudioHidDevKesh::DeviceGetPatchVersionString(char* buffer, DWORD size)
{
    HID_TRACE_SCOPE("QvAudioHidDevKesh::DeviceGetPatchVersionString");
    if (!HasCompanion())
        return QvAudioHidDevice::DeviceGetPatchVersionString(buffer, size);
    QvAudioHidDevStatus status = CheckVersionText(buffer, size);
    BYTE v[3] = {};
    // The status is part of the loop condition, so a refused buffer causes no register read and
    // the first failed read ends the loop.
    for (DWORD i = 0; i < 3 && status == QVS_OK; ++i)
        status = RegRead(COMPANION_PATCH_VERSION[i], &v[i]);
    if (status == QVS_OK)
        snprintf(buffer, size, "%02X-%02X-%02X", v[0], v[1], v[2]);
    return status;
}

// The companion's patch file is named after the device text its EEPROM points at.
QvAudioHidDevStatus QvAudioHidDevKesh::DeviceGetDeviceString(char* buffer, DWORD size)
{
    HID_TRACE_SCOPE("QvAudioHidDevKesh::DeviceGetDeviceString");
    if (!buffer)
        return QVS_NULL_BUFFER;
    if (size == 0)
        return QVS_ZERO_BUFFER_SIZE;
    buffer[0] = 0;
    // Having no companion is not an error here: the caller gets success and an empty string, so it
    // must test the text and not only the status.
    if (!HasCompanion())
        return QVS_OK;
    BYTE pointer[2] = {};
    QvAudioHidDevStatus status = CompanionEeprom(DEVICE_TEXT_POINTER, sizeof(pointer), pointer);
    // The extra byte stays zero and ends the text even if all 100 bytes read are non-zero; strlen
    // below relies on it.
    char text[COMPANION_TEXT_BYTES + 1] = {};
    // The pointer is stored low byte first: bytes 0x34 and 0x12 lead to address 0x1234.
    if (status == QVS_OK)
        status = CompanionEeprom(pointer[0] | (pointer[1] << 8), COMPANION_TEXT_BYTES, (BYTE*)text);
    if (status != QVS_OK)
        return status;
    const size_t length = strlen(text);
    // The suffix size already counts the terminator, so a text of 8 characters needs 8 + 5 = 13
    // bytes. A smaller buffer is refused and stays empty.
    if (length + sizeof(PATCH_FILE_SUFFIX) > size)
        return QVS_BUFFER_TOO_SMALL;
    memcpy(buffer, text, length);
    memcpy(buffer + length, PATCH_FILE_SUFFIX, sizeof(PATCH_FILE_SUFFIX));
    return QVS_OK;
}

QvAudioHidDevStatus QvAudioHidDevKesh::DeviceGetProductString(wchar_t* buffer, DWORD count)
{
    HID_TRACE_SCOPE("QvAudioHidDevKesh::DeviceGetProductString");
    if (!HasCompanion())
        return QvAudioHidDevice::DeviceGetProductString(buffer, count);
    if (!buffer)
        return QVS_NULL_BUFFER;
    if (count == 0)
        return QVS_ZERO_BUFFER_SIZE;
    BYTE text[COMPANION_TEXT_BYTES + 1] = {};
    // The text's place depends on the I2C address the probe found: 0x14 gives 20 + 46 = 66, and
    // 0x54 gives 84 + 46 = 130. HasCompanion above must therefore have run first.
    QvAudioHidDevStatus status = CompanionEeprom(m_companionAddress + PRODUCT_TEXT_OFFSET, COMPANION_TEXT_BYTES, text);
    if (status != QVS_OK)
        return status;
    // The text is cut at its last space, dropping the final word: "Audio Chip 12" becomes "Audio
    // Chip". A text without a space is kept whole.
    DWORD length = (DWORD)strlen((const char*)text);
    for (DWORD i = length; i > 0; --i)
        if (text[i - 1] == ' ') {
            length = i - 1;
            break;
        }
    // A long name is shortened, not refused, and one place is kept for the terminator: a count of
    // 5 leaves 4 characters.
    if (length >= count)
        length = count - 1;
    for (DWORD i = 0; i < length; ++i)
        buffer[i] = text[i];
    buffer[length] = 0;
    return QVS_OK;
}

// Checks the companion, the options and the path before the preparation step, so a request that
// cannot be carried out never reaches the device's EEPROM preparation.
QvAudioHidDevStatus QvAudioHidDevKesh::CompanionPatch(DWORD options, const wchar_t* path,
                                                      QvAudioHidDevTransferResult* result)
{
    HID_TRACE_SCOPE("QvAudioHidDevKesh::CompanionPatch");
    if (!HasCompanion())
        return QVS_DEVICE_NOT_FOUND;
    if (!(options & (QV_PATCH_PROGRAM | QV_PATCH_VERIFY)))
        return QVS_INVALID_OPERATION;
    if (!path)
        return QVS_INVALID_PATCH_FILE;
    QvAudioHidDevStatus status = EepromPrepareForPatch();
    if (status != QVS_OK)
        return status;
    // The companion object runs the patch, so it is lent the Kesh's progress callback and user
    // data for the duration. The callback it had is put back whether or not the patch succeeds.
    QvProgressCallback previous = m_companion->SetProgressCallback(m_progressCallback, m_callbackUserData);
    status = m_companion->RegisterMemoryPatch(this, COMPANION_EEPROM, options, path, nullptr, 0, result);
    m_companion->SetProgressCallback(previous, 0);
    return status;
}
