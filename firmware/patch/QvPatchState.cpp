// The library-wide patch state.
#include "firmware/patch/QvPatchState.h"

#include "firmware/core/HidLibTrace.h"

#include <string.h>

// Every function here works on one process-wide state object, which the free functions reach
// through PatchState(). Ranges sit in a fixed table with both ends inclusive, and a freed slot is
// taken again by the next Add, so table order says nothing about age.
void QvPatchState::ClearMirror()
{
    memset(mirror, 0, sizeof(mirror));
}

void QvPatchState::ClearRanges()
{
    memset(ranges, 0, sizeof(ranges));
}

void QvPatchState::Add(DWORD first, DWORD length, DWORD tag)
{
    if (length == 0)
        return;
    for (QvIgnoreRange& range : ranges) {
        if (!range.used) {
            range.first = first;
            // First 0x100 with length 0x10 gives last 0x10F. A zero length has to be turned away
            // above, as its last would fall before its first.
            range.last = first + length - 1;
            range.tag = tag;
            range.used = TRUE;
            return;
        }
    }
    HidLibTraceF(HIDTRACE_S37, "Ignore list full: range 0x%lX (%lu bytes) dropped", first, length);
}

void QvPatchState::Remove(DWORD first, DWORD length, DWORD tag)
{
    // Only an exact match of both ends and tag is freed; equal entries added twice go together.
    for (QvIgnoreRange& range : ranges)
        if (range.used && range.first == first && range.last == first + length - 1 && range.tag == tag)
            range.used = FALSE;
}

BOOL QvPatchState::Contains(DWORD address) const
{
    return Overlaps(address, address);
}

BOOL QvPatchState::Overlaps(DWORD first, DWORD last) const
{
    // Two inclusive ranges meet when each starts no later than the other ends; tags play no part.
    for (const QvIgnoreRange& range : ranges)
        if (range.used && first <= range.last && last >= range.first)
            return TRUE;
    return FALSE;
}

QvPatchState& PatchState()
{
    static QvPatchState state = [] {
        QvPatchState fresh;
        fresh.ClearMirror();
        fresh.ClearRanges();
        fresh.protectTestMark = FALSE;
        return fresh;
    }();
    return state;
}

void QvPatchStateReset()
{
    QvPatchState& state = PatchState();
    state.ClearMirror();
    state.ClearRanges();
    state.protectTestMark = FALSE;
}

void IgnoreRange(DWORD first, DWORD length, DWORD tag)
{
    HID_TRACE_SCOPE("IgnoreRange");
    PatchState().Add(first, length, tag);
}

void RemoveIgnoreRange(DWORD first, DWORD length, DWORD tag)
{
    HID_TRACE_SCOPE("RemoveIgnoreRange");
    PatchState().Remove(first, length, tag);
}
