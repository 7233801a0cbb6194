// The waits for and tests of the maker's audio device.
#include "setupfile/KINIAudio.h"

#include "foundation/log/LogScope.h"

BOOL KINIAudio::IsTelvoricHDAudioDeviceRunning()
{
    LOG_SCOPE("KINIAudio::IsTelvoricHDAudioDeviceRunning");
    // Not built yet: a caller must never take the device for running.
    _log.Failure("the running test of the HD-audio device is not available: nothing done");
    _log.Exit("KINIAudio::IsTelvoricHDAudioDeviceRunning : bRetVal = 0");
    return FALSE;
}

BOOL KINIAudio::IsTelvoricUSBDeviceRunning()
{
    LOG_SCOPE("KINIAudio::IsTelvoricUSBDeviceRunning");
    // Not built yet: a caller must never take the device for running.
    _log.Failure("the running test of the USB audio device is not available: nothing done");
    _log.Exit("KINIAudio::IsTelvoricUSBDeviceRunning : bRetVal = 0");
    return FALSE;
}

BOOL KINIAudio::WaitUntilTelvoricAudioDeviceRunning(DWORD dwFlags, DWORD dwAudioCheckTimeOut)
{
    LOG_SCOPE("KINIAudio::WaitUntilTelvoricAudioDeviceRunning : dwFlags = %lX, dwAudioCheckTimeOut = %lu",
              dwFlags, dwAudioCheckTimeOut);
    // Not built yet: a caller must never take the device for running.
    _log.Failure("the wait for the audio device is not available: nothing done");
    _log.Exit("KINIAudio::WaitUntilTelvoricAudioDeviceRunning : bRetVal = 0");
    return FALSE;
}
