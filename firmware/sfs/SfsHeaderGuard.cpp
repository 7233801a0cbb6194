// Walking a plan's actions over the state of the flash's two header blocks.
#include "firmware/sfs/SfsHeaderGuard.h"

#include "firmware/core/HidLibTrace.h"

namespace {

// A refused action answers with the status of its own kind, so that the log and the caller tell
// which action of the plan would have left the flash without a valid header.
struct RefusedAction {
    const char* name;
    QvAudioHidDevStatus status;
};
const RefusedAction REFUSED_INVALIDATE = {"invalidate", QVS_BRIX_SPI_INVALIDATE};
const RefusedAction REFUSED_WRITE = {"write", QVS_BRIX_SPI_WRITE};
const RefusedAction REFUSED_VALIDATE = {"validate", QVS_BRIX_SPI_VALIDATE};

class HeaderWalk {
public:
    explicit HeaderWalk(const SfsHeaderState& flash) : m_state(flash) {}

    QvAudioHidDevStatus Action(const SfsUpdatePlan& plan, DWORD code)
    {
        switch (code) {
        case SFS_ACT_INVALIDATE_0: return Invalidate(0);
        case SFS_ACT_INVALIDATE_1: return Invalidate(1);
        case SFS_ACT_VALIDATE_0: return Validate(0);
        case SFS_ACT_VALIDATE_1: return Validate(1);
        case SFS_ACT_WRITE: case SFS_ACT_WRITE_WHOLE: return Copy(plan, false);
        case SFS_ACT_WRITE_SECOND: return Copy(plan, true);
        default: return QVS_OK;  // verifying reads; an unknown code ends the run before it writes
        }
    }

private:
    // The other header must be valid before this one is invalidated, whatever this one holds.
    QvAudioHidDevStatus Invalidate(DWORD header)
    {
        if (!m_state.valid[header ^ 1])
            return Refuse(REFUSED_INVALIDATE, header);
        m_state.valid[header] = false;
        return QVS_OK;
    }
    // A block written over a valid header takes it away while the write lasts.
    QvAudioHidDevStatus Overwrite(DWORD block, const RefusedAction& what)
    {
        if (m_state.valid[block] && !m_state.valid[block ^ 1])
            return Refuse(what, block);
        m_state.valid[block] = false;
        return QVS_OK;
    }
    QvAudioHidDevStatus Validate(DWORD header)
    {
        const QvAudioHidDevStatus status = Overwrite(header, REFUSED_VALIDATE);
        if (status == QVS_OK)
            m_state.valid[header] = true;
        return status;
    }
    QvAudioHidDevStatus Copy(const SfsUpdatePlan& plan, bool second)
    {
        for (DWORD i = 0; i < plan.stepCount && i < SFS_PLAN_STEPS; ++i) {
            DWORD first = 0, count = 0;
            SfsStepTarget(plan.steps[i], second, &first, &count);
            for (DWORD block = first; block < first + count && block < SFS_HEADER_BLOCKS; ++block) {
                const QvAudioHidDevStatus status = Overwrite(block, REFUSED_WRITE);
                if (status != QVS_OK)
                    return status;
            }
        }
        return QVS_OK;
    }
    static QvAudioHidDevStatus Refuse(const RefusedAction& what, DWORD block)
    {
        HidLibTraceF(HIDTRACE_SFS, "EepromPatch: %s of header block %lu would leave no valid header", what.name,
                     block);
        return what.status;
    }

    SfsHeaderState m_state;
};

} // namespace

bool SfsFlashKeepsTwoHeaders(const QvAudioHidDevSpimemInfo& flash)
{
    return flash.partitions == SFS_PARTITIONS || flash.activePartition == 1;
}

QvAudioHidDevStatus CheckSfsPlanKeepsAHeader(const SfsUpdatePlan& plan, const SfsHeaderState& flash)
{
    HID_TRACE_SCOPE("CheckSfsPlanKeepsAHeader");
    if (!flash.twoHeaders)
        return QVS_OK;
    HeaderWalk walk(flash);
    for (DWORD i = 0; i < plan.actionCount && i < SFS_PLAN_ACTIONS; ++i) {
        const QvAudioHidDevStatus status = walk.Action(plan, plan.actions[i]);
        if (status != QVS_OK)
            return status;
    }
    return QVS_OK;
}
