// The 32-bit-process-on-64-bit-Windows query: what the system says of this process, until a test
// puts its own answer in place, and the real one back again.
#include "foundation/system/ProcessBitness.h"

#include "testbed/FakeProcessBitness.h"

#include <gtest/gtest.h>

namespace {

bool IsWow64Here()
{
    BOOL bWow64 = FALSE;
    return IsWow64Process(GetCurrentProcess(), &bWow64) && bWow64;
}

TEST(ProcessBitness, TheSystemsAnswerUntilReplaced)
{
    const bool bReal = IsWow64Here();
    EXPECT_EQ(bReal, Is32BitProcessOn64BitWindows() != FALSE);
    {
        testbed::FakeProcessBitness fake(!bReal);
        EXPECT_EQ(!bReal, Is32BitProcessOn64BitWindows() != FALSE);
    }
    EXPECT_EQ(bReal, Is32BitProcessOn64BitWindows() != FALSE);
    // NULL puts the real query back.
    SetProcessBitnessQuery(NULL);
    EXPECT_EQ(bReal, Is32BitProcessOn64BitWindows() != FALSE);
}

} // namespace
