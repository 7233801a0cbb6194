// Gathering S37 records into chunks: a record that continues the last one extends it, any other
// address opens a new chunk.
#include "firmware/patch/S37Chunks.h"

#include "firmware/core/HidLibTrace.h"
#include "firmware/core/IQvAudioHidDev.h"
#include "firmware/patch/PatchLines.h"
#include "firmware/patch/S37Line.h"

#include <new>
#include <string.h>

namespace {

// Heads start at an address fit for their pointer.
DWORD Aligned(DWORD position)
{
    const DWORD unit = sizeof(void*);
    // Rounds up to the next multiple: with 8-byte pointers 13 becomes 16, while 16 stays 16.
    return (position + unit - 1) / unit * unit;
}

QvAudioHidDevStatus Gather(QvS37Chunks& chunks, const S37Record& record)
{
    // An empty record must leave here, because S37RecordLast answers false for it too and it would
    // be refused as reaching past the address space.
    if (record.length == 0)
        return QVS_OK;
    DWORD last = 0;
    if (!S37RecordLast(record, &last)) {
        HidLibTraceF(HIDTRACE_S37, "Record at 0x%lX reaches past the address space", record.address);
        return QVS_PATCH_EEPROM_SIZE;
    }
    // After a record that ends at the top of the address space the next address counts as 0:
    // nothing continues it.
    if (chunks.last && chunks.nextAddress != 0 && record.address == chunks.nextAddress) {
        // Growing in place works because the last chunk is the one that ends at position. No
        // padding goes in between, so a chunk's data stays one unbroken run behind its head.
        if (chunks.position + record.length > chunks.size)
            return QVS_NO_MEMORY;
        memcpy(chunks.buffer + chunks.position, record.data, record.length);
        chunks.position += record.length;
        chunks.last->count += record.length;
    } else {
        const DWORD at = Aligned(chunks.position);
        // The head and the padding before it count against the buffer as well as the data. With a
        // 16-byte head and position 13, the head goes to 16, the data to 32, and 5 bytes of data
        // leave position at 37.
        if ((ULONGLONG)at + sizeof(QvS37Chunk) + record.length > chunks.size)
            return QVS_NO_MEMORY;
        QvS37Chunk* chunk = reinterpret_cast<QvS37Chunk*>(chunks.buffer + at);
        chunk->next = nullptr;
        chunk->start = record.address;
        chunk->count = record.length;
        memcpy(chunk->Data(), record.data, record.length);
        // The first chunk has no predecessor to link from; it lands at offset 0, where First()
        // looks for it.
        if (chunks.last)
            chunks.last->next = chunk;
        chunks.last = chunk;
        ++chunks.chunkCount;
        chunks.position = at + sizeof(QvS37Chunk) + record.length;
    }
    chunks.nextAddress = record.address + record.length;
    return QVS_OK;
}

} // namespace

QvAudioHidDevStatus HandleS37Records(DWORD options, const wchar_t* path, const char* const* lines, DWORD lineCount,
                                     QvS37Chunks* chunks, DWORD chunksSize)
{
    HID_TRACE_SCOPE("HandleS37Records");
    if (!path && (!lines || lineCount == 0))
        return QVS_INVALID_OPERATION;
    const bool gather = (options & QV_PATCH_GATHER) != 0;
    if (gather && !chunks)
        return QVS_NULL_BUFFER;
    if (gather && chunksSize < sizeof(QvS37Chunks))
        return QVS_BUFFER_TOO_SMALL;
    std::vector<std::string> fileLines;
    QvAudioHidDevStatus status = path ? ReadPatchLines(path, &fileLines) : QVS_OK;
    if (status != QVS_OK)
        return status;

    // Gathering goes into a local descriptor, so the caller's stays untouched unless every line
    // parses.
    QvS37Chunks gathered = {};
    if (gather) {
        // Allocated once at full size and never grown: the chunks point at one another inside it,
        // so moving the buffer would break their links.
        gathered.buffer = new (std::nothrow) BYTE[QV_S37_CHUNK_BUFFER];
        if (!gathered.buffer)
            return QVS_NO_MEMORY;
        gathered.size = QV_S37_CHUNK_BUFFER;
    }
    // A path wins over lines when both are given.
    const DWORD count = path ? (DWORD)fileLines.size() : lineCount;
    for (DWORD i = 0; i < count && status == QVS_OK; ++i) {
        // A null entry in the caller's array is read as an empty line, which the parser refuses
        // for having no record type.
        const char* line = path ? fileLines[i].c_str() : (lines[i] ? lines[i] : "");
        S37Record record;
        status = ParseS37Line(line, path ? fileLines[i].size() : strlen(line), &record);
        if (status == QVS_OK && gather && record.kind == S37_DATA && (status = Gather(gathered, record)) != QVS_OK)
            HidLibTrace(HIDTRACE_S37, "S37 chunks past their buffer");
    }
    // Without gathering the buffer is null here, and delete[] on null does nothing.
    if (status != QVS_OK) {
        delete[] gathered.buffer;
        return status;
    }
    // Copying the descriptor hands the buffer over; its links stay good because they point into
    // the buffer, not into the local descriptor.
    if (gather)
        *chunks = gathered;
    return QVS_OK;
}
