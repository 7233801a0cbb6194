// The root re-enumeration: the Plug and Play answers decide how long it polls; its answer tells
// whether a wizard window was closed meanwhile. The helper library's hardware test reaches it.
#include "install/workarounds/CInstall2KWA5.h"

#include "tests/install/engine/EngineFixture.h"
#include "install/workarounds/CInstallHDAudioBus.h"
#include "testbed/FakeClock.h"
#include "testbed/FakeDeviceApi.h"
#include "testbed/RecordingWindow.h"
#include "testbed/RunLog.h"
#include "testbed/WindowShots.h"

#include <gtest/gtest.h>

#include <deque>

namespace {

// Drives the root re-enumeration with scripted Plug and Play answers and a fake clock, so that
// polls which would take real time pass at once. The flag given to the call picks what its answer
// means: with the wizard watched, whether a window was closed; without it, whether the
// re-enumeration worked. The last test reaches the same code through the hardware test of two
// library objects. These two constants name the wait results that the scripts are made of.
const DWORD kBusy = WAIT_TIMEOUT;
const DWORD kIdle = WAIT_OBJECT_0;

struct PollRow {
    const char* pszName;
    std::deque<DWORD> answers; // then idle
    int nPolls;
};

TEST(Install2KWA5, PlugAndPlayAnswersDecideThePolls)
{
    // Polling ends at five idle answers in a row or at the seventh busy one in total. In the third
    // row four idle answers are undone by the busy one, and five more are needed: 4 + 1 + 5 = 10.
    // In the last row an idle answer does not reset the busy count: 3, then 6, then the seventh at
    // poll 9.
    const PollRow rows[] = {
        {"idle from the start: five idle answers in a row", {}, 5},
        {"busy throughout: the seventh busy answer", std::deque<DWORD>(20, kBusy), 7},
        {"an idle run broken by a busy answer starts again",
         {kIdle, kIdle, kIdle, kIdle, kBusy, kIdle, kIdle}, 4 + 1 + 5},
        {"busy answers are counted over the whole call",
         {kBusy, kBusy, kBusy, kIdle, kBusy, kBusy, kBusy, kIdle, kBusy}, 9},
    };
    for (const PollRow& row : rows) {
        SCOPED_TRACE(row.pszName);
        testbed::FakeDeviceApi api;
        testbed::FakeClock clock;
        api.waitAnswers = row.answers;
        CInstall2KWA5 wa;
        // FALSE here does not mean failure: the re-enumeration took place, as the recorded call
        // below shows.
        EXPECT_FALSE(wa.DoWA(TRUE)); // no wizard window showed up
        EXPECT_EQ(api.nWaitCalls, row.nPolls);
        ASSERT_EQ(api.reenumerateCalls.size(), 1u);
        const DEVINST dnRoot = testbed::FakeDeviceApi::ROOT_DEVINST;
        EXPECT_EQ(api.reenumerateCalls[0], dnRoot);
    }
}

// Uses a real window in another process, so the fake clock and the real thread have to be brought
// together.
TEST(Install2KWA5, TrueOnlyWhenAWizardWindowWasClosed)
{
    testbed::RecordingWindow wizard(PNP_WINDOW_TITLE_FALLBACK);
    ASSERT_TRUE(wizard.Started());
    testbed::FakeDeviceApi api;
    testbed::FakeClock clock;
    // The thread runs in real time while the polls pass at once: the first poll waits for it.
    bool bGone = false;
    // Holds the first poll step for up to 20 seconds until the wizard's program has ended with
    // code 0. After that the flag lets later steps pass at once; without the wait all polls could
    // be over before the thread had seen the window.
    clock.onSleep = [&](int, DWORD dwMs) {
        if (dwMs == INSTALL_2KWA5_STEP_MS && !bGone)
            bGone = wizard.Program().WaitForExit(20000) == 0;
    };
    CInstall2KWA5 wa;
    EXPECT_TRUE(wa.DoWA(TRUE));
    EXPECT_TRUE(bGone);
}

struct EnumRow {
    const char* pszName;
    CONFIGRET crLocate;
    CONFIGRET crReenumerate;
    BOOL bExpected;
    size_t nReenumerated;
    const char* pszLogged;
};

TEST(Install2KWA5, WithoutTheWizardTheAnswerIsTheReenumeration)
{
    // Without a root the re-enumeration is never tried, hence a count of 0. A failed one was still
    // called, hence 1.
    const EnumRow rows[] = {
        {"both succeed", CR_SUCCESS, CR_SUCCESS, TRUE, 1, "KCM_Reenumerate_DevInst (POST)"},
        {"no root", CR_NO_SUCH_DEVNODE, CR_SUCCESS, FALSE, 0, "KCM_Locate_DevInst (FAIL)"},
        {"the re-enumeration fails", CR_SUCCESS, CR_FAILURE, FALSE, 1, "KCM_Reenumerate_DevInst (FAIL)"},
    };
    for (const EnumRow& row : rows) {
        SCOPED_TRACE(row.pszName);
        testbed::ScopedRunLog log;
        testbed::FakeDeviceApi api;
        testbed::FakeClock clock;
        api.crLocate = row.crLocate;
        api.crReenumerate = row.crReenumerate;
        CInstall2KWA5 wa;
        EXPECT_EQ(wa.DoWA(FALSE), row.bExpected);
        EXPECT_EQ(api.reenumerateCalls.size(), row.nReenumerated);
        // No polls and no sleeps: waiting belongs to the call that watches for the wizard.
        EXPECT_EQ(api.nWaitCalls, 0);
        EXPECT_EQ(clock.Sleeps(), 0);
        EXPECT_TRUE(log.Contains(row.pszLogged));
        EXPECT_TRUE(log.Contains("CInstall2KWA5 :: DoWA : bRetVal = " + std::to_string(row.bExpected)));
    }
}

// The helper library's first hardware test of an object re-enumerates once through the engine.
TEST(Install2KWA5, TheHelperLibraryTestReenumeratesThroughTheEngine)
{
    testbed::FakeDeviceApi api;
    testbed::FakeClock clock;
    installtest::EngineFixture engine;
    SETUP_PARMS sp;
    CInstallHDAudioBus bus(&sp);
    // One object is the engine itself, the other a member of the bus workaround. Each must
    // re-enumerate on its own first test.
    CYORDLL* libraries[] = {&engine.install, &bus.m_YORDLL};
    for (CYORDLL* pLibrary : libraries) {
        api.reenumerateCalls.clear();
        // Two different IDs but one recorded call: the limit is per object, not per ID.
        pLibrary->TestIfHardwareExists("HDAUDIO\\FUNC_01&VEN_7E2D&DEV_FFFE", 0, 0);
        pLibrary->TestIfHardwareExists("HDAUDIO\\FUNC_01&VEN_7E2D&DEV_FFFF", 0, 0);
        EXPECT_EQ(api.reenumerateCalls.size(), 1u);
    }
}

} // namespace
