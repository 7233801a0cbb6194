// The command-line parser, one table per value form and per quoting rule: what it returns, the
// value it gives and the line it leaves.
#include "app/cmdline/CCmdLineParser.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// The value out keeps this text when no occurrence is accepted.
const char kUntouched[] = "<untouched>";

// One row is one GetSwitchValue call: what goes in, then what must come out. The rows are filled
// by position, so swapping two neighbouring text fields still compiles and only shows up as a
// wrong result.
struct ParseCase {
    const char* pszRow;
    const char* pszLine;
    const char* pszSwitch;
    // Holds either a SWITCH_VALUE_ form or a plain number, which is the largest value accepted:
    // with 200, "-T=200" passes and "-T=201" does not. A negative number that names no form, such
    // as -7, rejects the value.
    int nValueForm;
    // TRUE goes on through later occurrences and keeps the last accepted value. FALSE stops at the
    // first one found, even a rejected one: "-FNAME=A -FNAME=B" gives "A" and leaves "-FNAME=B".
    BOOL bAll;
    BOOL bExpected;
    const char* pszValue;   // expected value out
    // An accepted occurrence is cut out with its value, a rejected one stays. Blanks count in the
    // comparison, so "-A -S -B" must become "-A -B" with a single blank.
    const char* pszRest;    // expected line afterwards
};

// The checks are EXPECT ones, so a failing row is reported under its name and the rows after it
// still run. The keyword flag holds for the whole table, which is why keyword rows need a table of
// their own.
void RunTable(const ParseCase* pCases, size_t nCases, BOOL bKeywordForm)
{
    // One parser serves all rows, so anything a call left behind in it could show up in a later
    // row.
    CCmdLineParser parser;
    for (size_t i = 0; i < nCases; ++i) {
        const ParseCase& c = pCases[i];
        // The call edits the line in place, so the row's text is copied first.
        CString csLine = c.pszLine;
        // Starting from a marker tells an accepted empty value, which gives "", from a rejected
        // switch, which must not write the value at all.
        CString csValue = kUntouched;
        BOOL bRet = parser.GetSwitchValue(csLine, c.pszSwitch, c.nValueForm, csValue, c.bAll,
                                          bKeywordForm);
        // BOOL is an integer and is compared exactly: a nonzero result other than TRUE fails the
        // row.
        EXPECT_EQ(c.bExpected, bRet) << "row: " << c.pszRow;
        EXPECT_STREQ(c.pszValue, (LPCSTR)csValue) << "row: " << c.pszRow;
        EXPECT_STREQ(c.pszRest, (LPCSTR)csLine) << "row: " << c.pszRow;
    }
}

// Passed as the value form, so it acts as an upper limit for rows that are not about the limit
// itself.
const int kTimeOutMax = 268435455;

} // namespace

// A flag is accepted only when nothing follows its name that would count as a value. The name
// matches as a prefix, so looking for "S" also stops at "-SETUP_FOR_MSI_APP_MODE_UNINSTALL=x",
// where the rest of the word is the value and the flag is rejected. The search then reaches a
// later "-S" only if all occurrences are asked for. A word after a blank is a value too, so "-S B"
// is no flag.
TEST(CmdLineParser, FlagForm)
{
    const ParseCase cases[] = {
        {"bare flag", "-S", "S", SWITCH_VALUE_NONE, TRUE, TRUE, "", ""},
        {"slash flag", "/S", "S", SWITCH_VALUE_NONE, FALSE, TRUE, "", ""},
        {"flag between others", "-A -S -B", "S", SWITCH_VALUE_NONE, TRUE, TRUE, "", "-A -B"},
        {"flag at the end", "-A -S", "S", SWITCH_VALUE_NONE, TRUE, TRUE, "", "-A"},
        {"flag with a value is rejected and stays", "-DDIFX=1", "DDIFX", SWITCH_VALUE_NONE, FALSE,
         FALSE, kUntouched, "-DDIFX=1"},
        {"later bare flag still found", "-DDIFX=1 -DDIFX", "DDIFX", SWITCH_VALUE_NONE, TRUE, TRUE,
         "", "-DDIFX=1"},
        {"longer switch is not the flag", "-SETUP_FOR_MSI_APP_MODE_UNINSTALL=x -S", "S",
         SWITCH_VALUE_NONE, TRUE, TRUE, "", "-SETUP_FOR_MSI_APP_MODE_UNINSTALL=x"},
        {"first occurrence only: rejected ends the search",
         "-SETUP_FOR_MSI_APP_MODE_UNINSTALL=x -S", "S", SWITCH_VALUE_NONE, FALSE, FALSE,
         kUntouched, "-SETUP_FOR_MSI_APP_MODE_UNINSTALL=x -S"},
        {"flag followed by a word takes it as value", "-S B", "S", SWITCH_VALUE_NONE, TRUE, FALSE,
         kUntouched, "-S B"},
        {"every occurrence removed", "-NR -A -NR", "NR", SWITCH_VALUE_NONE, TRUE, TRUE, "", "-A"},
        {"leading blanks do not hide the next occurrence", "   -S   -S", "S", SWITCH_VALUE_NONE,
         TRUE, TRUE, "", ""},
        {"absent switch", "-U -S", "X", SWITCH_VALUE_NONE, TRUE, FALSE, kUntouched, "-U -S"},
        {"empty line", "", "S", SWITCH_VALUE_NONE, TRUE, FALSE, kUntouched, ""},
        {"case is compared exactly", "-s", "S", SWITCH_VALUE_NONE, TRUE, FALSE, kUntouched, "-s"},
        {"empty switch name", "-A -B", "", SWITCH_VALUE_OPTIONAL, TRUE, FALSE, kUntouched, "-A -B"},
    };
    RunTable(cases, sizeof(cases) / sizeof(cases[0]), FALSE);
}

// The forms differ in what an empty value means: the required form rejects it, the optional one
// returns "", and the all-if-empty one returns "ALL", also for "-C=" with nothing behind the sign.
// A rejected occurrence does not spoil a later one: "-IT -IT=X" gives "X" and leaves "-IT".
TEST(CmdLineParser, RequiredOptionalAndAllForms)
{
    const ParseCase cases[] = {
        {"required, empty", "-IT", "IT", SWITCH_VALUE_REQUIRED, TRUE, FALSE, kUntouched, "-IT"},
        {"required, given", "-IT=TASKS2 -S", "IT", SWITCH_VALUE_REQUIRED, TRUE, TRUE, "TASKS2",
         "-S"},
        {"optional, empty", "-PRE -S", "PRE", SWITCH_VALUE_OPTIONAL, TRUE, TRUE, "", "-S"},
        {"optional, given", "-PRE=FORCE,1", "PRE", SWITCH_VALUE_OPTIONAL, TRUE, TRUE, "FORCE,1",
         ""},
        {"optional, quoted empty", "-FNAME=\"\"", "FNAME", SWITCH_VALUE_OPTIONAL, TRUE, TRUE, "",
         ""},
        {"all-if-empty, alone", "-C", "C", SWITCH_VALUE_ALL_IF_EMPTY, TRUE, TRUE, "ALL", ""},
        {"all-if-empty, equals only", "-C= -S", "C", SWITCH_VALUE_ALL_IF_EMPTY, TRUE, TRUE, "ALL",
         "-S"},
        {"all-if-empty, given", "-C=MEDIA", "C", SWITCH_VALUE_ALL_IF_EMPTY, TRUE, TRUE, "MEDIA",
         ""},
        {"last accepted value wins", "-FNAME=A -FNAME=B", "FNAME", SWITCH_VALUE_REQUIRED, TRUE,
         TRUE, "B", ""},
        {"first occurrence only", "-FNAME=A -FNAME=B", "FNAME", SWITCH_VALUE_REQUIRED, FALSE,
         TRUE, "A", "-FNAME=B"},
        {"rejected occurrence stays, accepted goes", "-IT -IT=X", "IT", SWITCH_VALUE_REQUIRED,
         TRUE, TRUE, "X", "-IT"},
        {"unknown negative form rejects", "-IT=X", "IT", -7, TRUE, FALSE, kUntouched, "-IT=X"},
    };
    RunTable(cases, sizeof(cases) / sizeof(cases[0]), FALSE);
}

// The limit is checked against the leading digits, but the value comes back whole: with limit 100,
// "12abc" passes as "12abc" and "120abc" fails. Text without leading digits and a missing value
// are accepted, so a caller can't count on getting a number. Zero is rejected however many zeros
// are written, and a number too large for an integer must count as above the limit instead of
// wrapping into range.
TEST(CmdLineParser, NumberForm)
{
    const ParseCase cases[] = {
        {"small number", "-T=5", "T", kTimeOutMax, TRUE, TRUE, "5", ""},
        {"zero is rejected", "-T=0", "T", kTimeOutMax, TRUE, FALSE, kUntouched, "-T=0"},
        {"zeros are rejected", "-T=000", "T", kTimeOutMax, TRUE, FALSE, kUntouched, "-T=000"},
        {"no digits is accepted", "-T=abc", "T", kTimeOutMax, TRUE, TRUE, "abc", ""},
        {"no value is accepted", "-T", "T", kTimeOutMax, TRUE, TRUE, "", ""},
        {"at the limit", "-T=200", "T", 200, TRUE, TRUE, "200", ""},
        {"above the limit", "-T=201", "T", 200, TRUE, FALSE, kUntouched, "-T=201"},
        {"leading digits count", "-T=12abc", "T", 100, TRUE, TRUE, "12abc", ""},
        {"leading digits above the limit", "-T=120abc", "T", 100, TRUE, FALSE, kUntouched,
         "-T=120abc"},
        {"overflowing number is above any limit", "-T=99999999999999999999", "T", kTimeOutMax,
         TRUE, FALSE, kUntouched, "-T=99999999999999999999"},
        {"zero then a good value", "-T=0 -T=7", "T", kTimeOutMax, TRUE, TRUE, "7", "-T=0"},
        {"limit zero rejects every number", "-2=1", "2", 0, TRUE, FALSE, kUntouched, "-2=1"},
    };
    RunTable(cases, sizeof(cases) / sizeof(cases[0]), FALSE);
}

// Equals, colon and blank all separate name and value, and a second sign, as in "==" or "=:", is
// skipped as well. A blank after the equals sign belongs to the value, so "-I= a" gives " a".
// Outside quotes a minus or slash ends the value even inside a word: "Tel-Audio" gives "Tel" and
// leaves "-Audio".
TEST(CmdLineParser, SeparatorsAndValueEnd)
{
    // The dash spelling is looked for before the slash one, whatever their order in the line:
    // "/I=a -I=b" gives "b" and "/I=a" stays, even when every occurrence is asked for.
    const ParseCase cases[] = {
        {"equals", "-I=a", "I", SWITCH_VALUE_REQUIRED, TRUE, TRUE, "a", ""},
        {"slash", "/I=a", "I", SWITCH_VALUE_REQUIRED, TRUE, TRUE, "a", ""},
        {"colon", "-I:a", "I", SWITCH_VALUE_REQUIRED, TRUE, TRUE, "a", ""},
        {"blank", "-I a", "I", SWITCH_VALUE_REQUIRED, TRUE, TRUE, "a", ""},
        {"double equals", "-I==a", "I", SWITCH_VALUE_REQUIRED, TRUE, TRUE, "a", ""},
        {"equals colon", "-I=:a", "I", SWITCH_VALUE_REQUIRED, TRUE, TRUE, "a", ""},
        {"blank after equals stays", "-I= a", "I", SWITCH_VALUE_REQUIRED, TRUE, TRUE, " a", ""},
        {"value ends at the next switch", "-I=a b -S", "I", SWITCH_VALUE_REQUIRED, TRUE, TRUE,
         "a b", "-S"},
        {"minus inside a value ends it", "-FNAME=Tel-Audio", "FNAME", SWITCH_VALUE_REQUIRED,
         TRUE, TRUE, "Tel", "-Audio"},
        {"slash inside a value ends it", "-L=C:\\x/y", "L", SWITCH_VALUE_REQUIRED, TRUE, TRUE,
         "C:\\x", "/y"},
        {"dash kind is tried before slash kind", "/I=a -I=b", "I", SWITCH_VALUE_REQUIRED, FALSE,
         TRUE, "b", "/I=a"},
        {"slash kind left of a dash kind is not reached", "/I=a -I=b", "I", SWITCH_VALUE_REQUIRED,
         TRUE, TRUE, "b", "/I=a"},
        {"slash kind alone, every occurrence", "/I=a /I=b", "I", SWITCH_VALUE_REQUIRED, TRUE,
         TRUE, "b", ""},
        {"prefix of a longer switch", "-SSERVICE1=Svc", "S", SWITCH_VALUE_OPTIONAL, FALSE, TRUE,
         "SERVICE1=Svc", ""},
    };
    RunTable(cases, sizeof(cases) / sizeof(cases[0]), FALSE);
}

// A quote closes a value that began with one only if the line's end or a switch follows, with or
// without blanks between. In "Say "Hi" now" the inner quotes are followed by text and stay in the
// value. For the same reason -FNAME="x" y -S does not end after x: no later quote closes it, so
// the value runs to the end as x" y -S.
TEST(CmdLineParser, QuotingRules)
{
    // Blanks just inside the quotes are trimmed, unlike the blank after an equals sign in an
    // unquoted value. Quotes that begin in the middle of a value are kept, yet still hide a minus
    // between them.
    const ParseCase cases[] = {
        {"quoted value keeps its minus", "-FNAME=\"Tel-Audio\"", "FNAME", SWITCH_VALUE_REQUIRED,
         TRUE, TRUE, "Tel-Audio", ""},
        {"quoted value with blanks, then a switch", "-FNAME=\"Tel Audio\" -S", "FNAME",
         SWITCH_VALUE_REQUIRED, TRUE, TRUE, "Tel Audio", "-S"},
        {"switch inside quotes is not seen", "-PPATH=\"C:\\A -S B\" -S", "S", SWITCH_VALUE_NONE,
         TRUE, TRUE, "", "-PPATH=\"C:\\A -S B\""},
        {"only a quoted switch", "-PPATH=\"C:\\A -S B\"", "S", SWITCH_VALUE_NONE, TRUE, FALSE,
         kUntouched, "-PPATH=\"C:\\A -S B\""},
        {"quoted path with a switch inside", "-PPATH=\"C:\\A -S B\" -S", "PPATH",
         SWITCH_VALUE_REQUIRED, TRUE, TRUE, "C:\\A -S B", "-S"},
        {"inner quotes followed by text stay", "-FNAME=\"Say \"Hi\" now\" -S", "FNAME",
         SWITCH_VALUE_REQUIRED, TRUE, TRUE, "Say \"Hi\" now", "-S"},
        {"closing quote followed by blanks and the end", "-YORNAME=\"My Product\"   ", "YORNAME",
         SWITCH_VALUE_REQUIRED, TRUE, TRUE, "My Product", ""},
        {"closing quote followed by a slash switch", "-YORNAME=\"A B\"/S", "YORNAME",
         SWITCH_VALUE_REQUIRED, TRUE, TRUE, "A B", "/S"},
        {"colon and quotes", "-L:\"C:\\logs\\x.log\"", "L", SWITCH_VALUE_REQUIRED, TRUE, TRUE,
         "C:\\logs\\x.log", ""},
        {"blanks inside quotes are trimmed", "-FNAME=\"  Tel  \"", "FNAME",
         SWITCH_VALUE_REQUIRED, TRUE, TRUE, "Tel", ""},
        {"unclosed quote runs to the end", "-FNAME=\"Tel -S", "FNAME", SWITCH_VALUE_REQUIRED,
         TRUE, TRUE, "Tel -S", ""},
        {"quote in the middle of a value", "-FNAME=Tel\"x -y\" -S", "FNAME",
         SWITCH_VALUE_REQUIRED, TRUE, TRUE, "Tel\"x -y\"", "-S"},
        {"quoted switch name is not a switch", "-FNAME=\"-U\"", "U", SWITCH_VALUE_NONE, TRUE,
         FALSE, kUntouched, "-FNAME=\"-U\""},
        {"quoted values around the switch", "\"a b\" -S \"c d\"", "S", SWITCH_VALUE_NONE, TRUE,
         FALSE, kUntouched, "\"a b\" -S \"c d\""},
        {"quoted values around a valued switch", "\"a b\" -I=x \"c d\"", "I",
         SWITCH_VALUE_REQUIRED, TRUE, TRUE, "x \"c d\"", "\"a b\""},
        // Finding a switch keeps the quotes as reading a value does: what the value before it
        // leaves is seen, what it swallows is not, whichever of the two is read first.
        {"odd quotes in the value before a switch", "-PRODCODE=\"a\"b\" -U -I=x", "U", SWITCH_VALUE_NONE,
         TRUE, TRUE, "", "-PRODCODE=\"a\"b\" -I=x"},
        {"the value before it with odd quotes", "-PRODCODE=\"a\"b\" -U -I=x", "PRODCODE",
         SWITCH_VALUE_OPTIONAL, TRUE, TRUE, "a\"b", "-U -I=x"},
        {"a switch the value before it swallows", "-FNAME=\"x\" y -S", "S", SWITCH_VALUE_NONE, TRUE, FALSE,
         kUntouched, "-FNAME=\"x\" y -S"},
        {"the value that swallows it", "-FNAME=\"x\" y -S", "FNAME", SWITCH_VALUE_REQUIRED, TRUE, TRUE,
         "x\" y -S", ""},
    };
    RunTable(cases, sizeof(cases) / sizeof(cases[0]), FALSE);
}

// A keyword needs no dash, but it must begin a word and have an equals sign after it, with blanks
// allowed before the sign. Its value ends before the next such keyword, not at a minus or a blank,
// so paths like C:\a-b\x.log and C:\my logs\x.log come through whole without quotes.
TEST(CmdLineParser, KeywordForm)
{
    // Taking a keyword from the middle leaves the blanks on both sides, hence the two blanks in
    // the rest of the "three keywords" row. A leading dash is removed along with the keyword.
    const ParseCase cases[] = {
        {"folder ends before the next keyword", "EXTRACTDRIVERS=D:\\x FORCE=TRUE",
         "EXTRACTDRIVERS", SWITCH_VALUE_OPTIONAL, FALSE, TRUE, "D:\\x", "FORCE=TRUE"},
        {"FORCE after a folder", "EXTRACTDRIVERS=D:\\x FORCE=TRUE", "FORCE",
         SWITCH_VALUE_OPTIONAL, FALSE, TRUE, "TRUE", "EXTRACTDRIVERS=D:\\x"},
        {"blanks around equals are trimmed", "LOGFILE = C:\\x.log EXTRACTDRIVERS=D:\\y",
         "LOGFILE", SWITCH_VALUE_OPTIONAL, FALSE, TRUE, "C:\\x.log", "EXTRACTDRIVERS=D:\\y"},
        {"several blanks before equals", "LOGFILE   =   C:\\x.log", "LOGFILE",
         SWITCH_VALUE_OPTIONAL, FALSE, TRUE, "C:\\x.log", ""},
        {"without a following keyword the value runs to the end", "LOGFILE=C:\\my logs\\x.log",
         "LOGFILE", SWITCH_VALUE_OPTIONAL, FALSE, TRUE, "C:\\my logs\\x.log", ""},
        {"minus does not end a keyword value", "LOGFILE=C:\\a-b\\x.log FORCE=1", "LOGFILE",
         SWITCH_VALUE_OPTIONAL, FALSE, TRUE, "C:\\a-b\\x.log", "FORCE=1"},
        {"keyword inside a word is not a keyword", "EXTRACTDRIVERS=D:\\MYLOGFILE=1\\x",
         "EXTRACTDRIVERS", SWITCH_VALUE_OPTIONAL, FALSE, TRUE, "D:\\MYLOGFILE=1\\x", ""},
        {"keyword word without equals is text", "EXTRACTDRIVERS=D:\\My LOGFILE dir",
         "EXTRACTDRIVERS", SWITCH_VALUE_OPTIONAL, FALSE, TRUE, "D:\\My LOGFILE dir", ""},
        {"empty keyword value", "EXTRACTDRIVERS= FORCE=1", "EXTRACTDRIVERS",
         SWITCH_VALUE_OPTIONAL, FALSE, TRUE, "", "FORCE=1"},
        {"name must stand alone", "XEXTRACTDRIVERS=1", "EXTRACTDRIVERS", SWITCH_VALUE_OPTIONAL,
         FALSE, FALSE, kUntouched, "XEXTRACTDRIVERS=1"},
        {"quoted folder with blanks", "FORCE=TRUE LOGFILE=\"C:\\a b\\x.log\"", "LOGFILE",
         SWITCH_VALUE_OPTIONAL, FALSE, TRUE, "C:\\a b\\x.log", "FORCE=TRUE"},
        {"quoted keyword is not seen", "LOGFILE=\"FORCE=1 x\"", "FORCE", SWITCH_VALUE_OPTIONAL,
         FALSE, FALSE, kUntouched, "LOGFILE=\"FORCE=1 x\""},
        {"keyword written as a switch", "-LOGFILE=C:\\x.log", "LOGFILE", SWITCH_VALUE_OPTIONAL,
         FALSE, TRUE, "C:\\x.log", ""},
        {"three keywords", "FORCE=1 LOGFILE=C:\\l.log EXTRACTDRIVERS=D:\\d", "LOGFILE",
         SWITCH_VALUE_OPTIONAL, FALSE, TRUE, "C:\\l.log", "FORCE=1  EXTRACTDRIVERS=D:\\d"},
        {"keyword absent", "FORCE=1", "LOGFILE", SWITCH_VALUE_OPTIONAL, FALSE, FALSE, kUntouched,
         "FORCE=1"},
    };
    RunTable(cases, sizeof(cases) / sizeof(cases[0]), TRUE);
}

// Several calls share one line, each working on what the one before left, so a cut that took too
// much or too little would break a later step.
TEST(CmdLineParser, ParsingSwitchBySwitchLeavesOnlyUnknownText)
{
    CCmdLineParser parser;
    CString csLine = "-S -FNAME=\"Tel Audio\" -GDSO -T=30 -U";
    CString csValue;
    // The keyword argument is left out here and below, so its default applies. The quoted blank
    // must not end the value, and the line becomes "-S -GDSO -T=30 -U".
    EXPECT_TRUE(parser.GetSwitchValue(csLine, "FNAME", SWITCH_VALUE_REQUIRED, csValue, TRUE));
    EXPECT_STREQ("Tel Audio", (LPCSTR)csValue);
    EXPECT_TRUE(parser.GetSwitchValue(csLine, "T", kTimeOutMax, csValue, TRUE));
    EXPECT_STREQ("30", (LPCSTR)csValue);
    EXPECT_TRUE(parser.GetSwitchValue(csLine, "U", SWITCH_VALUE_NONE, csValue, TRUE));
    // The S inside "-GDSO" must not match, because a name has to follow the dash directly.
    EXPECT_TRUE(parser.GetSwitchValue(csLine, "S", SWITCH_VALUE_NONE, csValue, TRUE));
    // "G" does match the start of "-GDSO", but the remaining "DSO" counts as a value, so the flag
    // is rejected and the text stays in the line.
    EXPECT_FALSE(parser.GetSwitchValue(csLine, "G", SWITCH_VALUE_NONE, csValue, TRUE));
    EXPECT_STREQ("-GDSO", (LPCSTR)csLine);
}
