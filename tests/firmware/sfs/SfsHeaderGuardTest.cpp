// The walk of a plan over the two header blocks: every action that takes a valid header away
// needs the other header valid at that moment on a flash of two header blocks.
#include "firmware/sfs/SfsHeaderGuard.h"

#include <gtest/gtest.h>

#include <vector>

TEST(SfsHeaderGuard, APlanMayNeverLeaveNoValidHeader)
{
    const SfsCopyStep headers01 = {0, 8, 0, 8, 0, 0};  // blocks 0 to 7 onto themselves
    const SfsCopyStep header1 = {1, 1, 0, 0, 1, 1};    // block 1 onto its second target
    const struct Row {
        const char* name;
        std::vector<DWORD> actions;
        std::vector<SfsCopyStep> steps;
        bool valid0, valid1, twoHeaders;
        QvAudioHidDevStatus status;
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
        EXPECT_EQ(row.status, CheckSfsPlanKeepsAHeader(plan, flash)) << row.name;
    }
}

TEST(SfsHeaderGuard, TwoHeaderBlocksByTheHeaderOrByTheActivePartition)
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
}
