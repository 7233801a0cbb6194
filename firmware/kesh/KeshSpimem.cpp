// The Kesh's SPI flash as the host reaches it: a tunnel opened with a buffer size, data moved in
// command-sized pieces, 4096-byte blocks erased and written, protection switched, the size told
// by the flash id, and the flash's SFS state read once and kept until the headers change.
#include "firmware/kesh/QvAudioHidDevKesh.h"

#include "firmware/core/HidLibTrace.h"
#include "firmware/sfs/SfsFormat.h"
#include "firmware/sfs/SpimemInfoScan.h"

#include <stddef.h>
#include <string.h>

namespace {

// Moves data between the host and the codec's SPI flash through a firmware tunnel, which is opened
// at first need and stays open between calls, with its size in m_spiBufferSize. Calls are refused
// while m_spiPresent is FALSE. Reads and writes meet in SpiTransfer, which cuts the range into
// tunnel-sized pieces; SpiReadPiece and SpiWritePiece then cut each piece into commands. Writes
// and erases go through ForgetSpimemInfo before they touch the flash, so the state cached by
// SpimemInfo is dropped even if the change then fails.
enum : DWORD { SPI_READ = 0, SPI_WRITE = 1 };
const DWORD WORD_BYTES = sizeof(DWORD);
const DWORD SPI_TUNNEL_CHANNEL = 1;  // the second parameter of the open and close commands

struct FlashIdRow {
    DWORD id;
    LONGLONG bytes;
};
const LONGLONG MB = 1024 * 1024;
const FlashIdRow FLASH_IDS[] = {
    {0x481F, 8 * MB},    {0x1720C2, 8 * MB},  {0x4125BF, 2 * MB},  {0x861F, 2 * MB},    {0x871F, 4 * MB},
    {0x1471F, 4 * MB},   {0x150201, 4 * MB},  {0x1620C2, 4 * MB},  {0x1640C8, 4 * MB},  {0x1441F, MB / 2},
    {0x1320C2, MB / 2},  {0x1440C8, 1 * MB},
};

QvAudioHidDevStatus NotPresent(const char* operation)
{
    HidLibTraceF(HIDTRACE_SFS, "%s: no SPI flash", operation);
    return QVS_INVALID_OPERATION;
}

void FillResult(QvAudioHidDevTransferResult* result, DWORD direction, DWORD requested, DWORD done)
{
    // recordSize is the caller's word for how large its record is; one that ends before
    // TotalNumberOfFailedBytes is left untouched, and that field is not written here.
    if (!result || result->recordSize < offsetof(QvAudioHidDevTransferResult, TotalNumberOfFailedBytes))
        return;
    result->direction = direction;
    result->memoryType = QV_MEMORY_EEPROM;
    result->requestedLength = requested;
    result->bytesDone = done;
    result->bytesRemaining = requested - done;
}

// The flash as the SFS scan reads it: over the tunnel, which is closed once the headers are in.
class TunnelReader : public ISfsFlashReader {
public:
    explicit TunnelReader(QvAudioHidDevKesh& kesh) : m_kesh(kesh) {}
    QvAudioHidDevStatus ReadFlash(DWORD address, BYTE* buffer, DWORD length) override
    {
        return m_kesh.SpimemRead(address, length, buffer, length, nullptr);
    }
    void HeadersRead() override { m_kesh.SpimemClose(); }

private:
    QvAudioHidDevKesh& m_kesh;
};

} // namespace

// Tries sizes downward until the device accepts one; bufferSize brings the first size and takes
// back the granted one, or 0. With 4096 and a step of 1024 the tries are 4096, 3072, 2048 and
// 1024. Only the too-large error leads to another try, and any refused open ends as
// QVS_BRIX_COMMAND_ERROR, whatever status the command gave.
QvAudioHidDevStatus QvAudioHidDevKesh::SpimemOpen(DWORD* bufferSize, DWORD step)
{
    HID_TRACE_SCOPE("QvAudioHidDevKesh::SpimemOpen");
    if (!m_spiPresent)
        return NotPresent("SpimemOpen");
    DWORD size = bufferSize ? *bufferSize : KESH_SPI_DEFAULT_BUFFER;
    step = step ? (step < size ? step : size) : size / KESH_SPI_DEFAULT_STEP_DIVISOR;
    // A step of 0 would ask for the same refused size for ever: one try then.
    if (step == 0)
        step = size ? size : 1;
    m_spiOpen = FALSE;
    m_spiBufferSize = 0;
    while (size > 0) {
        HidTraceValue(HIDTRACE_SFS, "SpimemOpen(bufferSize)", (LONG)size);
        const DWORD params[5] = {0, SPI_TUNNEL_CHANNEL, size, size, 0};
        LONG code = 0;
        const QvAudioHidDevStatus status = Command(KESH_CMD_SPI_OPEN, params, 5, nullptr, 0, &code);
        if (status == QVS_OK) {
            m_spiOpen = TRUE;
            m_spiBufferSize = size;
            break;
        }
        if (code != KESH_ERROR_TUNNEL_TOO_LARGE)
            break;
        size = size > step ? size - step : 0;
    }
    if (bufferSize)
        *bufferSize = m_spiBufferSize;
    return m_spiOpen && m_spiBufferSize > 0 ? QVS_OK : QVS_BRIX_COMMAND_ERROR;
}

// Closing is the open command with both sizes 0. The local state is cleared even when the command
// fails, so the next transfer opens a new tunnel.
QvAudioHidDevStatus QvAudioHidDevKesh::SpimemClose()
{
    HID_TRACE_SCOPE("QvAudioHidDevKesh::SpimemClose");
    if (!m_spiPresent)
        return NotPresent("SpimemClose");
    const DWORD params[5] = {0, SPI_TUNNEL_CHANNEL, 0, 0, 0};
    const QvAudioHidDevStatus status = Command(KESH_CMD_SPI_OPEN, params, 5);
    m_spiOpen = FALSE;
    m_spiBufferSize = 0;
    return status;
}

// A tunnel smaller than one word counts as closed, since SpiTransfer rounds its piece size down to
// whole words and would get 0.
QvAudioHidDevStatus QvAudioHidDevKesh::SpiEnsureOpen()
{
    return m_spiOpen && m_spiBufferSize >= WORD_BYTES ? QVS_OK : SpimemOpen(nullptr, 0);
}

// The headers the cached SFS state came from lie in blocks 0 and 1: changing them drops it.
void QvAudioHidDevKesh::ForgetSpimemInfo(DWORD address, DWORD length)
{
    // A range runs upward from its address, so the start alone decides. With two header blocks of
    // 4096 bytes, a write at 0x1FFC drops the state and one at 0x2000 keeps it.
    if (length > 0 && address < SFS_HEADER_BLOCKS * SFS_BLOCK_BYTES)
        m_spimemInfoValid = FALSE;
}

// One piece of at most the tunnel's size fetched into the tunnel and taken out of it in replies
// of at most 13 words; the device's word count is believed only as far as the piece still needs.
QvAudioHidDevStatus QvAudioHidDevKesh::SpiReadPiece(DWORD address, BYTE* buffer, DWORD length)
{
    const DWORD fetch[3] = {0, address, length};
    QvAudioHidDevStatus status = Command(KESH_GET | KESH_CMD_SPI_COMMIT, fetch, 3);
    DWORD done = 0;
    while (status == QVS_OK && done < length) {
        // length must be a whole number of words, as SpiTransfer checks: a rest below one word
        // would make wanted 0 and the loop would not advance. A piece of 100 bytes is 25 words, so
        // full replies bring 13 and then 12.
        const DWORD wanted = (length - done) / WORD_BYTES;
        DWORD request[KESH_MAX_PARAMS] = {wanted < KESH_MAX_PARAMS ? wanted : KESH_MAX_PARAMS};
        QvKeshCommand reply = {};
        status = Command(KESH_GET | KESH_CMD_SPI_DATA, request, KESH_MAX_PARAMS, &reply);
        if (status != QVS_OK)
            break;
        DWORD words = KeshReplyCount(reply);
        // An empty reply leaves status at QVS_OK; the check after the loop turns the short piece
        // into QVS_READ_ERROR.
        if (words == 0)
            break;
        if (words > request[0])
            words = request[0];
        memcpy(buffer + done, &reply.words[2], words * WORD_BYTES);
        done += words * WORD_BYTES;
    }
    if (status == QVS_OK && done < length) {
        HidLibTraceF(HIDTRACE_SFS, "SpimemRead: the piece at 0x%lX ended after %lu of %lu bytes", address, done, length);
        status = QVS_READ_ERROR;
    }
    return status;
}

// One piece put into the tunnel in commands of at most 12 words, each led by its offset in the
// piece, then committed to the flash.
QvAudioHidDevStatus QvAudioHidDevKesh::SpiWritePiece(DWORD address, const BYTE* buffer, DWORD length)
{
    for (DWORD done = 0; done < length;) {
        // For 100 bytes the commands carry 12, 12 and 1 words, led by the offsets 0, 48 and 96.
        DWORD words = (length - done) / WORD_BYTES;
        if (words > KESH_SPI_WRITE_WORDS)
            words = KESH_SPI_WRITE_WORDS;
        DWORD params[KESH_SPI_WRITE_WORDS + 1] = {done};
        memcpy(&params[1], buffer + done, words * WORD_BYTES);
        const QvAudioHidDevStatus status = Command(KESH_CMD_SPI_DATA, params, words + 1);
        // Leaving here skips the commit, so a piece only partly in the tunnel is not sent on to
        // the flash.
        if (status != QVS_OK)
            return status;
        done += words * WORD_BYTES;
    }
    const DWORD commit[3] = {0, address, length};
    return Command(KESH_CMD_SPI_COMMIT, commit, 3);
}

// Refusals before the tunnel is opened leave result untouched; from then on it is filled on
// failure too, counting only whole pieces as done.
QvAudioHidDevStatus QvAudioHidDevKesh::SpiTransfer(DWORD direction, DWORD address, DWORD maximum, BYTE* buffer,
                                                   DWORD length, QvAudioHidDevTransferResult* result)
{
    if (!m_spiPresent)
        return NotPresent("SpimemRead/Write");
    if (direction != SPI_READ && direction != SPI_WRITE)
        return QVS_INVALID_OPERATION;
    if (!buffer)
        return QVS_NULL_BUFFER;
    // A longer request is shortened without an error: 8192 bytes with a maximum of 4096 move 4096,
    // and result reports 4096 as requested.
    if (length > maximum)
        length = maximum;
    if (length == 0)
        return QVS_ZERO_BUFFER_SIZE;
    // Only whole words move: a broken last word is refused rather than dropped.
    if (length % WORD_BYTES != 0) {
        HidLibTraceF(HIDTRACE_SFS, "Spimem: %lu bytes are no whole number of words", length);
        return QVS_INVALID_PARAMETER;
    }
    QvAudioHidDevStatus status = SpiEnsureOpen();
    DWORD done = 0;
    // Done before the first piece goes out, because a write that fails midway may already have
    // changed the headers.
    if (direction == SPI_WRITE && status == QVS_OK)
        ForgetSpimemInfo(address, length);
    while (status == QVS_OK && done < length) {
        DWORD piece = length - done;
        // The granted size need not be a multiple of four. With 1030 bytes a piece is at most
        // 1028, so 2500 bytes move as 1028, 1028 and 444.
        const DWORD tunnel = m_spiBufferSize / WORD_BYTES * WORD_BYTES;
        if (piece > tunnel)
            piece = tunnel;
        status = direction == SPI_READ ? SpiReadPiece(address + done, buffer + done, piece)
                                       : SpiWritePiece(address + done, buffer + done, piece);
        if (status == QVS_OK)
            done += piece;
    }
    FillResult(result, direction, length, done);
    return status;
}

QvAudioHidDevStatus QvAudioHidDevKesh::SpimemRead(DWORD address, DWORD maximum, BYTE* buffer, DWORD length,
                                                  QvAudioHidDevTransferResult* result)
{
    HID_TRACE_SCOPE("QvAudioHidDevKesh::SpimemRead");
    return SpiTransfer(SPI_READ, address, maximum, buffer, length, result);
}

QvAudioHidDevStatus QvAudioHidDevKesh::SpimemWrite(DWORD address, DWORD maximum, const BYTE* buffer, DWORD length,
                                                   QvAudioHidDevTransferResult* result)
{
    HID_TRACE_SCOPE("QvAudioHidDevKesh::SpimemWrite");
    // The write only reads the buffer.
    return SpiTransfer(SPI_WRITE, address, maximum, const_cast<BYTE*>(buffer), length, result);
}

QvAudioHidDevStatus QvAudioHidDevKesh::SpimemEraseBlock(DWORD block)
{
    HID_TRACE_SCOPE("QvAudioHidDevKesh::SpimemEraseBlock");
    if (!m_spiPresent)
        return NotPresent("SpimemEraseBlock");
    // m_eepromSize is -1 when Configure could not tell the size, and then SFS_MAX_BLOCKS is the
    // only limit. On a 2 MB flash, block 511 ends exactly at 2097152 and passes, while 512 is
    // refused.
    if (block >= SFS_MAX_BLOCKS || (m_eepromSize > 0 && (LONGLONG)(block + 1) * SFS_BLOCK_BYTES > m_eepromSize))
        return QVS_INVALID_MEMORY_ADDRESS;
    QvAudioHidDevStatus status = SpiEnsureOpen();
    if (status != QVS_OK)
        return status;
    ForgetSpimemInfo(block * SFS_BLOCK_BYTES, SFS_BLOCK_BYTES);
    const DWORD params[2] = {0, block * SFS_BLOCK_BYTES};
    LONG code = 0;
    status = Command(KESH_CMD_SPI_ERASE, params, 2, nullptr, 0, &code);
    if (status != QVS_OK && code == KESH_ERROR_ERASE_UNSURE) {
        // The firmware doubts the erase: the block itself says whether it happened.
        HidLibTrace(HIDTRACE_SFS, "SpimemEraseBlock() failed, trying to recover");
        // Erased flash reads as all ones, so one other word leaves the error standing, and so does
        // a failed read.
        DWORD words[SFS_BLOCK_BYTES / WORD_BYTES];
        if (SpimemRead(block * SFS_BLOCK_BYTES, sizeof(words), reinterpret_cast<BYTE*>(words), sizeof(words),
                       nullptr) == QVS_OK) {
            bool erased = true;
            for (DWORD word : words)
                erased = erased && word == 0xFFFFFFFF;
            if (erased)
                status = QVS_OK;
        }
    }
    return status;
}

// Erases first, since SpimemWrite does not; if the write then fails, the block's former contents
// are already gone. SpimemEraseBlock checks the block number for both steps, and bytes of buffer
// beyond one block are ignored.
QvAudioHidDevStatus QvAudioHidDevKesh::SpimemWriteBlock(DWORD block, const BYTE* buffer, DWORD size,
                                                        QvAudioHidDevTransferResult* result)
{
    HID_TRACE_SCOPE("QvAudioHidDevKesh::SpimemWriteBlock");
    if (!m_spiPresent)
        return NotPresent("SpimemWriteBlock");
    if (!buffer)
        return QVS_NULL_BUFFER;
    if (size < SFS_BLOCK_BYTES)
        return size == 0 ? QVS_ZERO_BUFFER_SIZE : QVS_BUFFER_TOO_SMALL;
    const QvAudioHidDevStatus status = SpimemEraseBlock(block);
    if (status != QVS_OK)
        return status;
    return SpimemWrite(block * SFS_BLOCK_BYTES, SFS_BLOCK_BYTES, buffer, SFS_BLOCK_BYTES, result);
}

// Any nonzero flag is sent as 1. The erase and write methods do not call this, so switching is up
// to the caller.
QvAudioHidDevStatus QvAudioHidDevKesh::SpimemProtect(DWORD flag)
{
    HID_TRACE_SCOPE("QvAudioHidDevKesh::SpimemProtect");
    if (!m_spiPresent)
        return NotPresent("SpimemProtect");
    QvAudioHidDevStatus status = SpiEnsureOpen();
    if (status != QVS_OK)
        return status;
    const DWORD params[2] = {0, flag ? 1u : 0u};
    return Command(KESH_CMD_SPI_PROTECT, params, 2);
}

// Asks the device each time and gives -1 for every failure, an id outside FLASH_IDS included. The
// tunnel stays open afterwards.
LONGLONG QvAudioHidDevKesh::SpimemSize()
{
    HID_TRACE_SCOPE("QvAudioHidDevKesh::SpimemSize");
    if (!m_spiPresent) {
        NotPresent("SpimemSize");
        return -1;
    }
    if (SpiEnsureOpen() != QVS_OK)
        return -1;
    const DWORD params[2] = {0, 0};
    DWORD id = 0;
    if (CommandValue(KESH_GET | KESH_CMD_SPI_ID, params, 2, &id) != QVS_OK)
        return -1;
    for (const FlashIdRow& row : FLASH_IDS)
        if (row.id == id)
            return row.bytes;
    HidLibTraceF(HIDTRACE_SFS, "SpimemSize: unsupported flash 0x%lX", id);
    return -1;
}

// Once a scan has succeeded, later calls answer from m_spimemInfo without a command until the flag
// is cleared. A null info is accepted and just fills the cache.
QvAudioHidDevStatus QvAudioHidDevKesh::SpimemInfo(QvAudioHidDevSpimemInfo* info)
{
    HID_TRACE_SCOPE("QvAudioHidDevKesh::SpimemInfo");
    if (!m_spiPresent)
        return NotPresent("SpimemInfo");
    if (!m_spimemInfoValid) {
        TunnelReader reader(*this);
        // The scan fills a local, so a failed one leaves the cache invalid and the next call scans
        // again.
        QvAudioHidDevSpimemInfo found = {};
        const QvAudioHidDevStatus status = ScanSpimemInfo(reader, &found);
        if (status != QVS_OK)
            return status;
        m_spimemInfo = found;
        m_spimemInfoValid = TRUE;
    }
    if (info)
        *info = m_spimemInfo;
    return QVS_OK;
}
