/*
 * Tests three questions asked about files on disk: the date of the last write, whether two text
 * files have the same lines, and whether two files have the same bytes. The comparisons run from
 * tables, with each row writing its two files into a fresh scratch folder. The text comparison
 * forgives encoding, line ends and blanks at the ends of a line, and refuses empty files and files
 * above a size cap. The byte comparison forgives nothing, and there two empty files are equal.
 */
#include "foundation/files/CFileUtils.h"
#include "testbed/TestBed.h"

#include <gtest/gtest.h>
#include <string>

namespace {

// Builds UTF-16LE file contents with the low byte first, so U+00E9 becomes E9 00. The mark goes in
// front unless bom is false.
std::string Utf16Le(const std::wstring& text, bool bom = true)
{
    std::string bytes = bom ? std::string("\xFF\xFE", 2) : std::string();
    for (wchar_t ch : text) {
        bytes.push_back(static_cast<char>(ch & 0xFF));
        bytes.push_back(static_cast<char>((ch >> 8) & 0xFF));
    }
    return bytes;
}

// Puts the three-byte UTF-8 mark in front. The text must already be UTF-8, as with C3 A9 for
// U+00E9 in the table below.
std::string Utf8Bom(const std::string& text) { return "\xEF\xBB\xBF" + text; }

} // namespace

TEST(CFileUtilsFileContent, GetFileDateReportsTheLocalDateOfTheLastWrite)
{
    testbed::ScratchFolder scratch("date");
    const std::string file = scratch / "dated.txt";
    ASSERT_TRUE(testbed::WriteTextFile(file, "x"));
    // Noon local time, so that no time zone moves it to another day.
    SYSTEMTIME local{2019, 2, 0, 28, 12, 0, 0, 0}, utc;
    // File times are kept in UTC, so the local noon is converted first. The null argument means
    // the time zone now active on the machine.
    ASSERT_TRUE(TzSpecificLocalTimeToSystemTime(nullptr, &local, &utc));
    FILETIME ft;
    ASSERT_TRUE(SystemTimeToFileTime(&utc, &ft));
    // Setting a file time needs only the right to write attributes. The handle shares nothing, so
    // it has to be closed before GetFileDate looks at the file.
    HANDLE h = CreateFileA(file.c_str(), FILE_WRITE_ATTRIBUTES, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    ASSERT_TRUE(SetFileTime(h, nullptr, nullptr, &ft));
    CloseHandle(h);

    CFileUtils fu;
    FILE_DATE date{0, 0, 0};
    ASSERT_TRUE(fu.GetFileDate(file.c_str(), &date));
    EXPECT_EQ(date.dwMonth, 2u);
    EXPECT_EQ(date.dwDay, 28u);
    EXPECT_EQ(date.dwYear, 2019u);

    // Values no real call would leave behind show that a failed call does not write to the
    // caller's date.
    FILE_DATE untouched{7, 8, 9};
    EXPECT_FALSE(fu.GetFileDate((scratch / "missing.txt").c_str(), &untouched));
    EXPECT_EQ(untouched.dwMonth, 7u);
    EXPECT_EQ(untouched.dwDay, 8u);
    EXPECT_EQ(untouched.dwYear, 9u);
}

// Lines are compared after blanks at both ends are dropped, while case and blanks inside a line
// still count. Files with different marks compare by their characters: C3 A9 in UTF-8 equals E9 00
// in UTF-16. Two empty files are not the same here, unlike in IsSameFileContent.
TEST(CFileUtilsFileContent, IsSameTextFileComparesTrimmedLines)
{
    const std::wstring longLine(2500, L'k');
    std::wstring longLineChanged = longLine;
    // The only difference is at index 1500 of 2500, so a comparison that stopped after the first
    // part of a long line would wrongly report equality.
    longLineChanged[1500] = L'q';
    struct Row {
        const char* name;
        std::string first, second;   // file contents; "<missing>" for no file
        BOOL expected;
    } rows[] = {
        {"same lines", Utf16Le(L"[Version]\r\nSignature=x\r\n"), Utf16Le(L"[Version]\r\nSignature=x\r\n"), TRUE},
        {"blanks at the ends", Utf16Le(L"  [Version]\t\r\nSignature=x\r\n"), Utf16Le(L"[Version]\r\n  Signature=x  \r\n"), TRUE},
        {"UTF-8 and UTF-16", Utf8Bom("[Version]\r\nSignature=\xC3\xA9\r\n"), Utf16Le(L"[Version]\r\nSignature=\x00E9\r\n"), TRUE},
        {"line ends LF and CRLF", Utf8Bom("a\nb\n"), Utf8Bom("a\r\nb\r\n"), TRUE},
        {"case differs", Utf8Bom("Signature=x\r\n"), Utf8Bom("signature=x\r\n"), FALSE},
        {"extra line at the end", Utf8Bom("a\r\nb\r\n"), Utf8Bom("a\r\nb\r\nc\r\n"), FALSE},
        {"blank inside differs", Utf8Bom("a b\r\n"), Utf8Bom("a  b\r\n"), FALSE},
        {"both empty", "", "", FALSE},
        {"one empty", "", Utf8Bom("a\r\n"), FALSE},
        {"long lines equal", Utf16Le(longLine + L"\r\nend\r\n"), Utf16Le(longLine + L"\r\nend\r\n"), TRUE},
        {"long lines differ past the first piece", Utf16Le(longLine + L"\r\n"), Utf16Le(longLineChanged + L"\r\n"), FALSE},
        {"no mark, same bytes", "[Version]\r\nSignature=x\r\n", "[Version]\r\nSignature=x\r\n", TRUE},
        {"no mark, other bytes", "[Version]\r\nSignature=x\r\n", "[Version]\r\nSignature=y\r\n", FALSE},
        {"first missing", "<missing>", Utf8Bom("a\r\n"), FALSE},
        {"second missing", Utf8Bom("a\r\n"), "<missing>", FALSE},
    };
    CFileUtils fu;
    for (const Row& r : rows) {
        testbed::ScratchFolder scratch("stf");
        const std::string a = scratch / "a.inf", b = scratch / "b.inf";
        // A missing file is simply not written. The scratch folder is new for each row, so no file
        // of an earlier row can stand in for it.
        if (r.first != "<missing>") {
            ASSERT_TRUE(testbed::WriteTextFile(a, r.first));
        }
        if (r.second != "<missing>") {
            ASSERT_TRUE(testbed::WriteTextFile(b, r.second));
        }
        EXPECT_EQ(fu.IsSameTextFile(a.c_str(), b.c_str()), r.expected) << r.name;
        // The order of the arguments must not matter, so one row also covers its mirror case.
        EXPECT_EQ(fu.IsSameTextFile(b.c_str(), a.c_str()), r.expected) << r.name << " (swapped)";
    }
}

namespace {

// A file of the given size: a line, then zeros (read as UTF-16 NUL characters); the file is
// extended rather than written, so no disk space goes to the zeros where the file system can.
bool MakeSizedFile(const std::string& path, LONGLONG size)
{
    // There is no byte-order mark, and these 11 bytes are the only ones that are not zero. Two
    // files of equal size therefore have equal contents.
    const std::string start = "[Version]\r\n";
    HANDLE hFile = CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (hFile == INVALID_HANDLE_VALUE)
        return false;
    DWORD dwWritten = 0;
    LARGE_INTEGER end;
    end.QuadPart = size;
    // The steps depend on their order: the line is written at the start, the pointer moves to the
    // absolute offset size, and SetEndOfFile puts the end where the pointer stands. A size below
    // 11 would cut the line off. If one step fails, the rest are skipped and the handle is still
    // closed.
    bool made = WriteFile(hFile, start.data(), static_cast<DWORD>(start.size()), &dwWritten, nullptr) &&
                SetFilePointerEx(hFile, end, nullptr, FILE_BEGIN) && SetEndOfFile(hFile);
    CloseHandle(hFile);
    return made;
}

} // namespace

// The cap is inclusive: a file of exactly that size is still compared, and two bytes more, one
// UTF-16 unit, makes the answer FALSE.
TEST(CFileUtilsFileContent, IsSameTextFileReadsNoFileLargerThanTheCap)
{
    struct Row {
        const char* name;
        LONGLONG firstSize, secondSize;
        BOOL expected;
    } rows[] = {
        {"both at the cap", TEXT_COMPARE_MAX_FILE, TEXT_COMPARE_MAX_FILE, TRUE},
        {"first over the cap", TEXT_COMPARE_MAX_FILE + 2LL, TEXT_COMPARE_MAX_FILE, FALSE},
        {"second over the cap", TEXT_COMPARE_MAX_FILE, TEXT_COMPARE_MAX_FILE + 2LL, FALSE},
        {"both over, the same bytes", TEXT_COMPARE_MAX_FILE + 2LL, TEXT_COMPARE_MAX_FILE + 2LL, FALSE},
    };
    CFileUtils fu;
    for (const Row& r : rows) {
        testbed::ScratchFolder scratch("stfcap");
        const std::string a = scratch / "a.inf", b = scratch / "b.inf";
        ASSERT_TRUE(MakeSizedFile(a, r.firstSize)) << r.name;
        ASSERT_TRUE(MakeSizedFile(b, r.secondSize)) << r.name;
        // In the last row both files hold the same bytes, so FALSE can come only from their size.
        // One file over the cap is enough, whichever side it is on.
        EXPECT_EQ(fu.IsSameTextFile(a.c_str(), b.c_str()), r.expected) << r.name;
    }
}

// Differences that the text comparison ignores, such as a trailing blank or LF against CRLF, count
// here. The rows also cover a file that is a prefix of the other, and a difference after a zero
// byte, which a string comparison would miss.
TEST(CFileUtilsFileContent, IsSameFileContentComparesEveryByte)
{
    struct Row {
        const char* name;
        std::string first, second; // file contents; "<missing>" for no file
        BOOL expected;
    } rows[] = {
        {"same bytes", "[Version]\r\nClass=Media\r\n", "[Version]\r\nClass=Media\r\n", TRUE},
        {"both empty", "", "", TRUE},
        {"blanks at an end", "[Version]\r\n", "[Version] \r\n", FALSE},
        {"line ends", "a\nb\n", "a\r\nb\r\n", FALSE},
        {"one byte longer", "abc", "abcd", FALSE},
        {"a zero inside", std::string("a\0b", 3), std::string("a\0c", 3), FALSE},
        {"second missing", "a", "<missing>", FALSE},
    };
    for (const Row& row : rows) {
        testbed::ScratchFolder folder;
        const std::string first = folder / "first.inf";
        const std::string second = folder / "second.inf";
        ASSERT_TRUE(testbed::WriteTextFile(first, row.first)) << row.name;
        if (row.second != "<missing>") {
            ASSERT_TRUE(testbed::WriteTextFile(second, row.second)) << row.name;
        }
        CFileUtils fileUtils;
        EXPECT_EQ(fileUtils.IsSameFileContent(first.c_str(), second.c_str()), row.expected) << row.name;
        EXPECT_EQ(fileUtils.IsSameFileContent(second.c_str(), first.c_str()), row.expected) << row.name;
    }
}
