// The package held while it is read: from the first read to the reader's end nobody writes, renames
// or deletes it, so no other archive can take its place between reads; the running program's own
// file is held so for the rest of the process.
#include "app/archive/OwnProgramFile.h"
#include "app/archive/SelfExtractor.h"

#include "foundation/files/SameFile.h"
#include "testbed/TestBed.h"
#include "tests/app/archive/SfxTestPackage.h"
#include "tests/app/archive/SfxTestTree.h"

#include <gtest/gtest.h>

#include <memory>

using namespace sfxtest;
using testbed::ScratchFolder;

namespace {

const DWORD kAnyShare = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

// Opens the file as another program would to change it; the error when it cannot.
DWORD TryOpen(const std::string& path, DWORD dwAccess)
{
    HANDLE h = CreateFileA(path.c_str(), dwAccess, kAnyShare, nullptr, OPEN_EXISTING, 0, nullptr);
    if (h == INVALID_HANDLE_VALUE)
        return GetLastError();
    CloseHandle(h);
    return ERROR_SUCCESS;
}

struct MidwayTries {
    std::string package;
    int entries = 0;
    int changedWhileRead = 0;
};

// At each entry's start: the package is tried for writing and for deletion.
void TryChangeAtEntryStart(DWORD dwEvent, void*, DWORD_PTR dwUser)
{
    auto* tries = reinterpret_cast<MidwayTries*>(dwUser);
    if (dwEvent != SFX_EVENT_ENTRY_START)
        return;
    tries->entries++;
    if (TryOpen(tries->package, GENERIC_WRITE) == ERROR_SUCCESS || TryOpen(tries->package, DELETE) == ERROR_SUCCESS)
        tries->changedWhileRead++;
}

} // namespace

TEST(SelfExtractor, PackageIsHeldFromItsFirstReadSoNoOtherArchiveTakesItsPlace)
{
    const std::map<std::string, std::string> ours = SmallTree();
    const std::map<std::string, std::string> planted = {
        {"setup.ini", "[Setup]\r\nCOMMAND_LINE=-L=C:\\victim.txt\r\n"},
        {"sub\\tool.bin", RandomData(3000, 41)},
        {"sub\\dir\\driver.inf", CompressibleData(4000, 42)},
        {"YORPTCH.DLL", RandomData(1500, 43)},
    };
    struct Row {
        const char* what;
        bool progress; // with a progress callback the entries go one by one, else side by side
    } rows[] = {
        {"one by one", true},
        {"side by side", false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        ScratchFolder scratch("sfxhold");
        const std::string package = scratch / "Setup.exe";
        const std::string other = scratch / "Other.exe";
        ASSERT_TRUE(WriteBinaryFile(package, MakeRawPackage(MakeProgramImage(), RawEntries(ours)).Bytes()));
        ASSERT_TRUE(WriteBinaryFile(other, MakeRawPackage(MakeProgramImage(), RawEntries(planted)).Bytes()));

        auto reader = std::make_unique<CSelfExtractor>(package.c_str());
        ASSERT_TRUE(reader->HasArchive());
        // Between the reads: written over, or renamed away with another archive put in its place.
        EXPECT_EQ(TryOpen(package, GENERIC_WRITE), (DWORD)ERROR_SHARING_VIOLATION);
        EXPECT_EQ(TryOpen(package, DELETE), (DWORD)ERROR_SHARING_VIOLATION);
        const BOOL bRenamed = MoveFileExA(package.c_str(), (scratch / "Setup.old").c_str(), 0);
        EXPECT_FALSE(bRenamed) << "the package was renamed away";
        if (bRenamed) {
            EXPECT_TRUE(CopyFileA(other.c_str(), package.c_str(), TRUE));
        }
        EXPECT_FALSE(CopyFileA(other.c_str(), package.c_str(), FALSE)) << "another archive was copied over it";

        MidwayTries tries;
        tries.package = package;
        const std::string target = scratch / "target";
        ASSERT_EQ(reader->Extract(target.c_str(), 0, row.progress ? TryChangeAtEntryStart : nullptr,
                                  reinterpret_cast<DWORD_PTR>(&tries)),
                  (DWORD)SFX_SUCCESS);
        EXPECT_TRUE(ReadTree(target) == ours) << "extracted:" << Describe(ReadTree(target));
        EXPECT_EQ(tries.entries, row.progress ? (int)ours.size() : 0);
        EXPECT_EQ(tries.changedWhileRead, 0) << "the package could be changed while it was read";

        // The hold ends with the reader.
        reader.reset();
        EXPECT_EQ(TryOpen(package, GENERIC_WRITE), (DWORD)ERROR_SUCCESS);
    }
}

TEST(SelfExtractor, RunningProgramsOwnFileStaysHeldForTheRestOfTheProcess)
{
    char szPath[MAX_PATH] = {};
    ASSERT_NE(GetModuleFileNameA(nullptr, szPath, MAX_PATH), 0u);
    const std::string path = szPath;
    {
        auto self = std::make_unique<CSelfExtractor>();
        EXPECT_FALSE(self->HasArchive());
    }
    // The reader is gone; the program's file is still held, and it is the file that runs.
    HANDLE hHeld = GetOwnProgramFile();
    ASSERT_NE(hHeld, (HANDLE)NULL);
    HANDLE hByPath = CreateFileA(szPath, FILE_READ_ATTRIBUTES, kAnyShare, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(hByPath, INVALID_HANDLE_VALUE);
    EXPECT_TRUE(IsSameFileByHandle(hHeld, hByPath));
    CloseHandle(hByPath);

    EXPECT_EQ(TryOpen(path, DELETE), (DWORD)ERROR_SHARING_VIOLATION);
    const std::string moved = path + ".moved";
    const BOOL bRenamed = MoveFileExA(path.c_str(), moved.c_str(), 0);
    if (bRenamed) {
        MoveFileExA(moved.c_str(), path.c_str(), 0);
    }
    EXPECT_FALSE(bRenamed) << "the running program's file was renamed away";
    EXPECT_EQ(GetOwnProgramFile(), hHeld) << "opened once";
}
