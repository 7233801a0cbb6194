// KINIAudio: the waits for the maker's audio device. One of the engine object's bases; its
// operations come with the work that needs them.
#pragma once

#include <windows.h>

class KINIAudio {
public:
    // TRUE while the maker's HD-audio device runs.
    BOOL IsTelvoricHDAudioDeviceRunning();
    // TRUE while the maker's USB audio device runs.
    BOOL IsTelvoricUSBDeviceRunning();
    // Waits up to the time-out (ms) for the device the flags name (HD audio 0x8, USB 0x10000) to
    // run; TRUE when it does.
    BOOL WaitUntilTelvoricAudioDeviceRunning(DWORD dwFlags, DWORD dwAudioCheckTimeOut);
};
