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
