// The small file system in the Kesh flash's SFS areas: files created in a free region or in place
// of the padding or end block, found by id, written within their blocks. Every scan is bounded by
// the SFS size and refuses a region of length 0, which would never move it on.
#include "firmware/kesh/QvAudioHidDevKesh.h"

#include "firmware/core/HidLibTrace.h"
#include "firmware/sfs/SfsFormat.h"

#include <algorithm>

namespace {

enum : DWORD { SFS_LOCATION_FILES = 1, SFS_LOCATION_STORAGE = 2 };
// Magic, length in blocks and file id, one word each as SfsPlaceFile writes them; a region head is
// the first two alone.
const DWORD FILE_HEAD_BYTES = 12;
const DWORD REGION_HEAD_BYTES = 8;

// Regions the scans pass over by their length; any other magic is passed over by one block.
bool PassedByLength(DWORD magic)
{
    switch (magic) {
    case SFS_MAGIC_TEMP_HEADER_FERLO: case SFS_MAGIC_HEADER: case SFS_MAGIC_G: case SFS_MAGIC_CHUNK:
    case SFS_MAGIC_IMAGE: case SFS_MAGIC_BOOT: case SFS_MAGIC_FILE:
        return true;
    }
    return false;
}

// A region still carrying the new-file magic counts as free, so one left behind by a creation that
// was never closed can be taken again. SfsCreate itself has to keep away from those that are still
// open.
bool IsFree(DWORD magic)
{
    return magic == SFS_MAGIC_TEMP_HEADER || magic == SFS_MAGIC_NEW_FILE;
}

bool EndsScan(DWORD magic)
{
    return magic == SFS_MAGIC_PADDING || magic == SFS_MAGIC_END;
}

QvAudioHidDevStatus ZeroLength(DWORD block)
{
    HidLibTraceF(HIDTRACE_SFS, "BRIX: Corrupted file system (region of length 0 at block %lu)", block);
    return QVS_BRIX_CORRUPT_FS;
}

} // namespace

// Shared by create and open. On success slot holds the lowest unused table entry; the value
// KESH_SFS_FILES stands for none found. Nothing is reserved here: the caller fills the entry once
// its own work has succeeded.
QvAudioHidDevStatus QvAudioHidDevKesh::SfsCheckNew(DWORD location, DWORD fileId, DWORD blocks, DWORD* index,
                                                   DWORD* slot)
{
    if (!m_spiPresent)
        return QVS_INVALID_OPERATION;
    if (location != SFS_LOCATION_FILES && location != SFS_LOCATION_STORAGE)
        return QVS_BRIX_INVALID_LOCATION;
    if (fileId == 0)
        return QVS_BRIX_INVALID_FILE_NAME;
    if (blocks == 0)
        return QVS_BRIX_INVALID_FILE_SIZE;
    if (!index)
        return QVS_BRIX_INVALID_FILE_INDEX;
    *slot = KESH_SFS_FILES;
    // The loop goes on after a free entry turns up, because a later entry may already hold the
    // same file id, and one id may be open only once.
    for (DWORD i = 0; i < KESH_SFS_FILES; ++i) {
        if (m_files[i].inUse && m_files[i].fileId == fileId)
            return QVS_BRIX_FILE_OPEN;
        if (!m_files[i].inUse && *slot == KESH_SFS_FILES)
            *slot = i;
    }
    return *slot == KESH_SFS_FILES ? QVS_BRIX_FS_TABLE_FULL : QVS_OK;
}

// The two locations differ in their first block only; both run to the end of the SFS, so a scan
// normally ends earlier, at a padding or end block.
QvAudioHidDevStatus QvAudioHidDevKesh::SfsArea(DWORD location, DWORD* first, DWORD* end)
{
    QvAudioHidDevSpimemInfo info = {};
    const QvAudioHidDevStatus status = SpimemInfo(&info);
    if (status != QVS_OK)
        return status;
    if (location == SFS_LOCATION_STORAGE && (info.storageStart == SPIMEM_NO_STORAGE || info.storageSize == 0))
        return QVS_BRIX_INVALID_LOCATION;
    *first = location == SFS_LOCATION_FILES ? info.filesStart : info.storageStart;
    *end = info.sfsSize;
    return QVS_OK;
}

// The outputs are set even when the read fails, so callers must look at the status before using
// them.
QvAudioHidDevStatus QvAudioHidDevKesh::SfsHead(DWORD block, DWORD* magic, DWORD* length, DWORD* fileId)
{
    BYTE head[FILE_HEAD_BYTES] = {};
    const QvAudioHidDevStatus status = SpimemRead(block * SFS_BLOCK_BYTES, sizeof(head), head, sizeof(head), nullptr);
    *magic = SfsDword(head, SFS_OFFSET_MAGIC);
    *length = SfsWord(head, SFS_OFFSET_LENGTH);
    *fileId = SfsDword(head, SFS_OFFSET_FILE_ID);
    return status;
}

// Every region of an area from its first block, handed to visit until it answers true; the scan
// stops at the padding or end block (or the area's end), which stop receives.
QvAudioHidDevStatus QvAudioHidDevKesh::SfsWalk(DWORD block, DWORD end, SfsStop* stop, const SfsVisit& visit)
{
    *stop = {end, 0, 0};
    // When the walk reaches the area's end or visit answers true, stop keeps its initial value:
    // the area's end with a length of 0. Only a padding or end block replaces it.
    while (block < end) {
        DWORD magic = 0, length = 0, id = 0;
        const QvAudioHidDevStatus status = SfsHead(block, &magic, &length, &id);
        if (status != QVS_OK)
            return status;
        // Tested ahead of the length, so a terminating block with length 0 is not reported as
        // corruption.
        if (EndsScan(magic)) {
            *stop = {block, magic, length};
            return QVS_OK;
        }
        // An unknown magic gives its length field no meaning, so the walk tries the very next
        // block, and a zero there is no error either.
        if (!IsFree(magic) && !PassedByLength(magic)) {
            ++block;
            continue;
        }
        if (length == 0)
            return ZeroLength(block);
        // The visitor sees only free regions and those passed by length, each with a non-zero
        // length. That length is as the device reports it and may reach past the area.
        if (visit(block, magic, length, id))
            return QVS_OK;
        block += length;
    }
    return QVS_OK;
}

// The new file's head behind a remainder's head, with the protection lifted for them alone.
QvAudioHidDevStatus QvAudioHidDevKesh::SfsPlaceFile(DWORD block, DWORD blocks, DWORD fileId, DWORD remainderMagic,
                                                    DWORD remainderBlocks)
{
    // If lifting the protection fails, nothing has been changed and the call ends here; from this
    // point on every path goes through setting it again.
    QvAudioHidDevStatus status = SpimemProtect(0);
    if (status != QVS_OK)
        return status;
    if (remainderBlocks > 0) {
        const DWORD remainder[REGION_HEAD_BYTES / sizeof(DWORD)] = {remainderMagic, remainderBlocks};
        // The remainder's head is written before the file's, so the old head at the first block
        // keeps describing the whole region until what follows the file has a head of its own.
        // Only the two head blocks are erased, not the blocks between.
        status = SpimemEraseBlock(block + blocks);
        if (status == QVS_OK)
            status = SpimemWrite((block + blocks) * SFS_BLOCK_BYTES, sizeof(remainder),
                                 reinterpret_cast<const BYTE*>(remainder), sizeof(remainder), nullptr);
    }
    const DWORD head[FILE_HEAD_BYTES / sizeof(DWORD)] = {SFS_MAGIC_NEW_FILE, blocks, fileId};
    if (status == QVS_OK)
        status = SpimemEraseBlock(block);
    if (status == QVS_OK)
        status = SpimemWrite(block * SFS_BLOCK_BYTES, sizeof(head), reinterpret_cast<const BYTE*>(head), sizeof(head),
                             nullptr);
    // Done after a failed erase or write too; the earlier error takes precedence over one from
    // this call.
    const QvAudioHidDevStatus protect = SpimemProtect(1);
    return status != QVS_OK ? status : protect;
}

// Looks for space in a fixed order: a free region inside the area, then the padding that ends the
// scan, then the end block. The flash is changed first and the table entry filled last, so a
// failure leaves no file open.
QvAudioHidDevStatus QvAudioHidDevKesh::SfsCreate(DWORD location, DWORD fileId, DWORD blocks, DWORD* index)
{
    HID_TRACE_SCOPE("QvAudioHidDevKesh::SfsCreate");
    DWORD slot = 0, block = 0, end = 0;
    QvAudioHidDevStatus status = SfsCheckNew(location, fileId, blocks, index, &slot);
    if (status == QVS_OK)
        status = SfsArea(location, &block, &end);
    if (status != QVS_OK)
        return status;

    // The free region kept so far (length 0: none), and where the scan stopped.
    DWORD kept = 0, keptLength = 0;
    SfsStop stop = {};
    status = SfsWalk(block, end, &stop, [&](DWORD at, DWORD magic, DWORD length, DWORD) {
        bool heldOpen = false;
        // An open new file still has a magic that counts as free, so only the table can tell that
        // its region is taken.
        for (const KeshSfsFile& file : m_files)
            heldOpen = heldOpen || (file.inUse && file.newBlock == at);
        // The length is what the device reports: a region counts only as far as the area reaches.
        const DWORD inArea = at >= block && at < end ? std::min(length, end - at) : 0;
        // The first region large enough is kept, and only an exact fit replaces it. For 4 blocks
        // and free regions of 10, 6 and 4, the 10 is kept, the 6 passed over and the 4 chosen;
        // after an exact fit nothing replaces it.
        const bool fits = inArea >= blocks && (keptLength == 0 || (keptLength > blocks && inArea == blocks));
        if (IsFree(magic) && !heldOpen && fits) {
            kept = at;
            keptLength = inArea;
        }
        // Never ends the walk early: a later region may fit exactly, and the fallbacks below need
        // the block where the scan stops.
        return false;
    });
    if (status != QVS_OK)
        return status;
    DWORD remainderMagic = 0, remainderBlocks = 0;
    if (keptLength > 0) {
        // What the file leaves of a free region stays free: padding there would end every scan.
        block = kept;
        // A region of 10 blocks given a file of 4 leaves a free one of 6 behind it. An exact fit
        // leaves 0, and then SfsPlaceFile writes no remainder.
        remainderMagic = SFS_MAGIC_TEMP_HEADER;
        remainderBlocks = keptLength - blocks;
    } else if (stop.magic == SFS_MAGIC_PADDING && stop.length > blocks && stop.block + stop.length <= end) {
        // The padding must be strictly longer than the file, so at least one block of it remains
        // to end later scans: 8 blocks less a file of 3 leave padding of 5.
        block = stop.block;
        remainderMagic = SFS_MAGIC_PADDING;
        remainderBlocks = stop.length - blocks;
    } else if (stop.magic == SFS_MAGIC_END && stop.block + blocks < end) {
        // The end block moves to just behind the file and needs a block inside the area. With the
        // end at 100 and the marker at block 90, a file of up to 9 blocks fits, its new marker
        // then at 99.
        block = stop.block;
        remainderMagic = SFS_MAGIC_END;
        remainderBlocks = 1;
    } else {
        // Also reached when the walk met no padding or end block: stop then holds the area's end
        // and length 0, which satisfies neither fallback.
        HidLibTrace(HIDTRACE_SFS, "BRIX: file system is full");
        return QVS_BRIX_FS_FULL;
    }
    status = SfsPlaceFile(block, blocks, fileId, remainderMagic, remainderBlocks);
    if (status != QVS_OK)
        return status;
    // Naming the block a second time marks the file as new: SfsCreate then avoids the region, and
    // SfsClose knows it has a magic to write.
    m_files[slot] = {TRUE, fileId, 0, block, blocks, block, blocks};
    *index = slot;
    return QVS_OK;
}

QvAudioHidDevStatus QvAudioHidDevKesh::SfsOpen(DWORD location, DWORD fileId, DWORD* index)
{
    HID_TRACE_SCOPE("QvAudioHidDevKesh::SfsOpen");
    DWORD slot = 0, block = 0, end = 0;
    // An existing file has a size of its own.
    QvAudioHidDevStatus status = SfsCheckNew(location, fileId, 1, index, &slot);
    if (status != QVS_OK)
        return status;
    status = SfsArea(location, &block, &end);
    // Only a bad location keeps its own status here; other failures to learn the area's bounds are
    // reported as file not found. Errors from the walk itself are passed on unchanged.
    if (status == QVS_BRIX_INVALID_LOCATION)
        return status;
    if (status != QVS_OK)
        return QVS_BRIX_FILE_NOT_FOUND;
    bool found = false;
    SfsStop stop = {};
    status = SfsWalk(block, end, &stop, [&](DWORD at, DWORD magic, DWORD length, DWORD id) {
        // A region must have the finished-file magic as well as the id, so a free region whose old
        // head still holds that id is not opened.
        if (magic != SFS_MAGIC_FILE || id != fileId)
            return false;
        // The trailing zeros say that the file is not new, so closing it writes nothing to the
        // flash. Its size in blocks is the one its head gives.
        m_files[slot] = {TRUE, fileId, 0, at, length, 0, 0};
        found = true;
        return true;
    });
    if (status != QVS_OK)
        return status;
    // The walk answers OK whether or not it met the file, so the flag decides.
    if (found) {
        *index = slot;
        return QVS_OK;
    }
    HidLibTrace(HIDTRACE_SFS, "BRIX: file not found");
    return QVS_BRIX_FILE_NOT_FOUND;
}

// Common entry check of write and read. The index is tested for range before it is used on the
// table, and count is required because both callers store through it.
QvAudioHidDevStatus QvAudioHidDevKesh::SfsCheckOpen(DWORD index, const void* data, DWORD size, const DWORD* count)
{
    if (!m_spiPresent)
        return QVS_INVALID_OPERATION;
    if (index >= KESH_SFS_FILES || !m_files[index].inUse)
        return QVS_BRIX_INVALID_FILE_INDEX;
    if (!data)
        return QVS_NULL_BUFFER;
    if (size == 0)
        return QVS_ZERO_BUFFER_SIZE;
    return count ? QVS_OK : QVS_INVALID_PARAMETER;
}

// Writes continue from the file's current position. A request larger than the room left is
// shortened, not refused, so the caller must compare count with the size it asked for.
QvAudioHidDevStatus QvAudioHidDevKesh::SfsWrite(DWORD index, const BYTE* data, DWORD size, DWORD* count)
{
    HID_TRACE_SCOPE("QvAudioHidDevKesh::SfsWrite");
    QvAudioHidDevStatus status = SfsCheckOpen(index, data, size, count);
    if (status != QVS_OK)
        return status;
    *count = 0;
    KeshSfsFile& file = m_files[index];
    // Sizes are cut to this room before the position advances, so the position never passes the
    // file's end and the subtraction cannot wrap.
    const DWORD room = file.blocks * SFS_BLOCK_BYTES - file.position;
    if (room == 0)
        return QVS_BRIX_BEYOND_FILE;
    if (size > room)
        size = room;
    // Tested after the shortening, on the size that will be written. It also keeps the position a
    // multiple of four from one write to the next.
    if (size % sizeof(DWORD) != 0)
        return QVS_INVALID_PARAMETER;
    status = SpimemProtect(0);
    if (status != QVS_OK)
        return status;
    const DWORD first = file.firstBlock + file.position / SFS_BLOCK_BYTES;
    // Rounding up takes in a last block that is only partly filled: data of two blocks and 4 bytes
    // erases three. The size was held to the room left, so the loop stays within the file's
    // blocks.
    if (file.position % SFS_BLOCK_BYTES == 0 && size > SFS_BLOCK_BYTES)
        for (DWORD block = first; status == QVS_OK && block < first + (size + SFS_BLOCK_BYTES - 1) / SFS_BLOCK_BYTES;
             ++block)
            status = SpimemEraseBlock(block);
    if (status == QVS_OK)
        status = SpimemWrite(file.firstBlock * SFS_BLOCK_BYTES + file.position, size, data, size, nullptr);
    const QvAudioHidDevStatus protect = SpimemProtect(1);
    // The position follows the data, not the protection: if only setting the protection again
    // fails, the bytes are counted as written although the caller receives that error.
    if (status == QVS_OK) {
        file.position += size;
        *count = size;
    }
    return status != QVS_OK ? status : protect;
}

QvAudioHidDevStatus QvAudioHidDevKesh::SfsRead(DWORD index, BYTE* buffer, DWORD size, DWORD* count)
{
    HID_TRACE_SCOPE("QvAudioHidDevKesh::SfsRead");
    // Arguments are checked even though no data follows, so a bad index or buffer gets its own
    // status rather than the general one.
    const QvAudioHidDevStatus status = SfsCheckOpen(index, buffer, size, count);
    if (status != QVS_OK)
        return status;
    // Reading a file is not offered: nothing was read.
    *count = 0;
    return QVS_NOT_IMPLEMENTED;
}

QvAudioHidDevStatus QvAudioHidDevKesh::SfsClose(DWORD index)
{
    HID_TRACE_SCOPE("QvAudioHidDevKesh::SfsClose");
    if (!m_spiPresent)
        return QVS_INVALID_OPERATION;
    if (index >= KESH_SFS_FILES || !m_files[index].inUse)
        return QVS_BRIX_INVALID_FILE_INDEX;
    QvAudioHidDevStatus status = QVS_OK;
    // Zero means the file was opened, not created, and its head stays as it is.
    if (m_files[index].newBlock != 0) {
        // Only bits are cleared: the new file's magic becomes the marked one without an erase.
        const DWORD magic = SFS_MAGIC_TEMP_HEADER;
        status = SpimemProtect(0);
        if (status == QVS_OK)
            status = SpimemWrite(m_files[index].newBlock * SFS_BLOCK_BYTES, sizeof(magic),
                                 reinterpret_cast<const BYTE*>(&magic), sizeof(magic), nullptr);
        // Called even when lifting the protection or the write failed, so the flash is not left
        // open; its status counts only if nothing failed earlier.
        const QvAudioHidDevStatus protect = SpimemProtect(1);
        if (status == QVS_OK)
            status = protect;
    }
    // The entry is released whatever the flash answered. After an error the index is no longer
    // valid, so the close cannot be repeated with it.
    m_files[index] = KeshSfsFile();
    return status;
}

// The reserved places of the file interface.
QvAudioHidDevStatus QvAudioHidDevKesh::SfsReserved1() { return QVS_NOT_IMPLEMENTED; }
QvAudioHidDevStatus QvAudioHidDevKesh::SfsReserved2() { return QVS_NOT_IMPLEMENTED; }
QvAudioHidDevStatus QvAudioHidDevKesh::SfsReserved3() { return QVS_NOT_IMPLEMENTED; }
