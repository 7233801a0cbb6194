// The memory maps of the codec families: one row per memory type, saying what a transfer may
// reach and how its reports are laid out. Each device object works on its own copy.
#pragma once

#include <windows.h>

enum : DWORD {
    QV_ACCESS_READ = 1,
    QV_ACCESS_WRITE = 2,
    QV_ACCESS_OPTIONS = 4,   // the header carries option bits instead of an address
};

enum : DWORD {
    QV_MEMORY_EEPROM = 0,
    QV_MEMORY_REGISTER = 1,
    QV_MEMORY_SPACE2 = 2,
    QV_MEMORY_SPACE3 = 3,
    QV_MEMORY_SPACE4 = 4,
    QV_MEMORY_OTP = 5,
    QV_MEMORY_TYPES = 6,
};

struct QvMemoryMapRow {
    DWORD memoryType;
    DWORD access;
    DWORD firstAddress;
    DWORD lastAddress;
    DWORD size;
    DWORD endLimit;       // the highest address a transfer may reach
    BYTE outputReportId;
    BYTE inputReportId;
    BYTE further;         // 1 or 2; the transfer engine does not use it
    BYTE maxData;         // data bytes per report
    BYTE outputDataOffset;
    BYTE inputDataOffset;
    BYTE reserved[2];
    DWORD writeDelayMs;
    DWORD readDelayMs;
};

static_assert(sizeof(QvMemoryMapRow) == 40, "a map row keeps its size");

// The maps of the Tarn and Sorb codecs (A), of the Velm codec (B) and of the later chips (C).
extern const QvMemoryMapRow QV_MAP_A[QV_MEMORY_TYPES];
extern const QvMemoryMapRow QV_MAP_B[QV_MEMORY_TYPES];
extern const QvMemoryMapRow QV_MAP_C[QV_MEMORY_TYPES];
