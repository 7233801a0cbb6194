// The shared progress record: who tracks progress, milestones and the late milestones of other
// processes, the creeping position, the pause, the end values, and two real processes of one
// setup feeding one bar through HKLM.
#include "foundation/setup/ProgBarData.h"
#include "foundation/setup/SetupParms.h"

#include "testbed/RawRegistry.h"
#include "testbed/SharedStateLock.h"
#include "testbed/TestBed.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace {

// The record lives in the 64-bit view: the tests run in a 64-bit prefix.
const REGSAM kView = KEY_WOW64_64KEY;
// The environment variable through which TwoProcessesShareOneBar hands the milestone to its child
// process.
const char kMilestoneVariable[] = "PROGBAR_PEER_MILESTONE";
// Not a real handle, just a value other than NULL: in these tests a set hRootMutex marks the root
// instance and NULL marks a child.
HANDLE const kRootMarker = reinterpret_cast<HANDLE>(static_cast<INT_PTR>(1));

// Holds the record for the test: nothing of another test run is in it, and nothing is left.
class RecordScope {
public:
    // The lock is a member, so it is taken before this body runs, and the old record is deleted
    // only while no other holder of the lock uses it.
    RecordScope() : m_lock("ProgBar") { testbed::RawDeleteTree(HKEY_LOCAL_MACHINE, PROGBAR_REG_KEY, kView); }
    // The body runs before m_lock is released, so the record is gone before the next test can get
    // the lock.
    ~RecordScope() { testbed::RawDeleteTree(HKEY_LOCAL_MACHINE, PROGBAR_REG_KEY, kView); }

private:
    testbed::SharedStateLock m_lock;
};

// Answers false when the record or its count value is missing, so callers can tell that from a
// count of 0.
bool RecordCount(DWORD& dwCount)
{
    return testbed::RawGetDword(HKEY_LOCAL_MACHINE, PROGBAR_REG_KEY, kView, PROGBAR_CNT_VALUE, dwCount);
}

// Writes the count directly, as another process of the setup would, without going through the bar
// under test.
void WriteRecordCount(DWORD dwCount)
{
    ASSERT_TRUE(testbed::RawSetDword(HKEY_LOCAL_MACHINE, PROGBAR_REG_KEY, kView, PROGBAR_CNT_VALUE, dwCount));
}

// A record as the dialog run of a root instance sets it up (not silent, no Device Guard slowness).
void SetUpShown(CProgBarData& bar, SETUP_PARMS& sp)
{
    // Set before Setup, which decides from these parameters whether the run tracks progress.
    sp.hRootMutex = kRootMarker;
    bar.Setup(PROGBAR_STAGE_INSTALLING, 100, 0, &sp, FALSE);
    // Set after Setup, so whatever Setup found out about the machine, the test gets the normal
    // pace of one step in 20 ticks.
    bar.m_bDeviceGuard = 0;
}

// Ticks until the position changes; the new position, or the old one after nMaxTicks.
int TickUntilMoved(CProgBarData& bar, int nMaxTicks)
{
    // The position taken before the first tick, so a move on that very tick is noticed too.
    int nStart = static_cast<int>(bar.m_nProgBarCnt);
    for (int i = 0; i < nMaxTicks; ++i) {
        int nPos = bar.GetNextProgBarPos();
        if (nPos != nStart)
            return nPos;
    }
    return nStart;
}

} // namespace

// Enabled and written are separate answers: a forced silent run writes the record while its own
// bar stays disabled.
struct EnableCase {
    const char* name;
    DWORD dwMode;
    ULONGLONG dwSetupConfig;
    bool bRoot;
    BOOL bForce;
    bool bEnabled;
    bool bRecordWritten;
};

// With an InstallShield caller the root tracks progress even in silent mode, and a child does not
// even in dialog mode. Without that caller, silent mode decides and a child tracks like a root.
TEST(ProgBarSetup, WhoTracksProgressAndWritesTheRecord)
{
    const EnableCase cases[] = {
        {"dialog run", INSTALL_MODE, 0, true, FALSE, true, true},
        {"dialog run of a child", INSTALL_MODE, 0, false, FALSE, true, true},
        {"silent run", INSTALL_MODE | SILENT_MODE, 0, true, FALSE, false, false},
        {"silent run forced", INSTALL_MODE | SILENT_MODE, 0, true, TRUE, false, true},
        {"InstallShield caller, root", INSTALL_MODE | SILENT_MODE, CALLED_BY_INSTALLSHIELD, true, FALSE, true, true},
        {"InstallShield caller, child", INSTALL_MODE, CALLED_BY_INSTALLSHIELD, false, FALSE, false, false},
        {"co-installer's own progress", INSTALL_MODE, FROM_RQI, true, FALSE, false, false},
    };
    for (const EnableCase& c : cases) {
        // A new scope for each case, declared first so that it is destroyed last: every case
        // starts without a record and leaves none behind.
        RecordScope record;
        SETUP_PARMS sp;
        sp.dwMode = c.dwMode;
        sp.dwSetupConfig = c.dwSetupConfig;
        sp.hRootMutex = c.bRoot ? kRootMarker : NULL;
        CProgBarData bar;
        bar.Setup(PROGBAR_STAGE_INSTALLING, 100, 0, &sp, c.bForce);
        EXPECT_EQ(c.bEnabled ? 1 : 0, bar.m_bEnabled) << c.name;
        EXPECT_EQ(c.bRecordWritten, testbed::RawKeyExists(HKEY_LOCAL_MACHINE, PROGBAR_REG_KEY, kView)) << c.name;
        if (c.bRecordWritten) {
            std::string stage;
            // 99 is a value the set-up never writes, so the count of 0 checked below must really
            // have been read.
            DWORD dwCount = 99, dwState2 = 0;
            EXPECT_TRUE(testbed::RawGetString(HKEY_LOCAL_MACHINE, PROGBAR_REG_KEY, kView, PROGBAR_STATE_VALUE, stage));
            EXPECT_EQ("Installing", stage) << c.name;
            EXPECT_TRUE(RecordCount(dwCount) && dwCount == 0) << c.name;
            EXPECT_TRUE(testbed::RawGetDword(HKEY_LOCAL_MACHINE, PROGBAR_REG_KEY, kView, PROGBAR_STATE2_VALUE, dwState2));
            EXPECT_EQ(PROGBAR_STATE2_NORMAL, dwState2) << c.name;
        }
    }
}

// An unknown stage, here 77, is named "Preparing" and gets the normal pace. Compressing steps
// every 10 ticks, twice as often as the others.
TEST(ProgBarSetup, StageNamesAndTheCompressingPace)
{
    struct StageCase {
        DWORD dwStage;
        const char* pszName;
        DWORD nTicksPerStep;
    };
    const StageCase cases[] = {
        {PROGBAR_STAGE_EXTRACTING, "Extracting", 20},
        {PROGBAR_STAGE_UNINSTALLING, "Uninstalling", 20},
        {PROGBAR_STAGE_INIT_INSTALL, "Initializing Installation", 20},
        {PROGBAR_STAGE_INIT_UNINSTALL, "Initializing Uninstallation", 20},
        {PROGBAR_STAGE_COMPRESSING, "Compressing", 10},
        {77, "Preparing", 20},
    };
    for (const StageCase& c : cases) {
        RecordScope record;
        SETUP_PARMS sp;
        CProgBarData bar;
        bar.Setup(c.dwStage, 100, 0, &sp, FALSE);
        std::string stage;
        EXPECT_TRUE(testbed::RawGetString(HKEY_LOCAL_MACHINE, PROGBAR_REG_KEY, kView, PROGBAR_STATE_VALUE, stage));
        EXPECT_EQ(c.pszName, stage) << c.dwStage;
        EXPECT_EQ(c.nTicksPerStep, bar.m_nTicksPerStep) << c.dwStage;
    }
}

TEST(ProgBarMilestones, AHigherMilestoneShowsAtTheNextTickInOneJumpALowerOneIsIgnored)
{
    RecordScope record;
    SETUP_PARMS sp;
    CProgBarData bar;
    SetUpShown(bar, sp);

    // Stage 0 goes with any stage; a milestone that names a stage counts only while the bar is in
    // that stage.
    bar.SetProgBarCnt(15, 0);
    DWORD dwCount = 0;
    ASSERT_TRUE(RecordCount(dwCount));
    // The milestone is in the record at once, before any tick has shown it.
    EXPECT_EQ(15u, dwCount);
    EXPECT_EQ(15, bar.GetNextProgBarPos());

    // 10 is below the 15 already reached, so the bar never runs backwards.
    bar.SetProgBarCnt(10, 0);
    EXPECT_EQ(15u, bar.m_nProgBarSetVal);
    bar.SetProgBarCnt(40, PROGBAR_STAGE_UNINSTALLING);   // another stage's milestone
    EXPECT_EQ(15u, bar.m_nProgBarSetVal);
    // Only the second tick, so no creeping step is due yet and the bar must stand where it was.
    EXPECT_EQ(15, bar.GetNextProgBarPos());

    bar.SetProgBarCnt(80, PROGBAR_STAGE_INSTALLING);
    EXPECT_EQ(80, bar.GetNextProgBarPos());
    ASSERT_TRUE(RecordCount(dwCount));
    EXPECT_EQ(80u, dwCount);
}

// A count from another process is taken over only from 90 on; below that it may be mere creeping.
// Values above the highest end value, 110, are cut to it.
TEST(ProgBarMilestones, AnotherProcessMovesTheBarOnlyLateInTheRunAndBeyondTheEndIsClamped)
{
    struct SharedCase {
        const char* name;
        // 0xFFFFFFFF would be -1 as a signed number, so it has to be cut to 110 while it is still
        // unsigned.
        DWORD dwWritten;
        int nShown;
    };
    const SharedCase cases[] = {
        {"85 is another process's creeping", 85, 0},
        {"90 is a late milestone", 90, 90},
        {"95", 95, 95},
        {"the InstallShield end value", 101, 101},
        {"an end value", 110, 110},
        {"beyond every end value", 0xFFFFFFFF, 110},
        {"just beyond", 111, 110},
    };
    for (const SharedCase& c : cases) {
        RecordScope record;
        SETUP_PARMS sp;
        CProgBarData bar;
        SetUpShown(bar, sp);
        // Written after the set-up, which resets the count to 0 and would wipe it out.
        WriteRecordCount(c.dwWritten);
        EXPECT_EQ(c.nShown, bar.GetNextProgBarPos()) << c.name;
    }
}

TEST(ProgBarCreeping, WithoutMilestonesTheBarCreepsFastTo30ThenSlowerAndStopsAt90)
{
    RecordScope record;
    SETUP_PARMS sp;
    CProgBarData bar;
    SetUpShown(bar, sp);

    int nSteps = 0;
    int nStepsTo30 = 0;
    int nLast = 0;
    // 200 steps of 20 ticks: about 15 steps reach 30, and the 60 positions from there to 90 take
    // at least one step each, so there is ample time to see the bar stop.
    for (int nTick = 1; nTick <= 20 * 200; ++nTick) {
        int nPos = bar.GetNextProgBarPos();
        ASSERT_GE(nPos, nLast) << "tick " << nTick;
        // Between steps, on every tick that is not a multiple of 20, the position must not change.
        if (nTick % 20 != 0) {
            ASSERT_EQ(nLast, nPos) << "moved between steps at tick " << nTick;
            continue;
        }
        ++nSteps;
        // The position before the step sets the limit: up to 2 below 30, then at most 1.
        ASSERT_LE(nPos - nLast, nLast < 30 ? 2 : 1) << "step " << nSteps;
        if (nStepsTo30 == 0 && nPos >= 30)
            nStepsTo30 = nSteps;
        nLast = nPos;
    }
    // 30 positions at 2 a step make 15 steps; one step either way is allowed.
    EXPECT_GE(nStepsTo30, 14);
    EXPECT_LE(nStepsTo30, 16);
    EXPECT_EQ(90, nLast);
    DWORD dwCount = 0;
    ASSERT_TRUE(RecordCount(dwCount));
    // Unlike the paused bar, a creeping bar writes its position to the record.
    EXPECT_EQ(90u, dwCount);
}

TEST(ProgBarCreeping, PausedTheBarStepsOnlyTowardsAPendingTargetNeverBeyond95AndWritesNothing)
{
    RecordScope record;
    SETUP_PARMS sp;
    CProgBarData bar;
    SetUpShown(bar, sp);
    // The pause bit is added to the normal state, not put in its place.
    bar.SetProgBarState2(PROGBAR_STATE2_NORMAL | PROGBAR_STATE2_PAUSE, 0);

    // No target above the position: the bar stands still.
    for (int i = 0; i < 60; ++i)
        ASSERT_EQ(0, bar.GetNextProgBarPos());

    // Gives the paused bar a target. A running bar would jump to it at the next tick; this one
    // must walk.
    bar.SetProgBarCnt(100, 0);
    int nPos = 0;
    for (int nTick = 1; nTick <= 20 * 120; ++nTick) {
        nPos = bar.GetNextProgBarPos();
        // The 60 idle ticks above are a whole number of steps, so three more steps give exactly 3:
        // one position a step, even below 30 where a running bar may take two.
        if (nTick == 20 * 3) {
            EXPECT_EQ(3, nPos);
        }
    }
    // 120 steps are more than the 95 needed, so it is the limit that stops the bar and not the end
    // of the loop.
    EXPECT_EQ(95, nPos);
    DWORD dwCount = 0;
    ASSERT_TRUE(RecordCount(dwCount));
    // 100 is the milestone SetProgBarCnt stored; if the paused bar wrote its position, it would
    // read 95.
    EXPECT_EQ(100u, dwCount) << "the paused bar wrote its position";
}

TEST(ProgBarCreeping, DeviceGuardSystemsStepOnceIn50TicksWhateverTheTarget)
{
    RecordScope record;
    SETUP_PARMS sp;
    CProgBarData bar;
    SetUpShown(bar, sp);
    // Turned on again after SetUpShown cleared it, so the test does not need such a machine.
    bar.m_bDeviceGuard = 1;
    bar.SetProgBarCnt(60, 0);
    int nPos = 0;
    // 49 ticks pass without a move although the target is 60; the 50th moves the bar by one and
    // does not jump.
    for (int i = 0; i < 49; ++i)
        nPos = bar.GetNextProgBarPos();
    EXPECT_EQ(0, nPos);
    EXPECT_EQ(1, bar.GetNextProgBarPos());
}

TEST(ProgBarEnd, EndValuesByCallerThenTheRecordGoes)
{
    struct EndCase {
        const char* name;
        ULONGLONG dwSetupConfig;
        DWORD dwEnd;
    };
    const EndCase cases[] = {
        {"dialog run", 0, 110},
        {"InstallShield caller", CALLED_BY_INSTALLSHIELD, 101},
    };
    for (const EndCase& c : cases) {
        RecordScope record;
        SETUP_PARMS sp;
        sp.dwSetupConfig = c.dwSetupConfig;
        CProgBarData bar;
        SetUpShown(bar, sp);
        // Every case starts from the same full milestone, so the end value comes from EndProgBar
        // alone.
        bar.SetProgBarCnt(100, 0);
        bar.EndProgBar();
        DWORD dwCount = 0;
        ASSERT_TRUE(RecordCount(dwCount)) << c.name;
        EXPECT_EQ(c.dwEnd, dwCount) << c.name;
        // EndProgBar leaves the record in place with its end value; it takes this separate call to
        // remove it.
        bar.DeleteProgBarKey();
        EXPECT_FALSE(testbed::RawKeyExists(HKEY_LOCAL_MACHINE, PROGBAR_REG_KEY, kView)) << c.name;
    }
}

TEST(ProgBarEnd, ADisabledRecordAnswersWithItsPositionAndWritesNothing)
{
    RecordScope record;
    SETUP_PARMS sp;
    // Silent and not forced in the Setup call below, which leaves the object disabled.
    sp.dwMode = INSTALL_MODE | SILENT_MODE;
    CProgBarData bar;
    bar.Setup(PROGBAR_STAGE_INSTALLING, 100, 0, &sp, FALSE);
    // Each of these calls must do nothing on a disabled object; if one wrote a value, the key
    // would show up in the check at the end.
    bar.SetProgBarCnt(50, 0);
    bar.ResetProgBar();
    bar.EndProgBar();
    EXPECT_EQ(0, bar.GetNextProgBarPos());
    EXPECT_FALSE(testbed::RawKeyExists(HKEY_LOCAL_MACHINE, PROGBAR_REG_KEY, kView));
}

// A silent run that forces the set-up (the package's extraction) made the record: it takes it away
// at its end; a disabled object that made nothing leaves another run's record alone.
TEST(ProgBarEnd, TheRecordGoesWithTheRunThatMadeItEvenWhenForced)
{
    RecordScope record;
    SETUP_PARMS sp;
    sp.dwMode = INSTALL_MODE | SILENT_MODE;
    CProgBarData other;
    // Silent and not forced, so this object makes no record and owns none.
    other.Setup(PROGBAR_STAGE_INSTALLING, 100, 0, &sp, FALSE);
    CProgBarData forced;
    forced.Setup(PROGBAR_STAGE_INSTALLING, 100, 0, &sp, TRUE);
    ASSERT_TRUE(testbed::RawKeyExists(HKEY_LOCAL_MACHINE, PROGBAR_REG_KEY, kView));

    // Has to come before the forced object's deletion, while there is still a record that could be
    // removed by mistake.
    other.DeleteProgBarKey();
    EXPECT_TRUE(testbed::RawKeyExists(HKEY_LOCAL_MACHINE, PROGBAR_REG_KEY, kView)) << "not this object's record";
    forced.EndProgBar();
    // The forced object is disabled as well, so removal depends on who made the record and not on
    // whether the bar is enabled.
    forced.DeleteProgBarKey();
    EXPECT_FALSE(testbed::RawKeyExists(HKEY_LOCAL_MACHINE, PROGBAR_REG_KEY, kView));
}

// Run only as the child process of TwoProcessesShareOneBar: a child instance of the setup starts
// its own stage (which resets the shared count) and reports the milestone it is handed.
TEST(ProgBarChild, DISABLED_ReportsOneMilestone)
{
    char szMilestone[32] = "";
    // Fails at once when the variable is not set, so running this test by hand without the parent
    // reports an error instead of a milestone of 0. It takes no RecordScope: the parent holds that
    // lock, and the scope would delete the record both share.
    ASSERT_NE(0u, GetEnvironmentVariableA(kMilestoneVariable, szMilestone, sizeof(szMilestone)));
    SETUP_PARMS sp;
    sp.dwMode = INSTALL_MODE;
    CProgBarData bar;
    bar.Setup(PROGBAR_STAGE_INSTALLING, 100, 0, &sp, FALSE);
    // A disabled object would write nothing, and the parent would then look for a milestone that
    // was never sent.
    ASSERT_EQ(1, bar.m_bEnabled);
    bar.SetProgBarCnt(static_cast<DWORD>(strtoul(szMilestone, nullptr, 10)), 0);
}

TEST(ProgBarShared, TwoProcessesOfOneSetupShareOneBar)
{
    RecordScope record;
    SETUP_PARMS sp;
    CProgBarData bar;
    SetUpShown(bar, sp);
    // Puts the root's bar at a known place above 0, so a move caused by the child's reset or its
    // milestone would show.
    bar.SetProgBarCnt(15, 0);
    ASSERT_EQ(15, bar.GetNextProgBarPos());

    char szExe[MAX_PATH];
    // The child is this same test program, started again with a filter that picks the one test
    // above.
    ASSERT_NE(0u, GetModuleFileNameA(nullptr, szExe, MAX_PATH));
    auto runChild = [&](const char* pszMilestone) {
        // Set in this process because the child inherits its environment, and cleared again after
        // the run so that nothing started later sees it.
        SetEnvironmentVariableA(kMilestoneVariable, pszMilestone);
        // The program path is quoted in case it has blanks. The second switch is needed because
        // the child test is disabled in normal runs.
        long nExit = testbed::RunProgram(std::string("\"") + szExe +
                                         "\" --gtest_filter=ProgBarChild.DISABLED_ReportsOneMilestone"
                                         " --gtest_also_run_disabled_tests");
        SetEnvironmentVariableA(kMilestoneVariable, nullptr);
        return nExit;
    };

    ASSERT_EQ(0, runChild("85"));
    DWORD dwCount = 0;
    ASSERT_TRUE(RecordCount(dwCount));
    // The child's Setup first reset the shared 15 to 0, then its milestone made it 85. Reading it
    // here proves the child really wrote; its exit code alone would not.
    ASSERT_EQ(85u, dwCount) << "the child's milestone did not reach the record";
    EXPECT_EQ(15, bar.GetNextProgBarPos()) << "an early milestone of the child moved the root's bar";

    ASSERT_EQ(0, runChild("95"));
    // A single tick is allowed: 95 is past the limit of 90, so the root must take it over at once
    // and not creep towards it.
    EXPECT_EQ(95, TickUntilMoved(bar, 1));
    ASSERT_TRUE(RecordCount(dwCount));
    EXPECT_EQ(95u, dwCount);
}
