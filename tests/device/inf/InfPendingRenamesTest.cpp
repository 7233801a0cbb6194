// The section's files taken off the system's restart-time list, and a held file whose deletion
// needs a restart. Both write "PendingFileRenameOperations", so they run in the restart prefix of
// their own (tests/CMakeLists.txt) and skip themselves elsewhere.
#include "device/inf/CInf.h"

#include "device/inf/InfInstallCodes.h"
#include "foundation/files/FileOperationCodes.h"
#include "foundation/files/PendingFileRenames.h"
#include "testbed/AdminOnlyStandIn.h"
#include "testbed/FakeClock.h"
#include "testbed/PendingRenamesValue.h"
#include "testbed/RawRegistry.h"
#include "testbed/RunLog.h"
#include "testbed/TestBed.h"
#include "testbed/TestPrograms.h"
#include "testbed/ToolStandIns.h"

#include "tests/device/inf/InfFixture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// The Wine prefix set aside for these tests; the fixture compares the running prefix with this
// name before it touches the registry.
const char* const RESTART_PREFIX = "win64-win10.reboot";

// Builds the raw registry value from pairs of source and destination. An empty destination means
// that the source is deleted at the restart.
std::string Image(const std::vector<std::pair<std::wstring, std::wstring>>& pairs)
{
    return testbed::PendingRenamesImage(pairs);
}

// Gives the tests one INF whose section copies a.sys and deletes held.sys. The list of pending
// renames belongs to the whole prefix, so it is emptied before and after a test.
class InfPendingRenames : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The skip returns from SetUp at once, before the list is cleared or a file is written.
        if (!testbed::RunsInPrefix(RESTART_PREFIX))
            GTEST_SKIP() << "runs only in the prefix " << RESTART_PREFIX;
        Clear();
        std::string body = "[SourceDisksNames]\n1 = \"Disk\",,,\n[SourceDisksFiles]\na.sys = 1\nheld.sys = 1\n"
                           "[DestinationDirs]\nDefaultDestDir = -1," + m_target.Path() + "\n"
                           "[Install]\nCopyFiles = Copy.Files\nDelFiles = Del.Files\n"
                           "[Copy.Files]\na.sys\n[Del.Files]\nheld.sys\n";
        testbed::WriteTextFile(m_source / "a.sys", "new a");
        ASSERT_TRUE(m_inf.Initialize(inffixture::WriteInf(m_source, "p.inf", body).c_str(), FALSE));
    }
    void TearDown() override
    {
        // GoogleTest calls TearDown after a skipped SetUp too, so the prefix is tested again;
        // otherwise the pending list of some other prefix would be deleted.
        if (testbed::RunsInPrefix(RESTART_PREFIX))
            Clear();
    }
    static void Clear()
    {
        testbed::RawDeleteValue(HKEY_LOCAL_MACHINE, PENDING_RENAMES_KEY, 0, PENDING_RENAMES_VALUE);
    }
    // Returns void because a fatal ASSERT can only be used in a function without a return value.
    static void Set(const std::string& image) { ASSERT_TRUE(testbed::SetPendingRenames(image)); }
    static std::string Get() { return testbed::GetPendingRenames(); }

    testbed::ScratchFolder m_source{"psrc"};
    testbed::ScratchFolder m_target{"pdst"};
    CInf m_inf;
};

} // namespace

// Of six pairs two are taken off: drivers\A.SYS and temp\a.sys. The match is on the file name
// alone, in whatever folder and case. The pair for a.sys with a destination is a move and stays,
// xa.sys shows that the whole name must match, and the remaining pairs keep their order.
TEST_F(InfPendingRenames, OnlyDeletionsOfTheSectionsFileNamesAreTakenOff)
{
    const std::wstring drivers = L"\\??\\C:\\windows\\system32\\drivers\\";  // text, no folder
    Set(Image({{drivers + L"other.sys", L""},
               {drivers + L"A.SYS", L""},
               {drivers + L"xa.sys", L""},
               {drivers + L"a.sys", L"\\??\\C:\\elsewhere\\a.sys"},
               {drivers + L"b.sys", L""},
               {L"\\??\\C:\\temp\\a.sys", L""}}));
    testbed::ScopedRunLog log;
    EXPECT_EQ(m_inf.InstallRegistryAndFiles("Install", nullptr, 0x100), INF_INSTALL_DONE);
    EXPECT_EQ(Get(), Image({{drivers + L"other.sys", L""},
                            {drivers + L"xa.sys", L""},
                            {drivers + L"a.sys", L"\\??\\C:\\elsewhere\\a.sys"},
                            {drivers + L"b.sys", L""}}));
    EXPECT_TRUE(log.Contains("Do Not Delete = \\??\\C:\\windows\\system32\\drivers\\A.SYS"));  // text, no folder
    std::string text;
    EXPECT_TRUE(testbed::ReadTextFile(m_target / "a.sys", text));
    EXPECT_EQ(text, "new a");
}

// In the second row the first pair has an empty source. The pair after it would count as a
// deletion of a.sys and be taken off, yet the list must come back byte for byte.
TEST_F(InfPendingRenames, AListThatIsNotWholePairsIsLeftAsItIs)
{
    struct Row {
        const char* name;
        std::string image;
    } rows[] = {
        {"nothing pending", ""},
        {"a pair without its source", Image({{L"", L"\\??\\C:\\x\\a.sys"}, {L"\\??\\C:\\y\\a.sys", L""}})},
    };
    for (const Row& row : rows) {
        Clear();
        if (!row.image.empty())
            Set(row.image);
        EXPECT_EQ(m_inf.InstallRegistryAndFiles("Install", nullptr, 0x100), INF_INSTALL_DONE) << row.name;
        // With nothing pending the value must still be absent afterwards, which Get reports as
        // "(none)"; an empty value must not be created.
        EXPECT_EQ(Get(), row.image.empty() ? std::string("(none)") : row.image) << row.name;
    }
}

TEST_F(InfPendingRenames, AHeldFileToDeleteAsksForARestart)
{
    // The destination stands for a product folder below Program Files.
    testbed::AdminOnlyStandIn adminOnly(m_target.Path());
    ASSERT_TRUE(testbed::InstallToolStandIn("takeown.exe"));
    testbed::RealToolhelp toolhelp;
    testbed::FakeClock clock;
    const std::string held = m_target / "held.sys";
    ASSERT_TRUE(testbed::WriteTextFile(held, "x"));
    testbed::RunningProgram holder;
    const std::string exe = m_source / "Holder.exe";
    ASSERT_TRUE(testbed::CopyTestProgram("Victim.exe", exe));
    // The helper keeps held.sys open without sharing for 60 seconds, so an ordinary delete fails
    // for as long as it runs.
    ASSERT_TRUE(holder.Start(exe, "-hold " + held + " -share NONE -sleep 60000"));
    testbed::ToolRecord record(m_source / "tools.txt");

    // Both bits are expected: the section counts as done, and the caller is told that a restart is
    // needed to finish it.
    EXPECT_EQ(m_inf.InstallRegistryAndFiles("Install", nullptr, 0x100), INF_INSTALL_DONE | INF_INSTALL_RESTART);
    std::vector<PENDING_FILE_RENAME> pairs;
    ASSERT_TRUE(ReadPendingFileRenames(pairs));
    bool scheduled = false;
    // Looks through all pairs for one whose source is the held file and whose destination is
    // empty, so other entries in the list do not disturb the check.
    for (const PENDING_FILE_RENAME& pair : pairs)
        scheduled = scheduled || (IsPendingSourceFor(pair.wsSource, held.c_str()) && pair.wsDestination.empty());
    EXPECT_TRUE(scheduled) << "the held file is deleted at the restart";
    // Ending the helper closes its handle on held.sys; the wait gives the process up to ten
    // seconds to be gone before the scratch folders are cleaned up.
    TerminateProcess(holder.Process(), 0);
    holder.WaitForExit(10000);
}
