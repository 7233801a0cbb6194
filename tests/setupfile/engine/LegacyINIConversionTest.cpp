// The legacy setup INI conversion: the exact bytes each fixture gives (encodings, line ends, long
// lines, a 0x1A byte), a file without the marker left with its bytes and time stamp, nothing left
// beside the file, and an unreadable file reported.
#include "setupfile/facade/CINIFile.h"
#include "testbed/RunLog.h"
#include "testbed/TestBed.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Each character becomes its own byte and a zero byte, low byte first, after the mark FF FE: "A"
// gives FF FE 41 00. This holds for ASCII input only.
std::string Utf16(const std::string& ascii)
{
    std::string bytes("\xFF\xFE", 2);
    for (char c : ascii) {
        bytes += c;
        bytes += '\0';
    }
    return bytes;
}

// The count leaves out the "." and ".." entries. A folder that cannot be listed also gives 0, the
// same as an empty one.
int CountEntries(const std::string& folder)
{
    WIN32_FIND_DATAA data;
    HANDLE hFind = FindFirstFileA((folder + "\\*").c_str(), &data);
    int nCount = 0;
    if (hFind != INVALID_HANDLE_VALUE) {
        // FindFirstFileA has already delivered the first entry, so the body runs before the next
        // one is asked for.
        do {
            if (strcmp(data.cFileName, ".") != 0 && strcmp(data.cFileName, "..") != 0)
                ++nCount;
        } while (FindNextFileA(hFind, &data));
        FindClose(hFind);
    }
    return nCount;
}

} // namespace

// The whole line holding the marker is replaced and only its line end is kept, so text before the
// marker and the rest of the value are lost: "; was DEVTYPE_INI_FILE = 1" becomes an active key,
// and the value 10 becomes 1. The match depends on case and allows blanks, but no tab, before the
// equals sign. The new key does not contain the old one, so a converted file is left alone.
TEST(LegacyINIConversion, EachFixtureGivesItsBytes)
{
    // The long line stands both before and after the marker, so it has to come through whole on
    // either side of the replaced line.
    const std::string longLine(300, 'a');
    struct Row {
        const char* pszRow;
        std::string before;
        // An empty text also means that the time stamp must stay as it was.
        std::string after; // empty: unchanged
    } rows[] = {
        {"blanks around the equals sign, CR LF", "[Version]\r\nDEVTYPE_INI_FILE = 1\r\nX=1\r\n",
         "[Version]\r\nDEVTYPE_YOR_INI_FILE =1\r\nX=1\r\n"},
        {"value 10, LF", "[Version]\nDEVTYPE_INI_FILE=10\nX=1\n", "[Version]\nDEVTYPE_YOR_INI_FILE =1\nX=1\n"},
        {"inside a comment", "; was DEVTYPE_INI_FILE = 1\r\n", "DEVTYPE_YOR_INI_FILE =1\r\n"},
        {"last line without a line end", "A=1\r\nDEVTYPE_INI_FILE=1", "A=1\r\nDEVTYPE_YOR_INI_FILE =1"},
        {"lower case", "devtype_ini_file=1\r\n", ""},
        {"a tab before the equals sign", "DEVTYPE_INI_FILE\t=1\r\n", ""},
        {"already the new key", "DEVTYPE_YOR_INI_FILE=1\r\n", ""},
        {"a line over 258 characters", longLine + "\r\nDEVTYPE_INI_FILE=1\r\n" + longLine,
         longLine + "\r\nDEVTYPE_YOR_INI_FILE =1\r\n" + longLine},
        {"a 0x1A byte ends nothing", std::string("A=\x1A\r\nDEVTYPE_INI_FILE=1\r\nB=2\r\n"),
         std::string("A=\x1A\r\nDEVTYPE_YOR_INI_FILE =1\r\nB=2\r\n")},
        {"UTF-16LE with its byte-order mark", Utf16("[Version]\r\nDEVTYPE_INI_FILE = 1\r\nX=1\r\n"),
         Utf16("[Version]\r\nDEVTYPE_YOR_INI_FILE =1\r\nX=1\r\n")},
        {"UTF-16LE without the marker", Utf16("[Version]\r\nX=1\r\n"), ""},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.pszRow);
        testbed::ScratchFolder folder("legacy");
        const std::string path = folder / "OLD.INI";
        ASSERT_TRUE(testbed::WriteTextFile(path, row.before));
        // An old time stamp shows whether the file was written.
        FILETIME old = {0x12345678, 0x01D00000};
        {
            // The handle shares nothing, so it has to be closed before the conversion or the file
            // could not be opened there.
            HANDLE h = CreateFileA(path.c_str(), FILE_WRITE_ATTRIBUTES, 0, NULL, OPEN_EXISTING, 0, NULL);
            ASSERT_NE(h, INVALID_HANDLE_VALUE);
            // Only the last-write time is set, the one compared after the conversion.
            SetFileTime(h, NULL, NULL, &old);
            CloseHandle(h);
        }
        CINIFile::ConvertLegacyINIFile(path.c_str());
        std::string after;
        ASSERT_TRUE(testbed::ReadTextFile(path, after));
        EXPECT_EQ(after, row.after.empty() ? row.before : row.after);
        WIN32_FILE_ATTRIBUTE_DATA attributes;
        ASSERT_TRUE(GetFileAttributesExA(path.c_str(), GetFileExInfoStandard, &attributes));
        const bool bUntouched = CompareFileTime(&attributes.ftLastWriteTime, &old) == 0;
        // This fails in both directions: when a changed file keeps its old stamp, and when an
        // unchanged file is written again with the same bytes.
        EXPECT_EQ(bUntouched, row.after.empty());
        EXPECT_EQ(CountEntries(folder.Path()), 1) << "no work file is left beside the file";
    }
}

TEST(LegacyINIConversion, AMissingFileIsReportedAndNothingIsCreated)
{
    testbed::ScratchFolder folder("legacy");
    testbed::ScopedRunLog log;
    CINIFile::ConvertLegacyINIFile((folder / "GONE.INI").c_str());
    // Error 2 is ERROR_FILE_NOT_FOUND.
    EXPECT_TRUE(log.Contains("GONE.INI cannot be read, error = 2: not converted"));
    EXPECT_EQ(CountEntries(folder.Path()), 0);
}

// A read-only file can still be read, so the conversion gets as far as replacing it and fails
// there. The log line therefore speaks of rewriting, not reading.
TEST(LegacyINIConversion, AFileThatCannotBeReplacedStaysAsItWas)
{
    testbed::ScratchFolder folder("legacy");
    const std::string path = folder / "OLD.INI";
    const std::string before = "[Version]\r\nDEVTYPE_INI_FILE=1\r\n";
    ASSERT_TRUE(testbed::WriteTextFile(path, before));
    ASSERT_TRUE(SetFileAttributesA(path.c_str(), FILE_ATTRIBUTE_READONLY));
    testbed::ScopedRunLog log;
    CINIFile::ConvertLegacyINIFile(path.c_str());
    std::string after;
    ASSERT_TRUE(testbed::ReadTextFile(path, after));
    EXPECT_EQ(after, before);
    EXPECT_TRUE(log.Contains("OLD.INI cannot be rewritten, error = "));
    EXPECT_EQ(CountEntries(folder.Path()), 1) << "the new copy is removed";
    // Windows does not delete a file that is read-only, so the attribute is cleared before the
    // scratch folder goes.
    SetFileAttributesA(path.c_str(), FILE_ATTRIBUTE_NORMAL);
}

// Another program holding the file: without any sharing it cannot be read, with read sharing only
// it cannot be replaced. Either way the file keeps its bytes, no copy is left beside it, and the
// log says why.
TEST(LegacyINIConversion, AFileHeldByAnotherProgramStaysAsItWas)
{
    struct Row {
        const char* pszRow;
        // What the test's own handle lets other handles do while the conversion runs.
        DWORD dwShare;
        const char* pszLogged;
    } rows[] = {
        {"held without sharing", 0, "OLD.INI cannot be read, error = 32"},
        {"held with read sharing only", FILE_SHARE_READ, "OLD.INI cannot be rewritten, error = "},
    };
    const std::string before = "[Version]\r\nDEVTYPE_INI_FILE=1\r\n";
    for (const Row& row : rows) {
        SCOPED_TRACE(row.pszRow);
        testbed::ScratchFolder folder("legacy");
        const std::string path = folder / "OLD.INI";
        ASSERT_TRUE(testbed::WriteTextFile(path, before));
        testbed::ScopedRunLog log;
        // Share modes are checked for each handle, not for each process, so a handle opened by the
        // test itself blocks the conversion just as another program's would.
        HANDLE hHeld = CreateFileA(path.c_str(), GENERIC_READ, row.dwShare, NULL, OPEN_EXISTING, 0, NULL);
        ASSERT_NE(hHeld, INVALID_HANDLE_VALUE);
        CINIFile::ConvertLegacyINIFile(path.c_str());
        // The handle is closed before the file is read back, because in the row without sharing it
        // would block that read too.
        CloseHandle(hHeld);
        std::string after;
        ASSERT_TRUE(testbed::ReadTextFile(path, after));
        EXPECT_EQ(after, before);
        EXPECT_TRUE(log.Contains(row.pszLogged));
        EXPECT_EQ(CountEntries(folder.Path()), 1) << "no work file is left beside the file";
    }
}
