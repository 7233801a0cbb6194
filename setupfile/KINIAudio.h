// KINIAudio: the waits for the maker's audio device. One of the engine object's bases; its
// operations come with the work that needs them.
#pragma once

#include <windows.h>

class KINIAudio {
public:
    // TRUE while the maker's HD-audio device runs.
    BOOL IsTelvoricHDAudioDeviceRunning();
};
