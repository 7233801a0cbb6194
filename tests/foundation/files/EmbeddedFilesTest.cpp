/*
 * Checks that a resource stored in the program comes out as a file with exactly the payload's
 * bytes, whether it is stored plain or packed. Each test builds a target path in its own scratch
 * folder, calls ExtractFromRCFile with a resource id and reads back what is on disk. Success must
 * replace an older file completely. Failure must leave the target as it was: absent if it was
 * absent, unchanged if it existed.
 */
#include "foundation/files/CFileUtils.h"
#include "testbed/TestBed.h"

#include <gtest/gtest.h>
#include <string>

// tests/foundation/files/EmbeddedFilesTest.rc embeds EmbeddedFilesPayload.txt under this id, and
// packed copies of it under the others.
constexpr WORD EMBEDDED_TEST_FILE_ID = 4711;
// The resource script must not define this id, because the failure test relies on the lookup
// finding nothing.
constexpr WORD MISSING_FILE_ID = 4712;
constexpr WORD PACKED_TEST_FILE_ID = 4713;
constexpr WORD PACKED_CUT_FILE_ID = 4714;
constexpr WORD PACKED_BAD_CHECK_FILE_ID = 4715;

TEST(CFileUtilsEmbeddedFiles, OwnModuleIsTheExecutableInAStaticProgram)
{
    // A null name gives the module of the process executable. Code linked statically lives in that
    // module, so both handles must agree.
    EXPECT_EQ(GetOwnModuleHandle(), GetModuleHandleA(nullptr));
}

TEST(CFileUtilsEmbeddedFiles, ExtractFromRCFileWritesOrReplacesTheFile)
{
    testbed::ScratchFolder scratch("rc");
    CFileUtils fu;
    for (BOOL bThisModule : {TRUE, FALSE}) {
        SCOPED_TRACE(bThisModule ? "this module" : "process executable");
        const std::string target = scratch / (bThisModule ? "a.txt" : "b.txt");
        // The old text has 46 bytes and the payload 18, so writing over it without truncating
        // would leave 28 old bytes at the end and fail the comparison below.
        ASSERT_TRUE(testbed::WriteTextFile(target, "an older and much longer text than the payload"));
        ASSERT_TRUE(fu.ExtractFromRCFile(EMBEDDED_TEST_FILE_ID, target.c_str(), bThisModule));
        std::string text;
        ASSERT_TRUE(testbed::ReadTextFile(target, text));
        EXPECT_EQ(text, "embedded payload\r\n");
    }
}

TEST(CFileUtilsEmbeddedFiles, ExtractFromRCFileFailsWithoutResourceOrWritableTarget)
{
    testbed::ScratchFolder scratch("rcf");
    CFileUtils fu;
    const std::string target = scratch / "none.txt";
    EXPECT_FALSE(fu.ExtractFromRCFile(MISSING_FILE_ID, target.c_str(), TRUE));
    EXPECT_FALSE(testbed::FileExists(target)) << "no file for a missing resource";
    // Here the resource exists but the parent folder does not, so the failure comes from creating
    // the target.
    EXPECT_FALSE(fu.ExtractFromRCFile(EMBEDDED_TEST_FILE_ID, (scratch / "no\\such\\folder.txt").c_str(), TRUE));
}

TEST(CFileUtilsEmbeddedFiles, APackedFileIsWrittenUnpacked)
{
    testbed::ScratchFolder scratch("rcp");
    const std::string target = scratch / "packed.txt";
    ASSERT_TRUE(CFileUtils().ExtractFromRCFile(PACKED_TEST_FILE_ID, target.c_str(), TRUE));
    std::string text;
    ASSERT_TRUE(testbed::ReadTextFile(target, text));
    EXPECT_EQ(text, "embedded payload\r\n");
}

TEST(CFileUtilsEmbeddedFiles, ADamagedPackedFileFailsAndLeavesTheDestinationAsItWas)
{
    testbed::ScratchFolder scratch("rcd");
    const struct {
        WORD wId;
        const char* pszDamage;
    } cases[] = {
        {PACKED_CUT_FILE_ID, "cut short"},
        {PACKED_BAD_CHECK_FILE_ID, "check does not match"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.pszDamage);
        const std::string fresh = scratch / "fresh.txt";
        EXPECT_FALSE(CFileUtils().ExtractFromRCFile(c.wId, fresh.c_str(), TRUE));
        EXPECT_FALSE(testbed::FileExists(fresh)) << "no file for a damaged resource";

        const std::string kept = scratch / "kept.txt";
        // Written anew in each round, so the second kind of damage is also tried against an intact
        // file.
        ASSERT_TRUE(testbed::WriteTextFile(kept, "the file before"));
        EXPECT_FALSE(CFileUtils().ExtractFromRCFile(c.wId, kept.c_str(), TRUE));
        std::string text;
        ASSERT_TRUE(testbed::ReadTextFile(kept, text));
        EXPECT_EQ(text, "the file before");
    }
}
