// The update plan: strategy, actions, copy steps and total for images of each kind on flashes of
// each kind, worked out by hand from the drawn images (tests/firmware/sfs/SfsImages.h); refusals
// of records and images a plan cannot come from; the step check every plan passes before a flash
// command; the refusals' advice lines.
#include "firmware/sfs/SfsImageFile.h"
#include "firmware/sfs/SfsUpdatePlan.h"
#include "tests/firmware/sfs/SfsImages.h"

#include "firmware/core/HidLibTrace.h"
#include "firmware/core/IQvAudioHidDev.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <string>
#include <vector>

using namespace sfsimages;

namespace {

const DWORD W = QV_PATCH_PROGRAM;
const DWORD V = QV_PATCH_VERIFY;

SfsImageInfo Scanned(const wchar_t* name, const SfsImageBuilder& image)
{
    auto file = SaveImage(name, image);
    SfsImageInfo info = {};
    EXPECT_EQ(QVS_OK, HandleImageFile(file.Path(), &info)) << name;
    return info;
}

// Partitions from block 2 on: the active header's range begins at its own partition.
QvAudioHidDevSpimemInfo Flash(DWORD version, DWORD partitions, WORD partitionSize, DWORD active)
{
    QvAudioHidDevSpimemInfo flash = {};
    flash.version = version;
    flash.partitions = partitions;
    flash.layoutPartitions = version >= 0x30000 ? partitions : 0;
    flash.partitionSize = partitionSize;
    flash.activePartition = active;
    flash.populatedStart = (WORD)(active == 1 ? 2 + partitionSize : 2);
    return flash;
}

typedef std::array<WORD, 6> Step;  // source first, count; first target first, count; second target

std::vector<Step> StepsOf(const SfsUpdatePlan& plan)
{
    std::vector<Step> steps;
    for (DWORD i = 0; i < plan.stepCount && i < SFS_PLAN_STEPS; ++i) {
        const SfsCopyStep& s = plan.steps[i];
        steps.push_back({s.sourceFirst, s.sourceCount, s.firstTargetFirst, s.firstTargetCount, s.secondTargetFirst,
                         s.secondTargetCount});
    }
    return steps;
}

} // namespace

TEST(SfsUpdatePlan, StrategyActionsStepsAndTotal)
{
    // Old: end 9. Single: padding 9, end 11, end target 8 x 1 + 1 + 2 = 11.
    // Two (full): encapsulations 2 and 10, padding 9 (8 blocks), end 21, end target 8 x 2 + 3 + 2 = 21.
    // Partial: encapsulations 2 and 12, padding 9 (8 blocks), end 13, end target 10 x 2 + 2 + 2 = 24.
    const SfsImageInfo oldImage = Scanned(L"plan_old.sfs", OldImage());
    const SfsImageInfo single = Scanned(L"plan_single.sfs", SingleHeaderImage());
    const SfsImageInfo two = Scanned(L"plan_two.sfs", TwoPartitionImage());
    const SfsImageInfo partial = Scanned(L"plan_partial.sfs", PartialImage());
    const QvAudioHidDevSpimemInfo oldFlash = Flash(0x20003, 1, 30, 0);
    const QvAudioHidDevSpimemInfo oneFlash = Flash(0x30000, 1, 8, 0);
    const QvAudioHidDevSpimemInfo ab8Active0 = Flash(0x30000, 2, 8, 0);
    const QvAudioHidDevSpimemInfo ab8Active1 = Flash(0x30100, 2, 8, 1);
    const QvAudioHidDevSpimemInfo ab8NoActive = Flash(0x30000, 2, 8, 7);
    const QvAudioHidDevSpimemInfo ab10Active1 = Flash(0x30000, 2, 10, 1);
    QvAudioHidDevSpimemInfo oneAnd1 = Flash(0x30000, 1, 10, 0);
    oneAnd1.validHeaders = 3;
    QvAudioHidDevSpimemInfo oneOf8And1 = Flash(0x30000, 1, 8, 0);
    oneOf8And1.validHeaders = 3;
    const QvAudioHidDevSpimemInfo ab7Active1 = Flash(0x30000, 2, 7, 1);
    const QvAudioHidDevSpimemInfo ab16Active1 = Flash(0x30000, 2, 16, 1);
    // Partition 0 (2-13) active, header 1 valid over 14-25.
    QvAudioHidDevSpimemInfo ab12Both = Flash(0x30000, 2, 12, 0);
    ab12Both.validHeaders = 3;
    ab12Both.block1RangeFirst = 14;
    ab12Both.block1RangeLast = 25;

    const Step header1 = {1, 1, 0, 0, 1, 1};
    const Step header0 = {0, 1, 0, 1, 0, 0};
    const std::vector<Step> bothPartitionsOfTwo = {header1, {2, 8, 0, 0, 10, 8}, header0, {2, 8, 2, 8, 0, 0},
                                                   {21, 1, 21, 1, 0, 0}};
    const std::vector<Step> bothPartitionsOfPartial = {header1, {2, 8, 0, 0, 12, 8}, header0, {2, 8, 2, 8, 0, 0},
                                                       {13, 1, 24, 1, 0, 0}};
    // Partition 0 first: the end block goes with partition 1, once header 0 is valid over the new
    // partition 0 (on partitions of another size it may lie in the old partition 1).
    const std::vector<Step> partition0FirstOfPartial = {header0, {2, 8, 2, 8, 0, 0}, header1, {2, 8, 0, 0, 12, 8},
                                                        {13, 1, 0, 0, 24, 1}};
    const std::vector<DWORD> both = {0x410, 0x210, 0x110, 0x310, 0x400, 0x200, 0x100, 0x300};
    // One header over two header blocks: header 0 and its firmware, header 0 made valid, header 1
    // taken away, then the end block, which no header needs, to its second target.
    const std::vector<DWORD> oneHeaderOverTwo = {0x400, 0x200, 0x100, 0x300, 0x410, 0x210, 0x110};
    const std::vector<Step> singleOverTwo = {header0, {2, 8, 2, 8, 0, 0}, {11, 1, 0, 0, 11, 1}};
    const std::vector<Step> oldOverTwo = {header0, {2, 7, 2, 7, 0, 0}, {9, 1, 0, 0, 9, 1}};

    const struct Row {
        const char* name;
        const SfsImageInfo& image;
        const QvAudioHidDevSpimemInfo& flash;
        DWORD options;
        DWORD strategy;
        std::vector<DWORD> actions;
        std::vector<Step> steps;
        WORD total;
        DWORD flags;
    } rows[] = {
        {"old on old", oldImage, oldFlash, W | V, 1, {0x400, 0x220, 0x120, 0x300}, {{0, 10, 0, 10, 0, 0}}, 20, 0},
        {"old on one, write", oldImage, oneFlash, W, 4, {0x400, 0x220, 0, 0x300}, {{0, 10, 0, 10, 0, 0}}, 10, 0},
        // One header over two header blocks: every block of its firmware written before header 0
        // is valid, block 1 keeping its header until then and invalidated after; the end block last.
        {"old on two, verify", oldImage, ab8Active0, V, 7, {0, 0, 0x120, 0, 0, 0, 0x110}, oldOverTwo, 9, 0},
        {"old on two of 10, active 1, write", oldImage, ab10Active1, W, 7, {0x400, 0x220, 0, 0x300, 0x410, 0x210, 0},
         oldOverTwo, 9, 0},
        // Partition 1 (9-15) holds the old format's end block (9) only.
        {"old on two of 7, active 1", oldImage, ab7Active1, W | V, 7, {0x400, 0x220, 0x120, 0x300, 0x410, 0x210, 0x110},
         oldOverTwo, 18, 0},
        {"single on old, write", single, oldFlash, W, 2, {0x400, 0x200, 0, 0x300},
         {{0, 10, 0, 10, 0, 0}, {11, 1, 11, 1, 0, 0}}, 11, 0},
        {"single on one", single, oneFlash, W | V, 5, {0x400, 0x200, 0x100, 0x300},
         {{0, 10, 0, 10, 0, 0}, {11, 1, 11, 1, 0, 0}}, 22, 0},
        {"single on two", single, ab10Active1, W | V, 8, oneHeaderOverTwo, singleOverTwo, 20, 0},
        // The end block's target (11) lies in partition 1 (10-17), which the chip boots until
        // header 0 is valid again: it is written once header 1 is gone.
        {"single on two of 8, active 1", single, ab8Active1, W | V, 8, oneHeaderOverTwo, singleOverTwo, 20, 0},
        // Block 1 holds a header beside block 0's one-partition header: it is kept the same way.
        {"single on one, block 1 valid too", single, oneAnd1, W | V, 5, oneHeaderOverTwo, singleOverTwo, 20, 0},
        {"single on one of 8, block 1 valid too", single, oneOf8And1, W | V, 5, oneHeaderOverTwo, singleOverTwo, 20,
         0},
        // Partition 1 reaches into the old flash's firmware: partition 0 first, header 0
        // invalidated first.
        {"partial on old, write", partial, oldFlash, W, 3, {0x400, 0x200, 0, 0x300, 0x410, 0x210, 0, 0x310},
         partition0FirstOfPartial, 19, 0},
        {"two on one", two, oneFlash, W | V, 6, both, bothPartitionsOfTwo, 38, 0},
        // A/B: writing fills the partition that is not active and invalidates the old header last.
        {"two on A/B, active 0", two, ab8Active0, W | V, 9, {0x410, 0x210, 0x110, 0x310, 0x400},
         {header1, {2, 8, 0, 0, 10, 8}}, 18, SFS_PLAN_SWITCH_OVER},
        {"two on A/B, active 1, write", two, ab8Active1, W, 9, {0x400, 0x200, 0, 0x300, 0x410},
         {header0, {2, 8, 2, 8, 0, 0}}, 9, SFS_PLAN_SWITCH_OVER},
        {"partial on A/B of 10, active 1", partial, ab10Active1, W | V, 9, {0x400, 0x200, 0x100, 0x300, 0x410},
         {header0, {2, 8, 2, 8, 0, 0}}, 18, SFS_PLAN_SWITCH_OVER},
        // Verifying alone checks the active partition and changes no header.
        {"two on A/B, active 0, verify", two, ab8Active0, V, 9, {0, 0, 0x100, 0}, {header0, {2, 8, 2, 8, 0, 0}}, 9,
         SFS_PLAN_SWITCH_OVER},
        {"two on A/B, active 1, verify", two, ab8Active1, V, 9, {0, 0, 0x110, 0}, {header1, {2, 8, 0, 0, 10, 8}}, 9,
         SFS_PLAN_SWITCH_OVER},
        {"two on A/B, nothing asked", two, ab8Active0, 0, 9, {}, {}, 0, SFS_PLAN_SWITCH_OVER},
        {"two on A/B, no active partition", two, ab8NoActive, W | V, 9, {}, {}, 0, SFS_PLAN_SWITCH_OVER},
        // Partitions of another size: both are written.
        {"partial on A/B of 8", partial, ab8Active0, W | V, 10, both, bothPartitionsOfPartial, 38, 0},
        // Header 1 is the one to keep, and partition 0 of the image stays clear of partition 1.
        {"partial on A/B of 8, active 1", partial, ab8Active1, W | V, 10,
         {0x400, 0x200, 0x100, 0x300, 0x410, 0x210, 0x110, 0x310}, partition0FirstOfPartial, 38, 0},
        // The end block's target (24) lies in the booted partition 1 (18-33): it is written after
        // header 0 is valid over the new partition 0.
        {"partial on A/B of 16, active 1", partial, ab16Active1, W | V, 10,
         {0x400, 0x200, 0x100, 0x300, 0x410, 0x210, 0x110, 0x310}, partition0FirstOfPartial, 38, 0},
        // The image's partition 1 (12-19) reaches into the booted partition 0 (2-13), its partition 0
        // lies clear of header 1's (14-25): header 0 goes first while header 1 is booted.
        {"partial on A/B of 12, active 0, header 1 valid", partial, ab12Both, W | V, 10,
         {0x400, 0x200, 0x100, 0x300, 0x410, 0x210, 0x110, 0x310}, partition0FirstOfPartial, 38, 0},
    };
    for (const Row& row : rows) {
        SfsUpdatePlan plan;
        memset(&plan, 0xCC, sizeof(plan));
        ASSERT_EQ(QVS_OK, BuildSfsUpdatePlan(row.options, &row.image, &row.flash, &plan)) << row.name;
        EXPECT_EQ(row.strategy, plan.strategy) << row.name;
        EXPECT_EQ(row.actions, std::vector<DWORD>(plan.actions, plan.actions + std::min(plan.actionCount, 20ul)))
            << row.name;
        EXPECT_EQ(row.steps, StepsOf(plan)) << row.name;
        EXPECT_EQ(row.total, plan.totalBlocks) << row.name;
        EXPECT_EQ(row.flags, plan.flags) << row.name;
        // Without a plan record only the strategy is decided.
        EXPECT_EQ(QVS_OK, BuildSfsUpdatePlan(row.options, &row.image, &row.flash, nullptr)) << row.name;
    }
}

TEST(SfsUpdatePlan, RecordsAndImagesWithoutAPlan)
{
    const SfsImageInfo two = Scanned(L"refuse_two.sfs", TwoPartitionImage());
    const SfsImageInfo oldImage = Scanned(L"refuse_old.sfs", OldImage());
    SfsImageInfo noEnd = oldImage;
    noEnd.partitions[0].regions[SFS_REGION_END] = {0, 0};
    SfsImageInfo reversed = two;
    reversed.partitions[0].regions[SFS_REGION_PADDING] = {1, 1};
    SfsImageInfo noHeaders = two;
    noHeaders.headersFound = 0;
    const QvAudioHidDevSpimemInfo ab = Flash(0x30000, 2, 8, 1);
    const QvAudioHidDevSpimemInfo three = Flash(0x30000, 3, 8, 0);
    const QvAudioHidDevSpimemInfo noPartition = Flash(0x30000, 0, 8, 0);

    const struct Row {
        const char* name;
        const SfsImageInfo* image;
        const QvAudioHidDevSpimemInfo* flash;
        QvAudioHidDevStatus status;
    } rows[] = {
        {"no image record", nullptr, &ab, QVS_BRIX_INVALID_UPGRADE_TYPE},
        {"no flash record", &two, nullptr, QVS_BRIX_INVALID_UPGRADE_TYPE},
        {"three partitions", &two, &three, QVS_BRIX_INVALID_UPGRADE_TYPE},
        {"partitioned flash without one", &two, &noPartition, QVS_BRIX_INVALID_UPGRADE_TYPE},
        {"partitioned image without a header", &noHeaders, &ab, QVS_BRIX_INVALID_UPGRADE_TYPE},
        {"no end block", &noEnd, &ab, QVS_BRIX_INVALID_IMAGE},
        {"padding before encapsulation", &reversed, &ab, QVS_BRIX_INVALID_IMAGE},
    };
    for (const Row& row : rows) {
        SfsUpdatePlan plan = {};
        EXPECT_EQ(row.status, BuildSfsUpdatePlan(W | V, row.image, row.flash, &plan)) << row.name;
    }
}

// Where no order of the actions keeps the header the chip boots over a whole firmware, and a
// flash of two header blocks with one valid, the plan is refused with the status of the action of
// the strategy's own order that would break that.
TEST(SfsUpdatePlan, PlansNoOrderCanRunWithoutABootableHeaderAreRefused)
{
    const SfsImageInfo oldImage = Scanned(L"rules_old.sfs", OldImage());
    const SfsImageInfo single = Scanned(L"rules_single.sfs", SingleHeaderImage());
    const SfsImageInfo partial = Scanned(L"rules_partial.sfs", PartialImage());
    const struct Row {
        const char* name;
        const SfsImageInfo& image;
        QvAudioHidDevSpimemInfo flash;
        DWORD strategy;
        QvAudioHidDevStatus status;
    } rows[] = {
        // Header 1 is not valid: header 0 cannot be taken away for the write.
        {"old on two of 4, active 0", oldImage, Flash(0x30000, 2, 4, 0), 7, QVS_BRIX_SPI_INVALIDATE},
        // The old format's file block 8 lies in partition 1 (8-13), which the chip boots until
        // header 0 is valid again; so does the image's partition (2-9) in partition 1 (9-15).
        {"old on two of 6, active 1", oldImage, Flash(0x30000, 2, 6, 1), 7, QVS_BRIX_SPI_WRITE},
        {"single on two of 7, active 1", single, Flash(0x30000, 2, 7, 1), 8, QVS_BRIX_SPI_WRITE},
        // Partition 1 (8-13) is the only one valid and the image's partition 0 (2-9) reaches into it.
        {"partial on A/B of 6, active 1", partial, Flash(0x30000, 2, 6, 1), 10, QVS_BRIX_SPI_INVALIDATE},
        // Partition 0 (2-13) is the only one valid and the image's partition 1 (12-19) reaches into
        // it; header 0 cannot go first without a valid header 1.
        {"partial on A/B of 12, active 0", partial, Flash(0x30000, 2, 12, 0), 10, QVS_BRIX_SPI_WRITE},
    };
    for (const Row& row : rows) {
        SfsUpdatePlan plan = {};
        EXPECT_EQ(row.status, BuildSfsUpdatePlan(W | V, &row.image, &row.flash, &plan)) << row.name;
        EXPECT_EQ(row.strategy, plan.strategy) << row.name;
        // Verifying alone changes nothing: it is planned.
        EXPECT_EQ(QVS_OK, BuildSfsUpdatePlan(V, &row.image, &row.flash, &plan)) << row.name;
    }
}

TEST(SfsUpdatePlan, StepCheckRefusesSourcesPastTheImageAndTargetsPastTheFlash)
{
    // The partial image on partitions of another size: the end block (13) goes to block 24.
    const SfsImageInfo partial = Scanned(L"check_partial.sfs", PartialImage());
    const QvAudioHidDevSpimemInfo ab = Flash(0x30000, 2, 8, 0);
    SfsUpdatePlan plan = {};
    ASSERT_EQ(QVS_OK, BuildSfsUpdatePlan(W | V, &partial, &ab, &plan));
    SfsUpdatePlan tooMany = plan;
    tooMany.stepCount = SFS_PLAN_STEPS + 1;
    SfsUpdatePlan secondPast = plan;
    secondPast.steps[1].secondTargetFirst = 20;  // 20 + 8 blocks on a flash of 25

    const struct Row {
        const char* name;
        const SfsUpdatePlan* plan;
        DWORD imageBlocks;
        LONGLONG flashBytes;
        QvAudioHidDevStatus status;
    } rows[] = {
        {"fits", &plan, 14, 25 * 4096, QVS_OK},
        {"end target is the flash's last block + 1", &plan, 14, 24 * 4096, QVS_PATCH_EEPROM_SIZE},
        {"flash size not a whole block", &plan, 14, 25 * 4096 - 1, QVS_PATCH_EEPROM_SIZE},
        {"flash size unknown", &plan, 14, -1, QVS_PATCH_EEPROM_SIZE},
        {"end block past the image", &plan, 13, 25 * 4096, QVS_BRIX_INVALID_IMAGE},
        {"second target past the flash", &secondPast, 14, 25 * 4096, QVS_PATCH_EEPROM_SIZE},
        {"too many steps", &tooMany, 14, 25 * 4096, QVS_INVALID_PARAMETER},
        {"no plan", nullptr, 14, 25 * 4096, QVS_INVALID_PARAMETER},
    };
    for (const Row& row : rows)
        EXPECT_EQ(row.status, CheckSfsUpdatePlanSteps(row.plan, row.imageBlocks, row.flashBytes)) << row.name;
}

// The update traces the line that says why it refused and what to do: each fits one trace line
// whole, or the user reads half a reason.
TEST(SfsUpdatePlan, EachRefusalsAdviceFitsOneTraceLine)
{
    static std::vector<std::string> lines;
    lines.clear();
    const HidTraceSink sink = HidLibSetTraceSink([](ULONG_PTR, const char* line) { lines.push_back(line); }, 0);
    const DWORD mask = HidLibSetTraceMask(HIDTRACE_SFS);
    for (const QvAudioHidDevStatus status :
         {QVS_BRIX_SPI_WRITE, QVS_BRIX_SPI_INVALIDATE, QVS_BRIX_SPI_VALIDATE, QVS_BRIX_CORRUPT_FS}) {
        const char* advice = SfsRefusalAdvice(status);
        ASSERT_NE(nullptr, advice) << status;
        HidLibTraceF(HIDTRACE_SFS, "EepromPatch: %s", advice);
        ASSERT_FALSE(lines.empty()) << status;
        EXPECT_NE(std::string::npos, lines.back().find(advice)) << status << ": " << lines.back();
    }
    EXPECT_EQ(nullptr, SfsRefusalAdvice(QVS_BRIX_INVALID_IMAGE));
    HidLibSetTraceSink(sink, 0);
    HidLibSetTraceMask(mask);
}
