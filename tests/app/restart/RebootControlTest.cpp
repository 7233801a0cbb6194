// The restart decision at the end of a run: the hand-over from a child to the root through the
// registry, the InstallShield caller's value, the continuation after a restart, and the forced
// restart through the restart table (never the real one).
#include "app/restart/RebootControl.h"
#include "app/restart/RestartApi.h"
#include "device/AbortRequest.h"
#include "foundation/core/SystemClock.h"
#include "foundation/setup/RetValBits.h"
#include "testbed/RawRegistry.h"
#include "testbed/RunLog.h"
#include "testbed/TestBed.h"

#include <gtest/gtest.h>

namespace {

// Checks CRebootControl by its outcome: a test sets flags in sp, calls SetupForReboot, then reads
// what became of the restart in sp, in the control's members and in the registry. RebootFixture
// plays either a root or a child instance and gives each one a scratch hand-over key of its own.
// The restart table and the system clock are shared by the whole process, so tests that replace
// entries in them put them back. The marker below is merely a non-null handle value that tells a
// root from a child.
HANDLE const kRootMarker = reinterpret_cast<HANDLE>(static_cast<INT_PTR>(1));

BOOL AlwaysLast() { return TRUE; }

// A restart table that records instead of restarting; the real one is back afterwards.
struct FakeRestart {
    // The counters are static because lambdas stored in plain function pointers cannot capture an
    // object. They outlive each fake, so they are reset here or a later test would start with old
    // counts.
    FakeRestart()
    {
        s_exitCalls = 0;
        s_promptCalls = 0;
        s_flags = 0;
        GetRestartApi().pfnEnableShutdownPrivilege = [] { return TRUE; };
        GetRestartApi().pfnExitWindowsEx = [](UINT uFlags, DWORD) {
            ++s_exitCalls;
            s_flags = uFlags;
            return TRUE;
        };
        GetRestartApi().pfnSetupPromptReboot = [](HWND) {
            ++s_promptCalls;
            return 0;
        };
    }
    // Restores the whole table, which also undoes entries a test replaced after construction.
    ~FakeRestart() { GetRestartApi() = GetRealRestartApi(); }
    static int s_exitCalls;
    static int s_promptCalls;
    static UINT s_flags;
};
int FakeRestart::s_exitCalls = 0;
int FakeRestart::s_promptCalls = 0;
UINT FakeRestart::s_flags = 0;

// The member order matters: control holds a pointer to sp and is declared last, so it is destroyed
// before sp and the scratch key.
struct RebootFixture {
    explicit RebootFixture(BOOL bRoot) : handOver(GetRebootHandOverView()), control(&sp)
    {
        sp.hRootMutex = bRoot ? kRootMarker : NULL;
        sp.dwMode = INSTALL_MODE;
        // A root carries both marks, the mutex handle and the ROOT_INSTANCE bit; a child has
        // neither.
        if (bRoot)
            sp.dwSetupConfig |= ROOT_INSTANCE;
        control.SetHandOverKey(handOver.SubKey().c_str());
        // Answers that no other instance is left; a test of the waiting replaces this after
        // construction.
        control.SetIsLastInstance(AlwaysLast);
    }
    // Returns false when the hand-over value is absent, which tests use to prove that nothing was
    // written or that it was collected.
    bool HandOverValue(std::string& data)
    {
        DWORD type = 0;
        return testbed::RawGetValue(HKEY_LOCAL_MACHINE, handOver.SubKey(), handOver.View(), REBOOT_HANDOVER_VALUE,
                                    type, data);
    }
    SETUP_PARMS sp;
    testbed::ScratchRegKey handOver;
    CRebootControl control;
};

} // namespace

TEST(RebootControl, ChildHandsItsRestartOverAndTheRootCollectsIt)
{
    testbed::ScopedRunLog log;
    RebootFixture child(FALSE);
    child.sp.dwSetupConfig |= REBOOT_REQUIRED;
    child.control.SetupForReboot();
    EXPECT_FALSE(child.control.m_bRebootNeeded);
    std::string data;
    ASSERT_TRUE(child.HandOverValue(data)) << "the child must leave REBOOT for the root";
    // Comparing as C strings stops at the first NUL, so a terminator stored with the registry data
    // makes no difference.
    EXPECT_STREQ(data.c_str(), "1");
    EXPECT_TRUE(child.sp.dwSetupConfig & REBOOT_REQUIRED) << "the child still reports the restart to its parent";

    // The root of the same setup finds the value in the same key.
    RebootFixture root(TRUE);
    // Replaces the root's own scratch key with the child's. REBOOT_REQUIRED was never set on this
    // root, so finding it afterwards shows that it came from the registry.
    root.control.SetHandOverKey(child.handOver.SubKey().c_str());
    root.control.SetupForReboot();
    EXPECT_TRUE(root.sp.dwSetupConfig & REBOOT_REQUIRED);
    EXPECT_TRUE(root.control.m_bRebootNeeded) << "an interactive root offers the restart itself";
    EXPECT_FALSE(testbed::RawKeyExists(HKEY_LOCAL_MACHINE, child.handOver.SubKey(), child.handOver.View()))
        << "the root deletes the hand-over key after reading it";
    EXPECT_TRUE(log.Contains("RQI based reboot"));
}

TEST(RebootControl, CollectingTheHandOverLeavesAPendingAbortRequest)
{
    RebootFixture root(TRUE);
    ASSERT_TRUE(testbed::RawSetValue(HKEY_LOCAL_MACHINE, root.handOver.SubKey(), root.handOver.View(),
                                     REBOOT_HANDOVER_VALUE, REG_SZ, "1"));
    // A second value in the same key: here only the hand-over value may go, whereas a key holding
    // nothing else is deleted whole.
    ASSERT_TRUE(testbed::RawSetValue(HKEY_LOCAL_MACHINE, root.handOver.SubKey(), root.handOver.View(),
                                     ABORT_REQUEST_VALUE, REG_SZ, "stop"));
    root.control.SetupForReboot();
    EXPECT_TRUE(root.sp.dwSetupConfig & REBOOT_REQUIRED);
    std::string data;
    EXPECT_FALSE(root.HandOverValue(data)) << "the hand-over was not collected";
    std::string abort;
    EXPECT_TRUE(testbed::RawGetString(HKEY_LOCAL_MACHINE, root.handOver.SubKey(), root.handOver.View(),
                                      ABORT_REQUEST_VALUE, abort))
        << "collecting the restart removed a pending abort request";
    EXPECT_EQ(abort, "stop");
}

TEST(RebootControl, SilentRootWithoutEsrpHandsOverAndWithEsrpRestartsItself)
{
    struct Row {
        const char* name;
        ULONGLONG extraConfig;
        BOOL bExpectNeeded;
        bool bExpectValue;
    } rows[] = {
        {"silent", 0, FALSE, true},
        {"silent with ESRP", CFG_ESRP, TRUE, false},
    };
    for (const Row& r : rows) {
        // A new fixture for each row, so the value left by the first row cannot be mistaken for
        // one written in the second.
        RebootFixture root(TRUE);
        root.sp.dwMode |= SILENT_MODE;
        root.sp.dwSetupConfig |= REBOOT_REQUIRED | r.extraConfig;
        root.control.SetupForReboot();
        std::string data;
        EXPECT_EQ(root.control.m_bRebootNeeded, r.bExpectNeeded) << r.name;
        EXPECT_EQ(root.HandOverValue(data), r.bExpectValue) << r.name;
    }
}

TEST(RebootControl, NoRebootDropsTheNeedAndWritesNothing)
{
    RebootFixture root(TRUE);
    root.sp.dwMode |= NO_REBOOT;
    root.sp.dwSetupConfig |= REBOOT_REQUIRED;
    root.control.SetupForReboot();
    EXPECT_FALSE(root.sp.dwSetupConfig & REBOOT_REQUIRED);
    EXPECT_FALSE(root.control.m_bRebootNeeded);
    std::string data;
    EXPECT_FALSE(root.HandOverValue(data));
}

TEST(RebootControl, InstallShieldCallerGetsRebootValueAndTheResultBit)
{
    RebootFixture root(TRUE);
    testbed::ScratchRegKey parms(KEY_WOW64_64KEY);
    lstrcpynA(root.sp.szParmsRegKey, parms.SubKey().c_str(), sizeof(root.sp.szParmsRegKey));
    root.sp.dwSetupConfig |= REBOOT_REQUIRED | CALLED_BY_INSTALLSHIELD;
    root.control.SetupForReboot();
    DWORD type = 0;
    std::string data;
    ASSERT_TRUE(testbed::RawGetValue(HKEY_LOCAL_MACHINE, parms.SubKey(), parms.View(), IS_REBOOT_VALUE, type, data));
    EXPECT_EQ(type, (DWORD)REG_SZ);
    EXPECT_STREQ(data.c_str(), "1");
    EXPECT_TRUE(root.sp.nRetVal & RETVAL_REBOOT_REQUIRED);
    // The need moves from the setup flags to the caller: the result bit and the registry value
    // report it, and this setup no longer offers a restart.
    EXPECT_FALSE(root.sp.dwSetupConfig & REBOOT_REQUIRED);
    EXPECT_FALSE(root.control.m_bRebootNeeded);
}

TEST(RebootControl, AnInstallShieldRebootValueThatCannotBeWrittenIsLogged)
{
    testbed::ScopedRunLog log;
    RebootFixture root(TRUE);
    // A key name of more than 255 characters: the registry refuses to create it.
    const std::string key(sizeof(root.sp.szParmsRegKey) - 1, 'x');
    lstrcpynA(root.sp.szParmsRegKey, key.c_str(), sizeof(root.sp.szParmsRegKey));
    root.sp.dwSetupConfig |= REBOOT_REQUIRED | CALLED_BY_INSTALLSHIELD;
    root.control.SetupForReboot();
    EXPECT_TRUE(log.Contains("[***FAILURE***]: Reboot could not be written under " + key));
    EXPECT_TRUE(root.sp.nRetVal & RETVAL_REBOOT_REQUIRED) << "the caller still learns of the restart";
}

TEST(RebootControl, CancelledResultPageDropsTheRestartAndAcceptedUriForcesIt)
{
    RebootFixture cancelled(TRUE);
    cancelled.sp.dwSetupConfig |= REBOOT_REQUIRED;
    cancelled.sp.dwRebootChoice = REBOOT_CHOICE_CANCELLED;
    cancelled.control.SetupForReboot();
    EXPECT_FALSE(cancelled.sp.dwSetupConfig & REBOOT_REQUIRED);
    EXPECT_FALSE(cancelled.control.m_bRebootNeeded);

    RebootFixture accepted(TRUE);
    // REBOOT_REQUIRED is left out on purpose: UNINSTALL_REBOOT_INSTALL with an accepted choice is
    // enough to force the restart.
    accepted.sp.dwSetupConfig |= UNINSTALL_REBOOT_INSTALL;
    accepted.sp.dwRebootChoice = REBOOT_CHOICE_ACCEPTED;
    accepted.control.SetupForReboot();
    EXPECT_TRUE(accepted.control.m_bForceReboot);
}

TEST(RebootControl, RebootSystemGoesThroughTheRestartTable)
{
    FakeRestart fake;
    RebootFixture root(TRUE);
    EXPECT_TRUE(root.control.RebootSystem());
    EXPECT_EQ(FakeRestart::s_exitCalls, 1);
    EXPECT_EQ(FakeRestart::s_flags, (UINT)(EWX_REBOOT | EWX_FORCE));

    // Only the privilege entry changes; the recording exit call stays in place, so a count still
    // at 1 proves the second attempt stopped before it.
    GetRestartApi().pfnEnableShutdownPrivilege = [] { return FALSE; };
    EXPECT_FALSE(root.control.RebootSystem());
    EXPECT_EQ(FakeRestart::s_exitCalls, 1) << "no restart without the shutdown privilege";
}

TEST(RebootControl, RunOnceContinuationQuotesTheProgramPath)
{
    RebootFixture child(FALSE);
    testbed::ScratchRegKey runOnce;
    child.control.SetRunOnceKey(runOnce.SubKey().c_str());
    child.control.SetProgramPath("C:\\IS Src\\SETUP.EXE");
    // The outer blanks must be trimmed: the expected line has exactly one blank between the quoted
    // path and -S, and none at the end.
    child.sp.csCmdLine = "  -S -CNTNDINST  ";
    child.sp.dwSetupConfig |= SETUP_FOR_RUNONCE;
    child.control.SetupForReboot();
    DWORD type = 0;
    std::string data;
    ASSERT_TRUE(testbed::RawGetValue(HKEY_LOCAL_MACHINE, runOnce.SubKey(), 0, RUNONCE_CONTINUE_VALUE, type, data));
    EXPECT_STREQ(data.c_str(), "\"C:\\IS Src\\SETUP.EXE\" -S -CNTNDINST");
}

TEST(RebootControl, RootWaitsAtMostSixStepsForTheOtherInstances)
{
    static int s_sleeps = 0;
    // A static keeps its value when the test is repeated in one process, so the initializer alone
    // is not enough.
    s_sleeps = 0;
    SYSTEM_CLOCK_TABLE saved = GetSystemClock();
    // Counts the steps without really sleeping. No ASSERT may stand between here and the restore,
    // since its early return would leave the fake clock to later tests.
    GetSystemClock().pfnSleep = [](DWORD) { ++s_sleeps; };
    RebootFixture root(TRUE);
    // Never the last instance, so only the step limit can end the wait.
    root.control.SetIsLastInstance([] { return FALSE; });
    root.control.WaitForLastYORInstance();
    GetSystemClock() = saved;
    EXPECT_EQ(s_sleeps, 6);
}
