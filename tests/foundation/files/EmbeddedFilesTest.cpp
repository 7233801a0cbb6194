#include "foundation/files/CFileUtils.h"
#include "testbed/TestBed.h"

#include <gtest/gtest.h>
#include <string>

// tests/foundation/files/EmbeddedFilesTest.rc embeds EmbeddedFilesPayload.txt under this id.
constexpr WORD EMBEDDED_TEST_FILE_ID = 4711;
constexpr WORD MISSING_FILE_ID = 4712;

TEST(CFileUtilsEmbeddedFiles, OwnModuleIsTheExecutableInAStaticProgram)
{
    EXPECT_EQ(GetOwnModuleHandle(), GetModuleHandleA(nullptr));
}

TEST(CFileUtilsEmbeddedFiles, ExtractFromRCFileWritesOrReplacesTheFile)
{
    testbed::ScratchFolder scratch("rc");
    CFileUtils fu;
    for (BOOL bThisModule : {TRUE, FALSE}) {
        SCOPED_TRACE(bThisModule ? "this module" : "process executable");
        const std::string target = scratch / (bThisModule ? "a.txt" : "b.txt");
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
    EXPECT_FALSE(fu.ExtractFromRCFile(EMBEDDED_TEST_FILE_ID, (scratch / "no\\such\\folder.txt").c_str(), TRUE));
}
