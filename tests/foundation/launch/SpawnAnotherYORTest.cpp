/*
 * Starts real test programs through SpawnAnotherYOR and compares its result with the child's exit
 * code and a started bit. The fixture places a recorder program where a start split at the path's
 * blank would land, so an empty record shows that the path stayed whole.
 */
#include "foundation/launch/SpawnAnotherYOR.h"

#include "testbed/TestBed.h"
#include "testbed/TestPrograms.h"
#include "testbed/ToolStandIns.h"

#include <gtest/gtest.h>

#include <string>

namespace {

class SpawnAnotherYORTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // An instance under a folder with a blank, and a program named like its first word.
        m_instance = m_scratch / "IS Src\\Setup.exe";
        ASSERT_TRUE(testbed::CopyTestProgram("Victim.exe", m_instance));
        ASSERT_TRUE(testbed::CopyTestProgram("ToolRecorder.exe", m_scratch / "IS.exe"));
    }

    testbed::ScratchFolder m_scratch{"another"};
    testbed::ToolRecord m_record{m_scratch / "record.txt"};
    std::string m_instance;
};

} // namespace

TEST_F(SpawnAnotherYORTest, AWaitedInstanceGivesItsExitCodeWithTheStartedBit)
{
    // The child exits with 5 and the started bit is or'ed in, so a caller has to mask that bit off
    // to read the code.
    EXPECT_EQ(SpawnAnotherYOR(m_instance.c_str(), "-exit 5 -sleep 50", TRUE), 5 | RETVAL_SPAWNAPP_SUCCESS);
    EXPECT_TRUE(m_record.Lines().empty()) << "the path was split at its blank";
}

TEST_F(SpawnAnotherYORTest, AnInstanceThatIsNotWaitedForGivesOnlyTheStartedBit)
{
    EXPECT_EQ(SpawnAnotherYOR(m_instance.c_str(), "-exit 5 -sleep 50", FALSE), RETVAL_SPAWNAPP_SUCCESS);
}

TEST_F(SpawnAnotherYORTest, NothingIsStartedForAMissingOrUnquotablePath)
{
    struct Row { const char* name; std::string program; };
    // The second row would, if pasted between quotes, close them after IS.exe and run the
    // recorder, which the check of the record would show.
    const Row rows[] = {
        {"missing program", m_scratch / "Missing.exe"},
        {"a double quote in the path", m_scratch / "IS.exe\" -extra \"x"},
        {"no program", ""},
    };
    for (const Row& row : rows)
        EXPECT_EQ(SpawnAnotherYOR(row.program.c_str(), NULL, TRUE), 0u) << row.name;
    EXPECT_TRUE(m_record.Lines().empty());
}
