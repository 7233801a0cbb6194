// What the scan of an SFS image found: its kind, its headers and, per partition, where each kind
// of region lies.
#pragma once

#include "firmware/sfs/SfsHeader.h"

enum : DWORD {
    SFS_IMAGE_COMPLETE = 0x01,  // one partition, version below 3.0, not the whole flash
    SFS_IMAGE_PARTIAL = 0x02,   // version 3.0 or above, not the whole flash
    SFS_IMAGE_FULL = 0x04,      // the header's SFS size is the file's block count
    SFS_IMAGE_TOLMER = 0x08,
    SFS_IMAGE_FERLO = 0x10,
};

// The regions a partition record keeps, in its order.
enum SfsRegion : DWORD {
    SFS_REGION_ROM_BOOT = 0,
    SFS_REGION_IMAGE,
    SFS_REGION_CHUNK,
    SFS_REGION_UART_BOOT,
    SFS_REGION_I2C_BOOT,
    SFS_REGION_ENCAPSULATION,
    SFS_REGION_PADDING,
    SFS_REGION_END,
    SFS_REGION_COUNT
};

struct SfsRegionSpan {
    WORD first;
    WORD length;  // 0: not found
};

struct SfsPartitionRecord {
    BYTE header[SFS_HEADER_BYTES];  // the header block's copy, when the image has it
    SfsRegionSpan regions[SFS_REGION_COUNT];
    DWORD fileBlocks;
};

const DWORD SFS_PARTITIONS = 2;

struct SfsImageInfo {
    DWORD flags;
    DWORD version;
    DWORD partitionCount;  // 0 below version 3.0, else the headers found
    DWORD headersFound;    // 1 or 2
    WORD partitionSize;    // blocks
    WORD sfsSize;          // blocks
    SfsPartitionRecord partitions[SFS_PARTITIONS];
    SfsHeaderInfo header;  // block 0's
    WORD firstProtected;
    WORD protectedLength;
    DWORD protectedCount;
};
