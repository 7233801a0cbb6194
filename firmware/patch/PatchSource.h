// Where a patch pass takes its records from: the lines of an S37 file, or of one partition of an
// ".xptc" file, read once and kept in memory (no temporary file), so that the check of a file and
// its write take the same text.
#pragma once

#include "firmware/core/QvAudioHidDevice.h"
#include "firmware/patch/QvAudioHidDevPatchFileInfo.h"

#include <string>
#include <vector>

// Partition files' lines are at most this long (without the line end); longer ones are refused.
const size_t QV_XPTC_LINE_CHARS = 258;

struct QvPatchSource {
    bool wholeFile = false;  // the file's own lines, with the answer of their read; else a partition's
    QvAudioHidDevStatus readStatus = QVS_OK;
    std::vector<std::string> lines;
    std::vector<const char*> pointers;
};

// The lines of the partition an ".xptc" file holds for the device: with readMarkers, partition 2
// when EEPROM byte 20 is "P" and partition 1 when byte 369 is; options 0x80, 0x100 or 0x200 want
// both. 30 when nothing was copied or the file cannot be opened or has an over-long line.
QvAudioHidDevStatus ExtractPtcPartition(IQvAudioHidDev* device, const wchar_t* path, DWORD options,
                                        BOOL readMarkers, std::vector<std::string>* lines);

// The file's lines, or for an ".xptc" path its partition's. A file that cannot be read gives its
// status in the pass, as a pass over the path would.
QvAudioHidDevStatus OpenPatchSource(QvAudioHidDevice* device, const wchar_t* path, DWORD options, BOOL readMarkers,
                                    QvPatchSource* source);
QvAudioHidDevStatus ApplyPatchSource(QvAudioHidDevice* device, DWORD memoryType, DWORD options,
                                     const QvPatchSource& source, QvAudioHidDevTransferResult* result);
// The check pass: an analysis on the EEPROM; a magic count above 1 is lowered by one.
QvAudioHidDevStatus CheckPatchSource(QvAudioHidDevice* device, const QvPatchSource& source,
                                     QvAudioHidDevPatchFileInfo* info);

// The first step of a family update: the file (or its partition) opened and analysed.
QvAudioHidDevStatus OpenAndCheckPatch(QvAudioHidDevice* device, const wchar_t* path, DWORD options, BOOL readMarkers,
                                      QvPatchSource* source, QvAudioHidDevPatchFileInfo* file);

// CheckPatchFile on a device object without channels. 26 when that object cannot be made.
QvAudioHidDevStatus QvAudioHidDevCheckPatchFile(const wchar_t* path, QvAudioHidDevPatchFileInfo* info);
