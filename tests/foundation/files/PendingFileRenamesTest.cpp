#include "foundation/files/PendingFileRenames.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// A REG_MULTI_SZ image from a text in which '|' stands for a zero.
std::vector<BYTE> Image(const std::wstring& text, size_t cbCut = 0)
{
    std::wstring ws = text;
    for (WCHAR& ch : ws) {
        if (ch == L'|')
            ch = L'\0';
    }
    std::vector<BYTE> bytes(reinterpret_cast<const BYTE*>(ws.data()),
                            reinterpret_cast<const BYTE*>(ws.data()) + ws.size() * sizeof(WCHAR));
    bytes.resize(bytes.size() - cbCut);
    return bytes;
}

std::wstring Describe(const std::vector<PENDING_FILE_RENAME>& pairs)
{
    std::wstring text;
    for (const PENDING_FILE_RENAME& pair : pairs)
        text += L"[" + pair.wsSource + L">" + pair.wsDestination + L"]";
    return text;
}

} // namespace

TEST(PendingFileRenames, ParsesPairsWithinTheByteCount)
{
    const std::wstring longPath = L"\\??\\C:\\" + std::wstring(300, L'x');
    struct Row { const char* name; std::wstring image; size_t cbCut; BOOL ok; std::wstring pairs; };
    const Row rows[] = {
        {"two deletions", L"\\??\\C:\\a||\\??\\C:\\b|||", 0, TRUE, L"[\\??\\C:\\a>][\\??\\C:\\b>]"},
        {"a rename and a deletion", L"\\??\\C:\\a|!\\??\\C:\\b|\\??\\C:\\c|||", 0, TRUE,
         L"[\\??\\C:\\a>!\\??\\C:\\b][\\??\\C:\\c>]"},
        {"final zero missing", L"\\??\\C:\\a||", 0, TRUE, L"[\\??\\C:\\a>]"},
        {"last string without its zero", L"\\??\\C:\\a", 0, TRUE, L"[\\??\\C:\\a>]"},
        {"zeros padded at the end", L"\\??\\C:\\a||||||", 0, TRUE, L"[\\??\\C:\\a>]"},
        {"a path longer than 259 characters", longPath + L"||", 0, TRUE, L"[" + longPath + L">]"},
        {"an odd byte at the end", L"\\??\\C:\\a|||", 1, TRUE, L"[\\??\\C:\\a>]"},
        {"an empty source between pairs", L"\\??\\C:\\a|||\\??\\C:\\b|||", 0, FALSE, L""},
        {"nothing but zeros", L"||", 0, TRUE, L""},
    };
    for (const Row& row : rows) {
        std::vector<BYTE> image = Image(row.image, row.cbCut);
        std::vector<PENDING_FILE_RENAME> pairs;
        EXPECT_EQ(ParsePendingFileRenames(image.data(), static_cast<DWORD>(image.size()), pairs), row.ok)
            << row.name;
        EXPECT_EQ(Describe(pairs), row.pairs) << row.name;
    }
}

TEST(PendingFileRenames, ParsingReadsNoByteBeyondTheCount)
{
    // The bytes after the count hold a further pair that must not be seen.
    std::vector<BYTE> image = Image(L"\\??\\C:\\a|\\??\\C:\\b||");
    DWORD cbCount = static_cast<DWORD>(9 * sizeof(WCHAR));   // "\??\C:\a" and its zero
    std::vector<PENDING_FILE_RENAME> pairs;
    ASSERT_TRUE(ParsePendingFileRenames(image.data(), cbCount, pairs));
    EXPECT_EQ(Describe(pairs), L"[\\??\\C:\\a>]");
}

TEST(PendingFileRenames, BuildWritesEveryStringWithItsZeroAndOneMore)
{
    std::vector<PENDING_FILE_RENAME> pairs = {{L"\\??\\C:\\a", L""}, {L"\\??\\C:\\b", L"!\\??\\C:\\c"}};
    std::vector<WCHAR> image = BuildPendingFileRenames(pairs);
    std::wstring expected(L"\\??\\C:\\a\0\0\\??\\C:\\b\0!\\??\\C:\\c\0\0", 30);
    EXPECT_EQ(std::wstring(image.begin(), image.end()), expected);

    std::vector<PENDING_FILE_RENAME> parsed;
    ASSERT_TRUE(ParsePendingFileRenames(reinterpret_cast<const BYTE*>(image.data()),
                                        static_cast<DWORD>(image.size() * sizeof(WCHAR)), parsed));
    EXPECT_EQ(Describe(parsed), Describe(pairs));
    EXPECT_EQ(BuildPendingFileRenames({}), std::vector<WCHAR>(1, L'\0'));
}

TEST(PendingFileRenames, SourceMatchesTheExactPathOnly)
{
    struct Row { const char* name; std::wstring stored; const char* path; BOOL match; };
    const Row rows[] = {
        {"with the system's prefix", L"\\??\\C:\\Dir\\File.dll", "C:\\Dir\\File.dll", TRUE},
        {"other case", L"\\??\\C:\\DIR\\FILE.DLL", "c:\\dir\\file.dll", TRUE},
        {"without prefix", L"C:\\Dir\\File.dll", "C:\\Dir\\File.dll", TRUE},
        {"a longer name", L"\\??\\C:\\Dir\\File.dll.old", "C:\\Dir\\File.dll", FALSE},
        {"the folder", L"\\??\\C:\\Dir", "C:\\Dir\\File.dll", FALSE},
        {"empty path", L"\\??\\C:\\Dir", "", FALSE},
    };
    for (const Row& row : rows)
        EXPECT_EQ(IsPendingSourceFor(row.stored, row.path), row.match) << row.name;
}
