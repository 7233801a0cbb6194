// The image scan: headers first, then every region from block 2 to the end of the file. Each step
// moves forward by at least one block, so the scan ends within the file's block count whatever the
// file holds.
#include "firmware/sfs/SfsImageFile.h"

#include "firmware/core/HidLibTrace.h"

#include <fcntl.h>
#include <io.h>
#include <memory>
#include <new>
#include <string.h>

namespace {

// Turns an image file into an SfsImageInfo: version, kind flags, the place of each region and the
// protected files behind the partitions. HandleImageFile and HandleOpenImageFile share ScanImage;
// the first opens and closes the file, the second leaves the caller's open. ScanImage checks the
// size, then runs an ImageScan, whose Headers must come before Regions because sorting the regions
// depends on the version, flags and boot positions it stores. Each step works on one shared block
// buffer, which the next read overwrites, and writes its findings straight into the result.
class ImageScan {
public:
    ImageScan(FILE* file, DWORD blocks, BYTE* buffer, SfsImageInfo* info)
        : m_file(file), m_blocks(blocks), m_buffer(buffer), m_info(*info)
    {
    }
    QvAudioHidDevStatus Headers();
    QvAudioHidDevStatus Regions();
    void MirrorPartition();

private:
    QvAudioHidDevStatus Region(DWORD block, DWORD magic, DWORD length, DWORD* skip);
    void Record(DWORD record, SfsRegion region, DWORD first, DWORD length)
    {
        // A later region of the same kind in the same record replaces the earlier one.
        m_info.partitions[record].regions[region] = {(WORD)first, (WORD)length};
    }
    QvAudioHidDevStatus CountFile(DWORD block, DWORD length);
    QvAudioHidDevStatus ReadBlock(DWORD block);
    SfsRegion BootRegion(DWORD block) const;

    FILE* m_file;
    DWORD m_blocks;
    BYTE* m_buffer;
    SfsImageInfo& m_info;
    // Index of the record that regions go to: 0 up to and including the first padding, 1 from then
    // on.
    DWORD m_current = 0;
    // SFS_MAX_BLOCKS stands for an unknown position. It is no block the scan asks for, so the
    // first read seeks, wherever an already open file happens to stand.
    DWORD m_next = SFS_MAX_BLOCKS;  // the block the file stands at, when known
};

// Most regions are one block long, so most reads follow the one before: those read on without a
// seek, which costs as much as the read itself.
QvAudioHidDevStatus ImageScan::ReadBlock(DWORD block)
{
    QvAudioHidDevStatus status = QVS_OK;
    if (block != m_next)
        status = ReadImageFileBlock(m_file, block, m_buffer, SFS_BLOCK_BYTES);
    else if (fread(m_buffer, 1, SFS_BLOCK_BYTES, m_file) != SFS_BLOCK_BYTES) {
        HidLibTraceF(HIDTRACE_SFS, "Image block %lu unreadable", block);
        status = QVS_FILE_READ_ERROR;
    }
    // After a failed read the file position can't be relied on, so the next read has to seek
    // again.
    m_next = status == QVS_OK ? block + 1 : SFS_MAX_BLOCKS;
    return status;
}

QvAudioHidDevStatus ImageScan::Headers()
{
    // Block 0's header is kept apart because reading block 1 overwrites m_buffer, while the fields
    // below are still taken from block 0.
    BYTE header0[SFS_HEADER_BYTES] = {};
    for (DWORD block = 0; block < SFS_HEADER_BLOCKS && block < m_blocks; ++block) {
        const QvAudioHidDevStatus status = ReadBlock(block);
        if (status != QVS_OK)
            return status;
        if (block == 0)
            memcpy(header0, m_buffer, sizeof(header0));
        // The block number is also the record index. A block without the magic leaves its record's
        // header zeroed and isn't counted.
        if (SfsDword(m_buffer, SFS_OFFSET_MAGIC) == SFS_MAGIC_HEADER) {
            memcpy(m_info.partitions[block].header, m_buffer, SFS_HEADER_BYTES);
            ++m_info.headersFound;
        }
    }
    const QvAudioHidDevStatus status = ParseSfsHeader(header0, &m_info.header);
    if (status != QVS_OK)
        return status;

    m_info.version = m_info.header.version;
    m_info.sfsSize = SfsWord(header0, SFS_OFFSET_SFS_SIZE);
    if (m_info.header.tolmer)
        m_info.flags |= SFS_IMAGE_TOLMER;
    if (m_info.header.ferlo)
        m_info.flags |= SFS_IMAGE_FERLO;
    const bool partitioned = m_info.version >= SFS_VERSION_PARTITIONED;
    // The header's own size decides the kind: an SFS size of 400 in a file of 400 blocks is FULL,
    // while a file of 150 blocks with the same header is PARTIAL or COMPLETE, depending on the
    // version.
    if (m_info.sfsSize == m_blocks)
        m_info.flags |= SFS_IMAGE_FULL;
    else
        m_info.flags |= partitioned ? SFS_IMAGE_PARTIAL : SFS_IMAGE_COMPLETE;

    if (!partitioned) {
        // The old format has no partitions, so the count stays 0 even though a header was found,
        // and the whole file system counts as the partition size.
        m_info.partitionCount = 0;
        m_info.partitionSize = m_info.sfsSize;
        return QVS_OK;
    }
    const DWORD first = SfsWord(header0, SFS_OFFSET_RANGE_FIRST);
    const DWORD last = SfsWord(header0, SFS_OFFSET_RANGE_LAST);
    // The partitions are placed by this range: one that is reversed or lies past the addressable
    // blocks would place them anywhere.
    if (last < first || last >= SFS_MAX_BLOCKS) {
        HidLibTraceF(HIDTRACE_SFS, "Partition range %lu-%lu refused", first, last);
        return QVS_BRIX_INVALID_IMAGE;
    }
    m_info.partitionCount = m_info.headersFound;
    // The range includes both ends and is shared equally by the headers found: blocks 2 to 101
    // with two headers give (101 - 2 + 1) / 2 = 50 blocks each.
    m_info.partitionSize = (WORD)((last - first + 1) / m_info.headersFound);
    return QVS_OK;
}

QvAudioHidDevStatus ImageScan::Regions()
{
    for (DWORD block = SFS_HEADER_BLOCKS; block < m_blocks;) {
        QvAudioHidDevStatus status = ReadBlock(block);
        if (status != QVS_OK)
            return status;
        DWORD skip = 1;
        status = Region(block, SfsDword(m_buffer, SFS_OFFSET_MAGIC), SfsWord(m_buffer, SFS_OFFSET_LENGTH), &skip);
        if (status != QVS_OK)
            return status;
        // Only a region's first block is read and the rest is stepped over: a chunk of length 10
        // at block 40 leads on to block 50.
        block += skip;
    }
    return QVS_OK;
}

QvAudioHidDevStatus ImageScan::Region(DWORD block, DWORD magic, DWORD length, DWORD* skip)
{
    // Every kind but the end block and unknown magics is a region whose length the scan takes;
    // a length of 0 would hold the scan on one block.
    const bool known = magic == SFS_MAGIC_HEADER || magic == SFS_MAGIC_G ||
                       magic == SFS_MAGIC_NEW_FILE || magic == SFS_MAGIC_TEMP_HEADER ||
                       magic == SFS_MAGIC_TEMP_HEADER_FERLO || magic == SFS_MAGIC_FILE || magic == SFS_MAGIC_CHUNK ||
                       magic == SFS_MAGIC_IMAGE || magic == SFS_MAGIC_PADDING || magic == SFS_MAGIC_BOOT ||
                       magic == SFS_MAGIC_ENCAPSULATION;
    if (known && length == 0) {
        HidLibTraceF(HIDTRACE_SFS, "Region of length 0 at block %lu", block);
        return QVS_BRIX_INVALID_IMAGE;
    }
    *skip = known ? length : 1;
    // Bound to the record that is current on entry, before the padding case moves m_current.
    DWORD& fileBlocks = m_info.partitions[m_current].fileBlocks;
    switch (magic) {
    case SFS_MAGIC_HEADER:
        // A further header is traced but doesn't fail the scan; it is stepped over by its own
        // length and left out of headersFound.
        HidLibTraceF(HIDTRACE_SFS, "More than 2 headers found (block %lu)", block);
        break;
    case SFS_MAGIC_G:
    case SFS_MAGIC_NEW_FILE:
    case SFS_MAGIC_TEMP_HEADER:
    case SFS_MAGIC_TEMP_HEADER_FERLO:
        HidLibTraceF(HIDTRACE_SFS, "Unexpected header found (block %lu)", block);
        break;
    case SFS_MAGIC_FILE:
        return CountFile(block, length);
    case SFS_MAGIC_CHUNK:
        Record(m_current, SFS_REGION_CHUNK, block, length);
        break;
    case SFS_MAGIC_IMAGE:
        Record(m_current, SFS_REGION_IMAGE, block, length);
        break;
    case SFS_MAGIC_PADDING:
        Record(m_current, SFS_REGION_PADDING, block, length);
        // A partial image carries only the padding's first block.
        if (m_info.flags & SFS_IMAGE_PARTIAL)
            *skip = 1;
        // The first padding closes partition 0. Further paddings leave the index at 1, so it stays
        // within the two records.
        m_current = 1;
        break;
    case SFS_MAGIC_BOOT: {
        const SfsRegion region = BootRegion(block);
        // SFS_REGION_COUNT means the block has no slot. Recording it would write past the regions
        // array, so it is just stepped over.
        if (region != SFS_REGION_COUNT)
            Record(m_current, region, block, length);
        break;
    }
    case SFS_MAGIC_ENCAPSULATION:
        Record(m_current, SFS_REGION_ENCAPSULATION, block, length);
        // File regions counted before the encapsulation are dropped, so the count restarts here.
        // The span keeps its full length, but the scan goes on with the very next block, because
        // the regions behind it have to be seen one by one.
        fileBlocks = 0;
        *skip = 1;
        break;
    case SFS_MAGIC_END:
        // The end block is recorded as one block, whatever its length field says.
        Record(m_current, SFS_REGION_END, block, 1);
        // Once a padding has been passed the end lands in record 1. It is copied to record 0
        // because the update plan looks for it there.
        if (m_current == 1)
            Record(0, SFS_REGION_END, block, 1);
        break;
    default:
        break;
    }
    return QVS_OK;
}

QvAudioHidDevStatus ImageScan::CountFile(DWORD block, DWORD length)
{
    if (m_info.version < SFS_VERSION_PARTITIONED) {
        // Adds one for each file region, not the region's length.
        ++m_info.partitions[m_current].fileBlocks;
        return QVS_OK;
    }
    // Files before the (last) partition's padding are inside the partition; those after it are
    // the protected files that lie behind the partitions.
    const DWORD paddingRecord = (m_info.flags & SFS_IMAGE_FULL) ? m_info.headersFound - 1 : 0;
    // A first block of 0 means no padding yet, since the scan starts behind the header blocks. In
    // a FULL image with two headers record 1 decides, so files between the two paddings still
    // belong to partition 1.
    if (m_info.partitions[paddingRecord].regions[SFS_REGION_PADDING].first == 0) {
        ++m_info.partitions[m_current].fileBlocks;
        return QVS_OK;
    }
    const DWORD total = m_info.protectedLength + length;
    // Summed in 32 bits so that the overflow shows before the total is narrowed to a WORD: 0xFFF0
    // + 0x20 = 0x10010 is refused.
    if (total > 0xFFFF) {
        HidLibTraceF(HIDTRACE_SFS, "Protected files past the addressable blocks at block %lu", block);
        return QVS_BRIX_INVALID_IMAGE;
    }
    if (m_info.protectedCount == 0)
        m_info.firstProtected = (WORD)block;
    ++m_info.protectedCount;
    m_info.protectedLength = (WORD)total;
    return QVS_OK;
}

SfsRegion ImageScan::BootRegion(DWORD block) const
{
    const SfsHeaderInfo& header = m_info.header;
    if (!header.tolmer && !header.ferlo)
        return SFS_REGION_COUNT;
    // Positions come from block 0's header, and I2C is tested first, so it wins if both positions
    // are equal.
    if (block == header.positions[SFS_POSITION_I2C_BOOT])
        return SFS_REGION_I2C_BOOT;
    if (block == header.positions[SFS_POSITION_UART_BOOT])
        return SFS_REGION_UART_BOOT;
    // With the tolmer flag, a boot block at neither position is the ROM boot; with ferlo alone it
    // has no slot.
    return header.tolmer ? SFS_REGION_ROM_BOOT : SFS_REGION_COUNT;
}

// An image that carries one partition's data for two headers: the second partition is the first
// one moved by the partition size.
void ImageScan::MirrorPartition()
{
    const SfsPartitionRecord& first = m_info.partitions[0];
    SfsPartitionRecord& second = m_info.partitions[1];
    for (DWORD region = 0; region < SFS_REGION_COUNT; ++region) {
        const SfsRegionSpan& span = first.regions[region];
        // With a partition size of 50, a span at block 2 moves to 52 with its length unchanged.
        // Regions not found stay {0, 0}; moving them too would give them a false first block.
        // Whatever the scan had put in record 1's spans is replaced, but its header copy stays.
        second.regions[region] = span.length ? SfsRegionSpan{(WORD)(span.first + m_info.partitionSize), span.length}
                                             : SfsRegionSpan{0, 0};
    }
    second.fileBlocks = first.fileBlocks;
}

QvAudioHidDevStatus ScanImage(const SfsOpenImage& file, SfsImageInfo* info)
{
    ULONGLONG size = 0;
    QvAudioHidDevStatus status = file.Size(&size);
    if (status != QVS_OK)
        return status;
    // Whole blocks only, and at least one, so Headers always has a block 0 to read.
    if (size == 0 || size % SFS_BLOCK_BYTES != 0 || size / SFS_BLOCK_BYTES > SFS_MAX_BLOCKS) {
        HidLibTraceF(HIDTRACE_SFS, "Image of %I64u bytes is no whole number of addressable blocks", size);
        return QVS_PATCH_EEPROM_SIZE;
    }
    const DWORD blocks = (DWORD)(size / SFS_BLOCK_BYTES);
    std::unique_ptr<BYTE[]> buffer(new (std::nothrow) BYTE[SFS_BLOCK_BYTES]);
    if (!buffer)
        return QVS_NO_MEMORY;

    ImageScan scan(file.Get(), blocks, buffer.get(), info);
    status = scan.Headers();
    if (status == QVS_OK)
        status = scan.Regions();
    // A FULL image holds both partitions itself, and the scan has already filled record 1 from it.
    if (status == QVS_OK && info->headersFound == SFS_PARTITIONS && !(info->flags & SFS_IMAGE_FULL))
        scan.MirrorPartition();
    return status;
}

void TraceImage(const SfsImageInfo& found, QvAudioHidDevStatus status)
{
    HidLibTraceF(HIDTRACE_SFS, "Image flags 0x%lX, version 0x%lX, %lu header(s): status %lu", found.flags,
                 found.version, found.headersFound, status);
}

} // namespace

SfsOpenImage::SfsOpenImage(const wchar_t* path) : m_file(nullptr)
{
    if (!path)
        return;
    // Read sharing alone: no writer, rename or delete until the image is closed.
    HANDLE handle = CreateFileW(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL,
                                nullptr);
    if (handle == INVALID_HANDLE_VALUE)
        return;
    // From here the descriptor owns the handle, and after _fdopen the stream owns both. Each
    // failure path therefore closes just the outermost owner; closing the handle as well would
    // close it twice.
    const int descriptor = _open_osfhandle((intptr_t)handle, _O_RDONLY | _O_BINARY);
    if (descriptor == -1) {
        CloseHandle(handle);
        return;
    }
    m_file = _fdopen(descriptor, "rb");
    if (!m_file)
        _close(descriptor);
}

QvAudioHidDevStatus SfsOpenImage::Size(ULONGLONG* size) const
{
    if (!size)
        return QVS_NULL_POINTER;
    *size = 0;
    LARGE_INTEGER bytes = {};
    // The size comes from the handle, so the stream's read position doesn't move. The handle is
    // only borrowed and must not be closed here.
    if (!m_file || !GetFileSizeEx((HANDLE)_get_osfhandle(_fileno(m_file)), &bytes))
        return QVS_FILE_OPEN_ERROR;
    *size = (ULONGLONG)bytes.QuadPart;
    return QVS_OK;
}

QvAudioHidDevStatus ReadImageFileBlock(FILE* file, DWORD block, BYTE* buffer, DWORD bufferSize)
{
    if (block >= SFS_MAX_BLOCKS || !file || !buffer || bufferSize < SFS_BLOCK_BYTES)
        return QVS_INVALID_PARAMETER;
    // Seeks on every call, so callers may read blocks in any order, including after a scan has
    // moved the position.
    if (fseek(file, (long)(block * SFS_BLOCK_BYTES), SEEK_SET) != 0 ||
        fread(buffer, 1, SFS_BLOCK_BYTES, file) != SFS_BLOCK_BYTES) {
        HidLibTraceF(HIDTRACE_SFS, "Image block %lu unreadable", block);
        return QVS_FILE_READ_ERROR;
    }
    return QVS_OK;
}

QvAudioHidDevStatus HandleImageFile(const wchar_t* path, SfsImageInfo* info)
{
    HID_TRACE_SCOPE("HandleImageFile");
    // Must start zeroed: the scan adds to its counters, ORs in its flags and takes a zero span as
    // not found.
    SfsImageInfo found = {};
    SfsOpenImage file(path);
    QvAudioHidDevStatus status = file.Get() ? ScanImage(file, &found) : QVS_FILE_OPEN_ERROR;
    // The file is closed even after a failed scan, but a close failure is reported only when the
    // scan succeeded, so the first error is kept.
    if (file.Get() && !file.Close() && status == QVS_OK)
        status = QVS_FILE_CLOSE_ERROR;
    if (info)
        *info = found;
    TraceImage(found, status);
    return status;
}

QvAudioHidDevStatus HandleOpenImageFile(const SfsOpenImage& file, SfsImageInfo* info)
{
    HID_TRACE_SCOPE("HandleOpenImageFile");
    SfsImageInfo found = {};
    const QvAudioHidDevStatus status = file.Get() ? ScanImage(file, &found) : QVS_FILE_OPEN_ERROR;
    if (info)
        *info = found;
    TraceImage(found, status);
    return status;
}
