// The SFS state of a Kesh codec's SPI flash: which partition is active, how the flash is divided,
// and where its files and storage start. Starts and sizes are in blocks; 0xFFFF is an open size.
#pragma once

#include "firmware/core/HidStatus.h"

struct QvAudioHidDevSpimemInfo {
    DWORD version;           // the active header's
    DWORD layoutPartitions;  // 0 below version 3.0, else the number of partitions
    DWORD partitions;        // 2 when block 0's header says so or block 1's is the valid one, else 1
    WORD partitionSize;
    WORD sfsSize;
    DWORD activePartition;   // 0 or 1
    WORD populatedStart;
    WORD populatedSize;
    WORD filesStart;
    WORD filesSize;
    WORD storageStart;
    WORD storageSize;
    // Bit b set: header block b holds the "SFSE" magic. Read with the headers, so that an update
    // counts the flash's headers as they are when it plans.
    DWORD validHeaders;
    // The partition range of block 1's header when it is valid beside an active block 0 (version
    // 3.0 or above), else 0 and 0: the area an update must keep while that header may be booted.
    WORD block1RangeFirst;
    WORD block1RangeLast;
};

const WORD SPIMEM_OPEN_SIZE = 0xFFFF;
const WORD SPIMEM_NO_STORAGE = 0xFFFF;
