// The three family memory maps. Map B lets the Velm codec move 32 EEPROM and OTP bytes per report
// where map C moves one; the rest is the same.
#include "firmware/transport/MemoryMap.h"

namespace {
// Short names for the access column: R or RW decides which directions a transfer may take, OPT how
// a counted header is filled.
const DWORD R = QV_ACCESS_READ;
const DWORD RW = QV_ACCESS_READ | QV_ACCESS_WRITE;
const DWORD OPT = QV_ACCESS_OPTIONS;
} // namespace

// Rows are indexed by memory type, so their order must follow the type numbers. Type 5 has no
// access bit, which refuses both directions. In row 1 a transfer may start as high as 0x1BFF and
// run on to 0x1FFF.
const QvMemoryMapRow QV_MAP_A[QV_MEMORY_TYPES] = {
    {0, R, 0x0000, 0x1FFF, 0x2000, 0x1FFF, 8, 9, 1, 1, 4, 2, {0, 0}, 0, 0},
    {1, RW, 0x0000, 0x1BFF, 0x1C00, 0x1FFF, 8, 9, 1, 1, 4, 2, {0, 0}, 0, 0},
    {2, R, 0x1C00, 0x7BFF, 0x6000, 0x1FFF, 8, 9, 1, 1, 4, 2, {0, 0}, 0, 0},
    {3, RW | OPT, 0x0000, 0x27FF, 0x2800, 0x1FFF, 8, 9, 2, 2, 3, 1, {0, 0}, 0, 0},
    {4, R | OPT, 0x0000, 0x27FF, 0x2800, 0x1FFF, 8, 9, 2, 2, 3, 1, {0, 0}, 0, 0},
    {5, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, {0, 0}, 0, 0},
};

// A full report of 32 data bytes behind 5 leading bytes takes 37 bytes, or 38 with a checksum; its
// reply takes 1 + 32 = 33.
const QvMemoryMapRow QV_MAP_B[QV_MEMORY_TYPES] = {
    {0, RW, 0x00000, 0x1FFFF, 0x20000, 0x1FFFF, 4, 5, 1, 32, 5, 1, {0, 0}, 0, 0},
    {1, RW, 0x0000, 0x27FF, 0x2800, 0xFFFF, 4, 5, 1, 32, 5, 1, {0, 0}, 0, 0},
    {2, R, 0x0000, 0x27FF, 0x2800, 0xFFFF, 4, 5, 1, 32, 5, 1, {0, 0}, 0, 0},
    {3, RW | OPT, 0x0000, 0x27FF, 0x2800, 0x0FFF, 4, 5, 2, 2, 4, 1, {0, 0}, 0, 0},
    {4, R | OPT, 0x0000, 0x27FF, 0x2800, 0x0FFF, 4, 5, 2, 2, 4, 1, {0, 0}, 0, 0},
    {5, RW, 0x0000, 0x1FFF, 0x2000, 0x1FFFF, 4, 5, 1, 32, 5, 1, {0, 0}, 0, 0},
};

// Reading 64 bytes takes 64 reports for type 0 but 2 for type 1.
const QvMemoryMapRow QV_MAP_C[QV_MEMORY_TYPES] = {
    {0, RW, 0x00000, 0x1FFFF, 0x20000, 0x1FFFF, 4, 5, 1, 1, 5, 1, {0, 0}, 0, 0},
    {1, RW, 0x0000, 0x27FF, 0x2800, 0xFFFF, 4, 5, 1, 32, 5, 1, {0, 0}, 0, 0},
    {2, R, 0x0000, 0x27FF, 0x2800, 0xFFFF, 4, 5, 1, 32, 5, 1, {0, 0}, 0, 0},
    {3, RW | OPT, 0x0000, 0x27FF, 0x2800, 0x0FFF, 4, 5, 2, 2, 4, 1, {0, 0}, 0, 0},
    {4, R | OPT, 0x0000, 0x27FF, 0x2800, 0x0FFF, 4, 5, 2, 2, 4, 1, {0, 0}, 0, 0},
    {5, RW, 0x0000, 0x1FFF, 0x2000, 0x1FFFF, 4, 5, 1, 1, 5, 1, {0, 0}, 0, 0},
};
