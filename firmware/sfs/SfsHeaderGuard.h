// The rule that keeps a flash of two header blocks bootable through an update: no action may take
// away the one valid header while the other block is not valid. The plan is walked against the
// flash's headers before any flash command, so a plan that would break the rule changes nothing.
#pragma once

#include "firmware/sfs/SfsFormat.h"
#include "firmware/sfs/SfsUpdatePlan.h"

// The flash's header blocks as the update finds them.
struct SfsHeaderState {
    bool valid[SFS_HEADER_BLOCKS];  // the block holds the "SFSE" magic
    bool twoHeaders;             // the flash keeps a header in each of blocks 0 and 1
};

// Two header blocks: block 0's header says there are two partitions, or block 1 is the active one.
bool SfsFlashKeepsTwoHeaders(const QvAudioHidDevSpimemInfo& flash);

// When an action of the plan would leave no valid header at some moment on a flash of two header
// blocks, the status of that action: 52 for an invalidate, 51 for a block written over a header,
// 53 for a header rewritten by its validate; else 0. A flash of one header block has no other
// header to keep: its plans always pass.
QvAudioHidDevStatus CheckSfsPlanKeepsAHeader(const SfsUpdatePlan& plan, const SfsHeaderState& flash);
