// The counts see every process of the Wine prefix, so these tests run in the private prefix where
// only their own copies run (testbed::SOLO_PREFIX); in the shared prefix they skip themselves.
#include "foundation/files/CFileUtils.h"
#include "foundation/process/RunLauncher.h"
#include "testbed/TestBed.h"
#include "testbed/TestPrograms.h"

#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>

namespace {

class YORInstanceCount : public testing::Test {
protected:
    void SetUp() override
    {
        if (!testbed::RunsInPrefix(testbed::SOLO_PREFIX))
            GTEST_SKIP() << "runs in the private prefix " << testbed::SOLO_PREFIX;
    }

    // Copies a version fixture to scratch\<relativePath> (once) and starts it.
    void Run(const char* fixture, const std::string& relativePath)
    {
        const std::string path = m_scratch / relativePath;
        if (!testbed::FileExists(path)) {
            ASSERT_TRUE(testbed::CopyTestProgram(fixture, path)) << path;
        }
        m_running.push_back(std::make_unique<testbed::RunningProgram>());
        ASSERT_TRUE(m_running.back()->Start(path, "-sleep 60000")) << path;
    }

    testbed::ScratchFolder m_scratch{"count"};
    std::vector<std::unique_ptr<testbed::RunningProgram>> m_running;
    CFileUtils m_fu;
};

} // namespace

TEST_F(YORInstanceCount, NothingCountsWhenNoCopyRuns)
{
    Run("Foreign7_10.exe", "other\\Setup.exe");
    EXPECT_EQ(m_fu.GetNumOfYORsRunning(), 0u);
    EXPECT_EQ(m_fu.NumberOfYORInstancesRunning(), 0u);
    EXPECT_FALSE(m_fu.IsOnlyHWYORRunning());
}

TEST_F(YORInstanceCount, ProcessesCountEachExecutablesCountOnce)
{
    Run("OwnX86Hw.exe", "a\\Setup.exe");
    Run("OwnX86Hw.exe", "a\\Setup.exe");
    Run("OwnX86Hw.exe", "b\\Setup.exe");
    EXPECT_EQ(m_fu.GetNumOfYORsRunning(), 3u);
    EXPECT_EQ(m_fu.NumberOfYORInstancesRunning(), 2u);
    EXPECT_FALSE(m_fu.IsOnlyHWYORRunning()) << "two hardware-edition executables";
}

TEST_F(YORInstanceCount, SiblingBrandsCountAsInstancesButNotAsOwnCopies)
{
    Run("OwnX86Hw.exe", "hw\\Setup.exe");
    Run("OwnX64App.exe", "app\\Setup.exe");
    Run("Feyrun.exe", "feyrun\\Setup.exe");
    Run("Tlvr.exe", "tlvr\\Setup.exe");
    Run("Foreign7_10.exe", "other\\Setup.exe");
    EXPECT_EQ(m_fu.GetNumOfYORsRunning(), 2u);
    EXPECT_EQ(m_fu.NumberOfYORInstancesRunning(), 4u);
    EXPECT_TRUE(m_fu.IsOnlyHWYORRunning()) << "one hardware-edition executable beside an application edition";
}

TEST_F(YORInstanceCount, ProcessCountLooksInTheUSEnglishBlockOnly)
{
    Run("OwnGerman.exe", "de\\Setup.exe");
    EXPECT_EQ(m_fu.GetNumOfYORsRunning(), 0u);
    EXPECT_EQ(m_fu.NumberOfYORInstancesRunning(), 1u);
    EXPECT_TRUE(m_fu.IsOnlyHWYORRunning());
}

// The launcher of a run from the administrators-only copy waits for its copy: the two are one
// run, so the launcher counts in none of the counts, while any other copy still does.
TEST_F(YORInstanceCount, TheLauncherOfThisCopyCountsAsNoOtherInstance)
{
    Run("OwnX86Hw.exe", "launcher\\Setup.exe");
    Run("OwnX86Hw.exe", "copy\\Setup.exe");
    struct Row {
        const char* what;
        bool bLauncherNamed;
        DWORD dwProcesses;
        DWORD dwInstances;
        BOOL bOnlyHW;
    } rows[] = {
        {"two runs", false, 2, 2, FALSE},
        {"a copy and its launcher", true, 1, 1, TRUE},
    };
    for (const Row& row : rows) {
        SetRunLauncherProcess(row.bLauncherNamed ? m_running[0]->Pid() : 0);
        EXPECT_EQ(m_fu.GetNumOfYORsRunning(), row.dwProcesses) << row.what;
        EXPECT_EQ(m_fu.NumberOfYORInstancesRunning(), row.dwInstances) << row.what;
        EXPECT_EQ(m_fu.IsOnlyHWYORRunning(), row.bOnlyHW) << row.what;
    }
    SetRunLauncherProcess(0);
}
