// One line of an S37 file: a data record (S3) with its 32-bit address, or an end record (S7),
// checked against its count, its checksum and what follows it.
#pragma once

#include "firmware/core/HidStatus.h"

#include <stddef.h>

// The longest line a patch file may hold (without its line end); longer ones are refused, never split.
const size_t QV_S37_LINE_CHARS = 524;
// The most data one record carries: a count byte of 255 less the address and the checksum.
const DWORD QV_S37_RECORD_DATA = 250;

enum S37RecordKind { S37_DATA, S37_END };

struct S37Record {
    S37RecordKind kind;
    DWORD address;
    DWORD length;
    BYTE data[QV_S37_RECORD_DATA];
};

// Parses a line of the given length; one CR or LF may end it. QVS_OK, or QVS_INVALID_PATCH_FILE
// for any fault (traced: bad start, count, hex digit, checksum, tail, length).
QvAudioHidDevStatus ParseS37Line(const char* line, size_t length, S37Record* record);

// A data record's last address, counted without wrapping: false when the record reaches past the
// 32-bit address space (its bytes would land at the bottom of the memory instead), or has no data.
bool S37RecordLast(const S37Record& record, DWORD* last);
