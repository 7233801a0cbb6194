// The signature table: per device type, the HID identity that tells a codec family (usage, report
// lengths, the text of HID string 41) and how its memory reports are built.
#pragma once

#include "firmware/transport/MemoryMap.h"

enum : DWORD {
    QV_PROTOCOL_HEADER_MASK = 0x0F,  // address-header format of memory reports
    QV_PROTOCOL_ALWAYS_REPLY = 0x10, // every report is answered
    QV_PROTOCOL_CHECKSUM = 0x20,     // each report ends with a checksum byte
    QV_PROTOCOL_FORCED_TYPE = 0x40,  // a Velm sending the Tarn's reports (its type forced by discovery)
};

enum : DWORD {
    QV_HEADER_ADDRESS13 = 0,   // byte 1 address bits 8-12, byte 2 bits 0-7
    QV_HEADER_COUNTED = 1,     // count and 16-bit address, or option bits
};

// Indexes of the command bits.
enum { QV_CMD_WRITE = 0, QV_CMD_TYPE3 = 1, QV_CMD_TYPE0 = 2, QV_CMD_TYPE5 = 3 };

struct QvHidDeviceSignature {
    LONG deviceType;
    DWORD protocolFlags;
    const QvMemoryMapRow* memoryMap;
    BYTE commandBits[4];
    USHORT usagePage;
    USHORT usage;
    USHORT featureLength;
    USHORT inputLength;
    USHORT outputLength;
    const wchar_t* signature;
    DWORD compareChars;
    BOOL required;
};

extern const QvHidDeviceSignature QV_SIGNATURES[9];
