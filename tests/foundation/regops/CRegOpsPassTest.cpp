// A whole pass: every list kind acts at exactly the points its entries name, the pass runs nothing
// at all outside the points of a run, and a list root that fills its record is read within it.
#include "foundation/regops/CRegOps.h"
#include "foundation/registry/RegistryViews.h"

#include "foundation/process/ProcessControl.h"
#include "tests/foundation/regops/RegOpsTestBed.h"
#include "testbed/FakeClock.h"
#include "testbed/RawRegistry.h"
#include "testbed/RunLog.h"
#include "testbed/TestBed.h"
#include "testbed/TestPrograms.h"
#include "testbed/TestServices.h"
#include "testbed/ToolStandIns.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

using regopstest::Flags;
using regopstest::ListRoot;
using regopstest::TestService;

namespace {

// The exit code that ProcessControl.h gives a killed program, cast to long so the victim check can
// choose between it and RUNNING in one conditional expression.
const long KILLED = static_cast<long>(KILLED_PROCESS_EXIT_CODE);
// What WaitForExit is expected to return for a victim that is still alive when the wait runs out.
const long RUNNING = -2;

// One entry of each list kind that applies at the point, and one that names another point.
struct KindEntries {
    // Builds every target and its list entry in two rounds: round 0 flags its entries with dwMode,
    // round 1 with dwOther. The test's check loop uses the same indexes, so slot 0 is expected to
    // be acted on and slot 1 to survive. GoogleTest's ASSERT macros cannot be used in a
    // constructor, so a failed setup step is reported by EXPECT and the building goes on.
    explicit KindEntries(testbed::ScratchFolder& scratch, const std::string& recorder, DWORD dwMode, DWORD dwOther,
                         ListRoot& list)
        : mode(dwMode), other(dwOther)
    {
        const std::string tag = Flags(dwMode);
        for (int i = 0; i < 2; ++i) {
            const DWORD dwFlags = i == 0 ? dwMode : dwOther;
            const std::string suffix = i == 0 ? "at" : "other";
            // Programs to stop.
            const std::string exe = testbed::UniqueProgramName("PASS") + ".exe";
            // Both rounds copy the same program under their own unique file name. The kill entry
            // names only that file name, so stopping one victim cannot hit the other.
            EXPECT_TRUE(testbed::CopyTestProgram("Victim.exe", scratch / exe));
            victims[i] = std::make_unique<testbed::RunningProgram>();
            EXPECT_TRUE(victims[i]->Start(scratch / exe));
            list.Set("KillAppsList", exe, Flags(dwFlags));
            // Programs to start.
            markers[i] = "launch-" + tag + "-" + suffix;
            // The recorder path is quoted so that the marker stays a separate argument even when
            // the folder holds spaces. The extra bit is joined to the point: 0x004 becomes
            // 0x1000004.
            list.Set("Application\\Launch", "\"" + recorder + "\" " + markers[i], Flags(dwFlags | 0x1000000));
            // Services to stop, kept registered.
            services[i] = std::make_unique<TestService>();
            EXPECT_TRUE(services[i]->Start());
            // With 0x10000 joined in, 0x004 becomes 0x10004, which stops a service but keeps it
            // registered, so the test can wait for SERVICE_STOPPED. Flags of 0x4 alone would
            // delete it.
            list.Set("Services\\Stop", services[i]->Name(), Flags(dwFlags | 0x10000));
            // Files.
            files[i] = scratch / ("file-" + suffix + ".txt");
            EXPECT_TRUE(testbed::WriteTextFile(files[i], "x"));
            list.Set("Files", files[i], Flags(dwFlags));
            // Registry values and keys.
            const std::string key = values.SubKey() + "\\" + suffix;
            EXPECT_TRUE(testbed::RawSetValue(HKEY_LOCAL_MACHINE, key, 0, "V", REG_SZ, "x"));
            // This second value means that deleting V does not empty the key, because a key that
            // loses its last value can be deleted with it.
            EXPECT_TRUE(testbed::RawSetValue(HKEY_LOCAL_MACHINE, key, 0, "Keep", REG_SZ, "x"));
            list.Set("RegValues", "HKLM\\" + key + "\\V", Flags(dwFlags));
            // The keys to delete sit under a scratch key of their own, so a RegKeys entry cannot
            // remove the values that the RegValues entries work on.
            const std::string doomed = keys.SubKey() + "\\" + suffix;
            EXPECT_TRUE(testbed::RawCreateKey(HKEY_LOCAL_MACHINE, doomed, 0));
            list.Set("RegKeys", "HKLM\\" + doomed, Flags(dwFlags));
        }
    }

    DWORD mode;
    DWORD other;
    // Held by pointer because each object is made inside the constructor's loop but has to last
    // until the test has checked it.
    std::unique_ptr<testbed::RunningProgram> victims[2];
    std::string markers[2];
    std::unique_ptr<TestService> services[2];
    std::string files[2];
    // As members, both scratch keys are constructed before the constructor's body runs, so their
    // SubKey() can be used in the loop.
    testbed::ScratchRegKey values;
    testbed::ScratchRegKey keys;
};

// Searches for the marker anywhere in a line, so no marker may be part of another. The suffixes
// "at" and "other" keep the two markers of a mode apart.
bool Recorded(const testbed::ToolRecord& record, const std::string& marker)
{
    for (const std::string& line : record.Lines()) {
        if (line.find(marker) != std::string::npos)
            return true;
    }
    return false;
}

} // namespace

TEST(RegOpsPass, EveryListKindActsAtThePointsItsEntriesNameOnly)
{
    testbed::RealToolhelp toolhelp;
    for (DWORD dwMode : regopstest::kModeBits) {
        // Picks a point that differs from the one being run: mode 0x004 gets 0x001, and mode 0x001
        // itself gets 0x200.
        const DWORD dwOther = dwMode == 0x001 ? 0x200 : 0x001;
        // Everything is made anew for each mode, since a pass destroys its targets. Locals are
        // destroyed in reverse order, so the victims and services held by kinds go before the
        // folder.
        testbed::ScratchFolder scratch("pass");
        testbed::ToolRecord record(scratch / "record.txt");
        const std::string recorder = scratch / "Rec.exe";
        ASSERT_TRUE(testbed::CopyTestProgram("ToolRecorder.exe", recorder));
        ListRoot list;
        KindEntries kinds(scratch, recorder, dwMode, dwOther, list);

        list.Pass(dwMode);

        for (int i = 0; i < 2; ++i) {
            const bool applies = i == 0;
            const std::string row = Flags(dwMode) + (applies ? " entry of this point" : " entry of another point");
            // A victim that should die gets a long limit, as the wait ends when it exits. One that
            // should live uses up its whole wait, so that limit is short.
            EXPECT_EQ(kinds.victims[i]->WaitForExit(applies ? 30000 : 200), applies ? KILLED : RUNNING)
                << "stop program, " << row;
            EXPECT_EQ(Recorded(record, kinds.markers[i]), applies) << "start program, " << row;
            EXPECT_TRUE(testbed::WaitForServiceState(kinds.services[i]->Name(),
                                                     applies ? SERVICE_STOPPED : SERVICE_RUNNING))
                << "stop service, " << row;
            EXPECT_EQ(testbed::FileExists(kinds.files[i]), !applies) << "file, " << row;
            // Only needed as output arguments: the check looks at whether the value could be read,
            // not at what it holds.
            DWORD type = 0;
            std::string data;
            EXPECT_EQ(testbed::RawGetValue(HKEY_LOCAL_MACHINE, kinds.values.SubKey() + (applies ? "\\at" : "\\other"),
                                           0, "V", type, data),
                      !applies)
                << "registry value, " << row;
            EXPECT_EQ(testbed::RawKeyExists(HKEY_LOCAL_MACHINE, kinds.keys.SubKey() + (applies ? "\\at" : "\\other"), 0),
                      !applies)
                << "registry key, " << row;
        }
    }
}

TEST(RegOpsPass, OutsideThePointsOfARunNothingIsEvenRead)
{
    testbed::ScratchFolder scratch("nopass");
    const std::string file = scratch / "kept.txt";
    ASSERT_TRUE(testbed::WriteTextFile(file, "x"));
    ListRoot list;
    // All flag bits are set, so the entry's own flags cannot be what holds it back; only the
    // pass's mode can.
    list.Set("Files", file, "0xFFFFFFFF");
    // This entry names the list root itself. If a pass acted on it, the list would delete its own
    // key, which the check on list.Path() would show.
    list.Set("RegKeys", "HKLM\\" + list.Path(), "0xFFFFFFFF");
    for (DWORD dwMode : {0x000u, 0x040u, 0x080u, 0x400u, 0xC0u}) {
        testbed::ScopedRunLog log;

        list.Pass(dwMode);

        EXPECT_TRUE(testbed::FileExists(file)) << "mode " << Flags(dwMode);
        EXPECT_TRUE(testbed::RawKeyExists(HKEY_LOCAL_MACHINE, list.Path(), 0)) << "mode " << Flags(dwMode);
        // A pass that runs logs szRegInfoPath, as the next test shows, so its absence means the
        // pass ended before it got to the list root.
        EXPECT_FALSE(log.Contains("szRegInfoPath")) << "mode " << Flags(dwMode);
        EXPECT_FALSE(log.Contains("CRegOps::StopRequestedApps")) << "mode " << Flags(dwMode);
    }
}

TEST(RegOpsPass, AListRootThatFillsItsRecordIsReadWithinIt)
{
    // No terminating zero in the record: the path ends where the record's text ends.
    struct {
        REGOPS_INFO info;
        // Filled with a different letter from the path, so the bytes after the record can be told
        // from its text.
        char after[16];
    } record;
    memset(record.info.szRegInfoPath, 'A', sizeof record.info.szRegInfoPath);
    record.info.dwMode = 0x004;
    memset(record.after, 'B', sizeof record.after);
    testbed::ScopedRunLog log;

    EXPECT_EQ(CRegOps(nullptr, GetSetupFileLinesView()).ProcessRegOpsDefinedParms(&record.info), 0u);

    // This needle would also be found inside a longer run of 'A', so it only proves the lower
    // bound. The next check sets the upper one: together they require exactly REGOPS_PATH_SIZE - 1
    // characters.
    EXPECT_TRUE(log.Contains("szRegInfoPath = " + std::string(REGOPS_PATH_SIZE - 1, 'A')));
    EXPECT_FALSE(log.Contains(std::string(REGOPS_PATH_SIZE, 'A')));
}
