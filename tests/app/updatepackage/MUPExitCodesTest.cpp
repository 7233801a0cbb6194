// The update frameworks' exit codes: one table of result words, codes and update-log texts.
#include "app/updatepackage/MUPExitCodes.h"
#include "app/updatepackage/SetupMUP.h"

#include <gtest/gtest.h>

#include <string>

// Checks that result words become the update framework's exit codes and log texts. One table of
// cases drives the CSetupMUP method, the free function and its DWORD form, which must agree, and
// the text is looked up from the translated code, not from the word. A second test translates
// results again, because a second pass must change nothing.
struct ExitCodeCase {
    const char* name;
    int nRetVal;
    int nExitCode;
    const char* pszLogText;
};

TEST(MUPExitCodes, EachResultWordHasItsCodeAndText)
{
    // A word is matched as a whole, not bit by bit: 0x101 holds the listed 0x100 and 0x1 but
    // passes through unchanged, with the general error text.
    const ExitCodeCase cases[] = {
        {"success", 0, 0, "Execution Successfull\n"},
        {"failure", 0x1, 1603, "Execution Error\n"},
        {"downgrade refused", 0x100, 3, "Execution Error\n"},
        {"hard error", 0x200, 4, "Execution Error: Hard Error\n"},
        {"no device", 0x800, 1633, "Execution Error: Install Platform Unsupported\n"},
        {"rebooting", 0x1000, 1641, "System Rebooting\n"},
        {"password", 0x2000, 7, "Execution Error: Password Required\n"},
        {"no downgrade", 0x4000, 8, "Execution Error: No Downgrade\n"},
        {"reboot pending", 0x8000, 9, "Reboot Update Pending\n"},
        {"unknown product", 0x10000, 1605, "Execution Error: Unknown Product\n"},
        {"unknown option", 0x20000, 1608, "Execution Error: Unknown Option\n"},
        {"reboot required", 3010, 3010, "Reboot Required\n"},
        {"two listed bits", 0x101, 0x101, "Execution Error\n"},
        {"an already translated code", 1603, 1603, "Execution Error\n"},
        {"the restart bit alone", 0x400, 0x400, "Execution Error\n"},
        {"a negative word", -1, -1, "Execution Error\n"},
    };
    CSetupMUP mup;
    for (const ExitCodeCase& c : cases) {
        EXPECT_EQ(c.nExitCode, mup.TranslateRetVal(c.nRetVal)) << c.name;
        EXPECT_STREQ(c.pszLogText, GetMUPResultText(TranslateMUPRetVal(c.nRetVal))) << c.name;
        EXPECT_EQ(static_cast<DWORD>(c.nExitCode), TranslateMUPRetValWord(static_cast<DWORD>(c.nRetVal))) << c.name;
    }
}

TEST(MUPExitCodes, TranslatingTwiceEqualsTranslatingOnce)
{
    for (int i = 0; i < g_nMUPExitCodes; ++i) {
        const int nOnce = TranslateMUPRetVal(g_MUPExitCodes[i].nRetVal);
        EXPECT_EQ(nOnce, TranslateMUPRetVal(nOnce)) << "row " << i;
    }
    // The step 0x41 (65) varies the low bits as well as the high ones. No power of two is a
    // multiple of 65, so the sweep meets no single-bit word; the loop over the table covers the
    // listed ones.
    for (int nWord = 0; nWord <= 0x40000; nWord += 0x41) {
        const int nOnce = TranslateMUPRetVal(nWord);
        ASSERT_EQ(nOnce, TranslateMUPRetVal(nOnce)) << "word " << nWord;
    }
}
