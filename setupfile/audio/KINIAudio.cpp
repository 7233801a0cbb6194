// The waits for and tests of the maker's audio device: each check asks a temporary interface
// object, so no handle outlives the check.
#include "setupfile/audio/KINIAudio.h"

#include "device/audio/CInterfaceDriver.h"
#include "foundation/core/SystemClock.h"
#include "foundation/log/LogScope.h"

// Each running check builds an interface object of its own and passes on its answer. The wait
// polls those two checks, picking them by flag bits, with a sleep after each poll. No member data
// is involved, so the methods can be called in any order.
BOOL KINIAudio::IsTelvoricHDAudioDeviceRunning()
{
    LOG_SCOPE("KINIAudio::IsTelvoricHDAudioDeviceRunning");
    CInterfaceDriver driver;
    BOOL bRetVal = driver.IsTelvoricHDAudioDeviceRunning();
    _log.Exit("KINIAudio::IsTelvoricHDAudioDeviceRunning : bRetVal = %d", bRetVal);
    return bRetVal;
}

BOOL KINIAudio::IsTelvoricUSBDeviceRunning()
{
    LOG_SCOPE("KINIAudio::IsTelvoricUSBDeviceRunning");
    CInterfaceDriver driver;
    BOOL bRetVal = driver.IsTelvoricUSBDeviceRunning();
    _log.Exit("KINIAudio::IsTelvoricUSBDeviceRunning : bRetVal = %d", bRetVal);
    return bRetVal;
}

BOOL KINIAudio::WaitUntilTelvoricAudioDeviceRunning(DWORD dwFlags, DWORD dwAudioCheckTimeOut)
{
    LOG_SCOPE("KINIAudio::WaitUntilTelvoricAudioDeviceRunning : dwFlags = %d, dwAudioCheckTimeOut = %d",
              (int)dwFlags, (int)dwAudioCheckTimeOut);
    BOOL bRetVal = FALSE;
    // Counts only the sleeps, not the time the checks themselves take, so the real wait can be
    // longer than the time-out.
    DWORD dwElapsed = 0;
    do {
        if ((dwFlags & AUDIO_WAIT_HD_AUDIO) != 0) {
            bRetVal = IsTelvoricHDAudioDeviceRunning();
        }
        if ((dwFlags & AUDIO_WAIT_USB_AUDIO) != 0) {
            bRetVal = IsTelvoricUSBDeviceRunning();
        }
        // The sleep comes before the loop test, so even a successful check is followed by one
        // pause. With a time-out of 1200 the checks run at 0, 500 and 1000 ms of sleep, and the
        // loop ends at 1500.
        ClockSleep(AUDIO_WAIT_STEP_MS);
        dwElapsed += AUDIO_WAIT_STEP_MS;
    } while (!bRetVal && dwElapsed < dwAudioCheckTimeOut);
    _log.Exit("KINIAudio::WaitUntilTelvoricAudioDeviceRunning : bRetVal = %d", bRetVal);
    return bRetVal;
}
