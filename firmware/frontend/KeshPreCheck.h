// The flash codec's check of an SFS image before its update: the image scanned, the flash's state
// read, the image's SFS size held against the flash and the update plan built, so that an image
// that cannot be placed ends the run before the flash is touched.
#pragma once

#include "firmware/core/IQvAudioHidDev.h"

// 0 when the image suits the flash; else the first failing step's status (56 for an image whose
// SFS size is larger than a flash of known size).
QvAudioHidDevStatus KeshPreCheck(IQvAudioHidDev* device, const wchar_t* path);
