// The dialogs' texts in the run's language: each of the program's languages has every text in its
// own table, a language without a table gets no text at all, and a run that names none gets the
// user's own.
#include "app/dialogs/DialogTexts.h"
#include "app/dialogs/SetupResources.h"

#include <gtest/gtest.h>

// Loads dialog texts by id and language through LoadDialogText and checks them in three ways. The
// first test compares chosen texts with exact expected strings, the second sweeps a range of ids
// through a list of languages with the English table as the measure, and the third leaves the
// language at zero so that the calling thread's settings decide. A setup record carries the module
// and the language into each lookup. Only the third test changes state outside its own objects,
// the thread's language settings, and it puts them back at the end.
TEST(DialogTexts, EachLanguageHasItsOwnTextAndAMissingOneGivesNone)
{
    struct Case {
        const char* name;
        WORD wLangID;
        UINT uID;
        // An empty string here means that the lookup must find no text.
        const wchar_t* pszText;
    };
    const Case cases[] = {
        {"English", MAKELANGID(LANG_ENGLISH, SUBLANG_ENGLISH_US), IDS_WELCOME_INSTALL,
         L"Welcome to the device driver installation wizard."},
        {"German", MAKELANGID(LANG_GERMAN, SUBLANG_GERMAN), IDS_REBOOT_LATER, L"SP\u00c4TER NEU STARTEN"},
        {"French", MAKELANGID(LANG_FRENCH, SUBLANG_FRENCH), IDS_FAILURE, L"\u00c9CHEC"},
        {"Spanish", MAKELANGID(LANG_SPANISH, SUBLANG_SPANISH_MODERN), IDS_COLUMN_APPLICATION, L"Aplicaci\u00f3n"},
        {"English application text", MAKELANGID(LANG_ENGLISH, SUBLANG_ENGLISH_US), IDS_DOTNET_REQUIRED,
         L"Installation of Setup application is aborted. Please install .NET %s or higher prior to installing Setup "
         L"application."},
        // The tables are written in UTF-8: each script arrives as the right characters.
        {"Japanese", MAKELANGID(LANG_JAPANESE, SUBLANG_JAPANESE_JAPAN), IDS_CANCEL, L"\u30ad\u30e3\u30f3\u30bb\u30eb"},
        {"Chinese (Simplified)", MAKELANGID(LANG_CHINESE, SUBLANG_CHINESE_SIMPLIFIED), IDS_SUCCESS, L"\u6210\u529f"},
        {"Chinese (Traditional)", MAKELANGID(LANG_CHINESE, SUBLANG_CHINESE_TRADITIONAL), IDS_COLUMN_DEVICE,
         L"\u88dd\u7f6e"},
        {"Korean", MAKELANGID(LANG_KOREAN, SUBLANG_KOREAN), IDS_OK, L"\ud655\uc778"},
        {"Russian", MAKELANGID(LANG_RUSSIAN, SUBLANG_RUSSIAN_RUSSIA), IDS_ERROR,
         L"\u041e\u0428\u0418\u0411\u041a\u0410"},
        {"Greek", MAKELANGID(LANG_GREEK, SUBLANG_GREEK_GREECE), IDS_FAILURE,
         L"\u0391\u03a0\u039f\u03a4\u03a5\u03a7\u0399\u0391"},
        {"Hebrew", MAKELANGID(LANG_HEBREW, SUBLANG_HEBREW_ISRAEL), IDS_CANCEL, L"\u05d1\u05d9\u05d8\u05d5\u05dc"},
        {"Arabic", MAKELANGID(LANG_ARABIC, SUBLANG_ARABIC_SAUDI_ARABIA), IDS_ERROR, L"\u062e\u0637\u0623"},
        {"Thai", MAKELANGID(LANG_THAI, SUBLANG_THAI_THAILAND), IDS_OK, L"\u0e15\u0e01\u0e25\u0e07"},
        {"Polish", MAKELANGID(LANG_POLISH, SUBLANG_POLISH_POLAND), IDS_ERROR, L"B\u0141\u0104D"},
        {"Turkish", MAKELANGID(LANG_TURKISH, SUBLANG_TURKISH_TURKEY), IDS_CANCEL, L"\u0130PTAL"},
        {"Czech", MAKELANGID(LANG_CZECH, SUBLANG_CZECH_CZECH_REPUBLIC), IDS_COLUMN_TASK, L"\u00daloha"},
        {"Latvian", MAKELANGID(LANG_LATVIAN, SUBLANG_LATVIAN_LATVIA), IDS_ERROR, L"K\u013b\u016aDA"},
        {"Portuguese (Brazil) differs from Portugal", MAKELANGID(LANG_PORTUGUESE, SUBLANG_PORTUGUESE_BRAZILIAN),
         IDS_COLUMN_APPLICATION, L"Aplicativo"},
        {"Portuguese (Portugal)", MAKELANGID(LANG_PORTUGUESE, SUBLANG_PORTUGUESE), IDS_COLUMN_APPLICATION,
         L"Aplica\u00e7\u00e3o"},
        {"Italian", MAKELANGID(LANG_ITALIAN, SUBLANG_ITALIAN), IDS_REBOOT_LATER, L"RIAVVIA PI\u00d9 TARDI"},
        {"a language without a table", MAKELANGID(LANG_ICELANDIC, SUBLANG_DEFAULT), IDS_WELCOME_INSTALL, L""},
        {"an id no table has", MAKELANGID(LANG_ENGLISH, SUBLANG_ENGLISH_US), 26, L""},
    };
    for (const Case& c : cases) {
        SETUP_PARMS sp;
        sp.hResInstance = GetModuleHandleA(NULL);
        sp.wLangID = c.wLangID;
        // The text is compared as stored: in the .NET message the %s is still unfilled, since the
        // lookup does no formatting.
        EXPECT_EQ(LoadDialogText(&sp, c.uID), std::wstring(c.pszText)) << c.name;
    }
}

namespace {

// Every language the program carries, besides English.
struct Language {
    const char* name;
    WORD wLangID;
};
// English is left out because the sweep below measures the others against it. A language added to
// the program is covered by that sweep only once it has a row here.
const Language kLanguages[] = {
    {"Arabic", MAKELANGID(LANG_ARABIC, SUBLANG_ARABIC_SAUDI_ARABIA)},
    {"Bulgarian", MAKELANGID(LANG_BULGARIAN, SUBLANG_BULGARIAN_BULGARIA)},
    {"Chinese (Simplified)", MAKELANGID(LANG_CHINESE, SUBLANG_CHINESE_SIMPLIFIED)},
    {"Chinese (Traditional)", MAKELANGID(LANG_CHINESE, SUBLANG_CHINESE_TRADITIONAL)},
    {"Croatian", MAKELANGID(LANG_CROATIAN, SUBLANG_CROATIAN_CROATIA)},
    {"Czech", MAKELANGID(LANG_CZECH, SUBLANG_CZECH_CZECH_REPUBLIC)},
    {"Danish", MAKELANGID(LANG_DANISH, SUBLANG_DANISH_DENMARK)},
    {"Dutch", MAKELANGID(LANG_DUTCH, SUBLANG_DUTCH)},
    {"Estonian", MAKELANGID(LANG_ESTONIAN, SUBLANG_ESTONIAN_ESTONIA)},
    {"Finnish", MAKELANGID(LANG_FINNISH, SUBLANG_FINNISH_FINLAND)},
    {"French", MAKELANGID(LANG_FRENCH, SUBLANG_FRENCH)},
    {"German", MAKELANGID(LANG_GERMAN, SUBLANG_GERMAN)},
    {"Greek", MAKELANGID(LANG_GREEK, SUBLANG_GREEK_GREECE)},
    {"Hebrew", MAKELANGID(LANG_HEBREW, SUBLANG_HEBREW_ISRAEL)},
    {"Hungarian", MAKELANGID(LANG_HUNGARIAN, SUBLANG_HUNGARIAN_HUNGARY)},
    {"Italian", MAKELANGID(LANG_ITALIAN, SUBLANG_ITALIAN)},
    {"Japanese", MAKELANGID(LANG_JAPANESE, SUBLANG_JAPANESE_JAPAN)},
    {"Korean", MAKELANGID(LANG_KOREAN, SUBLANG_KOREAN)},
    {"Latvian", MAKELANGID(LANG_LATVIAN, SUBLANG_LATVIAN_LATVIA)},
    {"Lithuanian", MAKELANGID(LANG_LITHUANIAN, SUBLANG_LITHUANIAN)},
    {"Norwegian", MAKELANGID(LANG_NORWEGIAN, SUBLANG_NORWEGIAN_BOKMAL)},
    {"Polish", MAKELANGID(LANG_POLISH, SUBLANG_POLISH_POLAND)},
    {"Portuguese (Brazil)", MAKELANGID(LANG_PORTUGUESE, SUBLANG_PORTUGUESE_BRAZILIAN)},
    {"Portuguese (Portugal)", MAKELANGID(LANG_PORTUGUESE, SUBLANG_PORTUGUESE)},
    {"Romanian", MAKELANGID(LANG_ROMANIAN, SUBLANG_ROMANIAN_ROMANIA)},
    {"Russian", MAKELANGID(LANG_RUSSIAN, SUBLANG_RUSSIAN_RUSSIA)},
    {"Slovak", MAKELANGID(LANG_SLOVAK, SUBLANG_SLOVAK_SLOVAKIA)},
    {"Slovenian", MAKELANGID(LANG_SLOVENIAN, SUBLANG_SLOVENIAN_SLOVENIA)},
    {"Spanish", MAKELANGID(LANG_SPANISH, SUBLANG_SPANISH_MODERN)},
    {"Swedish", MAKELANGID(LANG_SWEDISH, SUBLANG_SWEDISH)},
    {"Thai", MAKELANGID(LANG_THAI, SUBLANG_THAI_THAILAND)},
    {"Turkish", MAKELANGID(LANG_TURKISH, SUBLANG_TURKISH_TURKEY)},
    {"Ukrainian", MAKELANGID(LANG_UKRAINIAN, SUBLANG_UKRAINIAN_UKRAINE)},
};

// Counts occurrences that do not overlap, by resuming the search behind each hit. For "XXXX" in
// "XXXX XXXX" the hits are at 0 and 5, the search from 9 finds nothing, and the result is 2;
// "XXXXX" counts once. The part must not be empty, or the position would never advance and the
// loop would not end.
size_t CountOf(const std::wstring& text, const wchar_t* pszPart)
{
    size_t n = 0;
    const size_t cch = wcslen(pszPart);
    for (size_t pos = text.find(pszPart); pos != std::wstring::npos; pos = text.find(pszPart, pos + cch))
        ++n;
    return n;
}

} // namespace

// A text the English table has but a language lacks would show as an empty line in that language;
// a lost placeholder would print the device name or .NET version nowhere.
TEST(DialogTexts, EveryLanguageHasEveryEnglishTextWithItsPlaceholders)
{
    // The reference record, used for the English side of each comparison.
    SETUP_PARMS english;
    english.hResInstance = GetModuleHandleA(NULL);
    english.wLangID = MAKELANGID(LANG_ENGLISH, SUBLANG_ENGLISH_US);
    struct Placeholder {
        const wchar_t* pszPart;
        const char* name;
    };
    // Only the number of each part is compared, not its place, because word order differs between
    // languages. A bare "%" matches any printf field whatever its type, and a doubled "%%" counts
    // as two on both sides.
    const Placeholder placeholders[] = {{L"%", "printf field"}, {L"XXXX", "device name"}, {L"\n", "line break"}};
    for (const Language& language : kLanguages) {
        SETUP_PARMS sp;
        sp.hResInstance = english.hResInstance;
        sp.wLangID = language.wLangID;
        // The bounds are fixed numbers, 66 ids in all, so a text with an id above 67 is checked
        // only after the upper bound is raised. Gaps in the range, such as 26, do no harm: they
        // come back empty and take the branch below.
        for (UINT uID = 2; uID <= 67; ++uID) {
            const std::wstring csEnglish = LoadDialogText(&english, uID);
            const std::wstring csText = LoadDialogText(&sp, uID);
            // An id without an English text must be empty in the other language too, which catches
            // texts stored under a wrong id. The rest is skipped because the check for a non-empty
            // text would fail on such a gap.
            if (csEnglish.empty()) {
                EXPECT_EQ(csText, L"") << language.name << " id " << uID << " has a text English lacks";
                continue;
            }
            // A failed EXPECT does not stop the loops, so one run reports every language and id
            // with a missing text or a differing count.
            EXPECT_NE(csText, L"") << language.name << " id " << uID;
            for (const Placeholder& part : placeholders)
                EXPECT_EQ(CountOf(csText, part.pszPart), CountOf(csEnglish, part.pszPart))
                    << language.name << " id " << uID << " " << part.name;
        }
    }
}

// A run that names no language gets the user's: the system's own choice picks the table (the thread's
// user-interface language on Windows, the thread locale under Wine; the test sets both).
TEST(DialogTexts, NoLanguageTakesTheUsersOwn)
{
    struct Case {
        const char* name;
        // Given to both thread settings, so each row works whichever of the two the system
        // consults.
        LANGID uiLanguage;
        const wchar_t* pszText;
    };
    const Case cases[] = {
        {"English", MAKELANGID(LANG_ENGLISH, SUBLANG_ENGLISH_US), L"CANCEL"},
        {"German", MAKELANGID(LANG_GERMAN, SUBLANG_GERMAN), L"ABBRECHEN"},
        {"Japanese", MAKELANGID(LANG_JAPANESE, SUBLANG_JAPANESE_JAPAN), L"\u30ad\u30e3\u30f3\u30bb\u30eb"},
    };
    // Both settings belong to the thread and outlive the test, so they are saved before the first
    // change; later tests on this thread would otherwise run in Japanese, the last row's language.
    const LANGID previousUI = GetThreadUILanguage();
    const LCID previousLocale = GetThreadLocale();
    for (const Case& c : cases) {
        SetThreadUILanguage(c.uiLanguage);
        // A locale is a language id plus a sort order. With the default sort the number stays the
        // same: German, 0x0407, becomes locale 0x00000407.
        SetThreadLocale(MAKELCID(c.uiLanguage, SORT_DEFAULT));
        SETUP_PARMS sp;
        sp.hResInstance = GetModuleHandleA(NULL);
        // Zero is how a run says that it names no language; any other value would select a table
        // by itself and bypass the thread's settings.
        sp.wLangID = 0;
        // EXPECT rather than ASSERT matters here: an ASSERT would return on the first mismatch and
        // skip the two restoring calls after the loop.
        EXPECT_EQ(LoadDialogText(&sp, IDS_CANCEL), std::wstring(c.pszText)) << c.name;
    }
    SetThreadUILanguage(previousUI);
    SetThreadLocale(previousLocale);
}
