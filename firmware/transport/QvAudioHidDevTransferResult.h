// What a memory transfer reports back: counts, the last report and the verification of its bytes.
#pragma once

#include <windows.h>

struct QvTransferDifference {
    DWORD differs;
    DWORD address;
    BYTE written;
    BYTE read;
    BYTE reserved[2];
};

const DWORD QV_TRANSFER_DIFFERENCES = 100;

struct QvAudioHidDevTransferResult {
    DWORD recordSize;           // set by the caller; at most this many bytes are copied back
    DWORD direction;            // 0 read, 1 write
    DWORD memoryType;
    DWORD requestedLength;
    DWORD bytesDone;
    DWORD bytesRemaining;
    DWORD TotalNumberOfFailedBytes;
    DWORD bytesPassedOver;      // the patch engine's counters
    DWORD differingBytes;
    DWORD ignoredBytes;
    DWORD lastReportBytes;
    DWORD lastFirstAddress;
    DWORD lastLastAddress;
    DWORD IsVerificationDone;
    BYTE lastData[60];
    QvTransferDifference differences[QV_TRANSFER_DIFFERENCES];
};

static_assert(sizeof(QvTransferDifference) == 12, "a difference entry keeps its size");
static_assert(sizeof(QvAudioHidDevTransferResult) == 1316, "the transfer record keeps its size");
