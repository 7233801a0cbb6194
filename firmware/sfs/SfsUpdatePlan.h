// The update plan for an SFS image on a flash: the strategy that the image's kind and the flash's
// state call for, the actions in their order, and the block copies they run over.
#pragma once

#include "firmware/sfs/SfsImageInfo.h"
#include "firmware/sfs/SpimemInfo.h"

// Action codes. A write or verify runs over every copy step, towards the targets its code names.
enum : DWORD {
    SFS_ACT_NONE = 0,  // left out: its option is not set
    SFS_ACT_VERIFY = 0x100,
    SFS_ACT_VERIFY_SECOND = 0x110,
    SFS_ACT_VERIFY_WHOLE = 0x120,
    SFS_ACT_WRITE = 0x200,
    SFS_ACT_WRITE_SECOND = 0x210,
    SFS_ACT_WRITE_WHOLE = 0x220,
    SFS_ACT_VALIDATE_0 = 0x300,
    SFS_ACT_VALIDATE_1 = 0x310,
    SFS_ACT_INVALIDATE_0 = 0x400,
    SFS_ACT_INVALIDATE_1 = 0x410,
};

// Strategies: 1 + the image's kind (0 below version 3.0, else its headers) + 3 x the flash's kind
// (0 below version 3.0, else its partitions); 9 is the A/B update of two equal partitions, 10
// two partitions of another size. An image of one header onto a flash of two header blocks is
// written over partition 0 while block 1 keeps its header, which is invalidated after header 0
// is valid; the end block comes last.
enum : DWORD {
    SFS_STRATEGY_AB_UPDATE = 9,
    SFS_STRATEGY_AB_RESIZED = 10,
};

enum : DWORD { SFS_PLAN_SWITCH_OVER = 0x01 };  // the A/B plan, and the empty plan

const DWORD SFS_PLAN_ACTIONS = 20;
const DWORD SFS_PLAN_STEPS = 8;

struct SfsCopyStep {
    WORD sourceFirst;
    WORD sourceCount;
    WORD firstTargetFirst;
    WORD firstTargetCount;   // 0: the step has no first target
    WORD secondTargetFirst;
    WORD secondTargetCount;  // 0: the step has no second target
};

// The blocks a copy step writes or verifies towards its first or second target: no more than
// its source holds.
inline void SfsStepTarget(const SfsCopyStep& step, bool second, DWORD* first, DWORD* count)
{
    *first = second ? step.secondTargetFirst : step.firstTargetFirst;
    *count = second ? step.secondTargetCount : step.firstTargetCount;
    if (*count > step.sourceCount)
        *count = step.sourceCount;
}

struct SfsUpdatePlan {
    DWORD strategy;
    DWORD actionCount;
    DWORD actions[SFS_PLAN_ACTIONS];
    DWORD stepCount;
    SfsCopyStep steps[SFS_PLAN_STEPS];
    WORD totalBlocks;  // blocks the actions move; a write with verification counts each twice
    WORD reserved;
    DWORD flags;
};

// options: QV_PATCH_PROGRAM and QV_PATCH_VERIFY. A plan that no order of its actions can run
// without breaking the rules at the top of the plan's file is refused with the status of the
// action that breaks them (51, 52 or 53) before any flash command. 50 without an image or flash record or for a kind
// past two partitions; without a plan record 0 once the strategy is known. 49 when the image lacks
// a region the plan copies from or its partition's data is reversed; 31 when a target block cannot
// be numbered.
QvAudioHidDevStatus BuildSfsUpdatePlan(DWORD options, const SfsImageInfo* image, const QvAudioHidDevSpimemInfo* flash,
                                       SfsUpdatePlan* plan);

// The check every plan passes before a flash command: 49 for a step whose source lies past the
// image's blocks, 31 for a target past the flash (or a flash of unknown size, -1), 12 for a plan
// record that is missing or holds more steps than it has room for.
QvAudioHidDevStatus CheckSfsUpdatePlanSteps(const SfsUpdatePlan* plan, DWORD imageBlocks, LONGLONG flashBytes);

// The image's end block, as the image numbers its blocks; SFS_NO_END_BLOCK when it has none. It is
// no header's firmware: a header is valid without it.
const DWORD SFS_NO_END_BLOCK = 0xFFFFFFFF;
DWORD SfsImageEndBlock(const SfsImageInfo& image);

// The line that tells the user why an update was refused and what to do: for the plan's own
// refusals (51, 52, 53) and for a flash the update cannot read (54); else null.
const char* SfsRefusalAdvice(QvAudioHidDevStatus status);
