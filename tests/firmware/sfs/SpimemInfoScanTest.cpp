// A flash's SFS state from its contents: the active partition after an update left either
// header, both versions, the ranges, and where the files start; corrupt flashes give 54.
#include "firmware/sfs/SfsFormat.h"
#include "firmware/sfs/SfsHeaderGuard.h"
#include "firmware/sfs/SpimemInfoScan.h"
#include "tests/firmware/sfs/SfsImages.h"

#include <gtest/gtest.h>

#include <string.h>

#include <tuple>
#include <vector>

using namespace sfsimages;

namespace {

// Flash contents in memory; records each read and where the headers ended.
class MemoryFlash : public ISfsFlashReader {
public:
    explicit MemoryFlash(const std::vector<BYTE>& bytes) : m_bytes(bytes) {}
    QvAudioHidDevStatus ReadFlash(DWORD address, BYTE* buffer, DWORD length) override
    {
        reads.emplace_back(address, length);
        if (reads.size() == failAt)
            return QVS_BRIX_COMMAND_ERROR;
        if ((ULONGLONG)address + length > m_bytes.size())
            return QVS_READ_ERROR;
        memcpy(buffer, m_bytes.data() + address, length);
        return QVS_OK;
    }
    void HeadersRead() override { readsBeforeClose = reads.size(); }

    std::vector<std::pair<DWORD, DWORD>> reads;
    size_t readsBeforeClose = 0;
    size_t failAt = 0;

private:
    std::vector<BYTE> m_bytes;
};

// Two partitions of 8 blocks (2-9, 10-17) in an SFS of 64 blocks. Block 0's header spans both
// partitions and names block 7 last; block 1's spans partition 1 and names block 15. (A Tolmer
// header's position at 10 shares its bytes with the two-partition word at 8: it is 0 here.)
SfsImageBuilder TwoPartitionFlash()
{
    const auto headers = PartitionHeaders(false, 0x30000, 64, 2, 8, {4, 0, 7, 0xFFFF}, {12, 10, 15, 0xFFFF});
    SfsImageBuilder flash(64);
    flash.Header(0, headers.first).Header(1, headers.second).Region(7, 'L', 3).Region(15, 'L', 2);
    return flash;
}

// Version 2.0, Ferlo, one partition in an SFS of 30; block 6 is the last the header names.
SfsImageBuilder OldFlash()
{
    SfsHeaderSpec header;
    header.ferlo = true;
    header.version = 0x20000;
    header.sfsSize = 30;
    header.positions = {3, 4, 5, 6, 0, 0xFFFF, 0xFFFF, 0xFFFF};
    SfsImageBuilder flash(32);
    flash.Header(0, header).Region(6, 'F', 4, 0x51);
    return flash;
}

// Version 3.0, one partition (5-9); no position the header names lies above its start.
SfsImageBuilder OnePartitionFlash()
{
    SfsHeaderSpec header;
    header.sfsSize = 64;
    header.rangeFirst = 5;
    header.rangeLast = 9;
    header.positions = {0, 0xFFFF, 3, 4};
    SfsImageBuilder flash(16);
    flash.Header(0, header).Region(5, 'M', 5);
    return flash;
}

SfsImageBuilder Erased(SfsImageBuilder flash, DWORD block)
{
    for (DWORD at = 0; at < SfsImageBuilder::BLOCK_BYTES; at += 4)
        flash.Dword(block * SfsImageBuilder::BLOCK_BYTES + at, 0xFFFFFFFF);
    return flash;
}

std::vector<DWORD> Fields(const QvAudioHidDevSpimemInfo& info)
{
    return {info.version,        info.layoutPartitions, info.partitions,    info.partitionSize,
            info.sfsSize,        info.activePartition,  info.populatedStart, info.populatedSize,
            info.filesStart,     info.filesSize,        info.storageStart,  info.storageSize,
            info.validHeaders};
}

} // namespace

TEST(SfsFlashState, ActivePartitionVersionsRangesAndFilesStart)
{
    const struct Row {
        const char* name;
        SfsImageBuilder flash;
        // version, layout partitions, partitions, partition size, SFS size, active, populated start
        // and size, files start and size, storage start and size, the header blocks holding "SFSE"
        std::vector<DWORD> fields;
        DWORD headBlock;
    } rows[] = {
        {"two partitions, 0 active", TwoPartitionFlash(), {0x30000, 2, 2, 8, 64, 0, 2, 0xFFFF, 10, 0xFFFF, 17, 46, 3}, 7},
        // An update stopped after invalidating header 0: partition 1 is active, its own range.
        {"header 0 lost", TwoPartitionFlash().Magic(0, SFS_MAGIC_TEMP_HEADER),
         {0x30000, 2, 2, 8, 64, 1, 10, 0xFFFF, 17, 0xFFFF, 17, 46, 2}, 15},
        // A cut in the erase of header 0 left it blank, two-partition word and all: block 1's
        // header still makes the flash one of two partitions.
        {"header 0 erased", Erased(TwoPartitionFlash(), 0), {0x30000, 2, 2, 8, 64, 1, 10, 0xFFFF, 17, 0xFFFF, 17, 46, 2},
         15},
        {"old version", OldFlash(), {0x20000, 0, 1, 30, 30, 0, 2, 0xFFFF, 10, 0xFFFF, 0xFFFF, 0, 1}, 6},
        {"nothing named above the start", OnePartitionFlash(),
         {0x30000, 1, 1, 5, 64, 0, 5, 0xFFFF, 10, 0xFFFF, 9, 54, 1}, 5},
        // Block 1 holds a header although block 0's says one partition (an update from two
        // partitions to one was cut between them): both count.
        {"one partition, a second header in block 1", OnePartitionFlash().Magic(1, SFS_MAGIC_HEADER),
         {0x30000, 1, 1, 5, 64, 0, 5, 0xFFFF, 10, 0xFFFF, 9, 54, 3}, 5},
    };
    for (const Row& row : rows) {
        MemoryFlash flash(row.flash.Bytes());
        QvAudioHidDevSpimemInfo info;
        memset(&info, 0xCC, sizeof(info));
        ASSERT_EQ(QVS_OK, ScanSpimemInfo(flash, &info)) << row.name;
        EXPECT_EQ(row.fields, Fields(info)) << row.name;
        // Both headers, the tunnel's close, then one block head.
        EXPECT_EQ((std::vector<std::pair<DWORD, DWORD>>{{0, 64}, {4096, 64}, {row.headBlock * 4096, 8}}), flash.reads)
            << row.name;
        EXPECT_EQ(2u, flash.readsBeforeClose) << row.name;
    }
    // Block 1's header valid beside the active one: its own range, which an update keeps.
    MemoryFlash both(TwoPartitionFlash().Bytes());
    QvAudioHidDevSpimemInfo info = {};
    ASSERT_EQ(QVS_OK, ScanSpimemInfo(both, &info));
    EXPECT_EQ(10u, info.block1RangeFirst);
    EXPECT_EQ(17u, info.block1RangeLast);
    MemoryFlash lost(TwoPartitionFlash().Magic(1, SFS_MAGIC_TEMP_HEADER).Bytes());
    ASSERT_EQ(QVS_OK, ScanSpimemInfo(lost, &info));
    EXPECT_EQ(0u, info.block1RangeFirst);
    EXPECT_EQ(0u, info.block1RangeLast);
    // An older image's header made valid in block 0 while block 1's partitioned one still stands
    // (an update onto two partitions cut between them): block 1's own range, not a guess from
    // block 0's, is what the update must keep whole.
    const auto partitioned = PartitionHeaders(false, 0x30000, 64, 2, 8, {4, 0, 7, 0xFFFF}, {12, 10, 15, 0xFFFF});
    MemoryFlash mixed(OldFlash().Header(1, partitioned.second).Bytes());
    info = {};
    ASSERT_EQ(QVS_OK, ScanSpimemInfo(mixed, &info));
    EXPECT_EQ(0u, info.activePartition);
    EXPECT_EQ(10u, info.block1RangeFirst);
    EXPECT_EQ(17u, info.block1RangeLast);
    const SfsHeaderState state = SfsHeaderStateOf(info);
    EXPECT_TRUE(state.valid[1]);
    EXPECT_EQ(10u, state.area[1].first);
    EXPECT_EQ(8u, state.area[1].count);
}

TEST(SfsFlashState, CorruptFlashesAndFailedReads)
{
    const struct Row {
        const char* name;
        SfsImageBuilder flash;
        size_t failAt;
        QvAudioHidDevStatus status;
    } rows[] = {
        {"both headers lost",
         TwoPartitionFlash().Magic(0, SFS_MAGIC_TEMP_HEADER).Magic(1, SFS_MAGIC_TEMP_HEADER_FERLO), 0,
         QVS_BRIX_CORRUPT_FS},
        {"files block of length 0", TwoPartitionFlash().Region(7, 'L', 0), 0, QVS_BRIX_CORRUPT_FS},
        {"files start past the SFS", TwoPartitionFlash().Region(7, 'L', 58), 0, QVS_BRIX_CORRUPT_FS},
        {"reversed range", TwoPartitionFlash().Word(44, 18), 0, QVS_BRIX_CORRUPT_FS},
        {"range past the SFS", TwoPartitionFlash().Word(46, 64), 0, QVS_BRIX_CORRUPT_FS},
        {"active header of no layout", TwoPartitionFlash().Dword(20, 0xFFFFFFFF), 0, QVS_BRIX_INVALID_IMAGE},
        {"header read fails", TwoPartitionFlash(), 2, QVS_BRIX_COMMAND_ERROR},
        {"head read fails", TwoPartitionFlash(), 3, QVS_BRIX_COMMAND_ERROR},
    };
    for (const Row& row : rows) {
        MemoryFlash flash(row.flash.Bytes());
        flash.failAt = row.failAt;
        QvAudioHidDevSpimemInfo info;
        memset(&info, 0xCC, sizeof(info));
        EXPECT_EQ(row.status, ScanSpimemInfo(flash, &info)) << row.name;
        EXPECT_EQ(0xCCCCCCCCu, info.version) << row.name;
        EXPECT_LE(flash.reads.size(), 3u) << row.name;
    }
}
