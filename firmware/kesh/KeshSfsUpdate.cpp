// The Kesh's update from an SFS image: the image scanned, the flash's state read, the plan built
// and checked against the image and the flash before any flash command, then its actions run in
// order. Whatever way the actions end, the protection is set again and the tunnel closed.
//
// A header block is made valid by programming its magic last, after the rest of the block: a
// power cut in between leaves a block without the magic, never a valid magic over a half-written
// header. The chip boots block 0's header when it is valid, else block 1's; the plan keeps that
// header over a whole firmware at every moment, and on a flash of two header blocks one of them
// valid (the rules at the top of SfsUpdatePlan.cpp): the whole plan is walked again against the
// headers as the tunnel reads them before the first flash command (nothing written when some
// action would break the rules; the status is that action's: 52 invalidate, 51 write, 53
// validate), and each invalidate checks the other header again. A flash of one header block has
// no other header to keep: its update invalidates its own.
#include "firmware/kesh/QvAudioHidDevKesh.h"

#include "firmware/core/HidLibTrace.h"
#include "firmware/core/HidSystem.h"
#include "firmware/sfs/SfsHeaderGuard.h"
#include "firmware/sfs/SfsImageFile.h"
#include "firmware/sfs/SfsUpdatePlan.h"

#include <memory>
#include <new>
#include <stddef.h>
#include <stdio.h>
#include <string.h>

namespace {

const DWORD MAGIC_BYTES = sizeof(DWORD);
// The tunnel the update asks for, and the smaller one it falls back on.
const DWORD UPDATE_TUNNEL = 4096;
const DWORD UPDATE_TUNNEL_STEP = 1024;
const DWORD FALLBACK_TUNNEL = 1024;
const DWORD FALLBACK_TUNNEL_STEP = 256;

void PutMagic(BYTE* block, DWORD magic)
{
    memcpy(block + SFS_OFFSET_MAGIC, &magic, sizeof(magic));
}

// One run of a plan's actions over the open image and the open tunnel.
class SfsActionRun {
public:
    SfsActionRun(QvAudioHidDevKesh& kesh, FILE* image, const SfsImageInfo& info, const SfsUpdatePlan& plan,
                 const SfsHeaderState& headers, DWORD options, QvProgressCallback progress, ULONG_PTR userData)
        : m_kesh(kesh), m_image(image), m_plan(plan), m_headers(headers), m_twoHeaders(headers.twoHeaders),
          m_endBlock(SfsImageEndBlock(info)),
          m_write((options & QV_PATCH_PROGRAM) != 0),
          m_tempMagic((info.flags & SFS_IMAGE_FERLO) ? SFS_MAGIC_TEMP_HEADER_FERLO : SFS_MAGIC_TEMP_HEADER),
          m_progress(progress), m_userData(userData)
    {
    }
    QvAudioHidDevStatus Buffers()
    {
        m_block.reset(new (std::nothrow) BYTE[SFS_BLOCK_BYTES]);
        m_flashBlock.reset(new (std::nothrow) BYTE[SFS_BLOCK_BYTES]);
        return m_block && m_flashBlock ? QVS_OK : QVS_NO_MEMORY;
    }
    // The status of the action that would break the plan's rules on the headers as they are now;
    // reads only.
    QvAudioHidDevStatus KeepsAHeader();
    QvAudioHidDevStatus Run();
    DWORD FailedBlocks() const { return m_failedBlocks; }

private:
    QvAudioHidDevStatus Copy(bool write, bool second);
    QvAudioHidDevStatus CopyBlock(bool write, DWORD source, DWORD target);
    QvAudioHidDevStatus Validate(DWORD header);
    QvAudioHidDevStatus Invalidate(DWORD header);
    QvAudioHidDevStatus WriteHeaderBlock(DWORD header, DWORD magic);
    QvAudioHidDevStatus FlashMagic(DWORD block, DWORD* magic);

    QvAudioHidDevKesh& m_kesh;
    FILE* m_image;
    const SfsUpdatePlan& m_plan;
    const SfsHeaderState m_headers;
    const bool m_twoHeaders;
    const DWORD m_endBlock;
    const bool m_write;
    const DWORD m_tempMagic;
    QvProgressCallback m_progress;
    ULONG_PTR m_userData;
    std::unique_ptr<BYTE[]> m_block, m_flashBlock;
    DWORD m_bytesDone = 0;
    DWORD m_failedBlocks = 0;
};

QvAudioHidDevStatus SfsActionRun::KeepsAHeader()
{
    SfsHeaderState state = m_headers;
    for (DWORD block = 0; block < SFS_HEADER_BLOCKS; ++block) {
        DWORD magic = 0;
        const QvAudioHidDevStatus status = FlashMagic(block, &magic);
        if (status != QVS_OK)
            return status;
        state.valid[block] = magic == SFS_MAGIC_HEADER;
    }
    return CheckSfsPlanKeepsAHeader(m_plan, state, m_endBlock);
}

QvAudioHidDevStatus SfsActionRun::Run()
{
    QvAudioHidDevStatus status = QVS_OK;
    for (DWORD i = 0; status == QVS_OK && i < m_plan.actionCount && i < SFS_PLAN_ACTIONS; ++i) {
        switch (m_plan.actions[i]) {
        case SFS_ACT_NONE: break;
        case SFS_ACT_VERIFY: case SFS_ACT_VERIFY_WHOLE: status = Copy(false, false); break;
        case SFS_ACT_VERIFY_SECOND: status = Copy(false, true); break;
        case SFS_ACT_WRITE: case SFS_ACT_WRITE_WHOLE: status = Copy(true, false); break;
        case SFS_ACT_WRITE_SECOND: status = Copy(true, true); break;
        case SFS_ACT_VALIDATE_0: status = Validate(0); break;
        case SFS_ACT_VALIDATE_1: status = Validate(1); break;
        case SFS_ACT_INVALIDATE_0: status = Invalidate(0); break;
        case SFS_ACT_INVALIDATE_1: status = Invalidate(1); break;
        default:
            HidLibTraceF(HIDTRACE_SFS, "EepromPatch: unknown action 0x%lX", m_plan.actions[i]);
            status = QVS_BRIX_INVALID_UPGRADE_TYPE;
        }
    }
    return status;
}

QvAudioHidDevStatus SfsActionRun::Copy(bool write, bool second)
{
    for (DWORD i = 0; i < m_plan.stepCount && i < SFS_PLAN_STEPS; ++i) {
        DWORD first = 0, count = 0;
        SfsStepTarget(m_plan.steps[i], second, &first, &count);
        for (DWORD offset = 0; offset < count; ++offset) {
            QvAudioHidDevStatus status = CopyBlock(write, m_plan.steps[i].sourceFirst + offset, first + offset);
            if (status == QVS_OK && m_progress && m_progress(m_userData, m_bytesDone, nullptr))
                status = QVS_ABORTED;
            if (status != QVS_OK)
                return status;
        }
    }
    return QVS_OK;
}

// A header block is written marked as temporary: only the validate action makes it valid.
QvAudioHidDevStatus SfsActionRun::CopyBlock(bool write, DWORD source, DWORD target)
{
    QvAudioHidDevStatus status = ReadImageFileBlock(m_image, source, m_block.get(), SFS_BLOCK_BYTES);
    if (status != QVS_OK)
        return status;
    if (m_write && source < SFS_HEADER_BLOCKS && SfsDword(m_block.get(), SFS_OFFSET_MAGIC) == SFS_MAGIC_HEADER) {
        HidLibTraceF(HIDTRACE_SFS, "EepromPatch: block %lu marking header as temp", source);
        PutMagic(m_block.get(), m_tempMagic);
    }
    if (write) {
        status = m_kesh.SpimemWriteBlock(target, m_block.get(), SFS_BLOCK_BYTES, nullptr);
        if (status == QVS_OK)
            m_bytesDone += SFS_BLOCK_BYTES;
        return status;
    }
    status = m_kesh.SpimemRead(target * SFS_BLOCK_BYTES, SFS_BLOCK_BYTES, m_flashBlock.get(), SFS_BLOCK_BYTES, nullptr);
    if (status != QVS_OK)
        return status;
    if (memcmp(m_block.get(), m_flashBlock.get(), SFS_BLOCK_BYTES) != 0) {
        HidLibTraceF(HIDTRACE_SFS, "EepromPatch: verification failed at block %lu", target);
        ++m_failedBlocks;
        return m_write ? QVS_PATCH_VERIFY_FAILED : QVS_OK;
    }
    m_bytesDone += SFS_BLOCK_BYTES;
    return QVS_OK;
}

QvAudioHidDevStatus SfsActionRun::FlashMagic(DWORD block, DWORD* magic)
{
    return m_kesh.SpimemRead(block * SFS_BLOCK_BYTES, MAGIC_BYTES, reinterpret_cast<BYTE*>(magic), MAGIC_BYTES, nullptr);
}

// The image's header block into its flash block under the magic given, the magic programmed last.
QvAudioHidDevStatus SfsActionRun::WriteHeaderBlock(DWORD header, DWORD magic)
{
    QvAudioHidDevStatus status = ReadImageFileBlock(m_image, header, m_block.get(), SFS_BLOCK_BYTES);
    if (status != QVS_OK)
        return status;
    PutMagic(m_block.get(), 0xFFFFFFFF);
    status = m_kesh.SpimemWriteBlock(header, m_block.get(), SFS_BLOCK_BYTES, nullptr);
    if (status != QVS_OK)
        return status;
    return m_kesh.SpimemWrite(header * SFS_BLOCK_BYTES, MAGIC_BYTES, reinterpret_cast<const BYTE*>(&magic),
                              MAGIC_BYTES, nullptr);
}

QvAudioHidDevStatus SfsActionRun::Validate(DWORD header)
{
    QvAudioHidDevStatus status = WriteHeaderBlock(header, SFS_MAGIC_HEADER);
    DWORD magic = 0;
    if (status == QVS_OK)
        status = FlashMagic(header, &magic);
    if (status == QVS_OK && magic != SFS_MAGIC_HEADER) {
        HidLibTrace(HIDTRACE_SFS, "EepromPatch: write SFS_ACT_VALIDATE failed");
        status = QVS_BRIX_SPI_VALIDATE;
    }
    return status;
}

QvAudioHidDevStatus SfsActionRun::Invalidate(DWORD header)
{
    DWORD magic = 0;
    QvAudioHidDevStatus status = QVS_OK;
    if (m_twoHeaders) {
        status = FlashMagic(header ^ 1, &magic);
        if (status == QVS_OK && magic != SFS_MAGIC_HEADER) {
            HidLibTrace(HIDTRACE_SFS, "EepromPatch: Read ACT_INVALIDATE failed");
            status = QVS_BRIX_SPI_INVALIDATE;
        }
    }
    if (status == QVS_OK)
        status = WriteHeaderBlock(header, m_tempMagic);
    if (status == QVS_OK)
        status = FlashMagic(header, &magic);
    if (status == QVS_OK && magic != m_tempMagic) {
        HidLibTrace(HIDTRACE_SFS, "EepromPatch: write magic failed");
        status = QVS_BRIX_SPI_WRITE;
    }
    return status;
}

} // namespace

QvAudioHidDevStatus QvAudioHidDevKesh::SfsImageUpdate(DWORD options, const wchar_t* path,
                                                      QvAudioHidDevTransferResult* result)
{
    HID_TRACE_SCOPE("QvAudioHidDevKesh::SfsImageUpdate");
    const bool write = (options & QV_PATCH_PROGRAM) != 0;
    const bool verify = (options & QV_PATCH_VERIFY) != 0;
    if (!write && !verify)
        return QVS_INVALID_OPERATION;
    HidSystem().Sleep(KESH_UPDATE_SETTLE_MS);
    // One open of the image serves the checks and the writes: the blocks written are those the
    // checks read, whatever happens to the file's name in between.
    SfsOpenImage file(path);
    ULONGLONG fileSize = 0;
    QvAudioHidDevStatus status = file.Get() ? file.Size(&fileSize) : QVS_FILE_OPEN_ERROR;
    SfsImageInfo image = {};
    QvAudioHidDevSpimemInfo flash = {};
    SfsUpdatePlan plan = {};
    if (status == QVS_OK)
        status = EepromPrepareForPatch();
    if (status == QVS_OK)
        status = HandleOpenImageFile(file, &image);
    if (status == QVS_OK)
        status = SpimemInfo(&flash);
    const LONGLONG flashBytes = EepromGetSize();
    if (status == QVS_OK && flashBytes == -1) {
        HidLibTrace(HIDTRACE_SFS, "EepromPatch: unknown flash size");
        status = QVS_PATCH_EEPROM_SIZE;
    }
    if (status == QVS_OK)
        status = BuildSfsUpdatePlan(options, &image, &flash, &plan);
    if (status == QVS_OK) {
        HidTraceValue(HIDTRACE_SFS, "EepromPatch: upgrade type", (LONG)plan.strategy);
        status = CheckSfsUpdatePlanSteps(&plan, (DWORD)(fileSize / SFS_BLOCK_BYTES), flashBytes);
    }
    if (status != QVS_OK) {
        // Refused before any flash command: the line says what it means for the user, and the
        // tunnel the size's read opened is closed as after every update.
        if (const char* advice = SfsRefusalAdvice(status))
            HidLibTraceF(HIDTRACE_SFS, "EepromPatch: %s", advice);
        if (m_spiOpen)
            SpimemClose();
        return status;
    }

    SfsActionRun run(*this, file.Get(), image, plan, SfsHeaderStateOf(flash), options, m_progressCallback,
                     m_callbackUserData);
    status = run.Buffers();
    if (status != QVS_OK)
        return status;
    DWORD tunnel = UPDATE_TUNNEL;
    status = SpimemOpen(&tunnel, UPDATE_TUNNEL_STEP);
    if (status == QVS_BRIX_COMMAND_ERROR) {
        tunnel = FALLBACK_TUNNEL;
        status = SpimemOpen(&tunnel, FALLBACK_TUNNEL_STEP);
    }
    if (status == QVS_OK && write)
        status = run.KeepsAHeader();
    bool unprotected = false;
    if (status == QVS_OK && write) {
        HidLibTrace(HIDTRACE_SFS, "EepromPatch: Unprotecting flash memory");
        status = SpimemProtect(0);
        unprotected = true;
    }
    if (status == QVS_OK)
        status = run.Run();
    if (unprotected) {
        HidLibTrace(HIDTRACE_SFS, "EepromPatch: Protecting flash memory");
        const QvAudioHidDevStatus protect = SpimemProtect(1);
        if (status == QVS_OK)
            status = protect;
    }
    const QvAudioHidDevStatus close = SpimemClose();
    if (status == QVS_OK)
        status = close;
    if (verify && result && result->recordSize >= offsetof(QvAudioHidDevTransferResult, lastData)) {
        result->IsVerificationDone = 1;
        result->bytesDone = (DWORD)fileSize;
        result->TotalNumberOfFailedBytes = run.FailedBlocks();
        result->memoryType = QV_MEMORY_EEPROM;
    }
    if (!file.Close() && status == QVS_OK)
        status = QVS_FILE_CLOSE_ERROR;
    return status;
}
