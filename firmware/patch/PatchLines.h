// The lines a patch pass reads: a text file's lines, read the way a text-mode stream gives them (a
// CR before an LF dropped, each line with its LF), or the caller's array of lines.
#pragma once

#include "firmware/core/HidStatus.h"

#include <string>
#include <vector>

// Patch files beyond this are no patch files: they are refused before they are read (27).
const ULONGLONG QV_PATCH_FILE_MAX_BYTES = 32ull * 1024 * 1024;

// Reads the file's lines: 26 when it cannot be opened, 27 when it cannot be read, 29 when it
// cannot be closed.
QvAudioHidDevStatus ReadPatchLines(const wchar_t* path, std::vector<std::string>* lines);
