// The size of a firmware image file.
#pragma once

#include "firmware/core/HidStatus.h"

// 0 and the size, or 26 when the file cannot be opened or sized.
QvAudioHidDevStatus GetImageFileSize(const wchar_t* path, ULONGLONG* size);
