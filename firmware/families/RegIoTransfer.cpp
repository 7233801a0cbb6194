// A companion chip's memory moved through its register window: three address registers, a count
// register, the data registers and a command register whose busy bit the chip clears when done.
#include "firmware/families/QvAudioHidDevFamilies.h"

#include "firmware/core/HidLibTrace.h"
#include "firmware/core/HidSystem.h"
#include "firmware/patch/S37Chunks.h"

#include <string.h>
#include <vector>

namespace {

// Moves blocks of memory in pieces of at most 256 bytes. Each piece has its address, count and,
// for a write, its data in place before the command register is written; a read fetches its data
// only once the busy bit has cleared. RegisterMemoryPatch gathers the patch records into a list of
// chunks and hands each to RegIoTransfer, to program it, to read it back for comparison, or both.
// A status other than QVS_OK ends either loop, and the counts reached by then still go into the
// caller's result.
const DWORD WINDOW_ADDRESS = 764;  // three bytes, low first
const DWORD WINDOW_COUNT = 767;    // bytes of the piece less one
const DWORD WINDOW_DATA = 768;
const DWORD WINDOW_COMMAND = 1024;
const DWORD WINDOW_PIECE = 256;
const BYTE COMMAND_BUSY = 0x80;
const BYTE COMMAND_WRITE = 0x01;
const BYTE COMMAND_KIND0 = 0x02;
const BYTE COMMAND_KIND3 = 0x04;
const BYTE COMMAND_KIND3_LATER = 0x08;
const DWORD BUSY_POLLS = 100;
const DWORD BUSY_POLL_MS = 1;

enum : DWORD { KIND_0 = 0, KIND_1 = 1, KIND_3 = 3 };

QvAudioHidDevStatus WaitNotBusy(IQvDevRegIO* io)
{
    // A busy answer costs one sleep, so the wait is nominally 100 times 1 ms plus the register
    // reads. A failed register read ends it at once with its own status.
    for (DWORD poll = 0; poll < BUSY_POLLS; ++poll) {
        BYTE command = 0;
        QvAudioHidDevStatus status = io->RegRead(WINDOW_COMMAND, &command);
        if (status != QVS_OK)
            return status;
        if (!(command & COMMAND_BUSY))
            return QVS_OK;
        HidSystem().Sleep(BUSY_POLL_MS);
    }
    HidLibTrace(HIDTRACE_WARN, "Companion register window stays busy");
    return QVS_DEVICE_NOT_READY;
}

} // namespace

QvAudioHidDevStatus QvAudioHidDevVelm::RegIoTransfer(IQvDevRegIO* io, DWORD direction, DWORD kind, DWORD,
                                                     DWORD address, DWORD count, BYTE* buffer, DWORD bufferSize,
                                                     QvAudioHidDevTransferResult* result)
{
    HID_TRACE_SCOPE("QvAudioHidDevVelm::RegIoTransfer");
    if (!io)
        return QVS_INVALID_INTERFACE;
    if (direction > QV_DIRECTION_WRITE)
        return QVS_INVALID_OPERATION;
    // Kinds 0, 1 and 3 pass; 2 is the gap in the numbering.
    if (kind == 2 || kind > KIND_3)
        return QVS_INVALID_MEMORY_TYPE;
    if (count == 0)
        return QVS_INVALID_MEMORY_ADDRESS;
    if (!buffer)
        return QVS_NULL_BUFFER;
    if (bufferSize == 0)
        return QVS_ZERO_BUFFER_SIZE;
    // A count larger than the buffer is cut, not refused, and requestedLength then reports the cut
    // count.
    if (count > bufferSize)
        count = bufferSize;

    const BOOL write = direction == QV_DIRECTION_WRITE;
    QvAudioHidDevStatus status = QVS_OK;
    DWORD done = 0;
    for (DWORD piece = 0; done < count && status == QVS_OK; ++piece) {
        // A count of 600 goes as pieces of 256, 256 and 88 bytes.
        const DWORD n = count - done < WINDOW_PIECE ? count - done : WINDOW_PIECE;
        const DWORD at = address + done;
        // Kind 3 gets its address with the first piece only; its later pieces carry
        // COMMAND_KIND3_LATER instead. The other kinds get a new address for each piece.
        if (kind != KIND_3 || piece == 0) {
            // Address 0x012345 goes out as 45 23 01; bits above the third byte are dropped.
            const BYTE bytes[3] = {(BYTE)at, (BYTE)(at >> 8), (BYTE)(at >> 16)};
            status = io->RegWriteBlock(WINDOW_ADDRESS, 3, bytes);
        }
        // The loop condition keeps n at 1 or more, so n - 1 runs from 0 to 255 and a full piece
        // still fits the one-byte register.
        if (status == QVS_OK)
            status = io->RegWrite(WINDOW_COUNT, (BYTE)(n - 1));
        if (status == QVS_OK && write)
            status = io->RegWriteBlock(WINDOW_DATA, n, buffer + done);
        // The busy bit is set together with the request. A kind 0 write gives 0x83, a kind 1 read
        // 0x80, and a later piece of a kind 3 read 0x8C.
        BYTE command = (BYTE)(COMMAND_BUSY | (write ? COMMAND_WRITE : 0));
        if (kind == KIND_0)
            command |= COMMAND_KIND0;
        if (kind == KIND_3)
            command |= (BYTE)(COMMAND_KIND3 | (piece > 0 ? COMMAND_KIND3_LATER : 0));
        if (status == QVS_OK)
            status = io->RegWrite(WINDOW_COMMAND, command);
        if (status == QVS_OK)
            status = WaitNotBusy(io);
        if (status == QVS_OK && !write)
            status = io->RegReadBlock(WINDOW_DATA, n, buffer + done);
        if (status != QVS_OK)
            break;
        // Counted only after the whole piece went through, so a piece that failed midway shows up
        // in bytesRemaining.
        done += n;
        // A nonzero answer from the callback stops the transfer; the piece just moved stays
        // counted in bytesDone.
        if (m_progressCallback && m_progressCallback(m_callbackUserData, n, nullptr))
            status = QVS_ABORTED;
    }
    // The caller states the size of its record, and these fields are written only if that size
    // reaches as far as TotalNumberOfFailedBytes.
    if (result && result->recordSize >= offsetof(QvAudioHidDevTransferResult, TotalNumberOfFailedBytes)) {
        result->direction = direction;
        result->memoryType = kind;
        result->requestedLength = count;
        result->bytesDone = done;
        result->bytesRemaining = count - done;
    }
    return status;
}

QvAudioHidDevStatus QvAudioHidDevVelm::RegisterMemoryPatch(IQvDevRegIO* io, DWORD kind, DWORD options,
                                                           const wchar_t* path, const char* const* lines,
                                                           DWORD lineCount, QvAudioHidDevTransferResult* result)
{
    HID_TRACE_SCOPE("QvAudioHidDevVelm::RegisterMemoryPatch");
    QvS37Chunks chunks = {};
    QvAudioHidDevStatus status = HandleS37Records(QV_PATCH_GATHER, path, lines, lineCount, &chunks, sizeof(chunks));
    if (status != QVS_OK)
        return status;
    DWORD bytesDone = 0, largest = 0, largestFailed = 0;
    BOOL verified = FALSE;
    for (QvS37Chunk* chunk = chunks.First(); chunk && status == QVS_OK; chunk = chunk->next) {
        if (options & QV_PATCH_PROGRAM)
            status = RegIoTransfer(io, QV_DIRECTION_WRITE, kind, QV_PATCH_PROGRAM, chunk->start, chunk->count,
                                   chunk->Data(), chunk->count, nullptr);
        // After a failed write the continue leads to the loop condition, which ends the loop.
        // Without verification the chunk is counted here, as nothing else follows for it.
        if (status != QVS_OK || !(options & QV_PATCH_VERIFY)) {
            bytesDone += status == QVS_OK ? chunk->count : 0;
            continue;
        }
        std::vector<BYTE> back;
        try {
            back.resize(chunk->count);
        } catch (const std::bad_alloc&) {
            // The exception is turned into a status and the loop left by break, so that the chunk
            // buffer is still released below.
            status = QVS_NO_MEMORY;
            break;
        }
        status = RegIoTransfer(io, QV_DIRECTION_READ, kind, 0, chunk->start, chunk->count, back.data(), chunk->count,
                               nullptr);
        if (status != QVS_OK)
            break;
        DWORD failed = 0;
        for (DWORD i = 0; i < chunk->count; ++i)
            failed += back[i] != chunk->Data()[i] ? 1 : 0;
        // A difference is an error only if this call wrote the data. A verification alone keeps
        // QVS_OK and reports the differences through the result.
        if (failed && (options & QV_PATCH_PROGRAM))
            status = QVS_PATCH_VERIFY_FAILED;
        // The failure count kept is that of the largest chunk, and of equally large ones the last.
        if (chunk->count >= largest) {
            largest = chunk->count;
            largestFailed = failed;
        }
        verified = TRUE;
        bytesDone += chunk->count;
    }
    // The gathered buffer belongs to this method, and the chunks must not be used after this
    // point.
    delete[] chunks.buffer;
    if (result && result->recordSize >= offsetof(QvAudioHidDevTransferResult, lastData)) {
        result->bytesDone = bytesDone;
        result->TotalNumberOfFailedBytes = largestFailed;
        result->IsVerificationDone = verified;
    }
    return status;
}
