#include "foundation/core/LoadStringLang.h"

#include <gtest/gtest.h>

#include <string>

// The string tables of LoadStringLangTest.rc, linked into this test program.
namespace {

const WORD kEnglish = MAKELANGID(LANG_ENGLISH, SUBLANG_ENGLISH_US);
const WORD kGerman = MAKELANGID(LANG_GERMAN, SUBLANG_GERMAN);
const WORD kFrench = MAKELANGID(LANG_FRENCH, SUBLANG_FRENCH);
const UINT kLongTextId = 40;
const int kLongTextChars = 2700;

std::wstring LongTextStart(int cch)
{
    std::wstring text;
    for (int i = 0; i < cch; ++i) {
        text += static_cast<wchar_t>(L'0' + i % 10);
    }
    return text;
}

} // namespace

TEST(LoadStringLang, TakesTheTextOfExactlyTheAskedLanguage)
{
    struct Row { UINT id; WORD lang; const wchar_t* text; };
    const Row rows[] = {
        {2, kEnglish, L"Setup"},
        {2, kGerman, L"Installation"},
        {17, kGerman, L"ABBRECHEN"},
        {17, kEnglish, L"CANCEL"},
        // German has the table of ids 16-31 but not this id; English has it: no fallback.
        {18, kGerman, L""},
        // German has no table for ids 32-47 at all.
        {kLongTextId, kGerman, L""},
        // No French tables.
        {2, kFrench, L""},
        // Language 0 is the system's ordinary load.
        {18, 0, L"Next"},
        {99, 0, L""},
    };
    HMODULE hModule = GetModuleHandleA(NULL);
    for (const Row& row : rows) {
        WCHAR szBuffer[LOAD_STRING_LANG_MAX_CHARS];
        int cch = LoadStringLang(hModule, row.id, row.lang, szBuffer);
        EXPECT_EQ(std::wstring(szBuffer), row.text) << "id " << row.id << " language 0x" << std::hex << row.lang;
        EXPECT_EQ(cch, static_cast<int>(wcslen(row.text))) << "id " << row.id << " language 0x" << std::hex << row.lang;
    }
}

TEST(LoadStringLang, CutsLongTextsToTheBufferAndTerminates)
{
    HMODULE hModule = GetModuleHandleA(NULL);
    const WORD langs[] = {kEnglish, 0};
    for (WORD lang : langs) {
        // Larger than allowed: the text still stops at the program's limit.
        std::wstring buffer(kLongTextChars + 10, L'#');
        int cch = LoadStringLang(hModule, kLongTextId, lang, &buffer[0], static_cast<int>(buffer.size()));
        EXPECT_EQ(cch, LOAD_STRING_LANG_MAX_CHARS - 1) << "language 0x" << std::hex << lang;
        EXPECT_EQ(buffer.substr(0, cch), LongTextStart(cch)) << "language 0x" << std::hex << lang;
        EXPECT_EQ(buffer[cch], L'\0') << "language 0x" << std::hex << lang;
        EXPECT_EQ(buffer[LOAD_STRING_LANG_MAX_CHARS], L'#') << "language 0x" << std::hex << lang;

        // A small buffer: cut, terminated, nothing written past it.
        WCHAR szSmall[8];
        wmemset(szSmall, L'#', 8);
        cch = LoadStringLang(hModule, kLongTextId, lang, szSmall, 6);
        EXPECT_EQ(cch, 5) << "language 0x" << std::hex << lang;
        EXPECT_EQ(std::wstring(szSmall), L"01234") << "language 0x" << std::hex << lang;
        EXPECT_EQ(szSmall[6], L'#') << "language 0x" << std::hex << lang;
    }
}
