// The shell's copy over NUL-separated path lists.
#include "app/archive/CSEFileOp.h"

#include "testbed/TestBed.h"
#include "tests/app/archive/SfxTestPackage.h"

#include <gtest/gtest.h>

// Runs real copies through the shell in a scratch folder, each with a fresh object that is given
// sources, a target and flags before Copy. Zero from Copy means success, and the files' contents
// are read back to confirm it. The cases build on each other: the overwrite needs the a.bin that
// the first copy left in dest.
TEST(CSEFileOp, CopiesEveryListedSourceAndReportsFailure)
{
    testbed::ScratchFolder scratch("sefop");
    ASSERT_TRUE(sfxtest::WriteBinaryFile(scratch / "a.bin", "alpha"));
    ASSERT_TRUE(sfxtest::WriteBinaryFile(scratch / "b.bin", "beta"));
    // The folder exists before the copy, so both sources land inside it under their own names.
    ASSERT_TRUE(CreateDirectoryA((scratch / "dest").c_str(), nullptr));

    CSEFileOp both;
    both.AddSource((scratch / "a.bin").c_str());
    both.AddSource((scratch / "b.bin").c_str());
    both.AddTarget((scratch / "dest").c_str());
    both.SetFlags(FOF_SILENT | FOF_NOCONFIRMATION | FOF_FILESONLY);
    EXPECT_EQ(both.Copy(), 0);
    std::string content;
    EXPECT_TRUE(sfxtest::ReadBinaryFile(scratch / "dest\\a.bin", content));
    EXPECT_EQ(content, "alpha");
    EXPECT_TRUE(sfxtest::ReadBinaryFile(scratch / "dest\\b.bin", content));
    EXPECT_EQ(content, "beta");

    // Onto an existing file, as a package build does with an old output.
    CSEFileOp over;
    over.AddSource((scratch / "b.bin").c_str());
    over.AddTarget((scratch / "dest\\a.bin").c_str());
    // FOF_NOCONFIRMATION answers the shell's overwrite question, which would otherwise wait for a
    // user.
    over.SetFlags(FOF_SILENT | FOF_NOCONFIRMATION | FOF_FILESONLY);
    EXPECT_EQ(over.Copy(), 0);
    EXPECT_TRUE(sfxtest::ReadBinaryFile(scratch / "dest\\a.bin", content));
    EXPECT_EQ(content, "beta");

    CSEFileOp missing;
    missing.AddSource((scratch / "missing.bin").c_str());
    missing.AddTarget((scratch / "dest\\m.bin").c_str());
    missing.SetFlags(FOF_SILENT | FOF_NOCONFIRMATION | FOF_FILESONLY);
    EXPECT_NE(missing.Copy(), 0);
    EXPECT_FALSE(testbed::FileExists(scratch / "dest\\m.bin"));

    // With no source and no target, Copy has to report failure too.
    CSEFileOp nothing;
    EXPECT_NE(nothing.Copy(), 0);
}
