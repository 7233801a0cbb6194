// The walk of a plan over the two header blocks: every action that takes a valid header away
// needs the other header valid at that moment on a flash of two header blocks, no block behind
// the header the chip boots is written, and a header is made valid only after its image's blocks,
// the end block, which no header needs, aside.
#include "firmware/sfs/SfsHeaderGuard.h"

#include <gtest/gtest.h>

#include <vector>

TEST(SfsHeaderGuard, APlanMayNeverLeaveNoValidHeader)
{
    const SfsCopyStep headers01 = {0, 8, 0, 8, 0, 0};  // blocks 0 to 7 onto themselves
    const SfsCopyStep header1 = {1, 1, 0, 0, 1, 1};    // block 1 onto its second target
    const SfsCopyStep header0of1 = {0, 1, 0, 1, 0, 0};  // block 0 onto itself
    const struct Row {
        const char* name;
        std::vector<DWORD> actions;
        std::vector<SfsCopyStep> steps;
        bool valid0, valid1, twoHeaders;
        QvAudioHidDevStatus status;
        SfsBlockSpan area0, area1;  // the firmware behind each header
        DWORD endBlock = SFS_NO_END_BLOCK;  // the image's end block
    } rows[] = {
        {"invalidate, the other valid", {0x400}, {}, true, true, true, QVS_OK},
        {"invalidate, the other invalid", {0x400}, {}, true, false, true, QVS_BRIX_SPI_INVALIDATE},
        // Block 0 lost its header to an earlier cut: header 1 is the only one left.
        {"invalidate the only valid header", {0x410}, {}, false, true, true, QVS_BRIX_SPI_INVALIDATE},
        {"one header block: nothing to keep", {0x400, 0x200, 0x300}, {headers01}, true, false, false, QVS_OK},
        {"a write over the only valid header", {0x200}, {headers01}, false, true, true, QVS_BRIX_SPI_WRITE},
        {"a write over an invalid header", {0x210}, {header1}, true, false, true, QVS_OK},
        {"a write's second target only", {0x210}, {headers01}, false, true, true, QVS_OK},
        {"validate rewrites the only valid header", {0x300}, {}, true, false, true, QVS_BRIX_SPI_VALIDATE},
        {"A/B: the new header valid before the old goes", {0x410, 0x210, 0x110, 0x310, 0x400}, {header1}, true,
         false, true, QVS_OK},
        {"A/B without the validate", {0x410, 0x210, 0x400}, {header1}, true, false, true, QVS_BRIX_SPI_INVALIDATE},
        // A refusal names the action refused: the first one that breaks the rule.
        {"invalidated, then written over the other", {0x400, 0x210}, {header1}, true, true, true, QVS_BRIX_SPI_WRITE},
        {"invalidated, then the other rewritten", {0x400, 0x310}, {}, true, true, true, QVS_BRIX_SPI_VALIDATE},
        {"verifying alone", {0x100, 0x110, 0x120}, {headers01}, false, true, true, QVS_OK},
        // The firmware behind the headers: partition 0 at 2-7, partition 1 at 8-13.
        {"a write into the firmware booted", {0x200}, {{2, 4, 2, 4, 0, 0}}, true, false, true, QVS_BRIX_SPI_WRITE,
         {2, 6}, {8, 6}},
        {"a write into the other's firmware, then the booted header invalidated", {0x210, 0x400},
         {{2, 6, 0, 0, 8, 6}}, true, true, true, QVS_BRIX_SPI_INVALIDATE, {2, 6}, {8, 6}},
        {"the other's firmware written once it is invalid", {0x410, 0x210, 0x310, 0x400}, {{2, 6, 0, 0, 8, 6}},
         true, true, true, QVS_OK, {2, 6}, {8, 6}},
        {"a validate before the last write of its image", {0x400, 0x200, 0x300, 0x210},
         {header0of1, {9, 1, 0, 0, 9, 1}}, true, true, true, QVS_BRIX_SPI_VALIDATE, {2, 6}, {8, 6}},
        // The end block is no header's firmware: it may follow its header's validate, but written
        // into the firmware the chip boots it breaks it as any block does.
        {"the end block after its header's validate, the other header gone", {0x400, 0x200, 0x300, 0x410, 0x210},
         {header0of1, {9, 1, 0, 0, 9, 1}}, true, true, true, QVS_OK, {2, 6}, {8, 6}, 9},
        {"the end block into the firmware booted", {0x210}, {{9, 1, 0, 0, 9, 1}}, false, true, true,
         QVS_BRIX_SPI_WRITE, {2, 6}, {8, 6}, 9},
        {"a block of the image after its header's validate, the end block another", {0x400, 0x200, 0x300, 0x410, 0x210},
         {header0of1, {9, 1, 0, 0, 9, 1}}, true, true, true, QVS_BRIX_SPI_VALIDATE, {2, 6}, {8, 6}, 10},
        {"one header block: written before its header is invalidated", {0x200, 0x400, 0x300},
         {{2, 2, 2, 2, 0, 0}}, true, false, false, QVS_BRIX_SPI_WRITE, {2, 8}, {10, 8}},
        {"one header block: the new image's header made valid, then taken away", {0x400, 0x200, 0x300, 0x400},
         {{2, 2, 2, 2, 0, 0}}, true, false, false, QVS_BRIX_SPI_INVALIDATE, {2, 8}, {10, 8}},
    };
    for (const Row& row : rows) {
        SfsUpdatePlan plan = {};
        for (DWORD action : row.actions)
            plan.actions[plan.actionCount++] = action;
        for (const SfsCopyStep& step : row.steps)
            plan.steps[plan.stepCount++] = step;
        SfsHeaderState flash = {};
        flash.valid[0] = row.valid0;
        flash.valid[1] = row.valid1;
        flash.twoHeaders = row.twoHeaders;
        flash.area[0] = row.area0;
        flash.area[1] = row.area1;
        EXPECT_EQ(row.status, CheckSfsPlanKeepsAHeader(plan, flash, row.endBlock)) << row.name;
    }
}

TEST(SfsHeaderGuard, TwoHeaderBlocksByTheHeaderTheActivePartitionOrBlock1sMagic)
{
    QvAudioHidDevSpimemInfo flash = {};
    flash.partitions = 2;
    EXPECT_TRUE(SfsFlashKeepsTwoHeaders(flash));
    // Block 0 lost its header (and with it the two-partition word): block 1 is the one booted.
    flash.partitions = 1;
    flash.activePartition = 1;
    EXPECT_TRUE(SfsFlashKeepsTwoHeaders(flash));
    flash.activePartition = 0;
    EXPECT_FALSE(SfsFlashKeepsTwoHeaders(flash));
    // Block 1 holds a header whatever block 0's says.
    flash.validHeaders = 3;
    EXPECT_TRUE(SfsFlashKeepsTwoHeaders(flash));
}
