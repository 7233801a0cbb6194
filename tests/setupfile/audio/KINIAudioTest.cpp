// The wait for the maker's audio device: which checks it runs, how long it waits, and that it
// stops as soon as the device runs. The driver interfaces and the clock are stand-ins.
#include "setupfile/audio/KINIAudio.h"

#include "testbed/FakeClock.h"
#include "testbed/FakeInterfaceDriver.h"

#include <gtest/gtest.h>

namespace {

using testbed::FakeClock;
using testbed::FakeInterfaceDriver;

TEST(KINIAudioWait, ChecksTheNamedDevicesUntilOneRunsOrTheTimeOutPasses)
{
    struct Row {
        const char* pszName;
        DWORD dwFlags;
        DWORD dwTimeOut;
        int nOpensFromSleep;     // the interface opens after this many sleeps (0: at once, -1: never)
        BOOL bUsbAnswers;        // the USB driver answers its query
        BOOL bExpected;
        int nExpectedSleeps;
    } rows[] = {
        {"HD audio running at once", AUDIO_WAIT_HD_AUDIO, 5000, 0, TRUE, TRUE, 1},
        {"HD audio comes up after three checks", AUDIO_WAIT_HD_AUDIO, 5000, 3, TRUE, TRUE, 4},
        {"HD audio never comes up", AUDIO_WAIT_HD_AUDIO, 2000, -1, TRUE, FALSE, 4},
        {"time-out not a multiple of the step", AUDIO_WAIT_HD_AUDIO, 1200, -1, TRUE, FALSE, 3},
        {"a zero time-out still checks once", AUDIO_WAIT_HD_AUDIO, 0, -1, TRUE, FALSE, 1},
        {"USB running", AUDIO_WAIT_USB_AUDIO, 2000, 0, TRUE, TRUE, 1},
        {"USB interface opens, driver silent", AUDIO_WAIT_USB_AUDIO, 1000, 0, FALSE, FALSE, 2},
        {"both bits: the USB check decides", AUDIO_WAIT_HD_AUDIO | AUDIO_WAIT_USB_AUDIO, 1000, 0, FALSE, FALSE, 2},
        {"neither bit: no device asked", 0, 1500, 0, TRUE, FALSE, 3},
    };
    for (const Row& row : rows) {
        FakeInterfaceDriver fake;
        fake.dwMembers = 1;
        fake.bIoControlSucceeds = row.bUsbAnswers;
        if (row.nOpensFromSleep == 0)
            fake.openingMembers = {0};
        FakeClock clock;
        clock.onSleep = [&](int nSleep, DWORD) {
            if (row.nOpensFromSleep > 0 && nSleep == row.nOpensFromSleep)
                fake.openingMembers = {0};
        };
        KINIAudio audio;
        EXPECT_EQ(audio.WaitUntilTelvoricAudioDeviceRunning(row.dwFlags, row.dwTimeOut), row.bExpected) << row.pszName;
        EXPECT_EQ(clock.Sleeps(), row.nExpectedSleeps) << row.pszName;
        EXPECT_EQ(clock.SleptMs(), row.nExpectedSleeps * AUDIO_WAIT_STEP_MS) << row.pszName;
        if (row.dwFlags == 0)
            EXPECT_TRUE(fake.triedMembers.empty()) << row.pszName;
        for (HANDLE h : fake.openedHandles)
            EXPECT_FALSE(FakeInterfaceDriver::IsOpen(h)) << row.pszName;
    }
}

} // namespace
