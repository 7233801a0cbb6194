// The self-deleting copy's file: where it is made, its hold until it starts, and its removal when
// it is not started.
#include "app/restart/SelfDeleteCopyFile.h"

#include "app/restart/SelfDeleteCopy.h"
#include "testbed/SystemFolders.h"
#include "testbed/TestBed.h"
#include "testbed/TestPrograms.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Opens the file as another program would to change it; the error when it cannot.
DWORD TryOpen(const std::string& path, DWORD dwAccess)
{
    HANDLE h = CreateFileA(path.c_str(), dwAccess, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                           OPEN_EXISTING, 0, nullptr);
    if (h == INVALID_HANDLE_VALUE)
        return GetLastError();
    CloseHandle(h);
    return ERROR_SUCCESS;
}

std::string Upper(std::string text)
{
    for (char& c : text)
        c = static_cast<char>(toupper(static_cast<unsigned char>(c)));
    return text;
}

// The file's bytes (it is read as it is, whatever they are).
std::string ReadAll(const std::string& path)
{
    std::string bytes;
    testbed::ReadTextFile(path, bytes);
    return bytes;
}

} // namespace

TEST(SelfDeleteCopyFile, CopyLiesInAFreshFolderOfTheWindowsTempFolderHeldUntilItStartsAndGoesWhenNotStarted)
{
    testbed::ScratchFolder scratch("sdel");
    const std::string program = scratch / "Audio\\Setup.exe";
    ASSERT_TRUE(testbed::CopyTestProgram("OwnX86Hw.exe", program));
    struct Row {
        const char* what;
        bool start;      // started at the run's end through RunSelfDeleteAtExit
        bool stays;
    } rows[] = {
        {"never started", false, false},
        {"started", true, true},
    };
    std::string earlierFolder;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        std::string folder, copyPath;
        {
            CSelfDeleteCopyFile copy;
            ASSERT_TRUE(copy.Create(0, program.c_str()));
            folder = copy.GetFolder().GetString();
            copyPath = copy.GetPath().GetString();
            const size_t cut = folder.find_last_of('\\');
            ASSERT_NE(cut, std::string::npos);
            EXPECT_EQ(Upper(folder.substr(0, cut)), Upper(testbed::WindowsTempFolder())) << folder;
            EXPECT_EQ(folder.compare(cut + 1, 6, "Audio."), 0) << folder;
            EXPECT_NE(folder, earlierFolder) << "each copy gets a folder of its own";
            earlierFolder = folder;
            EXPECT_EQ(copyPath, folder + "\\ZOZE.EXE");
            EXPECT_TRUE(IsSelfDeleteCopyPath(copyPath.c_str())) << "the copy knows itself: " << copyPath;
            EXPECT_TRUE(ReadAll(copyPath) == ReadAll(program)) << "the copy is the program";

            // Until it starts, nobody writes, renames or deletes it.
            EXPECT_EQ(TryOpen(copyPath, GENERIC_WRITE), (DWORD)ERROR_SHARING_VIOLATION);
            EXPECT_EQ(TryOpen(copyPath, DELETE), (DWORD)ERROR_SHARING_VIOLATION);
            EXPECT_FALSE(MoveFileExA(copyPath.c_str(), (folder + "\\Other.exe").c_str(), 0));

            if (row.start) {
                // The test program ends at once without the copy's signal: started, but no hand-shake.
                EXPECT_FALSE(RunSelfDeleteAtExit(copy, (scratch / "Setup.exe").c_str(), 0, 0, "ALL", FALSE));
                EXPECT_EQ(TryOpen(copyPath, GENERIC_WRITE), (DWORD)ERROR_SUCCESS) << "the hold ends once it started";
            }
        }
        EXPECT_EQ(testbed::FileExists(copyPath), row.stays);
        EXPECT_EQ(testbed::FolderExists(folder), row.stays);
        testbed::RemoveTreeWhenFree(folder);
    }
}

TEST(SelfDeleteCopyFile, NoCopyOfAnotherProgramAndNoneLeftWhenTheStartFails)
{
    testbed::ScratchFolder scratch("sdel");
    const std::string foreign = scratch / "Audio\\Setup.exe";
    ASSERT_TRUE(testbed::CopyTestProgram("Victim.exe", foreign));
    CSelfDeleteCopyFile refused;
    EXPECT_FALSE(refused.Create(0, foreign.c_str()));
    EXPECT_TRUE(refused.GetPath().IsEmpty());
    EXPECT_TRUE(refused.GetFolder().IsEmpty());

    // A device filter the copy's line cannot carry: the copy is never started, and goes.
    const std::string program = scratch / "Pkg\\Setup.exe";
    ASSERT_TRUE(testbed::CopyTestProgram("OwnX86Hw.exe", program));
    CSelfDeleteCopyFile copy;
    ASSERT_TRUE(copy.Create(0, program.c_str()));
    const std::string folder = copy.GetFolder().GetString();
    EXPECT_FALSE(RunSelfDeleteAtExit(copy, program.c_str(), 0, 0, "A\" \"C:\\", FALSE));
    EXPECT_FALSE(testbed::FolderExists(folder));
    EXPECT_TRUE(copy.GetPath().IsEmpty());
}
