// Walking a plan's actions over the state of the flash's two header blocks and of the firmware
// behind each.
#include "firmware/sfs/SfsHeaderGuard.h"

#include "firmware/core/HidLibTrace.h"

#include <algorithm>

namespace {

// A refused action answers with the status of its own kind, so that the log and the caller tell
// which action of the plan would have broken the rule.
struct RefusedAction {
    const char* name;
    QvAudioHidDevStatus status;
};
const RefusedAction REFUSED_INVALIDATE = {"invalidate", QVS_BRIX_SPI_INVALIDATE};
const RefusedAction REFUSED_WRITE = {"write", QVS_BRIX_SPI_WRITE};
const RefusedAction REFUSED_VALIDATE = {"validate", QVS_BRIX_SPI_VALIDATE};

const DWORD NO_HEADER = SFS_HEADER_BLOCKS;

bool IsWrite(DWORD code)
{
    return code == SFS_ACT_WRITE || code == SFS_ACT_WRITE_WHOLE || code == SFS_ACT_WRITE_SECOND;
}

class HeaderWalk {
public:
    HeaderWalk(const SfsUpdatePlan& plan, const SfsHeaderState& flash, DWORD endBlock)
        : m_plan(plan), m_state(flash), m_endBlock(endBlock)
    {
        // A plan that validates header 1 writes that header's image to the steps' second targets;
        // any other plan writes one image, header 0's, to both.
        bool validates1 = false;
        for (DWORD i = 0; i < Actions(); ++i)
            validates1 = validates1 || plan.actions[i] == SFS_ACT_VALIDATE_1;
        m_secondOwner = validates1 ? 1 : 0;
        // A write of the end block alone writes no header's firmware.
        for (DWORD i = 0; i < Actions(); ++i)
            if (IsWrite(plan.actions[i]) && WritesFirmware(plan.actions[i] == SFS_ACT_WRITE_SECOND))
                m_lastWrite[Owner(plan.actions[i])] = i + 1;
    }

    QvAudioHidDevStatus Run()
    {
        for (DWORD i = 0; i < Actions(); ++i) {
            const QvAudioHidDevStatus status = Action(i);
            if (status != QVS_OK)
                return status;
        }
        return QVS_OK;
    }

private:
    DWORD Actions() const { return std::min(m_plan.actionCount, SFS_PLAN_ACTIONS); }
    DWORD Owner(DWORD write) const { return write == SFS_ACT_WRITE_SECOND ? m_secondOwner : 0; }
    // The image's blocks behind a header: all but the end block, which closes the file system the
    // partitions share and which no header needs to boot.
    bool IsFirmware(const SfsCopyStep& step, DWORD offset) const { return step.sourceFirst + offset != m_endBlock; }
    bool WritesFirmware(bool second) const
    {
        for (DWORD i = 0; i < m_plan.stepCount && i < SFS_PLAN_STEPS; ++i) {
            DWORD first = 0, count = 0;
            SfsStepTarget(m_plan.steps[i], second, &first, &count);
            for (DWORD offset = 0; offset < count; ++offset)
                if (IsFirmware(m_plan.steps[i], offset))
                    return true;
        }
        return false;
    }

    QvAudioHidDevStatus Action(DWORD index)
    {
        const DWORD code = m_plan.actions[index];
        switch (code) {
        case SFS_ACT_INVALIDATE_0: return Invalidate(0);
        case SFS_ACT_INVALIDATE_1: return Invalidate(1);
        case SFS_ACT_VALIDATE_0: return Validate(0, index);
        case SFS_ACT_VALIDATE_1: return Validate(1, index);
        case SFS_ACT_WRITE: case SFS_ACT_WRITE_WHOLE: return Copy(false);
        case SFS_ACT_WRITE_SECOND: return Copy(true);
        default: return QVS_OK;  // verifying reads; an unknown code ends the run before it writes
        }
    }

    DWORD Booted() const
    {
        for (DWORD header = 0; header < SFS_HEADER_BLOCKS; ++header)
            if (m_state.valid[header])
                return header;
        return NO_HEADER;
    }
    // The state after a step of an action: the chip boots a whole firmware, or, on a flash of one
    // header block, nothing.
    QvAudioHidDevStatus Holds(const RefusedAction& what, DWORD block) const
    {
        const DWORD booted = Booted();
        if (booted == NO_HEADER && m_state.twoHeaders)
            return Refuse(what, block, "would leave no valid header");
        if (booted != NO_HEADER && m_broken[booted])
            return Refuse(what, block, "would leave the chip booting a firmware that is not whole");
        return QVS_OK;
    }

    QvAudioHidDevStatus Invalidate(DWORD header)
    {
        m_state.valid[header] = false;
        return Holds(REFUSED_INVALIDATE, header);
    }
    // The block is erased first: the header is gone while its block is rewritten.
    QvAudioHidDevStatus Validate(DWORD header, DWORD index)
    {
        if (index < m_lastWrite[header])
            return Refuse(REFUSED_VALIDATE, header, "would come before its image's blocks are written");
        m_state.valid[header] = false;
        QvAudioHidDevStatus status = Holds(REFUSED_VALIDATE, header);
        if (status != QVS_OK)
            return status;
        m_state.valid[header] = true;
        m_broken[header] = false;
        m_written[header] = true;
        // A plan that made a header valid does not leave the flash without one again.
        m_state.twoHeaders = true;
        return Holds(REFUSED_VALIDATE, header);
    }
    QvAudioHidDevStatus Copy(bool second)
    {
        for (DWORD i = 0; i < m_plan.stepCount && i < SFS_PLAN_STEPS; ++i) {
            DWORD first = 0, count = 0;
            SfsStepTarget(m_plan.steps[i], second, &first, &count);
            for (DWORD block = first; block < first + count; ++block) {
                const QvAudioHidDevStatus status = Write(block);
                if (status != QVS_OK)
                    return status;
            }
        }
        return QVS_OK;
    }
    QvAudioHidDevStatus Write(DWORD block)
    {
        if (block < SFS_HEADER_BLOCKS)
            m_state.valid[block] = false;
        for (DWORD header = 0; header < SFS_HEADER_BLOCKS; ++header)
            if (Behind(header, block))
                m_broken[header] = true;
        return Holds(REFUSED_WRITE, block);
    }
    // The firmware behind a header: the flash's as it was, or, once the plan validated the
    // header, the blocks the plan wrote for it but the end block.
    bool Behind(DWORD header, DWORD block) const
    {
        if (!m_written[header]) {
            const SfsBlockSpan& area = m_state.area[header];
            return block >= area.first && block - area.first < area.count;
        }
        for (DWORD i = 0; i < m_plan.stepCount && i < SFS_PLAN_STEPS; ++i)
            for (bool second : {false, true}) {
                if ((second ? m_secondOwner : 0) != header)
                    continue;
                DWORD first = 0, count = 0;
                SfsStepTarget(m_plan.steps[i], second, &first, &count);
                if (block >= first && block - first < count && IsFirmware(m_plan.steps[i], block - first))
                    return true;
            }
        return false;
    }
    static QvAudioHidDevStatus Refuse(const RefusedAction& what, DWORD block, const char* why)
    {
        HidLibTraceF(HIDTRACE_SFS, "EepromPatch: %s of block %lu %s", what.name, block, why);
        return what.status;
    }

    const SfsUpdatePlan& m_plan;
    SfsHeaderState m_state;
    const DWORD m_endBlock;
    DWORD m_secondOwner = 0;
    DWORD m_lastWrite[SFS_HEADER_BLOCKS] = {};  // the index after the header's last write
    bool m_broken[SFS_HEADER_BLOCKS] = {};      // a block behind the header was written
    bool m_written[SFS_HEADER_BLOCKS] = {};     // the header now stands over the plan's image
};

} // namespace

bool SfsFlashKeepsTwoHeaders(const QvAudioHidDevSpimemInfo& flash)
{
    return flash.partitions == SFS_PARTITIONS || flash.activePartition == 1 || (flash.validHeaders & 2) != 0;
}

SfsHeaderState SfsHeaderStateOf(const QvAudioHidDevSpimemInfo& flash)
{
    HID_TRACE_SCOPE("SfsHeaderStateOf");
    SfsHeaderState state = {};
    const DWORD active = flash.activePartition & 1;
    for (DWORD block = 0; block < SFS_HEADER_BLOCKS; ++block)
        state.valid[block] = block == active || (flash.validHeaders & (1u << block)) != 0;
    state.twoHeaders = SfsFlashKeepsTwoHeaders(flash);
    const DWORD start = flash.populatedStart, size = flash.partitionSize;
    state.area[active] = {start, size};
    if (active == 1) {
        state.area[0] = {start >= size ? start - size : 0, std::min(size, start)};
        return state;
    }
    if (flash.block1RangeLast != 0 && flash.block1RangeLast >= flash.block1RangeFirst)
        state.area[1] = {flash.block1RangeFirst, (DWORD)flash.block1RangeLast - flash.block1RangeFirst + 1u};
    else
        state.area[1] = {start + size, size};
    if (flash.partitions != SFS_PARTITIONS && flash.sfsSize > start + size)
        state.area[0].count = flash.sfsSize - start;
    return state;
}

QvAudioHidDevStatus CheckSfsPlanKeepsAHeader(const SfsUpdatePlan& plan, const SfsHeaderState& flash, DWORD endBlock)
{
    HID_TRACE_SCOPE("CheckSfsPlanKeepsAHeader");
    return HeaderWalk(plan, flash, endBlock).Run();
}
