// The image format as the library reads it: header layouts, the scan of generated images into
// flags, counts and partition records, and the refusal of sizes and corrupt blocks.
#include "firmware/sfs/SfsImageFile.h"
#include "tests/firmware/sfs/SfsImages.h"

#include "firmware/core/HidLibTrace.h"

#include <gtest/gtest.h>

#include <string.h>

#include <array>
#include <string>
#include <utility>
#include <vector>

using namespace sfsimages;

namespace {

// (first, length) of the ROM bootloader, image, chunk, UART and I2C bootloaders, encapsulation,
// padding and end.
typedef std::array<std::pair<WORD, WORD>, SFS_REGION_COUNT> Regions;

// Pairs in region order let a whole record be compared with a drawn row in one EXPECT_EQ.
Regions RegionsOf(const SfsPartitionRecord& record)
{
    Regions regions;
    for (DWORD i = 0; i < SFS_REGION_COUNT; ++i)
        regions[i] = {record.regions[i].first, record.regions[i].length};
    return regions;
}

// The trace lines of the SFS kind while the object lives.
class SfsTraceLines {
public:
    // The sink gets this object's address as its user value, so the object has to stay where it
    // was built until the destructor takes the sink away. The mask that was set before is kept for
    // the same moment.
    SfsTraceLines()
    {
        HidLibSetTraceSink(Add, (ULONG_PTR)this);
        m_mask = HidLibSetTraceMask(HIDTRACE_SFS);
    }
    // The sink goes first: no line may reach Add once m_lines is being destroyed.
    ~SfsTraceLines()
    {
        HidLibSetTraceSink(nullptr, 0);
        HidLibSetTraceMask(m_mask);
    }
    // Counts lines, not occurrences: a line holding the text twice adds one.
    size_t Count(const char* text) const
    {
        size_t count = 0;
        for (const std::string& line : m_lines)
            count += line.find(text) != std::string::npos;
        return count;
    }

private:
    // Static because the sink is a plain function with a user value; the cast turns that value
    // back into the object. The line is copied into a string, so it need not outlive the call.
    static void Add(ULONG_PTR user, const char* line)
    {
        reinterpret_cast<SfsTraceLines*>(user)->m_lines.push_back(line);
    }
    std::vector<std::string> m_lines;
    DWORD m_mask;
};

} // namespace

// Builds one header of each layout, then alters copies of them to find where the parser draws the
// line between Ferlo, Tolmer and refused.
TEST(SfsImage, ParseTellsTheLayoutsApart)
{
    BYTE ferlo[SFS_HEADER_BYTES], tolmer[SFS_HEADER_BYTES];
    {
        SfsHeaderSpec spec;
        spec.ferlo = true;
        spec.version = 0x30201;
        // Each position has a value of its own, so a swapped or skipped word shows in the
        // comparison. Ferlo carries eight of them, Tolmer four.
        spec.positions = {0x101, 0x102, 0x103, 0x104, 0x105, 0x106, 0x107, 0x108};
        memcpy(ferlo, SfsImageBuilder(1).Header(0, spec).Bytes().data(), sizeof(ferlo));
        spec.ferlo = false;
        spec.version = 0x20001;
        spec.positions = {0x201, 0x202, 0x203, 0x204};
        memcpy(tolmer, SfsImageBuilder(1).Header(0, spec).Bytes().data(), sizeof(tolmer));
    }
    SfsHeaderInfo info = {};
    ASSERT_EQ(QVS_OK, ParseSfsHeader(ferlo, &info));
    EXPECT_EQ(0x30201u, info.version);
    EXPECT_EQ(1u, info.ferlo);
    EXPECT_EQ(0u, info.tolmer);
    EXPECT_EQ((std::vector<WORD>{0x101, 0x102, 0x103, 0x104, 0x105, 0x106, 0x107, 0x108}),
              std::vector<WORD>(info.positions, info.positions + 8));

    // The same info is used again on purpose: it still holds Ferlo's flag and eight positions, so
    // the zeros expected in the last four show that the parser clears what a Tolmer header does
    // not fill.
    ASSERT_EQ(QVS_OK, ParseSfsHeader(tolmer, &info));
    EXPECT_EQ(0x20001u, info.version);
    EXPECT_EQ(0u, info.ferlo);
    EXPECT_EQ(1u, info.tolmer);
    EXPECT_EQ((std::vector<WORD>{0x201, 0x202, 0x203, 0x204, 0, 0, 0, 0}),
              std::vector<WORD>(info.positions, info.positions + 8));

    // A Tolmer header whose Ferlo words are set counts as Ferlo; one with neither pair set, or
    // without the magic, is refused.
    BYTE both[SFS_HEADER_BYTES];
    memcpy(both, tolmer, sizeof(both));
    // The bytes are little-endian, lowest first: 05 00 03 00 reads as 0x00030005, the version
    // expected below in place of Tolmer's 0x20001.
    both[28] = 0x05; both[29] = 0; both[30] = 0x03; both[31] = 0;   // 0x00030005
    both[32] = 0; both[33] = 0; both[34] = 0; both[35] = 0;
    ASSERT_EQ(QVS_OK, ParseSfsHeader(both, &info));
    EXPECT_EQ(1u, info.ferlo);
    EXPECT_EQ(0x30005u, info.version);

    BYTE half[SFS_HEADER_BYTES];
    memcpy(half, tolmer, sizeof(half));
    // Only bytes 20 to 23 change, to 0xFFFFFFFF, and the header that parsed above is refused: one
    // unset word is enough to lose the layout.
    memset(half + 20, 0xFF, 4);
    EXPECT_EQ(QVS_BRIX_INVALID_IMAGE, ParseSfsHeader(half, &info));
    BYTE noMagic[SFS_HEADER_BYTES];
    memcpy(noMagic, ferlo, sizeof(noMagic));
    // One wrong byte among the first four is enough to lose the magic, though the layout words are
    // still good.
    noMagic[3] = 0x40;
    EXPECT_EQ(QVS_BRIX_INVALID_IMAGE, ParseSfsHeader(noMagic, &info));
    EXPECT_EQ(QVS_INVALID_PARAMETER, ParseSfsHeader(nullptr, &info));
    EXPECT_EQ(QVS_INVALID_PARAMETER, ParseSfsHeader(ferlo, nullptr));
}

// Each row is worked out from the drawing in SfsImages.h. The two old images differ only in their
// SFS size: 30 against a file of 10 blocks is complete, 10 against 10 is full. In the
// two-partition image, files 3 and 8 count for partition 0, while the files at 18 (two blocks) and
// 20 lie behind both partitions and make the protected area: first 18, length 3, count 2.
TEST(SfsImage, ScanDescribesGeneratedImages)
{
    // Regions are (first, length) pairs in the order given at Regions, and {0, 0} is a region the
    // scan did not find. The end block stands in both records, as in the old image, where each has
    // {9, 1}. In the partial image partition 1 is computed: its image block is 4 + 10 = 14 and its
    // end 13 + 10 = 23, past the file's 14 blocks.
    const struct Row {
        const wchar_t* name;
        SfsImageBuilder image;
        DWORD flags, version, partitionCount, headersFound;
        WORD partitionSize, sfsSize;
        Regions record0;
        DWORD files0;
        Regions record1;
        DWORD files1;
        WORD firstProtected, protectedLength;
        DWORD protectedCount;
    } rows[] = {
        {L"old_complete.sfs", OldImage(), SFS_IMAGE_COMPLETE | SFS_IMAGE_TOLMER, 0x20005, 0, 1, 30, 30,
         {{{2, 2}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {6, 2}, {9, 1}}}, 2,
         {{{0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {9, 1}}}, 1, 0, 0, 0},
        {L"old_full.sfs", OldImage(10), SFS_IMAGE_FULL | SFS_IMAGE_TOLMER, 0x20005, 0, 1, 10, 10,
         {{{2, 2}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {6, 2}, {9, 1}}}, 2,
         {{{0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {9, 1}}}, 1, 0, 0, 0},
        {L"single_header.sfs", SingleHeaderImage(), SFS_IMAGE_FULL | SFS_IMAGE_TOLMER, 0x30000, 1, 1, 8, 12,
         {{{0, 0}, {4, 5}, {0, 0}, {0, 0}, {0, 0}, {2, 8}, {9, 1}, {11, 1}}}, 1,
         {{{0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {11, 1}}}, 0, 10, 1, 1},
        {L"two_full.sfs", TwoPartitionImage(), SFS_IMAGE_FULL | SFS_IMAGE_TOLMER, 0x30102, 2, 2, 8, 22,
         {{{0, 0}, {4, 2}, {6, 1}, {7, 1}, {0, 0}, {2, 7}, {9, 1}, {21, 1}}}, 2,
         {{{15, 1}, {12, 2}, {14, 1}, {0, 0}, {0, 0}, {10, 7}, {17, 1}, {21, 1}}}, 2, 18, 3, 2},
        // Partition 1 is partition 0 moved by the partition size.
        {L"two_partial.sfs", PartialImage(), SFS_IMAGE_PARTIAL | SFS_IMAGE_FERLO, 0x30000, 2, 2, 10, 40,
         {{{0, 0}, {4, 1}, {8, 1}, {5, 1}, {6, 1}, {2, 8}, {9, 3}, {13, 1}}}, 1,
         {{{0, 0}, {14, 1}, {18, 1}, {15, 1}, {16, 1}, {12, 8}, {19, 3}, {23, 1}}}, 1, 10, 2, 1},
    };
    for (const Row& row : rows) {
        auto file = SaveImage(row.name, row.image);
        SfsImageInfo info;
        // Filled with 0xCC rather than zeros, so a field the scan forgets to set, such as a region
        // that is absent, fails its comparison.
        memset(&info, 0xCC, sizeof(info));
        ASSERT_EQ(QVS_OK, HandleImageFile(file.Path(), &info)) << row.name;
        EXPECT_EQ(row.flags, info.flags) << row.name;
        EXPECT_EQ(row.version, info.version) << row.name;
        EXPECT_EQ(row.partitionCount, info.partitionCount) << row.name;
        EXPECT_EQ(row.headersFound, info.headersFound) << row.name;
        EXPECT_EQ(row.partitionSize, info.partitionSize) << row.name;
        EXPECT_EQ(row.sfsSize, info.sfsSize) << row.name;
        EXPECT_EQ(row.record0, RegionsOf(info.partitions[0])) << row.name;
        EXPECT_EQ(row.files0, info.partitions[0].fileBlocks) << row.name;
        EXPECT_EQ(row.record1, RegionsOf(info.partitions[1])) << row.name;
        EXPECT_EQ(row.files1, info.partitions[1].fileBlocks) << row.name;
        EXPECT_EQ(row.firstProtected, info.firstProtected) << row.name;
        EXPECT_EQ(row.protectedLength, info.protectedLength) << row.name;
        EXPECT_EQ(row.protectedCount, info.protectedCount) << row.name;
        // Each header block is copied into its own record; a record without one stays empty.
        const std::vector<BYTE>& bytes = row.image.Bytes();
        // Block 0 goes to record 0 and block 1, one SFS_BLOCK_BYTES further on, to record 1. With
        // a single header found, record 1 must hold zeros, not whatever block 1 contains.
        EXPECT_EQ(0, memcmp(bytes.data(), info.partitions[0].header, SFS_HEADER_BYTES)) << row.name;
        const BYTE none[SFS_HEADER_BYTES] = {};
        EXPECT_EQ(0, memcmp(row.headersFound == 2 ? bytes.data() + SFS_BLOCK_BYTES : none, info.partitions[1].header,
                            SFS_HEADER_BYTES))
            << row.name;
        EXPECT_EQ(row.version, info.header.version) << row.name;
    }
}

TEST(SfsImage, ScanPassesOverExtraAndUnexpectedHeaders)
{
    // Blocks 18 and 20 of the full two-partition image become a third header and a header left
    // temporary by an update: both are passed over by their length and traced, and the files
    // they replace are no longer counted.
    SfsImageBuilder image = TwoPartitionImage();
    // The header at 18 is two blocks long and block 20 changes only its magic, so stepping by
    // length leads from 18 to 20 and on to the end block at 21. Reaching 21 below proves both
    // steps.
    image.Region(18, 'E', 2).Magic(20, SFS_MAGIC_TEMP_HEADER);
    auto file = SaveImage(L"extra_headers.sfs", image);
    // Set up before the scan, since only lines traced while it lives are collected.
    SfsTraceLines trace;
    SfsImageInfo info = {};
    ASSERT_EQ(QVS_OK, HandleImageFile(file.Path(), &info));
    EXPECT_EQ(2u, info.headersFound);
    // Files 18 and 20 were the only protected ones, so the count falls from 2 to 0.
    EXPECT_EQ(0u, info.protectedCount);
    EXPECT_EQ(21u, info.partitions[0].regions[SFS_REGION_END].first);
    EXPECT_EQ(1u, trace.Count("More than 2 headers found"));
    EXPECT_EQ(1u, trace.Count("Unexpected header found"));
}

TEST(SfsImage, BadImagesFailWithTheirStatus)
{
    // Puts a block of length 0 into the two-partition image. The scan moves on by each block's
    // length, so a zero it accepted would hold it at the same block.
    auto lengthZero = [](DWORD block, char letter) { return TwoPartitionImage().Region(block, letter, 0); };
    // The rows go from the file's size over the header to single blocks. Two of the wrong sizes
    // are files of zero bytes only, with no header at all, and still expect the size status: the
    // size is judged before the contents. The reversed range runs from 10 to 9, which would make a
    // partition of 9 - 10 + 1 = 0 blocks.
    const struct Row {
        const wchar_t* name;
        std::string bytes;
        QvAudioHidDevStatus status;
    } rows[] = {
        {L"empty.sfs", std::string(), QVS_PATCH_EEPROM_SIZE},
        {L"odd_size.sfs", OldImage().Text() + "x", QVS_PATCH_EEPROM_SIZE},
        {L"one_byte_over.sfs", std::string(SFS_BLOCK_BYTES + 1, '\0'), QVS_PATCH_EEPROM_SIZE},
        {L"past_addressable.sfs", std::string((SFS_MAX_BLOCKS + 1) * SFS_BLOCK_BYTES, '\0'), QVS_PATCH_EEPROM_SIZE},
        {L"lost_magic.sfs", OldImage().Magic(0, SFS_MAGIC_TEMP_HEADER).Text(), QVS_BRIX_INVALID_IMAGE},
        {L"no_layout.sfs", OldImage().Dword(20, 0xFFFFFFFF).Text(), QVS_BRIX_INVALID_IMAGE},
        {L"reversed_range.sfs", SingleHeaderImage().Word(44, 10).Word(46, 9).Text(), QVS_BRIX_INVALID_IMAGE},
        {L"range_past_blocks.sfs", SingleHeaderImage().Word(46, 4096).Text(), QVS_BRIX_INVALID_IMAGE},
        {L"zero_file.sfs", lengthZero(3, 'F').Text(), QVS_BRIX_INVALID_IMAGE},
        {L"zero_image.sfs", lengthZero(4, 'J').Text(), QVS_BRIX_INVALID_IMAGE},
        {L"zero_padding.sfs", lengthZero(9, 'K').Text(), QVS_BRIX_INVALID_IMAGE},
        {L"zero_boot.sfs", lengthZero(7, 'L').Text(), QVS_BRIX_INVALID_IMAGE},
        {L"zero_encapsulation.sfs", lengthZero(10, 'M').Text(), QVS_BRIX_INVALID_IMAGE},
        {L"zero_extra_header.sfs", lengthZero(18, 'E').Text(), QVS_BRIX_INVALID_IMAGE},
        {L"zero_new_file.sfs", lengthZero(20, 'N').Text(), QVS_BRIX_INVALID_IMAGE},
        {L"zero_partial_padding.sfs", PartialImage().Region(9, 'K', 0).Text(), QVS_BRIX_INVALID_IMAGE},
    };
    for (const Row& row : rows) {
        codecsim::TempTextFile file(row.name, row.bytes);
        SfsImageInfo info = {};
        EXPECT_EQ(row.status, HandleImageFile(file.Path(), &info)) << row.name;
        // The record is optional: without one the scan must reach the same verdict.
        EXPECT_EQ(row.status, HandleImageFile(file.Path(), nullptr)) << row.name;
    }
    // A missing file is one that cannot be opened.
    SfsImageInfo info = {};
    EXPECT_EQ(QVS_FILE_OPEN_ERROR, HandleImageFile(L"C:\\no_such_folder\\image.sfs", &info));
}

TEST(SfsImage, FailedScanStillDescribesWhatItRead)
{
    // The zero-length block comes after partition 0: the record holds what was found before it.
    auto file = SaveImage(L"late_zero.sfs", TwoPartitionImage().Region(12, 'J', 0));
    // Only the partition 1 image block at 12 is spoiled, so its encapsulation at 10 is already
    // recorded, while its image region still has length 0.
    SfsImageInfo info = {};
    ASSERT_EQ(QVS_BRIX_INVALID_IMAGE, HandleImageFile(file.Path(), &info));
    EXPECT_EQ(SFS_IMAGE_FULL | SFS_IMAGE_TOLMER, info.flags);
    EXPECT_EQ(2u, info.headersFound);
    EXPECT_EQ(9u, info.partitions[0].regions[SFS_REGION_PADDING].first);
    EXPECT_EQ(10u, info.partitions[1].regions[SFS_REGION_ENCAPSULATION].first);
    EXPECT_EQ(0u, info.partitions[1].regions[SFS_REGION_IMAGE].length);
}

// The old image has blocks 0 to 9. Block 10 is a number that could exist, so only the read fails;
// SFS_MAX_BLOCKS is the first number out of range and is refused as a parameter, as are a size
// other than one block and null pointers.
TEST(SfsImage, ReadImageFileBlockChecksItsArguments)
{
    auto file = SaveImage(L"blocks.sfs", OldImage());
    FILE* open = _wfopen(file.Path(), L"rb");
    // The calls below need an open file, so the test stops here without one.
    ASSERT_NE(nullptr, open);
    std::vector<BYTE> buffer(SFS_BLOCK_BYTES + 1);
    EXPECT_EQ(QVS_OK, ReadImageFileBlock(open, 9, buffer.data(), SFS_BLOCK_BYTES));
    // Building the image again gives the same bytes, and the temporary lives until the comparison
    // is done.
    EXPECT_EQ(0, memcmp(OldImage().Bytes().data() + 9 * SFS_BLOCK_BYTES, buffer.data(), SFS_BLOCK_BYTES));
    EXPECT_EQ(QVS_FILE_READ_ERROR, ReadImageFileBlock(open, 10, buffer.data(), SFS_BLOCK_BYTES));
    EXPECT_EQ(QVS_INVALID_PARAMETER, ReadImageFileBlock(open, SFS_MAX_BLOCKS, buffer.data(), SFS_BLOCK_BYTES));
    EXPECT_EQ(QVS_INVALID_PARAMETER, ReadImageFileBlock(open, 0, buffer.data(), SFS_BLOCK_BYTES - 1));
    EXPECT_EQ(QVS_INVALID_PARAMETER, ReadImageFileBlock(open, 0, nullptr, SFS_BLOCK_BYTES));
    EXPECT_EQ(QVS_INVALID_PARAMETER, ReadImageFileBlock(nullptr, 0, buffer.data(), SFS_BLOCK_BYTES));
    fclose(open);
}
