// An S37 file gathered into contiguous memory chunks, for a memory written chunk by chunk (a
// companion chip's, through its register window).
#pragma once

#include "firmware/core/HidStatus.h"

// The chunks live in one buffer of this size, heads included; a file needing more is refused (5).
const DWORD QV_S37_CHUNK_BUFFER = 256 * 1024;

struct QvS37Chunk {
    QvS37Chunk* next;
    DWORD start;
    DWORD count;
    BYTE* Data() { return reinterpret_cast<BYTE*>(this + 1); }
};

struct QvS37Chunks {
    BYTE* buffer;        // the caller's to free (delete[]) on success
    DWORD position;      // bytes of the buffer in use
    DWORD size;
    DWORD nextAddress;   // where the last chunk would continue
    DWORD chunkCount;
    QvS37Chunk* last;
    QvS37Chunk* First() { return chunkCount ? reinterpret_cast<QvS37Chunk*>(buffer) : nullptr; }
};

// Parses the file or lines (the patch grammar, the same errors); with QV_PATCH_GATHER gathers the
// data into chunks for the caller. 19 when the descriptor is smaller than its record.
QvAudioHidDevStatus HandleS37Records(DWORD options, const wchar_t* path, const char* const* lines, DWORD lineCount,
                                     QvS37Chunks* chunks, DWORD chunksSize);
