// The dialogs' texts in the run's language: the language's own table, and no text at all for a
// language the program has no table for.
#include "app/DialogTexts.h"
#include "app/SetupResources.h"

#include <gtest/gtest.h>

// Each row sets a language and a text id and compares the loaded text as a std::wstring, so
// characters are compared and not pointers. The last two rows are the two ways to find nothing:
// Japanese has no table at all, and the English table has no id 26; both must give an empty text.
TEST(DialogTexts, EachLanguageHasItsOwnTextAndAMissingOneGivesNone)
{
    struct Case {
        const char* name;
        WORD wLangID;
        UINT uID;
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
        {"a language without a table", MAKELANGID(LANG_JAPANESE, SUBLANG_DEFAULT), IDS_WELCOME_INSTALL, L""},
        {"an id no table has", MAKELANGID(LANG_ENGLISH, SUBLANG_ENGLISH_US), 26, L""},
    };
    for (const Case& c : cases) {
        SETUP_PARMS sp;
        // A null name gives the handle of the running program, so the text tables must be linked
        // into the test program itself.
        sp.hResInstance = GetModuleHandleA(NULL);
        sp.wLangID = c.wLangID;
        EXPECT_EQ(LoadDialogText(&sp, c.uID), std::wstring(c.pszText)) << c.name;
    }
}
