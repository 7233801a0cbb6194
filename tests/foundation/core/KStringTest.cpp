/*
 * Checks KString through what a caller can see: the text, the recorded length and the pointers it
 * hands out. Many tests walk a table of rows in which a fresh string gets its starting text
 * through Assign, one operation runs, and GetText and GetLength are compared with the expected
 * result. The length normally equals the strlen of the text, but Reserve can set the two apart.
 * Other tests follow state from one call to the next: whether buffers exist yet, whether Left
 * returned the text itself or its scratch buffer, and whether a source inside the string's own
 * buffers survives.
 */
#include "foundation/core/KString.h"

#include <gtest/gtest.h>

#include <string>
#include <type_traits>

// Checked at compile time, so a KString that becomes copyable stops the build before a test can
// run.
static_assert(!std::is_copy_constructible<KString>::value, "KString copies go through Assign");
static_assert(!std::is_copy_assignable<KString>::value, "KString copies go through Assign");

TEST(KString, NewStringHasNoBuffersAndAnEmptyText)
{
    KString ks;
    EXPECT_FALSE(ks.HasBuffers());
    EXPECT_EQ(ks.GetLength(), 0u);
    // EXPECT_STREQ tells NULL from an empty text, so a string without buffers must still hand out
    // a readable, zero-terminated one.
    EXPECT_STREQ(ks.GetText(), "");
    EXPECT_STREQ(ks.Left(0), "");
}

TEST(KString, AssignCopiesTheTextAndItsLength)
{
    struct Row { const char* name; const char* before; const char* text; const char* result; };
    const Row rows[] = {
        {"into a new string", NULL, "HKLM", "HKLM"},
        {"shorter over longer", "abcdefgh", "xyz", "xyz"},
        {"longer over shorter", "ab", "a much longer text", "a much longer text"},
        {"empty over a text", "abc", "", ""},
        {"NULL over a text", "abc", NULL, ""},
        {"empty into a new string", NULL, "", ""},
    };
    for (const Row& row : rows) {
        KString ks;
        // NULL here means no first Assign at all, so the row starts without buffers; an empty text
        // would already have made them.
        if (row.before != NULL) {
            ks.Assign(row.before);
        }
        ks.Assign(row.text);
        EXPECT_STREQ(ks.GetText(), row.result) << row.name;
        EXPECT_EQ(ks.GetLength(), strlen(row.result)) << row.name;
        // Assigning NULL or an empty text makes buffers too, so HasBuffers does not tell whether
        // there is any text.
        EXPECT_TRUE(ks.HasBuffers()) << row.name;
    }
}

TEST(KString, AppendJoinsTextsAndGrowsTheLength)
{
    struct Row { const char* name; const char* before; const char* added; const char* result; };
    const Row rows[] = {
        {"to a new string", NULL, "abc", "abc"},
        {"to a text", "abc", "def", "abcdef"},
        {"after an empty Assign", "", "xyz", "xyz"},
        {"an empty text", "abc", "", "abc"},
        {"NULL", "abc", NULL, "abc"},
    };
    for (const Row& row : rows) {
        KString ks;
        if (row.before != NULL) {
            ks.Assign(row.before);
        }
        // The lengths add up, 3 + 3 = 6 for "abc" and "def". NULL adds nothing here, while in
        // Assign it empties the string.
        ks.Append(row.added);
        EXPECT_STREQ(ks.GetText(), row.result) << row.name;
        EXPECT_EQ(ks.GetLength(), strlen(row.result)) << row.name;
    }
}

TEST(KString, AppendingToALongTextManyTimesKeepsEveryPiece)
{
    KString ks;
    std::string expected;
    // The pieces are 7, 8 or 9 characters long, 10 * 7 + 90 * 8 + 200 * 9 = 2590 in all, so the
    // buffer has to grow while it holds text that must be kept.
    for (int i = 0; i < 300; ++i) {
        std::string piece = "piece" + std::to_string(i) + ";";
        ks.Append(piece.c_str());
        expected += piece;
    }
    EXPECT_EQ(std::string(ks.GetText()), expected);
    EXPECT_EQ(ks.GetLength(), expected.size());
}

TEST(KString, CopiesFromItsOwnBuffersAreSafe)
{
    KString ks;
    ks.Assign("abcdef");
    // The source is the very buffer that has to grow. Freeing or changing it before the source is
    // copied would lose the second "abcdef".
    ks.Append(ks.GetText());
    EXPECT_STREQ(ks.GetText(), "abcdefabcdef");
    // Left(3) is below the length 6, so this source lies in the scratch buffer and not in the
    // text.
    ks.Assign(ks.Left(3));
    EXPECT_STREQ(ks.GetText(), "abc");
    // Source and target overlap by one character: "bc" moves to the front of the buffer it is read
    // from.
    ks.Assign(ks.GetText() + 1);
    EXPECT_STREQ(ks.GetText(), "bc");
    // The replacement is the whole text "bc", so it must be read in full before the "b" in it is
    // overwritten: "bc" + "c" gives "bcc".
    ks.Replace("b", ks.GetText());
    EXPECT_STREQ(ks.GetText(), "bcc");
}

TEST(KString, ReserveShrinkingKeepsTextAndBuffersAndGrowingEmptiesThem)
{
    KString ks;
    ks.Assign("abcdef");
    const char* pszBefore = ks.GetText();
    // Shrinking changes only the recorded length: the characters stay, with no zero written at
    // position 2, and pointers taken earlier still hold. Growing past the length, as below, gives
    // an empty text with the length already at 40.
    ks.Reserve(2);
    EXPECT_EQ(ks.GetLength(), 2u);
    EXPECT_EQ(ks.GetText(), pszBefore);
    EXPECT_STREQ(ks.GetText(), "abcdef");

    ks.Reserve(40);
    EXPECT_EQ(ks.GetLength(), 40u);
    EXPECT_STREQ(ks.GetText(), "");

    // A text longer than the recorded length still fits when more is appended.
    KString ksLong;
    ksLong.Assign("0123456789");
    ksLong.Reserve(1);
    // The text has 10 characters but the recorded length is 1. Append joins at the real end, which
    // needs 13 characters and the zero, while the length becomes 1 + 3 = 4; room reckoned from the
    // length alone would be too small.
    ksLong.Append("abc");
    EXPECT_STREQ(ksLong.GetText(), "0123456789abc");
    EXPECT_EQ(ksLong.GetLength(), 4u);
}

TEST(KString, MakeUpperChangesOnlyTheLettersAToZ)
{
    KString ks;
    // The last two bytes are letters in some ANSI code pages, and a conversion that follows the
    // locale could change them. The length is 8 + 1 + 13 + 1 + 2 = 25 bytes.
    ks.Assign("system32\\Drivers_x.SYS \xe4\xf6");  // text, no folder
    ks.MakeUpper();
    EXPECT_STREQ(ks.GetText(), "SYSTEM32\\DRIVERS_X.SYS \xe4\xf6");  // text, no folder
    EXPECT_EQ(ks.GetLength(), 25u);
}

TEST(KString, LeftGivesTheTextItselfOrAPrefixInTheScratchBuffer)
{
    struct Row { const char* name; const char* text; DWORD n; const char* result; bool itself; };
    const Row rows[] = {
        {"n equal to the length", "abcdef", 6, "abcdef", true},
        {"n above the length", "abcdef", 100, "abcdef", true},
        {"n below the length", "abcdef", 3, "abc", false},
        {"n zero", "abcdef", 0, "", false},
        {"n one", "abcdef", 1, "a", false},
    };
    for (const Row& row : rows) {
        KString ks;
        ks.Assign(row.text);
        LPCSTR pszLeft = ks.Left(row.n);
        EXPECT_STREQ(pszLeft, row.result) << row.name;
        // Compares the pointers, not the characters. From n = length upwards Left returns the text
        // without copying; below that, even for 0, it returns the scratch buffer and leaves the
        // text uncut.
        EXPECT_EQ(pszLeft == ks.GetText(), row.itself) << row.name;
        EXPECT_STREQ(ks.GetText(), row.text) << row.name;
        EXPECT_EQ(ks.GetLength(), strlen(row.text)) << row.name;
    }
}

TEST(KString, LeftAfterALongerPrefixLeavesNothingOfIt)
{
    KString ks;
    ks.Assign("abcdefgh");
    // Leaves "abcdef" in the scratch buffer. The next call must end its own two characters with a
    // zero, or the old "cdef" would show behind them.
    ks.Left(6);
    EXPECT_STREQ(ks.Left(2), "ab");
}

TEST(KString, TrimLeftThenTrimRightDropBlanksAndTabsAtTheEnds)
{
    struct Row { const char* name; const char* text; const char* result; };
    const Row rows[] = {
        {"blanks and tabs only", " \t \t  ", ""},
        {"both ends", "\t  key = value \t ", "key = value"},
        {"inner blanks and tabs stay", "a \t b", "a \t b"},
        {"nothing to trim", "abc", "abc"},
        {"empty", "", ""},
        {"other white space stays", "\r\nabc\n", "\r\nabc\n"},
    };
    for (const Row& row : rows) {
        KString ks;
        ks.Assign(row.text);
        // A text of blanks and tabs alone is used up by TrimLeft, so TrimRight must also cope with
        // an empty text and not step back before its start.
        ks.TrimLeft();
        ks.TrimRight();
        EXPECT_STREQ(ks.GetText(), row.result) << row.name;
        EXPECT_EQ(ks.GetLength(), strlen(row.result)) << row.name;
    }
}

TEST(KString, DeleteRemovesARangeInsideTheText)
{
    struct Row { const char* name; const char* text; DWORD pos; DWORD count; const char* result; };
    // A range that does not fit is refused whole and not shortened: 5 + 3 = 8 is beyond 7, so
    // nothing goes, while 4 + 3 = 7 just fits. In 32 bits 2 + 0xFFFFFFFF and 0xFFFFFFFE + 3 both
    // wrap to 1, so a plain check of the sum against the length would let them through.
    const Row rows[] = {
        {"inside", "abcdefg", 2, 3, "abfg"},
        {"beyond the end", "abcdefg", 5, 3, "abcdefg"},
        {"up to the end", "abcdefg", 4, 3, "abcd"},
        {"all", "abcdefg", 0, 7, ""},
        {"count zero at the end", "abcdefg", 7, 0, "abcdefg"},
        {"position beyond the end", "abcdefg", 8, 0, "abcdefg"},
        {"count that wraps around", "abcdefg", 2, 0xFFFFFFFF, "abcdefg"},
        {"position that wraps around", "abcdefg", 0xFFFFFFFE, 3, "abcdefg"},
    };
    for (const Row& row : rows) {
        KString ks;
        ks.Assign(row.text);
        // Delete returns the length after the call, which for a refused range is the old one.
        EXPECT_EQ(ks.Delete(row.pos, row.count), strlen(row.result)) << row.name;
        EXPECT_STREQ(ks.GetText(), row.result) << row.name;
        EXPECT_EQ(ks.GetLength(), strlen(row.result)) << row.name;
    }
}

TEST(KString, RemoveDropsEveryOccurrenceAndCountsThem)
{
    struct Row { const char* name; const char* text; char ch; const char* result; DWORD removed; };
    const Row rows[] = {
        {"several", "\"C:\\a b\\c\"", '"', "C:\\a b\\c", 2},
        {"none", "abc", 'x', "abc", 0},
        {"all", "xxx", 'x', "", 3},
        {"case-sensitive", "aAa", 'A', "aa", 1},
        {"the terminating zero", "abc", '\0', "abc", 0},
    };
    for (const Row& row : rows) {
        KString ks;
        ks.Assign(row.text);
        // Remove returns how many characters went, unlike Delete. The terminating zero is no part
        // of the text, so asking for it removes nothing.
        EXPECT_EQ(ks.Remove(row.ch), row.removed) << row.name;
        EXPECT_STREQ(ks.GetText(), row.result) << row.name;
        EXPECT_EQ(ks.GetLength(), strlen(row.result)) << row.name;
    }
}

TEST(KString, ReplaceChangesTheFirstExactOccurrence)
{
    struct Row { const char* name; const char* text; const char* old; const char* now; const char* result; };
    const Row rows[] = {
        {"shorter replacement", "a%A%bcd", "%A%", "x", "axbcd"},
        {"longer replacement", "a%A%bcd", "%A%", "%ProgramFiles%\\Telvoric", "a%ProgramFiles%\\Telvoricbcd"},
        {"same length", "abcdef", "cd", "XY", "abXYef"},
        {"at the start", "%1%\\x", "%1%", "C:", "C:\\x"},
        {"at the end", "path\\%1%", "%1%", "file.inf", "path\\file.inf"},
        {"only the first", "a-b-c", "-", "+", "a+b-c"},
        {"case-sensitive", "abc", "B", "x", "abc"},
        {"not present", "abc", "zz", "x", "abc"},
        {"by an empty text", "abcdef", "cd", "", "abef"},
        {"by NULL", "abcdef", "cd", NULL, "abef"},
        {"empty old text", "abc", "", "x", "abc"},
        {"the whole text", "abc", "abc", "", ""},
    };
    for (const Row& row : rows) {
        KString ks;
        ks.Assign(row.text);
        // The search stops after one match and never looks at the inserted text. An empty old text
        // matches nowhere, and a NULL replacement deletes the match as an empty one does.
        ks.Replace(row.old, row.now);
        EXPECT_STREQ(ks.GetText(), row.result) << row.name;
        EXPECT_EQ(ks.GetLength(), strlen(row.result)) << row.name;
    }
}

TEST(KString, StripCommentCleansOneIniOrInfLine)
{
    struct Row { const char* name; const char* text; const char* result; };
    // A semicolon starts a comment only outside double quotes: in the row with two quoted parts
    // the first one is quoted and the second one cuts. Blanks are trimmed after the cut, so those
    // before the comment go too. Tabs, returns and line feeds vanish even between characters,
    // which is why "A\tB" becomes "AB".
    const Row rows[] = {
        {"quoted semicolon, later comment", "Name = \"a;b\" \t ; comment", "Name = \"a;b\""},
        {"line that begins with a semicolon", "; whole line", ""},
        {"unbalanced double quote cuts nothing", "Key = \"open ; not a comment", "Key = \"open ; not a comment"},
        {"single quotes have no effect", "Key = 'a ; b'", "Key = 'a"},
        {"comment right after text", "HKLM,Software;x", "HKLM,Software"},
        {"line feeds, returns and tabs anywhere", "\tA\tB = 1\r\n", "AB = 1"},
        {"blanks around", "   value   ", "value"},
        {"two quoted parts", "\"a;\";\"b;\"", "\"a;\""},
        {"no comment", "plain", "plain"},
        {"empty", "", ""},
        {"blanks before the comment only", "    ;", ""},
    };
    for (const Row& row : rows) {
        KString ks;
        ks.Assign(row.text);
        ks.StripComment();
        EXPECT_STREQ(ks.GetText(), row.result) << row.name;
        EXPECT_EQ(ks.GetLength(), strlen(row.result)) << row.name;
    }
}

TEST(KString, StripCommentHandlesVeryLongLines)
{
    struct Row { const char* name; std::string text; std::string result; };
    std::string body(10000, 'x');
    // 9992 characters with the quotes, and each semicolon inside must be passed over before the
    // real comment is found.
    std::string quoted = "\"" + std::string(9990, ';') + "\"";
    const Row rows[] = {
        {"10000 characters and a comment", "  " + body + "\t ; " + body, body},
        {"10000 characters without comment", body, body},
        {"long quoted run of semicolons", quoted + " ;c", quoted},
        {"unbalanced quote at the start", "\"" + body + ";" + body, "\"" + body + ";" + body},
    };
    for (const Row& row : rows) {
        KString ks;
        ks.Assign(row.text.c_str());
        ks.StripComment();
        EXPECT_EQ(std::string(ks.GetText()), row.result) << row.name;
        EXPECT_EQ(ks.GetLength(), row.result.size()) << row.name;
    }
}

TEST(KString, EditingOperationsOnANewStringLeaveItEmpty)
{
    KString ks;
    // None of these calls may touch a missing buffer or make one, as HasBuffers confirms at the
    // end.
    ks.TrimLeft();
    ks.TrimRight();
    ks.StripComment();
    ks.MakeUpper();
    ks.Replace("a", "b");
    EXPECT_EQ(ks.Delete(0, 0), 0u);
    EXPECT_EQ(ks.Remove('a'), 0u);
    EXPECT_FALSE(ks.HasBuffers());
    EXPECT_EQ(ks.GetLength(), 0u);
}
