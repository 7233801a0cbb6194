// The S37 patch pass: each record of a file or of the caller's lines is analysed, programmed into a
// memory type, or verified against it, with the ignore ranges protecting the device's own bytes.
#include "firmware/core/HidLibTrace.h"
#include "firmware/core/QvAudioHidDevice.h"
#include "firmware/patch/OtpWriteCheck.h"
#include "firmware/patch/PatchAnalysis.h"
#include "firmware/patch/PatchLines.h"
#include "firmware/patch/QvPatchState.h"
#include "firmware/patch/S37Line.h"
#include "firmware/transport/MemoryMap.h"

#include <string.h>

namespace {

// The places and counts of the 0x4C mark in an image: every 32-byte line's second byte, and 32.
const BYTE MAGIC_BYTE = 0x4C;
const DWORD MAGIC_ADDRESS = 32;
// An S3 record counts its bytes in a single byte that also covers four address bytes and the
// checksum, so its data (at most 250 bytes) fits a buffer of this size.
const DWORD VERIFY_BUFFER_BYTES = 255;
// Differences a verification keeps for the caller.
const DWORD RECORDED_DIFFERENCES = 60;

// Holds the tallies of one pass. RunPatchPass feeds it the lines in order through Line, then
// copies m_info or m_result to the caller. The image mirror and the ignore ranges are not kept
// here but in PatchState(), so they outlast the object and carry over from an analysing pass to
// the programming pass after it.
class PatchPass {
public:
    PatchPass(IQvAudioHidDev* device, LONG deviceType, DWORD memoryType, DWORD options)
        : m_device(device), m_deviceType(deviceType), m_memoryType(memoryType), m_options(options)
    {
        // Zeroing also leaves differs at 0 in each differences entry, which is how a reader tells
        // unused entries from used ones.
        memset(&m_info, 0, sizeof(m_info));
        memset(&m_result, 0, sizeof(m_result));
        memset(&m_signature, 0, sizeof(m_signature));
        // Programming decides the direction when both options are set, just as it takes precedence
        // in Line.
        m_result.direction = (options & QV_PATCH_PROGRAM) ? QV_DIRECTION_WRITE : QV_DIRECTION_READ;
        m_result.memoryType = memoryType;
        m_recorded = 0;
    }

    // One line; a status other than 0 ends the pass.
    QvAudioHidDevStatus Line(const char* line, size_t length);

    QvAudioHidDevPatchFileInfo m_info;
    QvAudioHidDevTransferResult m_result;
    QvPatchSignature m_signature;

private:
    QvAudioHidDevStatus Program(const S37Record& record, BOOL split);
    QvAudioHidDevStatus Verify(const S37Record& record);
    QvAudioHidDevStatus WritePiece(DWORD address, const BYTE* data, DWORD count);
    void Differs(DWORD address, BYTE written, BYTE read);
    void Agrees(DWORD address);

    IQvAudioHidDev* m_device;
    LONG m_deviceType;
    DWORD m_memoryType;
    DWORD m_options;
    // Number of entries used in m_result.differences, packed from index 0. It can be smaller than
    // the count of failed bytes, because recording stops at RECORDED_DIFFERENCES while the totals
    // go on.
    DWORD m_recorded;
    // The first mismatch reported by a verified write. It is kept apart from the status Line
    // returns so that the remaining records are still programmed, and RunPatchPass picks it up
    // after the last line. Verify does not set it: a verify-only pass reports mismatches through
    // the counts in m_result.
    QvAudioHidDevStatus m_verifyStatus = QVS_OK;

public:
    QvAudioHidDevStatus VerifyStatus() const { return m_verifyStatus; }
};

QvAudioHidDevStatus PatchPass::Line(const char* line, size_t length)
{
    S37Record record;
    QvAudioHidDevStatus status = ParseS37Line(line, length, &record);
    if (status != QVS_OK)
        return status;
    // An end record is only counted. It does not stop the pass, so data records after it are still
    // handled.
    if (record.kind == S37_END) {
        ++m_info.s7Records;
        return QVS_OK;
    }
    ++m_info.s3Records;
    // A record past the top of the address space would reach the bottom of the memory: the whole
    // file is refused before any of its bytes counts.
    DWORD last = 0;
    // An empty record has no last byte, so it skips this test and leaves the function further
    // down.
    if (record.length && !S37RecordLast(record, &last)) {
        HidLibTraceF(HIDTRACE_S37, "Record at 0x%lX of %lu bytes reaches past the address space", record.address,
                     record.length);
        return QVS_PATCH_EEPROM_SIZE;
    }
    m_info.dataBytes += record.length;
    // The order of calls matters, since the signature keeps just the two latest data records. An
    // empty record is noted too and pushes an older one out.
    m_signature.Note(record.data, record.length);
    QvPatchState& state = PatchState();
    // The mirror is filled in each mode, before anything is written or compared. Bytes at or above
    // QV_MIRROR_BYTES still count as data but are not mirrored.
    for (DWORD i = 0; i < record.length; ++i) {
        const DWORD address = record.address + i;
        if (address < QV_MIRROR_BYTES)
            state.mirror[address] = record.data[i];
        // Addresses 1, 33 and 65 pass the first test (33 & 0x1F is 1) and 32 passes the second,
        // while 64 passes neither.
        if ((m_memoryType == QV_MEMORY_EEPROM || m_memoryType == QV_MEMORY_OTP) && record.data[i] == MAGIC_BYTE &&
            ((address & 0x1F) == 1 || address == MAGIC_ADDRESS))
            ++m_info.magicCount;
    }
    if (record.length == 0)
        return QVS_OK;
    // This is the address of the last byte itself, not one past it: 16 bytes at 0x100 give 0x10F.
    if (last > m_info.highestAddress)
        m_info.highestAddress = last;

    const BOOL honour = (m_options & QV_PATCH_HONOUR_IGNORE) != 0;
    // With both options set the record goes to Program alone, and the verification happens inside
    // MemoryWrite instead of in Verify. Overlaps is asked only when the ignore ranges are to be
    // honoured, so otherwise a record is never split.
    if (m_options & QV_PATCH_PROGRAM)
        return Program(record, honour && state.Overlaps(record.address, last));
    if (m_options & QV_PATCH_VERIFY)
        return Verify(record);
    // Neither programming nor verifying: filling the mirror, the counts and the signature was the
    // whole job.
    return QVS_OK;
}

// Writes the record in one piece, or byte by byte when it touches an ignore range. For example,
// four bytes at 0x10 with 0x12 protected become three one-byte writes, and ignoredBytes grows by
// 1. An error stops at the failing byte, and the bytes before it stay written.
QvAudioHidDevStatus PatchPass::Program(const S37Record& record, BOOL split)
{
    if (!split)
        return WritePiece(record.address, record.data, record.length);
    HidLibTraceF(HIDTRACE_S37, "should split record at 0x%lX", record.address);
    for (DWORD i = 0; i < record.length; ++i) {
        if (PatchState().Contains(record.address + i)) {
            ++m_result.ignoredBytes;
            continue;
        }
        QvAudioHidDevStatus status = WritePiece(record.address + i, record.data + i, 1);
        if (status != QVS_OK)
            return status;
    }
    return QVS_OK;
}

QvAudioHidDevStatus PatchPass::WritePiece(DWORD address, const BYTE* data, DWORD count)
{
    QvAudioHidDevStatus status = QVS_OK;
    // The check must come before the write, because one-time-programmable bytes cannot be taken
    // back. It talks to the device, so the first two conditions keep it from running for other
    // devices and memory types.
    if (m_deviceType == QV_TYPE_MUNE && m_memoryType == QV_MEMORY_OTP &&
        (status = OtpWriteCheck(m_device, address, data, count)) != QVS_OK)
        return status;
    const BOOL verify = (m_options & QV_PATCH_VERIFY) != 0;
    // Each write gets a fresh record, so its numbers describe that write alone and can be added to
    // the totals of the pass.
    QvAudioHidDevTransferResult piece;
    memset(&piece, 0, sizeof(piece));
    piece.recordSize = sizeof(piece);
    status = m_device->MemoryWrite(m_memoryType, verify ? (DWORD)QV_OPTION_VERIFY : 0, address, count, data, count, &piece);
    // The totals are taken over before the status is looked at, so a failed write still reports
    // how far it came. The last... fields are overwritten instead of summed and describe the
    // latest write.
    m_result.bytesDone += piece.bytesDone;
    m_result.TotalNumberOfFailedBytes += piece.TotalNumberOfFailedBytes;
    m_result.differingBytes += piece.differingBytes;
    m_result.lastReportBytes = piece.lastReportBytes;
    m_result.lastFirstAddress = piece.lastFirstAddress;
    m_result.lastLastAddress = piece.lastLastAddress;
    if (piece.IsVerificationDone)
        m_result.IsVerificationDone = 1;
    // Used entries are recognised by their differs flag, not by a count, so the whole array is
    // scanned.
    for (DWORD i = 0; i < QV_TRANSFER_DIFFERENCES; ++i)
        if (piece.differences[i].differs)
            Differs(piece.differences[i].address, piece.differences[i].written, piece.differences[i].read);
    if (status != QVS_OK)
        return status;
    // Differences do not end the pass: the caller learns how many bytes failed.
    if (verify && piece.IsVerificationDone && piece.TotalNumberOfFailedBytes && m_verifyStatus == QVS_OK)
        m_verifyStatus = QVS_PATCH_VERIFY_FAILED;
    return QVS_OK;
}

// Reads the record's range back in one go and compares it with the file's bytes. Mismatches do not
// change the returned status; only a failed read does.
QvAudioHidDevStatus PatchPass::Verify(const S37Record& record)
{
    BYTE read[VERIFY_BUFFER_BYTES] = {};
    QvAudioHidDevTransferResult transfer;
    memset(&transfer, 0, sizeof(transfer));
    transfer.recordSize = sizeof(transfer);
    QvAudioHidDevStatus status =
        m_device->MemoryRead(m_memoryType, 0, record.address, record.length, read, sizeof(read), &transfer);
    if (status != QVS_OK)
        return status;
    // A short read is traced but is no error. The loop below compares just the bytes that arrived,
    // and the shortfall shows to the caller as bytesDone below requestedLength.
    if (transfer.bytesDone < record.length)
        HidLibTraceF(HIDTRACE_S37, "verification failed - number of bytes %lu of %lu", transfer.bytesDone,
                     record.length);
    const BOOL honour = (m_options & QV_PATCH_HONOUR_IGNORE) != 0;
    for (DWORD i = 0; i < transfer.bytesDone && i < record.length; ++i) {
        const DWORD address = record.address + i;
        // Equality is tested before the ignore ranges, so a protected byte counts as ignored here
        // only when it differs. Program, by contrast, counts each protected byte it skips.
        if (read[i] == record.data[i])
            Agrees(address);
        else if (honour && PatchState().Contains(address))
            ++m_result.ignoredBytes;
        else {
            ++m_result.TotalNumberOfFailedBytes;
            ++m_result.differingBytes;
            Differs(address, record.data[i], read[i]);
        }
    }
    m_result.bytesDone += transfer.bytesDone;
    m_result.IsVerificationDone = 1;
    return QVS_OK;
}

void PatchPass::Differs(DWORD address, BYTE written, BYTE read)
{
    // Further differences are dropped once the table is full. The callers add to the failure
    // totals themselves, so those stay complete.
    if (m_recorded >= RECORDED_DIFFERENCES)
        return;
    QvTransferDifference& entry = m_result.differences[m_recorded++];
    entry.differs = 1;
    entry.address = address;
    entry.written = written;
    entry.read = read;
}

// A byte that now reads as written was only wrong for a while: its earlier difference goes.
void PatchPass::Agrees(DWORD address)
{
    // An address can come up twice when a file sets it in two records: the first comparison may
    // fail and the later one match. Differences that no longer fitted the table are not found
    // here, so they stay in the totals.
    for (DWORD i = 0; i < m_recorded; ++i) {
        if (m_result.differences[i].address != address)
            continue;
        HidLibTraceF(HIDTRACE_S37, "corrected - byte at 0x%lX", address);
        // Closes the gap so that the entries stay packed. With three entries and a match at index
        // 1, one entry moves down, the old last slot is zeroed and m_recorded becomes 2.
        memmove(&m_result.differences[i], &m_result.differences[i + 1],
                (m_recorded - i - 1) * sizeof(QvTransferDifference));
        memset(&m_result.differences[--m_recorded], 0, sizeof(QvTransferDifference));
        if (m_result.TotalNumberOfFailedBytes)
            --m_result.TotalNumberOfFailedBytes;
        if (m_result.differingBytes)
            --m_result.differingBytes;
        return;
    }
}

} // namespace

// Takes either a file or the caller's lines, and the path wins when both are given. A file that
// cannot be read does not return at once: its status goes through RunPatchPass, so the result
// record is still filled in.
QvAudioHidDevStatus QvAudioHidDevice::ApplyPatch(DWORD memoryType, DWORD options, const wchar_t* path,
                                                 const char* const* lines, DWORD lineCount,
                                                 QvAudioHidDevTransferResult* result)
{
    HID_TRACE_SCOPE("QvAudioHidDevice::ApplyPatch");
    if (!path && (!lines || lineCount == 0))
        return QVS_INVALID_OPERATION;
    std::vector<std::string> fileLines;
    const QvAudioHidDevStatus readStatus = path ? ReadPatchLines(path, &fileLines) : QVS_OK;
    return RunPatchPass(memoryType, options, readStatus, path ? &fileLines : nullptr, lines, lineCount, result);
}

// For lines that were read earlier, together with the status of that reading. Unlike in
// ApplyPatch, an empty list is accepted and gives a pass without records.
QvAudioHidDevStatus QvAudioHidDevice::ApplyPatchLines(DWORD memoryType, DWORD options, QvAudioHidDevStatus readStatus,
                                                      const std::vector<std::string>& fileLines,
                                                      QvAudioHidDevTransferResult* result)
{
    HID_TRACE_SCOPE("QvAudioHidDevice::ApplyPatchLines");
    return RunPatchPass(memoryType, options, readStatus, &fileLines, nullptr, 0, result);
}

QvAudioHidDevStatus QvAudioHidDevice::RunPatchPass(DWORD memoryType, DWORD options, QvAudioHidDevStatus readStatus,
                                                   const std::vector<std::string>* fileLines,
                                                   const char* const* lines, DWORD lineCount,
                                                   QvAudioHidDevTransferResult* result)
{
    // Without either option the pass only analyses. The forced reset makes the mirror hold this
    // file's bytes alone, since leftovers of an earlier file would be analysed as if they belonged
    // to it.
    const BOOL analysis = !(options & (QV_PATCH_PROGRAM | QV_PATCH_VERIFY));
    if (analysis)
        options |= QV_PATCH_RESET;
    PatchPass pass(this, m_deviceType, memoryType, options);

    QvAudioHidDevStatus status = readStatus;
    if (status == QVS_OK) {
        // A programming pass that needs the ranges found by a preceding analysis must come without
        // these options, or they are gone before the first record. When the file could not be
        // read, the old ranges and mirror stay.
        if (options & (QV_PATCH_CLEAR | QV_PATCH_RESET)) {
            PatchState().ClearRanges();
            PatchState().ClearMirror();
        }
        const DWORD count = fileLines ? (DWORD)fileLines->size() : lineCount;
        for (DWORD i = 0; i < count && status == QVS_OK; ++i) {
            const char* line = fileLines ? (*fileLines)[i].c_str() : lines[i];
            const size_t length = fileLines ? (*fileLines)[i].size() : (line ? strlen(line) : 0);
            // A null entry in the caller's array is passed on as an empty line.
            status = pass.Line(line ? line : "", length);
            // Called after each line that succeeded, with the data bytes seen so far; a nonzero
            // answer ends the pass. Whatever was programmed up to then stays in the device.
            if (status == QVS_OK && m_progressCallback &&
                m_progressCallback(m_callbackUserData, pass.m_info.dataBytes, &pass.m_result)) {
                HidLibTrace(HIDTRACE_S37, "Patch stopped by the progress callback");
                status = QVS_ABORTED;
            }
        }
        // An error or a stop by the callback takes precedence over a verification mismatch.
        if (status == QVS_OK)
            status = pass.VerifyStatus();
    }

    if (analysis) {
        // Runs after a failed pass as well, so the caller gets the fields found so far, but ignore
        // ranges are added only when the whole file went through.
        AnalysePatchMirror(pass.m_signature, &pass.m_info, status == QVS_OK);
        if (result) {
            // For an analysis, result really points to a QvAudioHidDevPatchFileInfo, as
            // CheckPatchSource passes it. The caller must set recordSize beforehand: no more than
            // that many bytes are copied, so a shorter record gets just the leading fields, and
            // its own recordSize is kept.
            DWORD size = result->recordSize < sizeof(pass.m_info) ? result->recordSize : (DWORD)sizeof(pass.m_info);
            pass.m_info.recordSize = result->recordSize;
            memcpy(result, &pass.m_info, size);
        }
    } else if (result) {
        pass.m_result.requestedLength = pass.m_info.dataBytes;
        DWORD size = result->recordSize < sizeof(pass.m_result) ? result->recordSize : (DWORD)sizeof(pass.m_result);
        pass.m_result.recordSize = result->recordSize;
        memcpy(result, &pass.m_result, size);
    }
    HidTraceValue(HIDTRACE_S37, "ApplyPatch status", (LONG)status);
    return status;
}
