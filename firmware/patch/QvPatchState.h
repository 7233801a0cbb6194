// What the patch engine keeps between passes, library-wide and not per device: the image mirror an
// analysis fills, the ignore ranges it and the families set for the programming pass after it, and
// the flag that makes every later analysis protect the test mark.
#pragma once

#include <windows.h>

const DWORD QV_MIRROR_BYTES = 8192;
const DWORD QV_IGNORE_RANGES = 10;
// The tag the Velm family puts on the ranges it adds and removes itself.
const DWORD QV_IGNORE_TAG_FAMILY = 128;

struct QvIgnoreRange {
    DWORD first;
    DWORD last;
    DWORD tag;
    BOOL used;
};

class QvPatchState {
public:
    BYTE mirror[QV_MIRROR_BYTES];
    QvIgnoreRange ranges[QV_IGNORE_RANGES];
    // Set for Kormat devices by the Velm-family update; the program never clears it.
    BOOL protectTestMark;

    void ClearMirror();
    void ClearRanges();
    // Appends (first, first + length - 1, tag); a range past the tenth is dropped (traced).
    void Add(DWORD first, DWORD length, DWORD tag);
    void Remove(DWORD first, DWORD length, DWORD tag);
    BOOL Contains(DWORD address) const;
    BOOL Overlaps(DWORD first, DWORD last) const;
};

QvPatchState& PatchState();
// Back to the state of a fresh process (test fixtures; the program never calls it).
void QvPatchStateReset();

void IgnoreRange(DWORD first, DWORD length, DWORD tag);
void RemoveIgnoreRange(DWORD first, DWORD length, DWORD tag);
