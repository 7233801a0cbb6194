// The uninstall's passes over the recorded registry-described operation lists: which record is
// read (device list, application identifier, an earlier call), the order and number of the
// passes, what is deleted after the last, and recorded roots that are never run or deleted.
#include "uninstall/regops/CUninstallRegOps.h"

#include "foundation/regops/RegOpsCodes.h"
#include "foundation/regops/RegOpsPathsRecord.h"
#include "foundation/registry/RegistryViews.h"
#include "testbed/FakeProcessBitness.h"
#include "testbed/RawRegistry.h"
#include "testbed/RunLog.h"
#include "testbed/TestBed.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

namespace {

const HKEY HKLM = HKEY_LOCAL_MACHINE;

// A list root whose pass deletes one value of the target key in phase 4 and another in phase 8:
// "<name>4" and "<name>8" of the target show which passes ran. The root's own key lies in the given
// view (a path through Wow6432Node names the 32-bit tree only in the 64-bit view).
struct ListRootBed {
    ListRootBed(const std::string& name, const std::string& target, const std::string& path = std::string(),
                REGSAM view = 0, REGSAM targetView = 0)
        : m_key(view), m_name(name), m_target(target), m_path(path.empty() ? m_key.SubKey() : path), m_view(view),
          m_targetView(targetView)
    {
        for (const char* phase : {"4", "8"}) {
            testbed::RawSetValue(HKLM, m_target, m_targetView, m_name + phase, REG_SZ, "x");
            testbed::RawSetValue(HKLM, m_path + "\\" REGOPS_KEY_IDELETE_REG_VALUES, m_view,
                                 "HKLM\\" + m_target + "\\" + m_name + phase, REG_SZ, std::string("0x") + phase);
        }
    }
    ~ListRootBed()
    {
        if (m_path != m_key.SubKey())
            testbed::RawDeleteTree(HKLM, m_path, m_view);
    }
    const std::string& Path() const { return m_path; }
    bool Exists() const { return testbed::RawKeyExists(HKLM, m_path, m_view); }
    // Which of the two passes ran: "", "4", "8" or "48".
    std::string PassesRun() const
    {
        std::string text, value;
        for (const char* phase : {"4", "8"})
            if (!testbed::RawGetString(HKLM, m_target, m_targetView, m_name + phase, value))
                text += phase;
        return text;
    }

private:
    testbed::ScratchRegKey m_key;
    std::string m_name;
    std::string m_target;
    std::string m_path;
    REGSAM m_view;
    REGSAM m_targetView;
};

// The record of an identifier, in its writer's view, removed afterwards.
struct Record {
    Record(const std::string& identifier, const std::vector<std::string>& paths) : id(identifier)
    {
        int n = 0;
        for (const std::string& path : paths)
            testbed::RawSetValue(HKLM, Key(), GetRegOpsPathsRecordView(), "Path" + std::to_string(++n), REG_SZ, path);
    }
    ~Record() { testbed::RawDeleteTree(HKLM, "Software\\YOR\\" + id, GetRegOpsPathsRecordView()); }
    std::string Key() const { return "Software\\YOR\\" + id + "\\RegOpsPaths"; }
    bool Exists() const { return testbed::RawKeyExists(HKLM, Key(), GetRegOpsPathsRecordView()); }
    std::string id;
};

_DEVICE_DATA Device(const std::string& id, DWORD status)
{
    _DEVICE_DATA d;
    d.csDeviceID = id.c_str();
    d.SetupStatus = status;
    return d;
}

// The list roots the log shows passes over, "<phase>:<root>" in order.
std::vector<std::string> Passes(testbed::ScopedRunLog& log)
{
    std::vector<std::string> passes;
    for (const std::string& line : log.Texts()) {
        const size_t at = line.find("dwMode = ");
        if (at != std::string::npos && line.find("szRegInfoPath = ") != std::string::npos)
            passes.push_back(line.substr(at + 9, line.find(',', at) - at - 9) + ":" +
                             line.substr(line.find("szRegInfoPath = ") + 16));
    }
    return passes;
}

TEST(UninstallRegOps, TwoRecordedRootsRunBeforeThenAfterInRecordOrderAndGoWithTheRecord)
{
    testbed::ScratchRegKey target;
    ListRootBed a("A", target.SubKey());
    ListRootBed b("B", target.SubKey());
    const std::string id = testbed::UniqueName("VEN_7E2D&DEV_");
    // The first device on the system has no record: the next one supplies it.
    Record record(id, {a.Path(), b.Path()});
    DEVICE_DATA_LIST devices;
    devices.AddTail(Device(id + "NONE", UNINSTALL_STATUS_INSTALLED));
    devices.AddTail(Device(id, UNINSTALL_STATUS_UNPLUGGED));
    SETUP_PARMS sp;
    CUninstallRegOps regOps(&sp);
    testbed::ScopedRunLog log;

    regOps.ProcessRegOpsDefinedParms(REGOPS_MODE_UNINSTALL_BEFORE, &devices, UNINSTALL_REGOPS_NO_ID);
    EXPECT_EQ("4", a.PassesRun());
    EXPECT_EQ("4", b.PassesRun());
    EXPECT_TRUE(a.Exists() && b.Exists() && record.Exists()) << "nothing goes before the removal";

    regOps.ProcessRegOpsDefinedParms(REGOPS_MODE_UNINSTALL_AFTER, NULL, UNINSTALL_REGOPS_NO_ID);
    EXPECT_EQ("48", a.PassesRun());
    EXPECT_EQ("48", b.PassesRun());
    EXPECT_FALSE(a.Exists());
    EXPECT_FALSE(b.Exists());
    EXPECT_FALSE(record.Exists());
    const std::vector<std::string> expected = {"4:" + a.Path(), "4:" + b.Path(), "8:" + a.Path(), "8:" + b.Path()};
    EXPECT_EQ(expected, Passes(log));
    EXPECT_EQ(1, log.CountContaining("csKey = " + record.Key()));
}

TEST(UninstallRegOps, NothingRunsWithoutARecordOfADeviceOnTheSystemOrAnEarlierCall)
{
    struct Case {
        const char* name;
        std::vector<DWORD> statuses;  // devices of the list, each with a record; none: no list
        bool recorded;                // the devices' records exist
        bool freshObject;             // only the phase-8 call, on a new object
    };
    const Case cases[] = {
        {"an install that recorded nothing", {UNINSTALL_STATUS_INSTALLED, UNINSTALL_STATUS_PACKAGE_ONLY}, false, false},
        {"records only for devices of status 9 and 13", {UNINSTALL_STATUS_NOTHING, UNINSTALL_STATUS_DEMOTED}, true, false},
        {"records for 8 only", {UNINSTALL_STATUS_UNKNOWN_DEVICE}, true, false},
        {"a fresh object after the removal", {UNINSTALL_STATUS_INSTALLED}, true, true},
    };
    for (const Case& c : cases) {
        testbed::ScratchRegKey target;
        ListRootBed root("R", target.SubKey());
        DEVICE_DATA_LIST devices;
        std::vector<std::unique_ptr<Record>> records;
        for (DWORD status : c.statuses) {
            const std::string id = testbed::UniqueName("VEN_7E2D&DEV_");
            devices.AddTail(Device(id, status));
            if (c.recorded)
                records.emplace_back(new Record(id, {root.Path()}));
        }
        SETUP_PARMS sp;
        CUninstallRegOps regOps(&sp);
        testbed::ScopedRunLog log;
        if (!c.freshObject)
            regOps.ProcessRegOpsDefinedParms(REGOPS_MODE_UNINSTALL_BEFORE, &devices, UNINSTALL_REGOPS_NO_ID);
        regOps.ProcessRegOpsDefinedParms(REGOPS_MODE_UNINSTALL_AFTER, NULL, UNINSTALL_REGOPS_NO_ID);
        EXPECT_EQ("", root.PassesRun()) << c.name;
        EXPECT_TRUE(root.Exists()) << c.name;
        for (const auto& record : records)
            EXPECT_TRUE(record->Exists()) << c.name;
        EXPECT_TRUE(Passes(log).empty()) << c.name;
    }
}

TEST(UninstallRegOps, TheApplicationCaseRunsEachRootOncePerPhaseAndDeletesItsOwnRecord)
{
    testbed::ScratchRegKey target;
    ListRootBed a("A", target.SubKey());
    ListRootBed b("B", target.SubKey());
    const std::string app = testbed::UniqueName("TlvrAudioConsole");
    Record record(app, {a.Path(), b.Path()});
    SETUP_PARMS sp;
    CUninstallRegOps regOps(&sp);
    testbed::ScopedRunLog log;

    regOps.ProcessRegOpsDefinedParms(UNINSTALL_REGOPS_APPLICATION | REGOPS_MODE_UNINSTALL_BEFORE, NULL, app.c_str());
    regOps.ProcessRegOpsDefinedParms(UNINSTALL_REGOPS_APPLICATION | REGOPS_MODE_UNINSTALL_AFTER, NULL, app.c_str());

    const std::vector<std::string> expected = {"4:" + a.Path(), "4:" + b.Path(), "8:" + a.Path(), "8:" + b.Path()};
    EXPECT_EQ(expected, Passes(log));
    EXPECT_EQ("48", a.PassesRun());
    EXPECT_FALSE(a.Exists());
    EXPECT_FALSE(b.Exists());
    EXPECT_FALSE(record.Exists());
    EXPECT_EQ(2, log.CountContaining("csRegOpsPaths = " + a.Path())) << "read in both phases";
}

TEST(UninstallRegOps, RootsOutsideTheProductKeysAreNeitherRunNorDeleted)
{
    testbed::ScratchRegKey target;
    ListRootBed own("Own", target.SubKey());
    // A key in the 32-bit tree under its 64-bit name, and the maker's shared root.
    ListRootBed wow("Wow", target.SubKey(), "SOFTWARE\\Wow6432Node\\TelvoricTest\\" + testbed::UniqueName("k"),
                    KEY_WOW64_64KEY);
    const std::string sharedMarker = "SOFTWARE\\YOR\\" + testbed::UniqueName("Keep");
    testbed::RawCreateKey(HKLM, sharedMarker, 0);
    const std::vector<std::string> refused = {wow.Path(), "SOFTWARE\\YOR", "SOFTWARE\\Telvoric\\", "SOFTWARE",
                                              "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Run",
                                              "SOFTWARE\\Classes\\TlvrTest"};
    std::vector<std::string> paths = refused;
    paths.insert(paths.begin() + 2, own.Path());
    const std::string id = testbed::UniqueName("VEN_7E2D&DEV_");
    Record record(id, paths);
    DEVICE_DATA_LIST devices;
    devices.AddTail(Device(id, UNINSTALL_STATUS_INSTALLED));
    SETUP_PARMS sp;
    CUninstallRegOps regOps(&sp);
    testbed::ScopedRunLog log;

    regOps.ProcessRegOpsDefinedParms(REGOPS_MODE_UNINSTALL_BEFORE, &devices, UNINSTALL_REGOPS_NO_ID);
    regOps.ProcessRegOpsDefinedParms(REGOPS_MODE_UNINSTALL_AFTER, NULL, UNINSTALL_REGOPS_NO_ID);

    EXPECT_EQ("48", own.PassesRun());
    EXPECT_FALSE(own.Exists());
    EXPECT_EQ("", wow.PassesRun());
    EXPECT_TRUE(wow.Exists());
    EXPECT_TRUE(testbed::RawKeyExists(HKLM, sharedMarker, 0));
    const std::vector<std::string> expected = {"4:" + own.Path(), "8:" + own.Path()};
    EXPECT_EQ(expected, Passes(log));
    EXPECT_EQ(6, log.CountContaining("neither run nor deleted")) << "each refused root, read once";
    EXPECT_FALSE(record.Exists());
    testbed::RawDeleteTree(HKLM, sharedMarker, 0);
}

} // namespace

TEST(UninstallRegOps, ARecordAsTheInstallWritesItIsRunAndDeleted)
{
    testbed::ScratchRegKey target;
    ListRootBed root("I", target.SubKey());
    const std::string id = testbed::UniqueName("VEN_7E2D&DEV_");
    ASSERT_TRUE(WriteRegOpsPathsRecord(id.c_str(), root.Path().c_str()));
    Record record(id, {});
    DEVICE_DATA_LIST devices;
    devices.AddTail(Device(id, UNINSTALL_STATUS_INSTALLED));
    SETUP_PARMS sp;
    CUninstallRegOps regOps(&sp);

    regOps.ProcessRegOpsDefinedParms(REGOPS_MODE_UNINSTALL_BEFORE, &devices, UNINSTALL_REGOPS_NO_ID);
    regOps.ProcessRegOpsDefinedParms(REGOPS_MODE_UNINSTALL_AFTER, NULL, UNINSTALL_REGOPS_NO_ID);

    EXPECT_EQ("48", root.PassesRun());
    EXPECT_FALSE(root.Exists());
    EXPECT_FALSE(record.Exists());
}

// On 64-bit Windows the 32-bit program hands its installs over to the 64-bit installer, whose setup
// INI lines (the lists and what they name) land in the 64-bit view, while the record lies in the
// program's own view: each root runs and goes in the view the lines that wrote it went to.
TEST(UninstallRegOps, EachRootRunsAndGoesInTheViewOfTheLinesThatWroteIt)
{
    testbed::FakeProcessBitness as32BitOn64Bit(true);
    const struct {
        const char* name;
        REGSAM view;
    } rows[] = {
        {"lines of this program's INF installer", GetSetupFileLinesView()},
        {"lines of the 64-bit installer the install was handed over to", GetHandOverLinesView()},
    };
    for (const auto& row : rows) {
        testbed::ScratchRegKey target(row.view);
        ListRootBed root("V", target.SubKey(), std::string(), row.view, row.view);
        const std::string app = testbed::UniqueName("TlvrAudioConsole");
        ASSERT_TRUE(WriteRegOpsPathsRecord(app.c_str(), root.Path().c_str())) << row.name;
        Record record(app, {});
        SETUP_PARMS sp;
        CUninstallRegOps regOps(&sp);

        regOps.ProcessRegOpsDefinedParms(UNINSTALL_REGOPS_APPLICATION | REGOPS_MODE_UNINSTALL_BEFORE, NULL, app.c_str());
        regOps.ProcessRegOpsDefinedParms(UNINSTALL_REGOPS_APPLICATION | REGOPS_MODE_UNINSTALL_AFTER, NULL, app.c_str());

        EXPECT_EQ("48", root.PassesRun()) << row.name;
        EXPECT_FALSE(root.Exists()) << row.name;
        EXPECT_FALSE(record.Exists()) << row.name;
    }
}

// An install of each kind (in this program, handed over to the 64-bit installer) may have written
// the same list root: the root is run in each view that holds it, and goes from each; a view that
// holds none of it is left alone. With the views the lines land in (GetSetupFileLinesViews) the
// two kinds' views are one in the x86_64 build and two in the 32-bit program on 64-bit Windows;
// the rows that name the views cover both builds.
TEST(UninstallRegOps, ARootInBothViewsRunsAndGoesInEach)
{
    testbed::FakeProcessBitness as32BitOn64Bit(true);
    const REGSAM lines = GetSetupFileLinesView();
    const REGSAM other = testbed::OtherView(lines);
    const struct {
        const char* name;
        std::vector<REGSAM> searched;  // empty: the object's own (the lines' views)
        std::vector<REGSAM> held;      // the views the root lies in
        std::vector<REGSAM> spared;    // views searched that hold an unrecorded twin of the root
    } rows[] = {
        {"both views hold it", {lines, other}, {lines, other}, {}},
        {"the first view holds it", {lines, other}, {lines}, {}},
        {"the second view holds it", {lines, other}, {other}, {}},
        {"this program's lines and the hand-over's", {}, {GetSetupFileLinesView(), GetHandOverLinesView()}, {}},
        // A view no line of this build writes is not searched: its twin stays.
        {"a view not searched", {lines}, {lines}, {other}},
    };
    for (const auto& row : rows) {
        const std::string path = "SOFTWARE\\TelvoricTest\\" + testbed::UniqueName("both");
        std::vector<std::unique_ptr<testbed::ScratchRegKey>> targets;
        std::vector<std::unique_ptr<ListRootBed>> roots;
        std::vector<REGSAM> planted;
        std::vector<bool> held;
        for (const bool bHeld : {true, false}) {
            for (const REGSAM view : bHeld ? row.held : row.spared) {
                if (std::find(planted.begin(), planted.end(), view) != planted.end())
                    continue;  // the two views are one here
                planted.push_back(view);
                held.push_back(bHeld);
                targets.emplace_back(new testbed::ScratchRegKey(view));
                roots.emplace_back(new ListRootBed("V", targets.back()->SubKey(), path, view, view));
            }
        }
        const std::string app = testbed::UniqueName("TlvrAudioConsole");
        ASSERT_TRUE(WriteRegOpsPathsRecord(app.c_str(), path.c_str())) << row.name;
        Record record(app, {});
        SETUP_PARMS sp;
        std::unique_ptr<CUninstallRegOps> regOps(row.searched.empty() ? new CUninstallRegOps(&sp)
                                                                      : new CUninstallRegOps(&sp, row.searched));
        testbed::ScopedRunLog log;

        regOps->ProcessRegOpsDefinedParms(UNINSTALL_REGOPS_APPLICATION | REGOPS_MODE_UNINSTALL_BEFORE, NULL, app.c_str());
        regOps->ProcessRegOpsDefinedParms(UNINSTALL_REGOPS_APPLICATION | REGOPS_MODE_UNINSTALL_AFTER, NULL, app.c_str());

        for (size_t i = 0; i < roots.size(); ++i) {
            EXPECT_EQ(held[i] ? "48" : "", roots[i]->PassesRun()) << row.name << ", view " << planted[i];
            EXPECT_EQ(!held[i], roots[i]->Exists()) << row.name << ", view " << planted[i];
        }
        const size_t nHeld = static_cast<size_t>(std::count(held.begin(), held.end(), true));
        const std::vector<std::string> passes = Passes(log);
        EXPECT_EQ(2 * nHeld, passes.size()) << row.name;
        EXPECT_EQ(nHeld, static_cast<size_t>(std::count(passes.begin(), passes.end(), "8:" + path))) << row.name;
        EXPECT_FALSE(record.Exists()) << row.name;
    }
}
