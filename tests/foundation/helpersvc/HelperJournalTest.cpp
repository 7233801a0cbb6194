// The helper programs' journal, written here by the test program itself: an administrators-only
// folder under ProgramData, never written through a link or a second name, and capped.
#include "helpers/HelperJournal.h"

#include "testbed/FileLinks.h"
#include "testbed/FileSecurity.h"
#include "testbed/TestBed.h"

#include <gtest/gtest.h>

#include <shlobj.h>

#include <string>

namespace {

// Calls Journal in the test process itself and judges it by the bytes on disk, since the calls
// hand back no result to check. The file is named after the running program and lies in one folder
// for the whole machine, so the tests delete it before they set up their case and again at the
// end. The first call of Journal also makes the folder, which is why two tests write a line and
// then delete the file before they put a link in its place.
std::string JournalFolder()
{
    char szCommon[MAX_PATH] = "";
    SHGetFolderPathA(nullptr, CSIDL_COMMON_APPDATA, nullptr, SHGFP_TYPE_CURRENT, szCommon);
    return std::string(szCommon) + HELPER_JOURNAL_FOLDER;
}

// Gives empty text when no path can be had, which then fails the comparison in the first test.
std::string JournalPath()
{
    char szPath[MAX_PATH] = "";
    return GetJournalPath(szPath) ? szPath : "";
}

std::string Content(const std::string& path)
{
    std::string text;
    testbed::ReadTextFile(path, text);
    return text;
}

} // namespace

TEST(HelperJournal, AppendsLinesInAnAdministratorsOnlyFolderUnderProgramData)
{
    ASSERT_EQ(JournalPath(), JournalFolder() + "\\tests_foundation.exe.journal");
    // Journal appends, so lines of an earlier run would break the exact comparison below.
    DeleteFileA(JournalPath().c_str());
    const std::string marker = testbed::UniqueName("line");
    Journal("first %s", marker.c_str());
    Journal("second %d", 2);
    const std::string pid = std::to_string(GetCurrentProcessId());
    // Each line is the process id, a colon and a space, the formatted text, and CR LF: process
    // 1234 writes "1234: second 2" as its second line.
    EXPECT_EQ(Content(JournalPath()), pid + ": first " + marker + "\r\n" + pid + ": second 2\r\n");
    if (testbed::PlatformKeepsFileAccessLists()) {
        std::vector<std::pair<std::string, DWORD>> entries;
        bool isProtected = false;
        ASSERT_TRUE(testbed::GetFileDacl(JournalFolder(), entries, isProtected));
        EXPECT_TRUE(isProtected);
        EXPECT_EQ(entries.size(), 2u);
        EXPECT_NE(testbed::AllowedMask(entries, "S-1-5-32-544"), 0u);
        EXPECT_NE(testbed::AllowedMask(entries, "S-1-5-18"), 0u);
    }
    DeleteFileA(JournalPath().c_str());
}

TEST(HelperJournal, WritesNothingThroughASecondNameNorPastItsCap)
{
    testbed::ScratchFolder scratch("journal");
    const std::string journal = JournalPath();
    Journal("folder made");
    DeleteFileA(journal.c_str());

    // A second name of another file at the journal's name.
    const std::string precious = scratch / "precious.txt";
    ASSERT_TRUE(testbed::WriteTextFile(precious, "precious"));
    ASSERT_TRUE(testbed::MakeHardLink(journal, precious));
    Journal("through the link");
    EXPECT_EQ(Content(precious), "precious");
    // Deleting a hard link removes this name only and leaves the other file's data. It has to
    // succeed, because CREATE_NEW below fails if the name is still taken.
    ASSERT_TRUE(DeleteFileA(journal.c_str()));

    // A full journal stays as it is.
    HANDLE hFile = CreateFileA(journal.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, 0, nullptr);
    ASSERT_NE(hFile, INVALID_HANDLE_VALUE);
    LARGE_INTEGER size;
    // Leaves 4 bytes below the cap, fewer than the next line needs. The size must then be
    // unchanged, which also rules out a line cut short to fit.
    size.QuadPart = HELPER_JOURNAL_MAX_BYTES - 4;
    SetFilePointerEx(hFile, size, nullptr, FILE_BEGIN);
    SetEndOfFile(hFile);
    // Opened with no sharing, so the handle must be closed first; otherwise Journal could not open
    // the file and the size would stay the same whatever the cap did.
    CloseHandle(hFile);
    Journal("one line too many");
    WIN32_FILE_ATTRIBUTE_DATA data = {};
    ASSERT_TRUE(GetFileAttributesExA(journal.c_str(), GetFileExInfoStandard, &data));
    EXPECT_EQ(data.nFileSizeLow, HELPER_JOURNAL_MAX_BYTES - 4);
    DeleteFileA(journal.c_str());
}

TEST(HelperJournal, NeverWritesThroughALinkAtTheJournalsName)
{
    testbed::ScratchFolder scratch("journal");
    const std::string journal = JournalPath();
    Journal("folder made");
    DeleteFileA(journal.c_str());
    // The journal's own name as a linked folder: a write through it would land elsewhere.
    ASSERT_TRUE(testbed::MakeLink(journal, scratch.Path()));
    Journal("through the link");
    // Takes away the link alone; the next check makes sure that the folder it led to is still
    // there.
    EXPECT_TRUE(testbed::RemoveLink(journal));
    EXPECT_TRUE(testbed::FolderExists(scratch.Path()));
    WIN32_FIND_DATAA fd;
    HANDLE hFind = FindFirstFileA((scratch.Path() + "\\*.*").c_str(), &fd);
    int nEntries = 0;
    if (hFind != INVALID_HANDLE_VALUE) {
        // Each folder lists "." and "..", so these are left out and any other entry counts as one.
        do
            nEntries += std::string(fd.cFileName) != "." && std::string(fd.cFileName) != "..";
        while (FindNextFileA(hFind, &fd));
        FindClose(hFind);
    }
    EXPECT_EQ(nEntries, 0) << "something was written where the link leads";
}
