// Choosing the strategy and laying out its actions and copy steps.
//
// What the chip boots, as every rule below counts it:
// (P)  A header boots over its header block and its partition, from the encapsulation to the
//      padding (an image of the old format: every block from block 2 up to, not including, its
//      end block). The end block is no firmware's: it closes the file system the partitions
//      share, the A/B update switches over to a partition without ever rewriting it, and the
//      chip boots that partition. So a header is whole without its end block, and a plan writes
//      the end block where it breaks no firmware a valid header stands over: an image of one
//      header on a flash of two header blocks writes it after header 0 is made valid and header
//      1 taken away; an A/B image writes it with its second partition.
//      The files behind a partition are the flash's own and no firmware's either.
// Every plan this file makes holds two rules, whatever flash it finds:
// (I1) After every flash command - at every point a power cut can fall - the header the chip
//      boots from (block 0's when it holds "SFSE", else block 1's) is valid only over a whole
//      firmware, the old one or the new one: no block behind a header the chip may boot is
//      written, and a header is made valid only after every block of its image is written. A
//      flash of two header blocks (block 0's header says two partitions, or block 1 holds
//      "SFSE", whatever block 0 says) keeps one of them valid throughout. Only a flash of one
//      header block, whose update has to rewrite that header, is left without a valid one
//      while it is rewritten.
// (I2) From every state that any sequence of power cuts during this program's updates leaves,
//      every image kind can be applied, or the plan is refused before any flash command with
//      the status of the action that would have broken I1 and a line that says why and what to
//      do. The refusals that stay are those where no order keeps I1: an image of one header onto
//      a flash of two header blocks when the other header is not valid or the image's firmware
//      reaches into the area behind it; an A/B image of another partition size onto a flash
//      whose partition 1 is active and whose partition 0 it overlaps, or whose partition 0 is
//      active and whose partition 0 its partition 1 overlaps, unless header 1 is valid over an
//      area its partition 0 lies clear of; a flash left without a valid header cannot be read
//      (54).
// The strategy's own order of actions comes first; where it breaks I1, a plan of both partitions
// tries them the other way round; the walk over the flash's headers (SfsHeaderGuard) decides.
#include "firmware/sfs/SfsUpdatePlan.h"

#include "firmware/core/HidLibTrace.h"
#include "firmware/core/IQvAudioHidDev.h"
#include "firmware/sfs/SfsHeaderGuard.h"

#include <algorithm>
#include <string.h>

namespace {

const DWORD MAX_KIND = 2;

// The image's regions the steps copy from; each named by its first block in record 0 (record 1
// for the second partition's encapsulation).
struct ImagePlaces {
    DWORD encapsulation, padding, end, encapsulation1;
    bool hasEncapsulation, hasPadding, hasEnd, hasEncapsulation1;
    DWORD partitionBlocks;  // the encapsulation to the padding, both included
    DWORD endTarget;        // behind the partitions, the headers and the protected files
};

ImagePlaces PlacesOf(const SfsImageInfo& image)
{
    const SfsRegionSpan* r0 = image.partitions[0].regions;
    const SfsRegionSpan* r1 = image.partitions[1].regions;
    ImagePlaces places = {};
    places.encapsulation = r0[SFS_REGION_ENCAPSULATION].first;
    places.hasEncapsulation = r0[SFS_REGION_ENCAPSULATION].length != 0;
    places.padding = r0[SFS_REGION_PADDING].first;
    places.hasPadding = r0[SFS_REGION_PADDING].length != 0;
    places.end = r0[SFS_REGION_END].first;
    places.hasEnd = r0[SFS_REGION_END].length != 0;
    places.encapsulation1 = r1[SFS_REGION_ENCAPSULATION].first;
    places.hasEncapsulation1 = r1[SFS_REGION_ENCAPSULATION].length != 0;
    places.partitionBlocks = places.padding + 1 - places.encapsulation;
    places.endTarget = (DWORD)image.partitionSize * image.headersFound + image.protectedLength + SFS_HEADER_BLOCKS;
    return places;
}

QvAudioHidDevStatus RefusePlan(const char* what)
{
    HidLibTraceF(HIDTRACE_SFS, "Update plan refused: %s", what);
    return QVS_BRIX_INVALID_IMAGE;
}

// The actions of one pass over a partition, in their order: its header invalidated, its blocks
// written and verified, its header made valid again.
struct PartitionActions {
    DWORD invalidate, write, verify, validate;
};
const PartitionActions PARTITION_ACTIONS[SFS_PARTITIONS] = {
    {SFS_ACT_INVALIDATE_0, SFS_ACT_WRITE, SFS_ACT_VERIFY, SFS_ACT_VALIDATE_0},
    {SFS_ACT_INVALIDATE_1, SFS_ACT_WRITE_SECOND, SFS_ACT_VERIFY_SECOND, SFS_ACT_VALIDATE_1},
};
const PartitionActions WHOLE_IMAGE_ACTIONS = {SFS_ACT_INVALIDATE_0, SFS_ACT_WRITE_WHOLE, SFS_ACT_VERIFY_WHOLE,
                                             SFS_ACT_VALIDATE_0};

class PlanWriter {
public:
    PlanWriter(DWORD options, SfsUpdatePlan& plan)
        : m_write((options & QV_PATCH_PROGRAM) != 0), m_verify((options & QV_PATCH_VERIFY) != 0), m_plan(plan)
    {
    }
    bool Writes() const { return m_write; }
    bool Verifies() const { return m_verify; }
    // Validate and invalidate change the flash, so they go with writing.
    void Write(DWORD code) { Action(m_write ? code : SFS_ACT_NONE); }
    void Verify(DWORD code) { Action(m_verify ? code : SFS_ACT_NONE); }
    void Pass(const PartitionActions& actions)
    {
        Write(actions.invalidate);
        Write(actions.write);
        Verify(actions.verify);
        Write(actions.validate);
    }
    void Step(DWORD source, DWORD count, DWORD first, DWORD firstCount, DWORD second, DWORD secondCount)
    {
        m_plan.steps[m_plan.stepCount++] = {(WORD)source,      (WORD)count,  (WORD)first,
                                            (WORD)firstCount,  (WORD)second, (WORD)secondCount};
    }
    void Total()
    {
        DWORD total = 0;
        for (DWORD i = 0; i < m_plan.stepCount; ++i)
            total += m_plan.steps[i].sourceCount;
        if (m_write && m_verify)
            total *= 2;
        m_plan.totalBlocks = (WORD)total;
    }

private:
    void Action(DWORD code) { m_plan.actions[m_plan.actionCount++] = code; }

    bool m_write, m_verify;
    SfsUpdatePlan& m_plan;
};

// The flash as a plan sees it: its active partition and whether it keeps a header in each of
// blocks 0 and 1.
struct FlashSide {
    DWORD active;
    bool twoHeaders;
};

// The image's partition, from its encapsulation to its padding, that a partition plan copies.
QvAudioHidDevStatus CheckPartitionSource(const ImagePlaces& at, bool toPartition1)
{
    if (!at.hasEncapsulation || !at.hasPadding || (toPartition1 && !at.hasEncapsulation1))
        return RefusePlan("the image lacks a partition's encapsulation or padding");
    if (at.padding < at.encapsulation)
        return RefusePlan("the partition's padding lies before its encapsulation");
    return QVS_OK;
}

// Partition 0 is written to the steps' first targets, partition 1 to their second: its header
// and the image's partition moved to partition 1's encapsulation.
void PartitionPlan(PlanWriter& plan, const ImagePlaces& at, DWORD partition)
{
    plan.Pass(PARTITION_ACTIONS[partition]);
    if (partition == 0) {
        plan.Step(0, 1, 0, 1, 0, 0);
        plan.Step(at.encapsulation, at.partitionBlocks, at.encapsulation, at.partitionBlocks, 0, 0);
    } else {
        plan.Step(1, 1, 0, 0, 1, 1);
        plan.Step(at.encapsulation, at.partitionBlocks, 0, 0, at.encapsulation1, at.partitionBlocks);
    }
}

// The A/B update writes the partition that is not active and switches over to it, invalidating
// the old header last; verifying alone checks the active one.
QvAudioHidDevStatus SwitchOverPlan(PlanWriter& plan, const ImagePlaces& at, DWORD active)
{
    if (!plan.Writes() && !plan.Verifies())
        return QVS_OK;
    const DWORD target = plan.Writes() ? active ^ 1 : active;
    if (target > 1)
        return QVS_OK;
    const QvAudioHidDevStatus status = CheckPartitionSource(at, target == 1);
    if (status != QVS_OK)
        return status;
    PartitionPlan(plan, at, target);
    if (plan.Writes())
        plan.Write(PARTITION_ACTIONS[target ^ 1].invalidate);
    return QVS_OK;
}

// Image blocks copied onto the flash from block 0 on: source first, count, target first.
struct BlockSpan {
    DWORD source, count, target;
};

// An image of one header; the last block of its last span is the end block. A flash of one
// header block is written in one pass, as the image lies, block 1 with the rest. Over a flash of
// two header blocks the chip boots block 1's header until header 0 is valid again, so every block
// of the firmware is written before that, and block 1 keeps its header until then and is
// invalidated after it (the image's block 1 under the temporary magic, as every invalidate writes
// it). The end block follows, to its second target: it may lie in the firmware behind block 1's
// header (partition 1 of an A/B flash). A block of the firmware in the area behind block 1's
// header leaves no order: the walk refuses the plan.
void OneHeaderPlan(PlanWriter& plan, const PartitionActions& actions, const BlockSpan* spans, DWORD spanCount,
                   const FlashSide& flash)
{
    plan.Pass(actions);
    for (DWORD i = 0; i < spanCount; ++i) {
        const BlockSpan& span = spans[i];
        if (!flash.twoHeaders) {
            plan.Step(span.source, span.count, span.target, span.count, 0, 0);
            continue;
        }
        const DWORD end = span.target + span.count - (i + 1 == spanCount ? 1 : 0);
        const DWORD header0End = std::min(end, (DWORD)1);
        const DWORD from = std::max(span.target, SFS_HEADER_BLOCKS);
        if (header0End > span.target)
            plan.Step(span.source, header0End - span.target, span.target, header0End - span.target, 0, 0);
        if (end > from)
            plan.Step(span.source + from - span.target, end - from, from, end - from, 0, 0);
    }
    if (!flash.twoHeaders)
        return;
    plan.Write(SFS_ACT_INVALIDATE_1);
    plan.Write(SFS_ACT_WRITE_SECOND);
    plan.Verify(SFS_ACT_VERIFY_SECOND);
    const BlockSpan& last = spans[spanCount - 1];
    plan.Step(last.source + last.count - 1, 1, 0, 0, last.target + last.count - 1, 1);
}

// The orders a plan of both partitions may take, in the order they are tried.
// Partition 0 first: block 1's header is the one to keep, or partition 1 reaches into the
// firmware behind the one header of the flash (which is then invalidated first).
enum BothOrder : DWORD {
    ORDER_PARTITION_1_FIRST,  // the strategy's own
    ORDER_PARTITION_0_FIRST,
    ORDER_COUNT
};

// The end block belongs to neither firmware, and where the partitions change size it may lie in
// the firmware the chip boots until the first pass's header is valid (an end behind the new
// partitions, inside the old partition 1). So it goes with the second pass, written while the
// chip boots the partition the first pass wrote.
void BothPartitionsPlan(PlanWriter& plan, const ImagePlaces& at, DWORD order)
{
    const DWORD first = order == ORDER_PARTITION_0_FIRST ? 0 : 1;
    PartitionPlan(plan, at, first);
    PartitionPlan(plan, at, first ^ 1);
    if (first == 1)
        plan.Step(at.end, 1, at.endTarget, 1, 0, 0);
    else
        plan.Step(at.end, 1, 0, 0, at.endTarget, 1);
}

// The plan in the order given; *last is set when no further order is left to try.
QvAudioHidDevStatus FillPlan(DWORD strategy, DWORD imageKind, DWORD order, PlanWriter& plan, const ImagePlaces& at,
                             const FlashSide& flash, bool* last)
{
    *last = true;
    if (strategy == SFS_STRATEGY_AB_UPDATE)
        return SwitchOverPlan(plan, at, flash.active);
    if (!at.hasEnd)
        return RefusePlan("the image has no end block");
    if (at.endTarget > 0xFFFF) {
        HidLibTrace(HIDTRACE_SFS, "Update plan refused: the end block's target is past every flash");
        return QVS_PATCH_EEPROM_SIZE;
    }
    switch (imageKind) {
    case 0: {  // an image of the old format, as it is
        const BlockSpan whole[] = {{0, at.end + 1, 0}};
        OneHeaderPlan(plan, WHOLE_IMAGE_ACTIONS, whole, 1, flash);
        return QVS_OK;
    }
    case 1: {  // one partition, and the end block behind it
        if (!at.hasPadding)
            return RefusePlan("the image has no padding block");
        const BlockSpan partition[] = {{0, at.padding + 1, 0}, {at.end, 1, at.endTarget}};
        OneHeaderPlan(plan, PARTITION_ACTIONS[0], partition, 2, flash);
        return QVS_OK;
    }
    default: {  // both partitions written from the image's one
        const QvAudioHidDevStatus status = CheckPartitionSource(at, true);
        if (status != QVS_OK)
            return status;
        BothPartitionsPlan(plan, at, order);
        *last = order + 1 == ORDER_COUNT;
        return QVS_OK;
    }
    }
}

} // namespace

QvAudioHidDevStatus BuildSfsUpdatePlan(DWORD options, const SfsImageInfo* image, const QvAudioHidDevSpimemInfo* flash,
                                       SfsUpdatePlan* plan)
{
    HID_TRACE_SCOPE("BuildSfsUpdatePlan");
    if (!image || !flash)
        return QVS_BRIX_INVALID_UPGRADE_TYPE;
    const DWORD imageKind = image->version < SFS_VERSION_PARTITIONED ? 0 : image->headersFound;
    const DWORD flashKind = flash->version < SFS_VERSION_PARTITIONED ? 0 : flash->partitions;
    // A partitioned image or flash without a partition would pass for the old format.
    const bool noPartition = (image->version >= SFS_VERSION_PARTITIONED && imageKind == 0) ||
                             (flash->version >= SFS_VERSION_PARTITIONED && flashKind == 0);
    if (imageKind > MAX_KIND || flashKind > MAX_KIND || noPartition) {
        HidLibTraceF(HIDTRACE_SFS, "No update from an image of kind %lu to a flash of kind %lu", imageKind,
                     flashKind);
        return QVS_BRIX_INVALID_UPGRADE_TYPE;
    }
    DWORD strategy = 1 + imageKind + 3 * flashKind;
    if (strategy == SFS_STRATEGY_AB_UPDATE && image->partitionSize != flash->partitionSize)
        strategy = SFS_STRATEGY_AB_RESIZED;
    HidLibTraceF(HIDTRACE_SFS, "Upgrade type %lu", strategy);
    if (!plan)
        return QVS_OK;

    const ImagePlaces at = PlacesOf(*image);
    const SfsHeaderState headers = SfsHeaderStateOf(*flash);
    const FlashSide side = {flash->activePartition, headers.twoHeaders};
    QvAudioHidDevStatus refused = QVS_OK;
    bool last = false;
    for (DWORD order = 0; !last; ++order) {
        memset(plan, 0, sizeof(*plan));
        plan->strategy = strategy;
        if (strategy == SFS_STRATEGY_AB_UPDATE)
            plan->flags |= SFS_PLAN_SWITCH_OVER;
        PlanWriter writer(options, *plan);
        QvAudioHidDevStatus status = FillPlan(strategy, imageKind, order, writer, at, side, &last);
        writer.Total();
        if (status != QVS_OK)
            return status;
        status = CheckSfsPlanKeepsAHeader(*plan, headers, SfsImageEndBlock(*image));
        if (status == QVS_OK)
            return QVS_OK;
        // The strategy's own order names the action refused.
        if (refused == QVS_OK)
            refused = status;
    }
    return refused;
}

DWORD SfsImageEndBlock(const SfsImageInfo& image)
{
    const SfsRegionSpan& end = image.partitions[0].regions[SFS_REGION_END];
    return end.length != 0 ? end.first : SFS_NO_END_BLOCK;
}

const char* SfsRefusalAdvice(QvAudioHidDevStatus status)
{
    // Each says why no order of writing keeps a whole firmware to boot, by the action refused, and
    // what to do; short enough for one trace line.
    switch (status) {
    case QVS_BRIX_SPI_WRITE:
        return "Image refused, nothing written: it overlaps the firmware the codec boots, and no other whole "
               "firmware could boot meanwhile; use an A/B image of the flash's partition size";
    case QVS_BRIX_SPI_INVALIDATE:
        return "Image refused, nothing written: the codec's only valid header would go, and no other whole "
               "firmware could boot meanwhile; use an A/B image of the flash's partition size";
    case QVS_BRIX_SPI_VALIDATE:
        return "Image refused, nothing written: a header would be made valid before its firmware is whole; use "
               "an A/B image of the flash's partition size";
    case QVS_BRIX_CORRUPT_FS:
        return "The flash holds no valid firmware header (an update of a one-header flash was cut off) or no "
               "readable file system: this program cannot update the codec";
    default:
        return nullptr;
    }
}

QvAudioHidDevStatus CheckSfsUpdatePlanSteps(const SfsUpdatePlan* plan, DWORD imageBlocks, LONGLONG flashBytes)
{
    HID_TRACE_SCOPE("CheckSfsUpdatePlanSteps");
    if (!plan || plan->stepCount > SFS_PLAN_STEPS)
        return QVS_INVALID_PARAMETER;
    if (flashBytes < 0) {
        HidLibTrace(HIDTRACE_SFS, "EepromPatch: unknown flash size");
        return QVS_PATCH_EEPROM_SIZE;
    }
    const ULONGLONG flashBlocks = (ULONGLONG)flashBytes / SFS_BLOCK_BYTES;
    for (DWORD i = 0; i < plan->stepCount; ++i) {
        const SfsCopyStep& step = plan->steps[i];
        if ((DWORD)step.sourceFirst + step.sourceCount > imageBlocks) {
            HidLibTraceF(HIDTRACE_SFS, "Copy step %lu reads past the image", i);
            return QVS_BRIX_INVALID_IMAGE;
        }
        const bool firstPast =
            step.firstTargetCount && (ULONGLONG)step.firstTargetFirst + step.firstTargetCount > flashBlocks;
        const bool secondPast =
            step.secondTargetCount && (ULONGLONG)step.secondTargetFirst + step.secondTargetCount > flashBlocks;
        if (firstPast || secondPast) {
            HidLibTraceF(HIDTRACE_SFS, "EepromPatch: out of flash (copy step %lu)", i);
            return QVS_PATCH_EEPROM_SIZE;
        }
    }
    return QVS_OK;
}
