// KINIAudio: the waits for and tests of the maker's audio device, asked before an application that
// needs the device is started. One of the engine object's bases; it holds no state.
#pragma once

#include <windows.h>

// ---- Running checks of the maker's audio device ----
// The flag bits of WaitUntilTelvoricAudioDeviceRunning (the application lines' launch flags).
constexpr DWORD AUDIO_WAIT_HD_AUDIO = 0x8;
constexpr DWORD AUDIO_WAIT_USB_AUDIO = 0x10000;
// The pause between two checks of the wait.
constexpr DWORD AUDIO_WAIT_STEP_MS = 500;

class KINIAudio {
public:
    // TRUE while the maker's HD-audio device runs (its control interface opens).
    BOOL IsTelvoricHDAudioDeviceRunning();
    // TRUE while the maker's USB audio device runs and its driver answers.
    BOOL IsTelvoricUSBDeviceRunning();
    // Checks the devices that dwFlags names every AUDIO_WAIT_STEP_MS until one check answers TRUE
    // or dwAudioCheckTimeOut (ms) has passed; always waits at least one step. With both bits the
    // USB check decides; with neither the answer is FALSE after the full time-out.
    BOOL WaitUntilTelvoricAudioDeviceRunning(DWORD dwFlags, DWORD dwAudioCheckTimeOut);
};
