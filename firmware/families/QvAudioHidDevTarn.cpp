// The Tarn codec: fixed versions and model number, reset through a register bit, and its update
// (the built-in boot patch first, TarnBootPatch.cpp).
#include "firmware/families/EepromChipPatch.h"
#include "firmware/families/QvAudioHidDevFamilies.h"

#include "firmware/core/HidLibTrace.h"

#include <stdio.h>
#include <string.h>

namespace {

// Answers the version, code and number queries from constants without touching the device, so they
// do not depend on a successful attach. The text getters share CopyText for their buffer checks.
// Reset and update do reach the device, one through a register bit and the other through
// PatchEepromChip.
const DWORD TARN_RESET_REGISTER = 0x1671;
const DWORD TARN_RESET_BIT = 7;
const DWORD TARN_CHIP_VERSION = 0xB0;
// The same version as the text below, which is written in hexadecimal: 51 is 0x33. Change both
// together.
const BYTE TARN_FIRMWARE_VERSION[4] = {0, 51, 0, 0};
const char TARN_FIRMWARE_TEXT[] = "00.33.00.00";
const char TARN_CHIP_CODE[] = "QVTarn";

// A failed check leaves the buffer untouched.
QvAudioHidDevStatus CopyText(const char* text, char* buffer, DWORD size)
{
    if (!buffer)
        return QVS_NULL_BUFFER;
    if (size == 0)
        return QVS_ZERO_BUFFER_SIZE;
    // The size must leave room for the terminator, which strcpy writes as well: the six characters
    // of the chip code need 7 bytes, and 6 are refused.
    if (size <= strlen(text))
        return QVS_BUFFER_TOO_SMALL;
    strcpy(buffer, text);
    return QVS_OK;
}

} // namespace

QvAudioHidDevTarn::QvAudioHidDevTarn(LONG deviceType, DWORD, const QvAudioHidDevInfo* info)
{
    HID_TRACE_SCOPE("QvAudioHidDevTarn::QvAudioHidDevTarn");
    if (Attach(deviceType, info) != QVS_OK)
        return;
    // The chip answers its first register read before the EEPROM is looked at.
    BYTE first = 0;
    // Value and status are both ignored; configuration goes on even if this read fails.
    RegisterReadByte(0, &first);
    AutoConfigure();
}

QvAudioHidDevStatus QvAudioHidDevTarn::DeviceReset()
{
    HID_TRACE_SCOPE("QvAudioHidDevTarn::DeviceReset");
    // Without the capability the register is not touched.
    if (!m_resetCapable)
        return QVS_NOT_IMPLEMENTED;
    return RegisterSetBit(TARN_RESET_REGISTER, TARN_RESET_BIT);
}

QvAudioHidDevStatus QvAudioHidDevTarn::EepromPatch(DWORD options, const wchar_t* path,
                                                   QvAudioHidDevTransferResult* result)
{
    HID_TRACE_SCOPE("QvAudioHidDevTarn::EepromPatch");
    // Sorb passes FALSE where this passes TRUE. The end limit is the map's current one.
    const QvEepromChipRules rules = {QV_TYPE_TARN, TRUE, m_memoryMap[QV_MEMORY_EEPROM].endLimit};
    return PatchEepromChip(this, rules, options, path, result);
}

QvAudioHidDevStatus QvAudioHidDevTarn::DeviceGetFirmwareVersionString(char* buffer, DWORD size)
{
    return CopyText(TARN_FIRMWARE_TEXT, buffer, size);
}

QvAudioHidDevStatus QvAudioHidDevTarn::DeviceGetChipVersionString(char* buffer, DWORD size)
{
    char text[4];
    // Gives B0: two characters and a terminator, which fit the four bytes.
    snprintf(text, sizeof(text), "%02X", (unsigned)TARN_CHIP_VERSION);
    return CopyText(text, buffer, size);
}

QvAudioHidDevStatus QvAudioHidDevTarn::DeviceGetChipCodeString(char* buffer, DWORD size)
{
    return CopyText(TARN_CHIP_CODE, buffer, size);
}

QvAudioHidDevStatus QvAudioHidDevTarn::DeviceGetFirmwareVersion(BYTE version[4])
{
    if (!version)
        return QVS_NULL_POINTER;
    // The size is taken from the constant because the array parameter is really a pointer, whose
    // sizeof would not be the array's.
    memcpy(version, TARN_FIRMWARE_VERSION, sizeof(TARN_FIRMWARE_VERSION));
    return QVS_OK;
}

QvAudioHidDevStatus QvAudioHidDevTarn::DeviceGetChipVersion(DWORD* version)
{
    if (!version)
        return QVS_NULL_POINTER;
    *version = TARN_CHIP_VERSION;
    return QVS_OK;
}

QvAudioHidDevStatus QvAudioHidDevTarn::DeviceGetChipNumber(DWORD* number)
{
    if (!number)
        return QVS_NULL_POINTER;
    *number = QV_TARN_MODEL_NUMBER;
    return QVS_OK;
}
