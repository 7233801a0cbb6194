// The Rusk codec: its firmware generation decides the EEPROM payload and the chip version.
#include "firmware/families/QvAudioHidDevFamilies.h"

#include "firmware/core/HidLibTrace.h"

#include <string.h>

namespace {

// Sorts the chip into a firmware generation once, in the constructor, and keeps the answer in two
// flags. The flags decide whether EEPROM reports are widened to 32 bytes, and DeviceGetChipVersion
// later maps them to 0xB0, 0xA1 or 0. The patch state entry is filled before AutoConfigure runs,
// and the EEPROM-aware entry is tested after it.
const char FIRMWARE_15[] = "00.15.00.00";
const char FIRMWARE_7[] = "00.07.00.00";
const LONG FIRMWARE_7_PATCH_STATE = 5434;
const DWORD FIRMWARE_TEXT_CHARS = 32;
const DWORD PATCH_TEXT_CHARS = 16;
const char NO_PATCH_TEXT[] = "00-00-00";
const DWORD RUSK_BASE_NUMBER = 73400;

} // namespace

QvAudioHidDevRusk::QvAudioHidDevRusk(LONG deviceType, DWORD, const QvAudioHidDevInfo* info)
{
    HID_TRACE_SCOPE("QvAudioHidDevRusk::QvAudioHidDevRusk");
    if (Attach(deviceType, info) != QVS_OK)
        return;
    char firmware[FIRMWARE_TEXT_CHARS] = {};
    if (DeviceGetFirmwareVersionString(firmware, sizeof(firmware)) == QVS_OK) {
        // Comparing text works as comparing versions because the fields have a fixed width. The
        // higher version is tested first, since its text would pass the lower test too.
        if (_stricmp(firmware, FIRMWARE_15) >= 0) {
            m_firmware15 = TRUE;
        } else if (_stricmp(firmware, FIRMWARE_7) >= 0) {
            m_firmware7 = TRUE;
            m_registers[QV_REG_PATCH_STATE] = FIRMWARE_7_PATCH_STATE;
        }
    }
    AutoConfigure();
    if (m_registers[QV_REG_EEPROM_AWARE] != 1)
        return;
    BOOL widen = m_firmware15;
    // Firmware 7 needs more proof: a patch text above 00-00-00, the mark byte, and a nonzero value
    // in the two bytes after it. The mark followed by 00 01 widens, by 00 00 does not.
    if (!widen && m_firmware7) {
        char patch[PATCH_TEXT_CHARS] = {};
        BYTE marker[3] = {};
        widen = DeviceGetPatchVersionString(patch, sizeof(patch)) == QVS_OK && strcmp(patch, NO_PATCH_TEXT) > 0 &&
                EepromRead(EE_PATCH_MARKER, 3, marker, 3, nullptr) == QVS_OK && marker[0] == EE_PATCH_MARK &&
                (marker[1] | marker[2]) != 0;
    }
    if (widen)
        WidenEepromPayload();
}

BOOL QvAudioHidDevRusk::TakesFileType(DWORD fileType)
{
    return fileType == QV_FILE_RUSK;
}

QvAudioHidDevStatus QvAudioHidDevRusk::DeviceGetChipCodeString(char* buffer, DWORD size)
{
    return QvAudioHidDevice::DeviceGetChipCodeString(buffer, size);
}

QvAudioHidDevStatus QvAudioHidDevRusk::DeviceGetChipVersion(DWORD* version)
{
    if (!version)
        return QVS_NULL_POINTER;
    *version = m_firmware15 ? 0xB0 : m_firmware7 ? 0xA1 : 0;
    return QVS_OK;
}

QvAudioHidDevStatus QvAudioHidDevRusk::DeviceGetChipNumber(DWORD* number)
{
    HID_TRACE_SCOPE("QvAudioHidDevRusk::DeviceGetChipNumber");
    if (!number)
        return QVS_NULL_POINTER;
    // The fallback 9 lies above 8, so an unreadable revision gives the base number 73400; a
    // fallback of 0 would be reported as 74121.
    const LONG revision = ChipRevision(9);
    if (revision == 0)
        *number = 74121;
    else if (revision == 7)
        *number = 74122;
    else
        *number = RUSK_BASE_NUMBER + (revision <= 8 ? revision : 0);
    return QVS_OK;
}
