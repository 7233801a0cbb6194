// The Kesh's update from an SFS image over the simulated flash: each strategy end to end (the
// flash equals the image where the plan writes, headers as planned, protection back, tunnel
// closed), verification alone, images refused before any flash command, and power cut after each
// flash command of an A/B and of a single-partition update.
#include "tests/firmware/kesh/KeshFlashFixture.h"
#include "tests/firmware/kesh/KeshSfsImages.h"

#include "firmware/sfs/SfsImageFile.h"
#include "firmware/sfs/SfsUpdatePlan.h"
#include "testbed/FileLinks.h"
#include "testbed/TestBed.h"
#include "testbed/codecsim/S37Fixture.h"

#include <functional>
#include <string>

using namespace codecsim;
using namespace keshimages;

namespace {

const DWORD BLOCK = 4096;

// Image blocks copied to flash blocks.
struct Copy {
    DWORD source, count, target;
};

struct UpdateCase {
    const char* name;
    SfsImageBuilder image;
    SfsImageBuilder flash;
    std::vector<Copy> copies;
    DWORD magic0, magic1;  // the header blocks' magics afterwards (0: not a header)
};

// The flash after the update: the old flash, the copies over it, the header magics set.
std::vector<BYTE> Expected(const UpdateCase& c, size_t flashBytes)
{
    std::vector<BYTE> bytes(flashBytes, 0xFF);
    std::copy(c.flash.Bytes().begin(), c.flash.Bytes().end(), bytes.begin());
    for (const Copy& copy : c.copies)
        std::copy(c.image.Bytes().begin() + copy.source * BLOCK,
                  c.image.Bytes().begin() + (copy.source + copy.count) * BLOCK, bytes.begin() + copy.target * BLOCK);
    const DWORD magics[2] = {c.magic0, c.magic1};
    for (DWORD block = 0; block < 2; ++block)
        if (magics[block])
            memcpy(&bytes[block * BLOCK], &magics[block], 4);
    return bytes;
}

QvAudioHidDevTransferResult UpdateRecord()
{
    QvAudioHidDevTransferResult result = {};
    result.recordSize = sizeof(result);
    return result;
}

bool HeaderValid(const std::vector<BYTE>& flash, DWORD block)
{
    DWORD magic = 0;
    memcpy(&magic, &flash[block * BLOCK], sizeof(magic));
    return magic == SFS_MAGIC_HEADER;
}

// True when the flash's partition p, header and blocks, holds the image's partition as the
// update writes it (p = 0: blocks 2-7; p = 1: the image's 2-7 at 8-13).
bool PartitionIs(const std::vector<BYTE>& flash, const SfsImageBuilder& image, DWORD p)
{
    const BYTE* source = image.Bytes().data();
    if (memcmp(&flash[p * BLOCK + 4], source + p * BLOCK + 4, BLOCK - 4) != 0)
        return false;
    return memcmp(&flash[(2 + 6 * p) * BLOCK], source + 2 * BLOCK, 6 * BLOCK) == 0;
}

// True when the flash's blocks hold the image's, whole blocks, magics included (and the image has them).
bool BlocksAre(const std::vector<BYTE>& flash, const SfsImageBuilder& image, const std::vector<DWORD>& blocks)
{
    for (DWORD block : blocks)
        if (block >= image.Blocks() || memcmp(&flash[block * BLOCK], image.Bytes().data() + block * BLOCK, BLOCK) != 0)
            return false;
    return true;
}

// What the chip boots after an update: the active header valid and the blocks of its firmware
// those of the image. The end block is no firmware's: a header boots without it.
typedef bool (*Boots)(const std::vector<BYTE>& flash, const QvAudioHidDevSpimemInfo& info);

bool BootsAbImage(const std::vector<BYTE>& flash, const QvAudioHidDevSpimemInfo& info)
{
    return HeaderValid(flash, info.activePartition) && PartitionIs(flash, AbImage(), info.activePartition);
}

// Its header and its partition (the protected file at 8 is not written).
bool BootsSingleImage(const std::vector<BYTE>& flash, const QvAudioHidDevSpimemInfo& info)
{
    return info.activePartition == 0 && BlocksAre(flash, SingleImage(), {0, 2, 3, 4, 5, 6, 7});
}

// Every block before the end block but block 1, which a flash of two header blocks keeps for its
// second header.
bool BootsOldFormatImage(const std::vector<BYTE>& flash, const QvAudioHidDevSpimemInfo& info)
{
    return info.activePartition == 0 && BlocksAre(flash, OldFormatImage(), {0, 2, 3, 4, 5, 6, 7, 8});
}

// The image's end block, which every update that applies it writes to the same block, the A/B
// update of partitions of the image's size aside.
bool EndBlockWritten(const std::vector<BYTE>& flash, const SfsImageBuilder& image)
{
    for (DWORD block = 2; block < image.Blocks(); ++block)
        if (SfsDword(image.Bytes().data() + block * BLOCK, SFS_OFFSET_MAGIC) == SFS_MAGIC_END)
            return BlocksAre(flash, image, {block});
    return false;
}

// A flash codec that runs the test's step once, at the first flash command after it is armed: by
// then the update has read and checked the image, and written nothing yet.
class SteppedFlash : public SimKeshFlash {
public:
    std::function<void()> step;

protected:
    bool FlashCommand(const KeshCommandRecord& command, std::vector<DWORD>* reply, LONG* error) override
    {
        if (step) {
            std::function<void()> run = std::move(step);
            step = nullptr;
            run();
        }
        return SimKeshFlash::FlashCommand(command, reply, error);
    }
};

std::wstring Wide(const std::string& text)
{
    return std::wstring(text.begin(), text.end());
}

} // namespace

TEST(KeshSfsUpdate, EachStrategyWritesTheImageWhereThePlanSays)
{
    const UpdateCase cases[] = {
        // 9, active 0: partition 1 written, its header validated, header 0 invalidated last.
        {"A/B, partition 0 active", AbImage(), AbFlash(0), {{1, 1, 1}, {2, 6, 8}}, SFS_MAGIC_TEMP_HEADER,
         SFS_MAGIC_HEADER},
        {"A/B, partition 1 active", AbImage(), AbFlash(1), {{0, 1, 0}, {2, 6, 2}}, SFS_MAGIC_HEADER,
         SFS_MAGIC_TEMP_HEADER},
        // 6: a two-partition image onto one partition: both partitions, the end behind them.
        {"two partitions onto one", AbImage(), SingleFlash(), {{0, 2, 0}, {2, 6, 2}, {2, 6, 8}, {15, 1, 15}},
         SFS_MAGIC_HEADER, SFS_MAGIC_HEADER},
        // 5: one partition and its end block; the protected file at 8 stays as it was.
        {"one partition", SingleImage(), SingleFlash(), {{0, 8, 0}, {9, 1, 9}}, SFS_MAGIC_HEADER, 0},
        // 1: the old format as it is.
        {"old format", OldFormatImage(), Older(OldFormatImage()), {{0, 10, 0}}, SFS_MAGIC_HEADER, 0},
        // A cut in the erase of header 0 left block 1's header the only one: an A/B flash with
        // partition 1 active, so partition 0 is written and header 1 invalidated last.
        {"A/B, block 0 erased", AbImage(), Block0ErasedFlash(), {{0, 1, 0}, {2, 6, 2}}, SFS_MAGIC_HEADER,
         SFS_MAGIC_TEMP_HEADER},
        // 8 and 7: one header over two header blocks of partitions wide enough for the image.
        // Block 1 keeps its header until header 0 is valid and is invalidated after it (the
        // image's block 1 under the temporary magic); the end block comes last.
        {"one partition onto wide A/B, partition 1 active", SingleImage(), WideAbFlash(1), {{0, 8, 0}, {9, 1, 9}},
         SFS_MAGIC_HEADER, SFS_MAGIC_TEMP_HEADER},
        // Partitions of the A/B image's size: the end block (9) lands in partition 1, once header
        // 1 is gone; the rest of partition 1 stays as it was.
        {"one partition onto A/B, partition 1 active", SingleImage(), AbFlash(1), {{0, 8, 0}, {9, 1, 9}},
         SFS_MAGIC_HEADER, SFS_MAGIC_TEMP_HEADER},
        {"old format onto A/B, both headers valid", OldFormatImage(), WideAbFlash(1).Magic(0, SFS_MAGIC_HEADER),
         {{0, 10, 0}}, SFS_MAGIC_HEADER, SFS_MAGIC_TEMP_HEADER},
        // 10 onto wider partitions, partition 1 (10-17) active: partition 0 first, then partition 1
        // and the end block, which lies in the old partition 1.
        {"A/B onto wide A/B, partition 1 active", AbImage(), WideAbFlash(1), {{0, 2, 0}, {2, 6, 2}, {2, 6, 8}, {15, 1, 15}},
         SFS_MAGIC_HEADER, SFS_MAGIC_HEADER},
    };
    for (const UpdateCase& c : cases) {
        KeshFlashRig rig;
        rig.Load(c.flash);
        QvAudioHidDevKesh* device = rig.Connect();
        ASSERT_NE(nullptr, device) << c.name;
        TempTextFile file(L"kesh_update.sfs", c.image.Text());
        QvAudioHidDevTransferResult result = UpdateRecord();
        const LONGLONG slept = rig.bench.system.SleptMs();
        ASSERT_EQ(QVS_OK, device->EepromPatch(QV_PATCH_PROGRAM | QV_PATCH_VERIFY, file.Path(), &result)) << c.name;
        EXPECT_GE(rig.bench.system.SleptMs() - slept, 3000) << c.name;
        EXPECT_EQ(1u, result.IsVerificationDone) << c.name;
        EXPECT_EQ(0u, result.TotalNumberOfFailedBytes) << c.name;
        EXPECT_EQ(c.image.Bytes().size(), result.bytesDone) << c.name;
        EXPECT_TRUE(Expected(c, rig.kesh->flash.size()) == rig.kesh->flash) << c.name;
        EXPECT_TRUE(rig.kesh->writeProtected) << c.name;
        EXPECT_FALSE(rig.kesh->TunnelOpen()) << c.name;
        // One tunnel for the blocks, opened at 4096 bytes, after the streamer's reset.
        size_t wideOpens = 0;
        for (const KeshCommandRecord& open : rig.Of(0x00C))
            wideOpens += open.params.size() == 5 && open.params[2] == 4096 ? 1 : 0;
        EXPECT_EQ(1u, wideOpens) << c.name;
        EXPECT_EQ(1u, rig.Of(0x001).size()) << c.name;
    }
}

TEST(KeshSfsUpdate, ASecondUpdateOnTheSameObjectPlansFromTheFlashAsItIs)
{
    KeshFlashRig rig;
    rig.Load(AbFlash(0));
    QvAudioHidDevKesh* device = rig.Connect();
    ASSERT_NE(nullptr, device);
    TempTextFile file(L"kesh_twice.sfs", AbImage().Text());
    for (DWORD run = 0; run < 2; ++run) {
        QvAudioHidDevTransferResult result = UpdateRecord();
        ASSERT_EQ(QVS_OK, device->EepromPatch(3, file.Path(), &result)) << run;
        QvAudioHidDevSpimemInfo info = {};
        ASSERT_EQ(QVS_OK, device->SpimemInfo(&info)) << run;
        // Each run switches over to the partition it wrote.
        EXPECT_EQ(run == 0 ? 1u : 0u, info.activePartition) << run;
        EXPECT_TRUE(PartitionIs(rig.kesh->flash, AbImage(), info.activePartition)) << run;
    }
}

TEST(KeshSfsUpdate, VerifyingAloneChangesNothingAndCountsTheFailedBlocks)
{
    KeshFlashRig rig;
    // The flash holds the image in partition 0 but for one block.
    SfsImageBuilder flash = AbImage().Magic(1, SFS_MAGIC_TEMP_HEADER);
    flash.Dword(4 * BLOCK + 200, 0x12345678);
    rig.Load(flash);
    QvAudioHidDevKesh* device = rig.Connect();
    ASSERT_NE(nullptr, device);
    TempTextFile file(L"kesh_verify.sfs", AbImage().Text());
    const std::vector<BYTE> before = rig.kesh->flash;
    QvAudioHidDevTransferResult result = UpdateRecord();
    ASSERT_EQ(QVS_OK, device->EepromPatch(QV_PATCH_VERIFY, file.Path(), &result));
    EXPECT_EQ(1u, result.IsVerificationDone);
    EXPECT_EQ(1u, result.TotalNumberOfFailedBytes);
    EXPECT_EQ(before, rig.kesh->flash);
    EXPECT_EQ(0u, rig.kesh->FlashCommands());
    EXPECT_TRUE(rig.Of(0x010).empty());
    EXPECT_FALSE(rig.kesh->TunnelOpen());

    // Writing with verification stops at a block that reads back wrong (a worn byte in partition
    // 1, which the update writes): 35, protection back, partition 0 still the active one.
    rig.kesh->worn[10 * BLOCK + 300] = 0xFF;
    result = UpdateRecord();
    EXPECT_EQ(QVS_PATCH_VERIFY_FAILED, device->EepromPatch(3, file.Path(), &result));
    EXPECT_EQ(1u, result.TotalNumberOfFailedBytes);
    EXPECT_TRUE(rig.kesh->writeProtected);
    EXPECT_FALSE(rig.kesh->TunnelOpen());
    QvAudioHidDevSpimemInfo info = {};
    ASSERT_EQ(QVS_OK, device->SpimemInfo(&info));
    EXPECT_EQ(0u, info.activePartition);
}

TEST(KeshSfsUpdate, BadImagesAndFlashesFailBeforeAnyFlashCommand)
{
    // A partition range of 149 blocks puts the end block's target at 152, past a flash of 128.
    SfsImageBuilder longRange = SingleImage();
    longRange.Word(46, 150);
    const struct Row {
        const char* name;
        std::string image;
        SfsImageBuilder flash;
        DWORD flashId;
        QvAudioHidDevStatus status;
    } rows[] = {
        {"4097 bytes", AbImage().Text() + "x", AbFlash(0), 0x1440C8, QVS_PATCH_EEPROM_SIZE},
        {"empty", "", AbFlash(0), 0x1440C8, QVS_PATCH_EEPROM_SIZE},
        {"no header", std::string(8192, 'x'), AbFlash(0), 0x1440C8, QVS_BRIX_INVALID_IMAGE},
        {"region of length 0", AbImage().Word(3 * BLOCK + 4, 0).Text(), AbFlash(0), 0x1440C8, QVS_BRIX_INVALID_IMAGE},
        {"target past the flash", longRange.Text(), SingleFlash(), 0x1441F, QVS_PATCH_EEPROM_SIZE},
        {"flash without a header", AbImage().Text(), AbFlash(0).Magic(0, 0), 0x1440C8, QVS_BRIX_CORRUPT_FS},
        {"unknown flash without a header", AbImage().Text(), AbFlash(0).Magic(0, 0), 0x999, QVS_BRIX_CORRUPT_FS},
    };
    for (const Row& row : rows) {
        KeshFlashRig rig(1024 * 1024, row.flashId);
        rig.Load(row.flash);
        QvAudioHidDevKesh* device = rig.Connect();
        ASSERT_NE(nullptr, device) << row.name;
        TempTextFile file(L"kesh_bad.sfs", row.image);
        const std::vector<BYTE> before = rig.kesh->flash;
        QvAudioHidDevTransferResult result = UpdateRecord();
        EXPECT_EQ(row.status, device->EepromPatch(3, file.Path(), &result)) << row.name;
        EXPECT_EQ(before, rig.kesh->flash) << row.name;
        EXPECT_TRUE(rig.Of(0x00F).empty() && rig.Of(0x00E).empty() && rig.Of(0x010).empty()) << row.name;
        EXPECT_EQ(0u, result.IsVerificationDone) << row.name;
    }
    KeshFlashRig rig;
    QvAudioHidDevKesh* device = rig.Connect();
    ASSERT_NE(nullptr, device);
    EXPECT_EQ(QVS_FILE_OPEN_ERROR, device->EepromPatch(3, L"C:\\no\\such\\image.sfs", nullptr));
    EXPECT_EQ(QVS_INVALID_OPERATION, device->EepromPatch(0, L"C:\\no\\such\\image.sfs", nullptr));
}

// Each image kind of one header on each start state of the A/B flash, and flashes beyond the
// power-cut model's start states: partitions of another size than the image's, and partitions
// wide enough for an image of one header. A flash of two header blocks boots from whichever
// header is valid: a power cut at any erase or program command, the command whole or cut short,
// leaves one valid over a whole firmware (its end block aside, which no header needs), and a
// flash the update can write again: the same image, run again after the cut, is applied and
// booted. A plan no order of which keeps that is refused before its first flash command, with the
// status of the action of the strategy's own order that would break it.
TEST(KeshSfsUpdate, APowerCutAtAnyFlashCommandOfAnyPlanLeavesAFlashTheUpdateCanWrite)
{
    const std::vector<DWORD> narrowPartition1 = {1, 8, 9, 10, 11, 12, 13};
    // The A/B flash's header 1 and partition 1; the one-header images' end block (9) lands there.
    const std::vector<DWORD> abPartition1 = {1, 8, 9, 10, 11, 12, 13};
    // The drawing's blocks of partition 1 (its last two lie behind the drawing, erased).
    const std::vector<DWORD> widePartition1 = {1, 10, 11, 12, 13, 14, 15};
    const struct Row {
        const char* name;
        SfsImageBuilder image;
        SfsImageBuilder flash;
        DWORD strategy;
        QvAudioHidDevStatus status;
        Boots boots;                    // the chip boots the image
        std::vector<DWORD> partition1;  // header 1 and the blocks behind it
        bool header0New;                // header 0 is valid only over the image
    } rows[] = {
        // The image of one partition lies in partition 0, its end block (9) in partition 1: header
        // 0 and its partition, validate 0, invalidate 1, then the end block, wherever header 1 is
        // valid. The old format's file block 8 lies in partition 1: no order keeps it.
        {"one partition onto A/B, partition 0 active", SingleImage(), AbFlash(0), 8, QVS_BRIX_SPI_INVALIDATE, nullptr,
         abPartition1, true},
        {"one partition onto A/B, partition 1 active", SingleImage(), AbFlash(1), 8, QVS_OK, BootsSingleImage,
         abPartition1, true},
        {"one partition onto A/B, both headers valid", SingleImage(), Older(AbImage()), 8, QVS_OK, BootsSingleImage,
         abPartition1, true},
        {"one partition onto A/B, block 0 erased", SingleImage(), Block0ErasedFlash(), 8, QVS_OK, BootsSingleImage,
         abPartition1, true},
        {"old format onto A/B, partition 0 active", OldFormatImage(), AbFlash(0), 7, QVS_BRIX_SPI_INVALIDATE, nullptr,
         abPartition1, true},
        {"old format onto A/B, partition 1 active", OldFormatImage(), AbFlash(1), 7, QVS_BRIX_SPI_WRITE, nullptr,
         abPartition1, true},
        {"old format onto A/B, both headers valid", OldFormatImage(), Older(AbImage()), 7, QVS_BRIX_SPI_WRITE, nullptr,
         abPartition1, true},
        {"old format onto A/B, block 0 erased", OldFormatImage(), Block0ErasedFlash(), 7, QVS_BRIX_SPI_WRITE, nullptr,
         abPartition1, true},
        {"A/B of another size, partition 0 active", AbImage(), ResizedAbFlash(0), 10, QVS_OK, BootsAbImage,
         narrowPartition1, false},
        // Partition 1's blocks overlap where the image puts partition 0: no order keeps a whole
        // partition behind a valid header.
        {"A/B of another size, partition 1 active", AbImage(), ResizedAbFlash(1), 10, QVS_BRIX_SPI_INVALIDATE,
         nullptr, narrowPartition1, false},
        // Wider partitions: with partition 1 active the image's partition 0 lies clear of it (its
        // end block does not); with partition 0 active the image's partition 1 (8-13) reaches into
        // it and header 1 is not valid.
        {"A/B onto wide A/B, partition 1 active", AbImage(), WideAbFlash(1), 10, QVS_OK, BootsAbImage,
         widePartition1, false},
        {"A/B onto wide A/B, partition 0 active", AbImage(), WideAbFlash(0), 10, QVS_BRIX_SPI_WRITE, nullptr,
         widePartition1, false},
        {"one partition onto wide A/B, partition 1 active", SingleImage(), WideAbFlash(1), 8, QVS_OK,
         BootsSingleImage, widePartition1, true},
        {"old format onto wide A/B, partition 1 active", OldFormatImage(), WideAbFlash(1), 7, QVS_OK,
         BootsOldFormatImage, widePartition1, true},
        // Header 1 is not valid: header 0 cannot be taken away for the write.
        {"one partition onto wide A/B, partition 0 active", SingleImage(), WideAbFlash(0), 8,
         QVS_BRIX_SPI_INVALIDATE, nullptr, widePartition1, true},
    };
    for (const Row& row : rows) {
        TempTextFile file(L"kesh_cut.sfs", row.image.Text());
        DWORD commands = 0;
        {
            KeshFlashRig rig;
            rig.Load(row.flash);
            QvAudioHidDevKesh* device = rig.Connect();
            ASSERT_NE(nullptr, device) << row.name;
            SfsImageInfo image = {};
            QvAudioHidDevSpimemInfo flash = {};
            SfsUpdatePlan plan = {};
            ASSERT_EQ(QVS_OK, HandleImageFile(file.Path(), &image)) << row.name;
            ASSERT_EQ(QVS_OK, device->SpimemInfo(&flash)) << row.name;
            EXPECT_EQ(row.status, BuildSfsUpdatePlan(3, &image, &flash, &plan)) << row.name;
            EXPECT_EQ(row.strategy, plan.strategy) << row.name;
            const std::vector<BYTE> before = rig.kesh->flash;
            ASSERT_EQ(row.status, device->EepromPatch(3, file.Path(), nullptr)) << row.name;
            EXPECT_TRUE(rig.kesh->writeProtected) << row.name;
            EXPECT_FALSE(rig.kesh->TunnelOpen()) << row.name;
            commands = rig.kesh->FlashCommands();
            if (row.status != QVS_OK) {
                EXPECT_EQ(before, rig.kesh->flash) << row.name;
                EXPECT_EQ(0u, commands) << row.name;
                continue;
            }
            ASSERT_EQ(QVS_OK, device->SpimemInfo(&flash)) << row.name;
            EXPECT_TRUE(row.boots(rig.kesh->flash, flash)) << row.name;
            EXPECT_TRUE(EndBlockWritten(rig.kesh->flash, row.image)) << row.name;
        }
        // Whole, cut short after two bytes (half a magic), and after half a block.
        for (const DWORD kept : {FOREVER, 2ul, 2048ul})
            for (DWORD cut = 1; cut <= commands; ++cut) {
                KeshFlashRig rig;
                rig.Load(row.flash);
                QvAudioHidDevKesh* device = rig.Connect();
                ASSERT_NE(nullptr, device) << row.name << " " << cut;
                rig.kesh->PowerLossAtFlashCommand(cut, kept);
                device->EepromPatch(3, file.Path(), nullptr);
                ASSERT_TRUE(rig.kesh->IsGone()) << row.name << " " << cut;
                const std::string at = std::string(row.name) + ": cut at command " + std::to_string(cut) +
                                       " keeping " + std::to_string(kept) + " bytes";
                EXPECT_TRUE(HeaderValid(rig.kesh->flash, 0) || HeaderValid(rig.kesh->flash, 1)) << at;
                // With header 1 the only valid one the chip boots partition 1: it is whole, as it
                // was or as the update wrote it. A header 0 made valid stands over the whole image.
                if (!HeaderValid(rig.kesh->flash, 0) && HeaderValid(rig.kesh->flash, 1)) {
                    EXPECT_TRUE(BlocksAre(rig.kesh->flash, row.flash, row.partition1) ||
                                PartitionIs(rig.kesh->flash, AbImage(), 1))
                        << at;
                }
                if (row.header0New && HeaderValid(rig.kesh->flash, 0)) {
                    QvAudioHidDevSpimemInfo booted = {};
                    EXPECT_TRUE(row.boots(rig.kesh->flash, booted)) << at;
                }

                rig.kesh->Replug();
                rig.bench.Release();
                device = rig.Connect();
                ASSERT_NE(nullptr, device) << at;
                EXPECT_EQ(QVS_OK, device->EepromPatch(3, file.Path(), nullptr)) << at;
                QvAudioHidDevSpimemInfo info = {};
                ASSERT_EQ(QVS_OK, device->SpimemInfo(&info)) << at;
                EXPECT_TRUE(row.boots(rig.kesh->flash, info)) << at;
                // An image of one header is written with its end block; an A/B image run again may
                // find partitions of its size and switch over, which leaves the end block alone.
                if (SfsDword(row.image.Bytes().data() + BLOCK, SFS_OFFSET_MAGIC) != SFS_MAGIC_HEADER) {
                    EXPECT_TRUE(EndBlockWritten(rig.kesh->flash, row.image)) << at;
                }
            }
    }
}

// Between the image's check and its write someone puts other bytes at its name: through a link on
// the way that now leads elsewhere, another file renamed over it, or a write into it. What the
// flash gets is still the image that was checked.
TEST(KeshSfsUpdate, TheBlocksWrittenAreThoseOfTheImageChecked)
{
    SfsImageBuilder swapped = AbImage();
    swapped.Dword(4 * BLOCK + 200, 0x5EEDF00D);
    const struct Row {
        const char* name;
        // Puts the swapped image's bytes at the path; false when the platform refused.
        bool (*swap)(const testbed::ScratchFolder& scratch, const std::string& path);
        bool mustSwap;  // the swap itself cannot be refused
    } rows[] = {
        {"a link on the way now leads elsewhere",
         [](const testbed::ScratchFolder& scratch, const std::string&) {
             return testbed::RemoveLink(scratch / "via") && testbed::MakeLink(scratch / "via", scratch / "swapped");
         },
         true},
        {"another file renamed over it",
         [](const testbed::ScratchFolder& scratch, const std::string& path) {
             return MoveFileExA((scratch / "swapped\\kesh.sfs").c_str(), path.c_str(), MOVEFILE_REPLACE_EXISTING) != FALSE;
         },
         false},
        {"written into",
         [](const testbed::ScratchFolder& scratch, const std::string& path) {
             std::string bytes;
             HANDLE file = CreateFileA(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                       nullptr, OPEN_EXISTING, 0, nullptr);
             if (file == INVALID_HANDLE_VALUE || !testbed::ReadTextFile(scratch / "swapped\\kesh.sfs", bytes)) {
                 if (file != INVALID_HANDLE_VALUE)
                     CloseHandle(file);
                 return false;
             }
             DWORD written = 0;
             const BOOL ok = WriteFile(file, bytes.data(), (DWORD)bytes.size(), &written, nullptr);
             CloseHandle(file);
             return ok && written == bytes.size();
         },
         false},
    };
    for (const Row& row : rows) {
        testbed::ScratchFolder scratch("kesh_swap");
        ASSERT_TRUE(CreateDirectoryA((scratch / "checked").c_str(), nullptr));
        ASSERT_TRUE(CreateDirectoryA((scratch / "swapped").c_str(), nullptr));
        ASSERT_TRUE(testbed::WriteTextFile(scratch / "checked\\kesh.sfs", AbImage().Text()));
        ASSERT_TRUE(testbed::WriteTextFile(scratch / "swapped\\kesh.sfs", swapped.Text()));
        ASSERT_TRUE(testbed::MakeLink(scratch / "via", scratch / "checked"));
        const std::string path = scratch / "via\\kesh.sfs";

        KeshRigOf<SteppedFlash> rig;
        memcpy(rig.kesh->flash.data(), AbFlash(0).Bytes().data(), AbFlash(0).Bytes().size());
        QvAudioHidDevKesh* device = rig.Connect();
        ASSERT_NE(nullptr, device) << row.name;
        bool swappedIn = false;
        rig.kesh->step = [&] { swappedIn = row.swap(scratch, path); };
        QvAudioHidDevTransferResult result = UpdateRecord();
        EXPECT_EQ(QVS_OK, device->EepromPatch(QV_PATCH_PROGRAM | QV_PATCH_VERIFY, Wide(path).c_str(), &result))
            << row.name;
        EXPECT_FALSE(rig.kesh->step) << row.name << ": the update sent no flash command";
        if (row.mustSwap) {
            EXPECT_TRUE(swappedIn) << row.name;
        }
        // Partition 0 was active: the update wrote partition 1, from the image it checked.
        EXPECT_TRUE(PartitionIs(rig.kesh->flash, AbImage(), 1)) << row.name << (swappedIn ? " (swapped)" : "");
        EXPECT_FALSE(PartitionIs(rig.kesh->flash, swapped, 1)) << row.name;
        testbed::RemoveLink(scratch / "via");
    }
}

// An update of an older image onto two partitions, cut after header 0 was made valid, leaves an
// old header in block 0 beside block 1's partitioned one, which stands over its own range (10-17
// here). A later image of the old format whose firmware reaches into that range would take away
// the header the chip falls back on and write into its firmware: it is refused before the first
// flash command. Where block 1 holds no valid header the same image is written and boots.
TEST(KeshSfsUpdate, AnOlderHeaderBesideBlock1sPartitionKeepsThatPartitionWhole)
{
    const auto oldFormatFlash = [](SfsImageBuilder flash) {
        return flash.Header(0, TolmerHeader(0x20000, 10, 0xFFFF, 0xFFFF, {4, 2, 6, 0xFFFF}))
            .Region(2, 'L', 2)
            .Region(4, 'F', 1, 0x63)
            .Region(5, 'F', 1, 0x64)
            .Region(6, 'K', 2)
            .Region(8, 'F', 1, 0x65)
            .Region(9, 'O', 1);
    };
    // Twelve blocks: its firmware runs to block 10, its end block is 11.
    SfsImageBuilder image(12);
    image.Header(0, TolmerHeader(0x20000, 12, 0xFFFF, 0xFFFF, {4, 2, 6, 0xFFFF}));
    image.Region(2, 'L', 2).Region(4, 'F', 1, 0x73).Region(5, 'F', 1, 0x74).Region(6, 'K', 2).Region(8, 'F', 1, 0x75);
    image.Region(9, 'F', 1, 0x76).Region(10, 'F', 1, 0x77).Region(11, 'O', 1);
    const struct Row {
        const char* name;
        SfsImageBuilder flash;
        QvAudioHidDevStatus status;
    } rows[] = {
        {"block 1's header valid over 10-17", oldFormatFlash(WideAbFlash(1)), QVS_BRIX_SPI_WRITE},
        {"block 1's header taken away", oldFormatFlash(WideAbFlash(1)).Magic(1, SFS_MAGIC_TEMP_HEADER), QVS_OK},
    };
    TempTextFile file(L"kesh_mixed.sfs", image.Text());
    for (const Row& row : rows) {
        KeshFlashRig rig;
        rig.Load(row.flash);
        QvAudioHidDevKesh* device = rig.Connect();
        ASSERT_NE(nullptr, device) << row.name;
        const std::vector<BYTE> before = rig.kesh->flash;
        EXPECT_EQ(row.status, device->EepromPatch(3, file.Path(), nullptr)) << row.name;
        if (row.status != QVS_OK) {
            EXPECT_EQ(before, rig.kesh->flash) << row.name;
            EXPECT_EQ(0u, rig.kesh->FlashCommands()) << row.name;
            continue;
        }
        QvAudioHidDevSpimemInfo info = {};
        ASSERT_EQ(QVS_OK, device->SpimemInfo(&info)) << row.name;
        EXPECT_EQ(12u, info.sfsSize) << row.name;
        EXPECT_TRUE(BlocksAre(rig.kesh->flash, image, {0, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11})) << row.name;
    }
}
