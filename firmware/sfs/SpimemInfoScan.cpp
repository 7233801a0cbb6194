// A flash's SFS state from its two headers and the head of the block that closes the populated
// area. Two header reads and one head read: the scan is bounded whatever the flash holds.
#include "firmware/sfs/SpimemInfoScan.h"

#include "firmware/core/HidLibTrace.h"
#include "firmware/sfs/SfsHeader.h"

namespace {

const DWORD BLOCK_HEAD_BYTES = 8;

QvAudioHidDevStatus Corrupt(const char* what)
{
    HidLibTraceF(HIDTRACE_SFS, "BRIX: Corrupted file system (%s)", what);
    return QVS_BRIX_CORRUPT_FS;
}

// The populated area ends at the highest block position of the header above its start (or at the
// start itself); the files begin behind that block's region.
QvAudioHidDevStatus FindFilesStart(ISfsFlashReader& flash, const SfsHeaderInfo& header, QvAudioHidDevSpimemInfo* info)
{
    DWORD last = info->populatedStart;
    for (WORD position : header.positions)
        if (position != 0 && position != 0xFFFF && position > last)
            last = position;
    BYTE head[BLOCK_HEAD_BYTES] = {};
    const QvAudioHidDevStatus status = flash.ReadFlash(last * SFS_BLOCK_BYTES, head, sizeof(head));
    if (status != QVS_OK)
        return status;
    const DWORD length = SfsWord(head, SFS_OFFSET_LENGTH);
    if (length == 0)
        return Corrupt("region of length 0 closes the populated area");
    if (last + length > info->sfsSize)
        return Corrupt("populated area past the SFS size");
    info->filesStart = (WORD)(last + length);
    return QVS_OK;
}

} // namespace

QvAudioHidDevStatus ScanSpimemInfo(ISfsFlashReader& flash, QvAudioHidDevSpimemInfo* info)
{
    HID_TRACE_SCOPE("ScanSpimemInfo");
    BYTE headers[SFS_HEADER_BLOCKS][SFS_HEADER_BYTES] = {};
    for (DWORD block = 0; block < SFS_HEADER_BLOCKS; ++block) {
        const QvAudioHidDevStatus status = flash.ReadFlash(block * SFS_BLOCK_BYTES, headers[block], SFS_HEADER_BYTES);
        if (status != QVS_OK)
            return status;
    }
    flash.HeadersRead();

    QvAudioHidDevSpimemInfo found = {};
    for (DWORD block = 0; block < SFS_HEADER_BLOCKS; ++block)
        if (SfsDword(headers[block], SFS_OFFSET_MAGIC) == SFS_MAGIC_HEADER)
            found.validHeaders |= 1u << block;
    if (found.validHeaders & 1)
        found.activePartition = 0;
    else if (found.validHeaders & 2)
        found.activePartition = 1;
    else
        return Corrupt("no valid header");
    const BYTE* active = headers[found.activePartition];
    SfsHeaderInfo header = {};
    QvAudioHidDevStatus status = ParseSfsHeader(active, &header);
    if (status != QVS_OK)
        return status;

    found.version = header.version;
    // Only a flash of two partitions keeps a header in block 1. When block 1's is the one valid,
    // block 0 may hold nothing at all (a cut in the erase of an update's last invalidate takes
    // the two-partition word with it): the flash is still one of two partitions, partition 1
    // active, and its update writes partition 0 and invalidates header 1 last.
    const bool twoPartitions =
        found.activePartition == 1 || SfsDword(headers[0], SFS_OFFSET_TWO_PARTITIONS) == 1;
    found.partitions = twoPartitions ? 2 : 1;
    found.sfsSize = SfsWord(active, SFS_OFFSET_SFS_SIZE);
    if (found.version < SFS_VERSION_PARTITIONED) {
        found.layoutPartitions = 0;
        found.partitionSize = found.sfsSize;
        found.populatedStart = SFS_HEADER_BLOCKS;
        found.storageStart = SPIMEM_NO_STORAGE;
        found.storageSize = 0;
    } else {
        const DWORD first = SfsWord(active, SFS_OFFSET_RANGE_FIRST);
        const DWORD last = SfsWord(active, SFS_OFFSET_RANGE_LAST);
        if (last < first || last >= found.sfsSize)
            return Corrupt("partition range outside the SFS");
        found.layoutPartitions = found.partitions;
        // Block 0's header spans every partition; block 1's only its own.
        DWORD size = last - first + 1;
        if (found.activePartition == 0)
            size /= found.partitions;
        found.partitionSize = (WORD)size;
        found.populatedStart = (WORD)first;
        found.storageStart = (WORD)last;
        found.storageSize = (WORD)(found.sfsSize - last - 1);
    }
    // Block 1's header beside the active one stands over its own range, whatever block 0's format:
    // an update of an older image onto two partitions, cut after header 0 was made valid, leaves
    // an old header in block 0 beside a partitioned one in block 1.
    SfsHeaderInfo second = {};
    if (found.activePartition == 0 && (found.validHeaders & 2) && ParseSfsHeader(headers[1], &second) == QVS_OK &&
        second.version >= SFS_VERSION_PARTITIONED) {
        found.block1RangeFirst = SfsWord(headers[1], SFS_OFFSET_RANGE_FIRST);
        found.block1RangeLast = SfsWord(headers[1], SFS_OFFSET_RANGE_LAST);
    }
    found.populatedSize = SPIMEM_OPEN_SIZE;
    found.filesSize = SPIMEM_OPEN_SIZE;
    status = FindFilesStart(flash, header, &found);
    if (status != QVS_OK)
        return status;
    if (info)
        *info = found;
    HidLibTraceF(HIDTRACE_SFS, "Flash: version 0x%lX, %lu partition(s) of %u blocks, partition %lu active",
                 found.version, found.partitions, found.partitionSize, found.activePartition);
    return QVS_OK;
}
