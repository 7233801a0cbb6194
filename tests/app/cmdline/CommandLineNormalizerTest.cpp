// The normal form of command lines: upper case outside quotes, one wrapping pair of quotes gone.
#include "app/cmdline/CommandLineNormalizer.h"

#include <gtest/gtest.h>

namespace {

// One line before and after normalizing, compared byte by byte, so letter case, blanks and quotes
// all matter.
struct NormalizeCase {
    const char* pszRow;
    const char* pszLine;
    const char* pszExpected;
};

// The function rewrites its argument, so every row works on a copy. A mismatch is reported by row
// name and the loop goes on.
void RunTable(const NormalizeCase* pCases, size_t nCases)
{
    for (size_t i = 0; i < nCases; ++i) {
        CString csLine = pCases[i].pszLine;
        NormalizeCommandLine(csLine);
        EXPECT_STREQ(pCases[i].pszExpected, (LPCSTR)csLine) << "row: " << pCases[i].pszRow;
    }
}

} // namespace

// The parser compares switch names exactly, so "-s" is found as "S" only after this step. An
// unclosed quote protects everything behind it, including a later "-s".
TEST(NormalizeCommandLine, UpperCaseOutsideQuotes)
{
    const NormalizeCase cases[] = {
        {"plain words", "setup -s", "SETUP -S"},
        {"blanks trimmed", "  -s -u \t ", "-S -U"},
        {"quoted value keeps its case", "-ppath=\"C:\\Mixed Case\" -s",
         "-PPATH=\"C:\\Mixed Case\" -S"},
        {"quoted path first keeps its case and its quotes", "\"C:\\My Dir\\x.ini\" -s",
         "\"C:\\My Dir\\x.ini\" -S"},
        {"unclosed quote keeps the rest", "-fname=\"Tel -s", "-FNAME=\"Tel -s"},
        {"empty line", "", ""},
        {"blanks only", "   ", ""},
        {"digits and signs unchanged", "-t=30 /l1:x", "-T=30 /L1:X"},
    };
    RunTable(cases, sizeof(cases) / sizeof(cases[0]));
}

// A quote at both ends is not enough to make a wrapping pair: in "a b" -s "c d" they belong to two
// values and must stay. The pair goes before the letters are raised, so "abc" becomes ABC, and
// blanks are trimmed inside it as well. A lone quote has no partner and stays.
TEST(NormalizeCommandLine, WrappingQuotes)
{
    const NormalizeCase cases[] = {
        {"wrapped line loses its quotes", "\"-s -u\"", "-S -U"},
        {"wrapped line with blanks inside and out", "  \" -s \"  ", "-S"},
        {"wrapped line with a quoted value inside", "\"-fname=\"Tel Audio\" -s\"",
         "-FNAME=\"Tel Audio\" -S"},
        {"wrapped line beginning with a quoted path", "\"\"C:\\My Dir\\x\" -s\"",
         "\"C:\\My Dir\\x\" -S"},
        {"quoted values at both ends are not a wrapping pair", "\"a b\" -s \"c d\"",
         "\"a b\" -S \"c d\""},
        {"a pair of quotes alone", "\"\"", ""},
        {"a single quote", "\"", "\""},
        {"one quoted word", "\"abc\"", "ABC"},
    };
    RunTable(cases, sizeof(cases) / sizeof(cases[0]));
}

TEST(NormalizeCommandLine, FollowsTheAnsiCodePage)
{
    // Byte E9 is a small e with acute, and C9 its capital, in code page 1252; elsewhere the
    // expected bytes would not hold, so the test is skipped.
    if (GetACP() != 1252)
        GTEST_SKIP() << "needs the Western European ANSI code page, this is " << GetACP();
    // A hex escape takes in every hex digit after it, so a blank or a quote has to follow \xE9
    // here.
    CString csLine = "-fname=caf\xE9 \"caf\xE9\"";
    NormalizeCommandLine(csLine);
    EXPECT_STREQ("-FNAME=CAF\xC9 \"caf\xE9\"", (LPCSTR)csLine);
}

// A second pass must change nothing, so a line may be normalized again without losing quotes that
// belong to a value. Only the two results are compared; whether the first is right is left to the
// tables above.
TEST(NormalizeCommandLine, NormalFormIsStable)
{
    const char* apszLines[] = {
        "setup -s", "\"-fname=\"Tel Audio\" -s\"", "\"a b\" -s \"c d\"", "-ppath=\"C:\\X\" -s",
    };
    for (const char* pszLine : apszLines) {
        CString csOnce = pszLine;
        NormalizeCommandLine(csOnce);
        CString csTwice = csOnce;
        NormalizeCommandLine(csTwice);
        EXPECT_STREQ((LPCSTR)csOnce, (LPCSTR)csTwice) << "line: " << pszLine;
    }
}
