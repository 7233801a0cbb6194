// The rule every update plan keeps on the flash: at every moment a power cut can fall, the header
// the chip boots from is valid only over a whole firmware (its header block and partition; the
// end block is no firmware's), and a flash of two header blocks keeps one of them valid. The plan
// is walked against the flash's headers and the blocks behind each before any flash command, so a
// plan that would break the rule changes nothing.
#pragma once

#include "firmware/sfs/SfsFormat.h"
#include "firmware/sfs/SfsUpdatePlan.h"

// Blocks from first on.
struct SfsBlockSpan {
    DWORD first;
    DWORD count;
};

// The flash's header blocks as the update finds them.
struct SfsHeaderState {
    bool valid[SFS_HEADER_BLOCKS];       // the block holds the "SFSE" magic
    bool twoHeaders;                     // the flash keeps a header in each of blocks 0 and 1
    SfsBlockSpan area[SFS_HEADER_BLOCKS];  // where the firmware behind each header lies
};

// Two header blocks: block 0's header says there are two partitions, or block 1 holds a header
// (whatever block 0 says).
bool SfsFlashKeepsTwoHeaders(const QvAudioHidDevSpimemInfo& flash);

// The headers as the flash's record read them. The header not active is taken to stand over a
// partition of the active one's size beside it; a flash of one partition owns every block of its
// SFS behind the headers.
SfsHeaderState SfsHeaderStateOf(const QvAudioHidDevSpimemInfo& flash);

// When an action of the plan would break the rule, the status of that action: 52 for an
// invalidate, 51 for a write (over the only valid header, or into the firmware the chip boots),
// 53 for a validate (that rewrites the only valid header, or comes before the blocks of its
// image are written); else 0. A flash of one header block has no other header to keep: its
// plans may leave it without a valid header until the plan makes one valid. endBlock is the
// image's end block (SfsImageEndBlock): a header is valid without it, so its write may follow the
// header's validate; written into the firmware behind a header it breaks that firmware as any
// block does.
QvAudioHidDevStatus CheckSfsPlanKeepsAHeader(const SfsUpdatePlan& plan, const SfsHeaderState& flash, DWORD endBlock);
