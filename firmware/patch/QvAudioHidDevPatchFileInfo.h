// What the analysis of a patch file found: its counts, the device it targets and the EEPROM layout
// fields it carries.
#pragma once

#include <windows.h>

// File types the analysis tells apart.
enum : DWORD {
    QV_FILE_DEFAULT = 0,       // a Tarn patch or a plain image
    QV_FILE_VELM_IMAGE = 1,
    QV_FILE_VELM_PATCH = 2,
    QV_FILE_RUSK = 3,
    QV_FILE_SORB = 4,
    QV_FILE_HESK = 5,
    QV_FILE_GILT = 6,
    QV_FILE_PROW = 7,
    QV_FILE_MUNE = 8,
};

#pragma pack(push, 1)
struct QvAudioHidDevPatchFileInfo {
    DWORD recordSize;          // set by the caller; at most this many bytes are copied back
    DWORD s3Records;
    DWORD s7Records;
    DWORD dataBytes;
    DWORD highestAddress;
    DWORD reserved1[2];
    DWORD magicCount;          // 0x4C bytes at the places a valid image marks
    LONG targetDeviceType;
    BYTE layoutVersion;
    BYTE layoutSignature;
    WORD vendorId;
    WORD productId;
    WORD revisionId;
    WORD serialAddress;
    BYTE serialLength;
    BYTE reserved2;
    DWORD fileType;
    DWORD reserved3;
};
#pragma pack(pop)

static_assert(sizeof(QvAudioHidDevPatchFileInfo) == 56, "the patch-file record keeps its size");
