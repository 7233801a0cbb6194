// The self-extracting package: result codes of the archive writer and reader, progress events, and
// the constants of the file layout (executable, zlib streams, directory, 18-byte trailer).
#pragma once

#include <windows.h>

// Result codes. Callers and the exit-code logic compare against these values; they never change.
enum : DWORD {
    SFX_PROGRAM_OPEN_FAILED = 1000, // the program file cannot be opened
    SFX_BAD_VERSION = 1001,         // no "1.10" before the magic, or the trailer cannot be read
    SFX_SUCCESS = 1002,
    SFX_COPY_FAILED = 1003,         // the program could not be copied to the output
    SFX_NOTHING_TO_DO = 1004,       // no entries to write, or a directory that cannot be trusted
    SFX_OUTPUT_FILE_ERROR = 1005,   // an output file failed, or at least one entry failed to extract
    SFX_INPUT_FILE_ERROR = 1006,    // a file to be added, or the program file, cannot be opened
    SFX_ARCHIVE_WRITTEN = 1008,     // streams and directory written (archive writer only)
};

// Progress callback events.
enum : DWORD {
    SFX_EVENT_ENTRY_START = 1000,   // data: the CSEFile about to be written or extracted
    SFX_EVENT_ENTRY_DONE = 1001,    // data: the CSEFile just written or extracted
    SFX_EVENT_PERCENT = 1002,       // data: a DWORD, percentage of the entry done
};

// Progress callback: (event, data, user value).
typedef void (*PFN_SFX_PROGRESS)(DWORD dwEvent, void* pData, DWORD_PTR dwUser);

// Limits of the table and of the texts a directory record may carry.
const DWORD SFX_MAX_ENTRIES = 2000;
const DWORD SFX_MAX_TEXT = 1000;
// Size of each of the two stream buffers.
const DWORD SFX_BUFFER_SIZE = 4096;
// Size of each of the two file buffers between those steps and the files.
const DWORD SFX_FILE_BUFFER_SIZE = 64 * 1024;
// deflate level of the streams.
const int SFX_COMPRESSION_LEVEL = 6;

// Trailer: count (4), version text (4), magic text (10).
const DWORD SFX_VERSION_SIZE = 4;
const DWORD SFX_MAGIC_SIZE = 10;
const DWORD SFX_TRAILER_SIZE = 4 + SFX_VERSION_SIZE + SFX_MAGIC_SIZE;
extern const char SFX_VERSION[SFX_VERSION_SIZE + 1]; // "1.10"
extern const char SFX_MAGIC[SFX_MAGIC_SIZE + 1];     // "!TLVR_SFX!"

// A directory record without its texts: offset, file size, stored size, name length, folder length.
const DWORD SFX_RECORD_FIXED_SIZE = 5 * 4;

// Folder text of a file that lay in the base folder itself.
extern const char SFX_EMPTY_FOLDER[];                // "++EMPTY--"

// How far from the end of the program file the magic is looked for. Only a signature or similar
// data is ever appended after a package's trailer, so the recognition reads a small tail, however
// large the package is.
const DWORD SFX_TAIL_SCAN_LIMIT = 1024 * 1024;
// The end of a program file read to find the trailer: the bytes scanned for the magic and room
// for the version before the first of them.
const DWORD SFX_TAIL_READ_SIZE = SFX_TAIL_SCAN_LIMIT + SFX_VERSION_SIZE;

// Threads that extract or compress entries side by side, at most. Under Wine more threads only
// queue at its server: extracting 2000 files, 4 beat 3 and 6 on an 8-processor machine.
const DWORD SFX_MAX_WORKERS = 4;
// Entries larger than this are compressed by the package's writer itself, straight into the
// package; the compressing threads take further entries only while the files in flight stay within
// the budget. Memory so stays bounded whatever the package holds.
const DWORD SFX_MEMORY_ENTRY_LIMIT = 8 * 1024 * 1024;
const ULONGLONG SFX_MEMORY_BUDGET = 48 * 1024 * 1024;
