// The analysis of a patch file from the image mirror: its file type, the device it targets, the
// EEPROM layout fields it carries, and the ranges the programming pass after it must leave alone.
#pragma once

#include "firmware/patch/QvAudioHidDevPatchFileInfo.h"

// The first bytes of the last two data records, where a file names its device ("QV" and a
// character).
struct QvPatchSignature {
    BYTE last[3];
    DWORD lastLength;
    BYTE before[3];
    DWORD beforeLength;

    void Note(const BYTE* data, DWORD length);
};

// Fills the type and layout fields of info from the library's mirror; when addRanges, adds the
// ignore ranges that protect the device's own bytes (application status, serial number, boot bytes,
// and the test mark while its protection is on).
void AnalysePatchMirror(const QvPatchSignature& signature, QvAudioHidDevPatchFileInfo* info, BOOL addRanges);
