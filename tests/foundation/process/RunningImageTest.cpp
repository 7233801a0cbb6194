// The file the running program was started from, told apart from its copies and other files.
#include "foundation/process/RunningImage.h"

#include "testbed/TestBed.h"

#include <gtest/gtest.h>

#include <string>

// A copy has the same bytes as the program but is another file on disk, so neither content nor
// size can decide; the handle must lead to the very file.
TEST(RunningImage, OnlyTheFileTheProgramRunsFromIsItsImage)
{
    char szOwn[MAX_PATH] = {};
    ASSERT_NE(GetModuleFileNameA(nullptr, szOwn, MAX_PATH), 0u);
    testbed::ScratchFolder scratch("image");
    const std::string copy = scratch / "Copy.exe";
    const std::string text = scratch / "Setup.ini";
    ASSERT_TRUE(CopyFileA(szOwn, copy.c_str(), FALSE));
    ASSERT_TRUE(testbed::WriteTextFile(text, "[Setup]"));

    struct Row {
        const char* what;
        std::string path;
        BOOL bImage;
    } rows[] = {
        {"the program's own file", szOwn, TRUE},
        {"a byte-for-byte copy of it", copy, FALSE},
        {"another file", text, FALSE},
    };
    for (const Row& row : rows) {
        // The program runs while its own file is opened, so the open shares reading, writing and
        // deleting to get along with handles others hold.
        HANDLE hFile = CreateFileA(row.path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                   nullptr, OPEN_EXISTING, 0, nullptr);
        ASSERT_NE(hFile, INVALID_HANDLE_VALUE) << row.what;
        EXPECT_EQ(IsRunningImageFile(hFile), row.bImage) << row.what;
        CloseHandle(hFile);
    }
    // Both values that stand for a failed open must give FALSE instead of a match.
    EXPECT_FALSE(IsRunningImageFile(NULL));
    EXPECT_FALSE(IsRunningImageFile(INVALID_HANDLE_VALUE));
}
