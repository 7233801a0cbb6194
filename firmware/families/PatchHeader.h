// The EEPROM header fields the family updates weigh against the file's layout fields.
#pragma once

#include "firmware/core/QvAudioHidDevice.h"
#include "firmware/eeprom/EepromLayout.h"
#include "firmware/patch/QvAudioHidDevPatchFileInfo.h"

struct QvPatchHeader {
    BYTE signature;
    BYTE version;
    BYTE applicationStatus;
    WORD serialAddress;
};

inline bool IsLayoutSignature(BYTE c)
{
    return c == 's' || c == 'S';
}

// The file carries a layout of its own.
inline bool FileHasLayout(const QvAudioHidDevPatchFileInfo& file)
{
    return IsLayoutSignature(file.layoutSignature) && file.layoutVersion != 0;
}

inline QvAudioHidDevStatus ReadPatchHeader(IQvAudioHidDev* device, QvPatchHeader* header)
{
    BYTE bytes[QV_EEPROM_HEADER_BYTES] = {};
    QvAudioHidDevStatus status = device->EepromRead(EE_HEADER, sizeof(bytes), bytes, sizeof(bytes), nullptr);
    header->signature = bytes[HDR_LAYOUT_SIGNATURE];
    header->version = bytes[HDR_LAYOUT_VERSION];
    header->applicationStatus = bytes[HDR_APPLICATION_STATUS];
    header->serialAddress = (WORD)(bytes[HDR_SERIAL_ADDRESS] | (bytes[HDR_SERIAL_ADDRESS + 1] << 8));
    return status;
}

inline QvAudioHidDevStatus WriteEepromByte(IQvAudioHidDev* device, DWORD address, BYTE value)
{
    return device->EepromWrite(address, 1, &value, 1, nullptr);
}

// The analysis record copied to a caller's record of at most its size.
inline void CopyFileInfo(const QvAudioHidDevPatchFileInfo& file, QvAudioHidDevTransferResult* result)
{
    if (!result)
        return;
    DWORD size = result->recordSize < sizeof(file) ? result->recordSize : (DWORD)sizeof(file);
    DWORD recordSize = result->recordSize;
    memcpy(result, &file, size);
    result->recordSize = recordSize;
}
