/*
 * Pins down what CString does with ordinary, null, negative and oversized arguments, and with
 * arguments that point into its own buffer. Many tests are tables: the rows often compute their
 * results while the table is being built, and a loop then compares them and names the failing row.
 * The two Show overloads bring the actual and the expected text into the same form, text plus
 * length, so a wrong length fails even where the visible text agrees. The tests work on local
 * strings only and do not depend on one another.
 */
#include "framework/CString.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// The text with its length, so that a wrong length or a lost terminator shows in the message.
std::string Show(const CString& cs)
{
    // Copies by length instead of stopping at the first zero, so "abc" becomes "abc|3" and a
    // length that is one too large changes both halves.
    return std::string(cs.GetString(), cs.GetLength()) + "|" + std::to_string(cs.GetLength());
}

// The counterpart for expected literals. It relies on strlen, so the pointer must not be null and
// the text cannot hold embedded zeros.
std::string Show(const char* psz)
{
    return std::string(psz) + "|" + std::to_string(strlen(psz));
}

} // namespace

TEST(CString, ConstructorsMakeTheExpectedText)
{
    CString csSource("source");
    CString csMoved("moved");
    struct Row { const char* name; CString value; const char* expected; };
    // All strings are constructed here, before the first check. MAKEINTRESOURCEA yields a small
    // number dressed up as a pointer, so the constructor has to recognise it as a resource id and
    // must not read text from that address; an id with no string gives an empty text.
    const Row rows[] = {
        {"default", CString(), ""},
        {"null pointer", CString(static_cast<const char*>(nullptr)), ""},
        {"text", CString("abc"), "abc"},
        {"repeat", CString('x', 3), "xxx"},
        {"repeat once by default", CString('y'), "y"},
        {"repeat zero", CString('x', 0), ""},
        {"repeat negative", CString('x', -2), ""},
        {"text with length", CString("abcdef", 3), "abc"},
        {"text with zero length", CString("abcdef", 0), ""},
        {"text with negative length", CString("abc", -1), ""},
        {"null text with length", CString(nullptr, 5), ""},
        {"copy", CString(csSource), "source"},
        {"move", CString(std::move(csMoved)), "moved"},
        {"unknown resource id", CString(MAKEINTRESOURCEA(0x7FF1)), ""},
    };
    for (const Row& row : rows) {
        EXPECT_EQ(Show(row.value), Show(row.expected)) << row.name;
    }
    EXPECT_EQ(Show(csSource), Show("source"));
    // The test demands that a moved-from string is empty, which is more than C++ promises for
    // moved-from objects in general.
    EXPECT_TRUE(csMoved.IsEmpty());
}

TEST(CString, LengthCountsEmbeddedZeros)
{
    // The length is passed because a plain literal would end at the embedded zero and give length
    // 1.
    CString cs("a\0b", 3);
    EXPECT_EQ(cs.GetLength(), 3);
    EXPECT_EQ(cs.GetAt(2), 'b');
    // Copying has to go by the stored length too; a copy made with strlen would lose the zero and
    // the 'b'.
    CString csCopy = cs;
    EXPECT_EQ(csCopy.GetLength(), 3);
    EXPECT_EQ(csCopy.GetAt(2), 'b');
}

TEST(CString, AssignmentAndAppendWithItsOwnText)
{
    CString cs("abcdef");
    cs = cs;
    EXPECT_EQ(Show(cs), Show("abcdef"));
    // The source points into the string's own buffer, so its text must be taken over before that
    // buffer is freed or overwritten.
    cs = cs.GetString() + 2;
    EXPECT_EQ(Show(cs), Show("cdef"));
    cs += cs;
    EXPECT_EQ(Show(cs), Show("cdefcdef"));
    // Appending a tail of itself while the buffer has to grow.
    std::string mirror = "cdefcdef";
    // Each turn appends the second half, so the length goes 8, 12, 18, 27, 41, 62, 93. When the
    // buffer grows, the old one must live until the tail has been copied. The mirror does the same
    // with substr, which makes a separate copy first.
    for (int i = 0; i < 6; ++i) {
        cs += cs.GetString() + cs.GetLength() / 2;
        mirror += mirror.substr(mirror.size() / 2);
    }
    EXPECT_EQ(Show(cs), Show(mirror.c_str()));

    CString csChar;
    csChar = 'z';
    csChar += 'y';
    // Null counts as empty text: appending it adds nothing, and assigning it below clears the
    // string. The cast selects the overload for text.
    csChar += static_cast<const char*>(nullptr);
    csChar += CString("x");
    EXPECT_EQ(Show(csChar), Show("zyx"));
    csChar = static_cast<const char*>(nullptr);
    EXPECT_TRUE(csChar.IsEmpty());

    CString csMoveTarget("old");
    CString csMoveSource("new");
    csMoveTarget = std::move(csMoveSource);
    EXPECT_EQ(Show(csMoveTarget), Show("new"));
}

TEST(CString, ConcatenationOfEveryOperandKind)
{
    CString csA("ab");
    struct Row { const char* name; CString value; const char* expected; };
    // csA is reused in nearly every row, so operator+ must leave its operands alone; otherwise the
    // second row would already start from "abcd".
    const Row rows[] = {
        {"string + string", csA + CString("cd"), "abcd"},
        {"string + text", csA + "cd", "abcd"},
        {"text + string", "cd" + csA, "cdab"},
        {"string + char", csA + 'c', "abc"},
        {"char + string", 'c' + csA, "cab"},
        {"empty + empty", CString() + "", ""},
        {"string + null", csA + static_cast<const char*>(nullptr), "ab"},
        {"null + string", static_cast<const char*>(nullptr) + csA, "ab"},
    };
    for (const Row& row : rows) {
        EXPECT_EQ(Show(row.value), Show(row.expected)) << row.name;
    }
}

TEST(CString, ComparisonOperatorsAgreeWithCompare)
{
    struct Row { const char* left; const char* right; int sign; };
    // Order goes by byte value: "B" (66) comes before "a" (97). In the last row the bytes must be
    // compared as unsigned, where 0xE9 is 233 and above 'z' (122); as a signed char it would be
    // -23 and sort below.
    const Row rows[] = {
        {"abc", "abc", 0}, {"abc", "abd", -1}, {"abd", "abc", 1}, {"", "", 0},
        {"", "a", -1}, {"ab", "abc", -1}, {"B", "a", -1}, {"\xE9", "z", 1},
    };
    for (const Row& row : rows) {
        CString csLeft(row.left);
        CString csRight(row.right);
        std::string name = std::string("'") + row.left + "' vs '" + row.right + "'";
        // Compare has to return exactly -1, 0 or 1, because the result is tested for equality and
        // not just for its sign.
        EXPECT_EQ(csLeft.Compare(row.right), row.sign) << name;
        // Each operator is tried in three forms: two strings, text on the right and text on the
        // left.
        EXPECT_EQ(csLeft == csRight, row.sign == 0) << name;
        EXPECT_EQ(csLeft == row.right, row.sign == 0) << name;
        EXPECT_EQ(row.left == csRight, row.sign == 0) << name;
        EXPECT_EQ(csLeft != csRight, row.sign != 0) << name;
        EXPECT_EQ(csLeft != row.right, row.sign != 0) << name;
        EXPECT_EQ(row.left != csRight, row.sign != 0) << name;
        EXPECT_EQ(csLeft < csRight, row.sign < 0) << name;
        EXPECT_EQ(csLeft < row.right, row.sign < 0) << name;
        EXPECT_EQ(row.left < csRight, row.sign < 0) << name;
        EXPECT_EQ(csLeft > csRight, row.sign > 0) << name;
        EXPECT_EQ(csLeft > row.right, row.sign > 0) << name;
        EXPECT_EQ(row.left > csRight, row.sign > 0) << name;
        EXPECT_EQ(csLeft <= csRight, row.sign <= 0) << name;
        EXPECT_EQ(csLeft <= row.right, row.sign <= 0) << name;
        EXPECT_EQ(row.left <= csRight, row.sign <= 0) << name;
        EXPECT_EQ(csLeft >= csRight, row.sign >= 0) << name;
        EXPECT_EQ(csLeft >= row.right, row.sign >= 0) << name;
        EXPECT_EQ(row.left >= csRight, row.sign >= 0) << name;
    }
    // Null compares like an empty text, so it equals an empty string and sorts before "a".
    EXPECT_EQ(CString().Compare(nullptr), 0);
    EXPECT_EQ(CString("a").Compare(nullptr), 1);
}

TEST(CString, CompareNoCase)
{
    struct Row { const char* left; const char* right; int sign; };
    // The underscore (95) lies between the upper and the lower case letters: against 'a' (97) it
    // sorts first, against 'A' (65) it would sort last. In the last row the accented letters count
    // as equal, so 'x' against 'y' decides.
    const Row rows[] = {
        {"C:\\Windows\\INF", "c:\\windows\\inf", 0},
        {"abc", "ABD", -1},
        {"ABD", "abc", 1},
        {"", "", 0},
        {"", "A", -1},
        {"a", "", 1},
        {"ABC", "abcd", -1},
        {"_", "a", -1}, // ordered as lower case, like the C runtime's
        {"Caf\xC9", "caf\xE9", 0}, // e acute in the ANSI code page
        {"caf\xE9x", "CAF\xC9y", -1},
    };
    for (const Row& row : rows) {
        EXPECT_EQ(CString(row.left).CompareNoCase(row.right), row.sign)
            << "'" << row.left << "' vs '" << row.right << "'";
    }
    EXPECT_EQ(CString("").CompareNoCase(nullptr), 0);
}

TEST(CString, GetAtSetAtAndIndexOutOfRangeAreHarmless)
{
    CString cs("abc");
    EXPECT_EQ(cs.GetAt(0), 'a');
    EXPECT_EQ(cs[2], 'c');
    EXPECT_EQ(cs.GetAt(3), '\0');
    EXPECT_EQ(cs.GetAt(-1), '\0');
    EXPECT_EQ(cs[100], '\0');
    EXPECT_EQ(CString().GetAt(0), '\0');
    cs.SetAt(1, 'X');
    // Index 3 is the place of the terminator. Writing there must be ignored, or the text would run
    // on past its end.
    cs.SetAt(3, 'Y');
    cs.SetAt(-1, 'Z');
    cs.SetAt(1000000, 'Z');
    EXPECT_EQ(Show(cs), Show("aXc"));
    CString csEmpty;
    csEmpty.SetAt(0, 'a');
    EXPECT_TRUE(csEmpty.IsEmpty());
}

TEST(CString, EmptyAndIsEmpty)
{
    CString cs("abc");
    EXPECT_FALSE(cs.IsEmpty());
    cs.Empty();
    EXPECT_TRUE(cs.IsEmpty());
    // An emptied string still converts to a pointer to a terminated empty text, not to null.
    EXPECT_STREQ(static_cast<const char*>(cs), "");
    cs += "d";
    EXPECT_EQ(Show(cs), Show("d"));
}

TEST(CString, FormatFollowsTheRuntimePrintf)
{
    CString cs;
    cs.Format("%d-%s-%c-%04X", -12, "txt", 'q', 0xBEEF);
    EXPECT_EQ(Show(cs), Show("-12-txt-q-BEEF"));
    // In a narrow format both %ws and %S take wide text and convert it.
    cs.Format("%ws|%S", L"wide", L"also");
    EXPECT_EQ(Show(cs), Show("wide|also"));
    cs.Format("%I64d|%Iu|%I64X", static_cast<LONGLONG>(-1234567890123LL),
              static_cast<size_t>(4000000000u), static_cast<ULONGLONG>(0x1234567890ULL));
    EXPECT_EQ(Show(cs), Show("-1234567890123|4000000000|1234567890"));
    CString csName("Driver");
    char szVersion[16] = "7.1";
    cs.Format("%s=%s;%d", csName, szVersion, 5); // a CString goes in as its text
    EXPECT_EQ(Show(cs), Show("Driver=7.1;5"));
    cs.AppendFormat("|%s|%.1f", csName, 2.5f);
    EXPECT_EQ(Show(cs), Show("Driver=7.1;5|Driver|2.5"));
    // A result without characters must replace the old text, not leave it standing.
    cs.Format("%s", "");
    EXPECT_TRUE(cs.IsEmpty());
    cs = "kept";
    // A null format empties the string as well, so "kept" does not survive.
    cs.Format(nullptr);
    EXPECT_TRUE(cs.IsEmpty());
}

TEST(CString, FormatOfLongTexts)
{
    for (int nLength : {1023, 1024, 1025, 5000, 70000}) {
        std::string text(nLength, 'a');
        // The different last letter makes a cut-off or shifted end visible.
        text[nLength - 1] = 'z';
        CString cs;
        cs.Format("<%s>%d", text.c_str(), 7);
        // The three extra characters are '<', '>' and the digit 7.
        EXPECT_EQ(cs.GetLength(), nLength + 3) << nLength;
        // Reading up to the terminator also checks that it sits right behind the last character.
        EXPECT_EQ(std::string(cs.GetString()), "<" + text + ">7") << nLength;
    }
}

TEST(CString, FormatAndAppendFormatMayUseTheirOwnText)
{
    CString cs("ab");
    // Both arguments point into the buffer that receives the result, so the output must be
    // complete before the old text is touched.
    cs.Format("%s-%s", cs.GetString(), cs.GetString());
    EXPECT_EQ(Show(cs), Show("ab-ab"));
    cs.AppendFormat("+%s", cs.GetString());
    EXPECT_EQ(Show(cs), Show("ab-ab+ab-ab"));
    cs.AppendFormat("%s", "");
    EXPECT_EQ(Show(cs), Show("ab-ab+ab-ab"));
    CString csLong;
    // Every turn adds three digits and a comma, so 300 turns give 1200 characters.
    for (int i = 0; i < 300; ++i) {
        csLong.AppendFormat("%03d,", i);
    }
    EXPECT_EQ(csLong.GetLength(), 1200);
    EXPECT_EQ(csLong.Right(8), "298,299,");
}

TEST(CString, Find)
{
    CString cs("abcabc");
    struct Row { const char* name; int found; int expected; };
    // In "abcabc" the 'a' stands at 0 and 3, 'b' at 1 and 4, 'c' at 2 and 5. Results count from
    // the beginning of the string, not from the start argument: the search for 'b' from 2 gives 4.
    // Start 6, the length, still matches an empty text but no character, and start 7 matches
    // nothing.
    const Row rows[] = {
        {"char", cs.Find('b'), 1},
        {"char from start", cs.Find('b', 2), 4},
        {"char at start", cs.Find('a', 3), 3},
        {"char missing", cs.Find('z'), -1},
        {"char start past end", cs.Find('a', 6), -1},
        {"char negative start", cs.Find('a', -1), -1},
        {"char in empty", CString().Find('a'), -1},
        {"text", cs.Find("ca"), 2},
        {"text from start", cs.Find("bc", 2), 4},
        {"text missing", cs.Find("cb"), -1},
        {"text longer than string", cs.Find("abcabcabc"), -1},
        {"empty text", cs.Find(""), 0},
        {"empty text at end", cs.Find("", 6), 6},
        {"text start past end", cs.Find("a", 7), -1},
        {"text negative start", cs.Find("a", -3), -1},
        {"null text", cs.Find(static_cast<const char*>(nullptr)), -1},
        {"reverse", cs.ReverseFind('a'), 3},
        {"reverse missing", cs.ReverseFind('z'), -1},
        {"reverse in empty", CString().ReverseFind('a'), -1},
        {"one of", cs.FindOneOf("xyc"), 2},
        {"one of none", cs.FindOneOf("xyz"), -1},
        {"one of empty set", cs.FindOneOf(""), -1},
        {"one of null set", cs.FindOneOf(nullptr), -1},
    };
    for (const Row& row : rows) {
        EXPECT_EQ(row.found, row.expected) << row.name;
    }
}

TEST(CString, MidLeftRightClampTheirArguments)
{
    CString cs("abcdef");
    struct Row { const char* name; CString value; const char* expected; };
    // A negative start is moved to 0 without shortening the count, so Mid(-2,3) is "abc" and not
    // "a". With INT_MAX, adding start and count would overflow; the count has to be limited to
    // what is left, 6 - 1 = 5 characters for Mid(1,INT_MAX).
    const Row rows[] = {
        {"Mid(2)", cs.Mid(2), "cdef"},
        {"Mid(0)", cs.Mid(0), "abcdef"},
        {"Mid(-3)", cs.Mid(-3), "abcdef"},
        {"Mid(6)", cs.Mid(6), ""},
        {"Mid(100)", cs.Mid(100), ""},
        {"Mid(1,2)", cs.Mid(1, 2), "bc"},
        {"Mid(4,100)", cs.Mid(4, 100), "ef"},
        {"Mid(-2,3)", cs.Mid(-2, 3), "abc"},
        {"Mid(2,-1)", cs.Mid(2, -1), ""},
        {"Mid(2,0)", cs.Mid(2, 0), ""},
        {"Mid(1,INT_MAX)", cs.Mid(1, INT_MAX), "bcdef"},
        {"Mid(INT_MAX,INT_MAX)", cs.Mid(INT_MAX, INT_MAX), ""},
        {"Left(2)", cs.Left(2), "ab"},
        {"Left(0)", cs.Left(0), ""},
        {"Left(-1)", cs.Left(-1), ""},
        {"Left(100)", cs.Left(100), "abcdef"},
        {"Right(2)", cs.Right(2), "ef"},
        {"Right(0)", cs.Right(0), ""},
        {"Right(-5)", cs.Right(-5), ""},
        {"Right(100)", cs.Right(100), "abcdef"},
        {"empty Mid", CString().Mid(0, 5), ""},
        {"empty Right", CString().Right(3), ""},
    };
    for (const Row& row : rows) {
        EXPECT_EQ(Show(row.value), Show(row.expected)) << row.name;
    }
}

TEST(CString, SpanIncludingAndExcluding)
{
    CString cs("  12ab 34");
    struct Row { const char* name; CString value; const char* expected; };
    // Both calls return a run at the very front. Digits alone give nothing because the text starts
    // with a blank, and excluding "ab" stops at index 4 and leaves "  12". An empty or null set
    // means nothing for SpanIncluding and the whole text for SpanExcluding.
    const Row rows[] = {
        {"including blanks", cs.SpanIncluding(" "), "  "},
        {"including digits at start", cs.SpanIncluding("0123456789"), ""},
        {"including all", cs.SpanIncluding(" 0123456789ab"), "  12ab 34"},
        {"including empty set", cs.SpanIncluding(""), ""},
        {"including null set", cs.SpanIncluding(nullptr), ""},
        {"excluding letters", cs.SpanExcluding("ab"), "  12"},
        {"excluding blank", cs.SpanExcluding(" "), ""},
        {"excluding none present", cs.SpanExcluding("xyz"), "  12ab 34"},
        {"excluding empty set", cs.SpanExcluding(""), "  12ab 34"},
        {"excluding null set", cs.SpanExcluding(nullptr), "  12ab 34"},
    };
    for (const Row& row : rows) {
        EXPECT_EQ(Show(row.value), Show(row.expected)) << row.name;
    }
}

TEST(CString, CaseAndReversal)
{
    CString cs("Setup.EXE 1a");
    // These calls change the string itself as well as returning it, so each line works on the
    // result of the one before.
    EXPECT_EQ(Show(cs.MakeUpper()), Show("SETUP.EXE 1A"));
    EXPECT_EQ(Show(cs.MakeLower()), Show("setup.exe 1a"));
    EXPECT_EQ(Show(cs.MakeReverse()), Show("a1 exe.putes"));
    CString csEmpty;
    EXPECT_TRUE(csEmpty.MakeUpper().MakeLower().MakeReverse().IsEmpty());
    // The bytes 0xE9 and 0xC9 are the small and capital form of one letter in code page 1252;
    // elsewhere they may be something else, so the check is limited to that page.
    if (GetACP() == 1252) {
        CString csAccent("caf\xE9");
        EXPECT_EQ(Show(csAccent.MakeUpper()), Show("CAF\xC9"));
        EXPECT_EQ(Show(csAccent.MakeLower()), Show("caf\xE9"));
    }
}

TEST(CString, Trim)
{
    enum Kind { Both, Left, Right };
    struct Row { const char* text; Kind kind; int set; const char* expected; };
    // set: 0 = white space, 1 = the character 'x', 2 = the characters "xy", 3 = empty set,
    // 4 = null set.
    const Row rows[] = {
        {" \t\r\n ab c \t\r\n\v\f", Both, 0, "ab c"},
        {"  ab  ", Left, 0, "ab  "},
        {"  ab  ", Right, 0, "  ab"},
        {"   ", Both, 0, ""},
        {"", Both, 0, ""},
        {"ab", Both, 0, "ab"},
        {"xxaxbxx", Both, 1, "axb"},
        {"xxaxbxx", Left, 1, "axbxx"},
        {"xxaxbxx", Right, 1, "xxaxb"},
        {"xxxx", Both, 1, ""},
        {" x ", Both, 1, " x "},
        {"xyaxyb yx", Both, 2, "axyb "},
        {"yxyab", Left, 2, "ab"},
        {"abyxy", Right, 2, "ab"},
        {"xyyx", Both, 2, ""},
        {"xax", Both, 3, "xax"},
        {"xax", Both, 4, "xax"},
    };
    // Indexed by the set number of a row. Sets 0 and 1 use other overloads, so their entries only
    // keep the numbering in step.
    const char* sets[] = {nullptr, "x", "xy", "", nullptr};
    for (const Row& row : rows) {
        CString cs(row.text);
        if (row.set == 0) {
            row.kind == Both ? cs.Trim() : row.kind == Left ? cs.TrimLeft() : cs.TrimRight();
        } else if (row.set == 1) {
            row.kind == Both ? cs.Trim('x') : row.kind == Left ? cs.TrimLeft('x') : cs.TrimRight('x');
        } else {
            // With "xy" any mix of the two characters goes, but trimming stops at the first other
            // one: "xyaxyb yx" becomes "axyb " and keeps its blank. An empty or null set trims
            // nothing.
            const char* pszSet = sets[row.set];
            row.kind == Both ? cs.Trim(pszSet)
                             : row.kind == Left ? cs.TrimLeft(pszSet) : cs.TrimRight(pszSet);
        }
        EXPECT_EQ(Show(cs), Show(row.expected))
            << "'" << row.text << "' kind " << row.kind << " set " << row.set;
    }
}

TEST(CString, ReplaceText)
{
    struct Row { const char* text; const char* old; const char* with; int count; const char* expected; };
    // Matches are taken from left to right without overlap, so "aaa" holds "aa" once and becomes
    // "ba". Inserted text is not searched again; otherwise replacing "aa" by "aaa" would never
    // end. An empty or null search text matches nothing, while an empty or null replacement
    // deletes. The last row grows two characters into 80.
    const Row rows[] = {
        {"a.b.c", ".", "\\", 2, "a\\b\\c"},
        {"a.b.c", ".", "--", 2, "a--b--c"},
        {"a--b--c", "--", ".", 2, "a.b.c"},
        {"a--b--c", "--", "", 2, "abc"},
        {"a--b--c", "--", nullptr, 2, "abc"},
        {"abc", "", "x", 0, "abc"},
        {"abc", nullptr, "x", 0, "abc"},
        {"abc", "x", "y", 0, "abc"},
        {"aaa", "aa", "b", 1, "ba"},
        {"aaaa", "aa", "aaa", 2, "aaaaaa"},
        {"abc", "abc", "", 1, ""},
        {"", "a", "b", 0, ""},
        {"%SystemRoot%\\x", "%SystemRoot%", "C:\\windows", 1, "C:\\windows\\x"},
        {"xx", "x", "0123456789012345678901234567890123456789", 2,
         "01234567890123456789012345678901234567890123456789012345678901234567890123456789"},
    };
    for (const Row& row : rows) {
        CString cs(row.text);
        int nCount = cs.Replace(row.old, row.with);
        // Null pointers are shown as a word because building a std::string from null is undefined.
        std::string name = std::string("'") + row.text + "' '" + (row.old ? row.old : "(null)") +
                           "' -> '" + (row.with ? row.with : "(null)") + "'";
        EXPECT_EQ(nCount, row.count) << name;
        EXPECT_EQ(Show(cs), Show(row.expected)) << name;
    }
}

TEST(CString, ReplaceWithItsOwnText)
{
    CString cs("ab");
    // The string converts to a pointer into its own buffer, here as the text to search for and
    // below as the replacement. It must be read before the buffer changes: replacing "b" in "ab"
    // by "ab" gives "aab".
    EXPECT_EQ(cs.Replace(cs, "x"), 1);
    EXPECT_EQ(Show(cs), Show("x"));
    cs = "ab";
    EXPECT_EQ(cs.Replace("b", cs), 1);
    EXPECT_EQ(Show(cs), Show("aab"));
}

TEST(CString, ReplaceAndRemoveCharacters)
{
    struct Row { const char* text; char old; char with; int count; const char* expected; };
    // Replacing a character by itself counts as no replacement, so "aaa" reports 0.
    const Row rows[] = {
        {"a/b/c", '/', '\\', 2, "a\\b\\c"},
        {"abc", 'x', 'y', 0, "abc"},
        {"aaa", 'a', 'a', 0, "aaa"},
        {"", 'a', 'b', 0, ""},
    };
    for (const Row& row : rows) {
        CString cs(row.text);
        EXPECT_EQ(cs.Replace(row.old, row.with), row.count) << row.text;
        EXPECT_EQ(Show(cs), Show(row.expected)) << row.text;
    }
    struct RemoveRow { const char* text; char remove; int count; const char* expected; };
    const RemoveRow removeRows[] = {
        {"\"C:\\a b\\\"", '"', 2, "C:\\a b\\"},
        {"aaaa", 'a', 4, ""},
        {"abc", 'x', 0, "abc"},
        {"", 'x', 0, ""},
    };
    for (const RemoveRow& row : removeRows) {
        CString cs(row.text);
        EXPECT_EQ(cs.Remove(row.remove), row.count) << row.text;
        EXPECT_EQ(Show(cs), Show(row.expected)) << row.text;
    }
}

TEST(CString, InsertAndDeleteClampTheirArguments)
{
    // Insert and Delete return the new length, so result is compared with the length of the
    // expected text.
    struct Row { const char* name; int result; CString value; int length; const char* expected; };
    std::vector<Row> rows;
    // Runs the call on a fresh string and stores the outcome; the checks follow in one loop after
    // all rows are gathered. The expected text must not be null, since strlen reads it, but the
    // inserted text may be.
    auto insertText = [&](const char* name, const char* text, int index, const char* with,
                          const char* expected) {
        CString cs(text);
        int n = cs.Insert(index, with);
        rows.push_back({name, n, cs, static_cast<int>(strlen(expected)), expected});
    };
    auto insertChar = [&](const char* name, const char* text, int index, char ch,
                          const char* expected) {
        CString cs(text);
        int n = cs.Insert(index, ch);
        rows.push_back({name, n, cs, static_cast<int>(strlen(expected)), expected});
    };
    auto erase = [&](const char* name, const char* text, int index, int count,
                     const char* expected) {
        CString cs(text);
        int n = cs.Delete(index, count);
        rows.push_back({name, n, cs, static_cast<int>(strlen(expected)), expected});
    };
    insertText("insert middle", "abef", 2, "cd", "abcdef");
    insertText("insert front", "cd", 0, "ab", "abcd");
    insertText("insert negative", "cd", -5, "ab", "abcd");
    insertText("insert end", "ab", 2, "cd", "abcd");
    insertText("insert past end", "ab", 99, "cd", "abcd");
    insertText("insert empty", "ab", 1, "", "ab");
    insertText("insert null", "ab", 1, nullptr, "ab");
    insertText("insert into empty", "", 3, "x", "x");
    insertChar("insert char", "ac", 1, 'b', "abc");
    insertChar("insert char past end", "ab", 10, 'c', "abc");
    erase("delete one", "abc", 1, 1, "ac");
    erase("delete default count", "abc", 0, 1, "bc");
    erase("delete to end", "abcdef", 2, 100, "ab");
    // A negative index becomes 0 and the count stays whole, so two characters go and "cdef"
    // remains.
    erase("delete negative index", "abcdef", -2, 2, "cdef");
    erase("delete zero", "abc", 1, 0, "abc");
    erase("delete negative count", "abc", 1, -4, "abc");
    erase("delete past end", "abc", 3, 1, "abc");
    // Index plus count would overflow an int here, so the index has to be checked against the
    // length first.
    erase("delete far past end", "abc", INT_MAX, INT_MAX, "abc");
    erase("delete from empty", "", 0, 1, "");
    for (const Row& row : rows) {
        EXPECT_EQ(row.result, row.length) << row.name;
        EXPECT_EQ(Show(row.value), Show(row.expected)) << row.name;
    }
    CString cs("abc");
    // Leaving out the count deletes one character.
    EXPECT_EQ(cs.Delete(1), 2);
    EXPECT_EQ(Show(cs), Show("ac"));
    // The inserted text is the string itself: "a", then "ac", then "c" gives "aacc". Shifting the
    // tail before the source is saved would spoil it.
    EXPECT_EQ(cs.Insert(1, cs), 4);
    EXPECT_EQ(Show(cs), Show("aacc"));
}

TEST(CString, GetBufferReleaseBufferRoundTrip)
{
    // A system call writes into the buffer; ReleaseBuffer finds the end.
    CString csPath;
    // The call returns the number of characters written without the terminator, which is the
    // length that ReleaseBuffer has to find on its own.
    DWORD dwWritten = GetModuleFileNameA(nullptr, csPath.GetBuffer(MAX_PATH), MAX_PATH);
    csPath.ReleaseBuffer();
    ASSERT_GT(dwWritten, 0u);
    EXPECT_EQ(csPath.GetLength(), static_cast<int>(dwWritten));
    EXPECT_EQ(csPath.Right(4).CompareNoCase(".exe"), 0);

    CString cs("abc");
    char* p = cs.GetBuffer(10);
    EXPECT_STREQ(p, "abc"); // keeps the text
    // Writes p[3] to p[10], seven letters and the terminator, so GetBuffer(10) must provide room
    // for ten characters plus one.
    strcpy(p + 3, "defghij");
    cs.ReleaseBuffer();
    EXPECT_EQ(Show(cs), Show("abcdefghij"));

    p = cs.GetBuffer();
    p[2] = 'X';
    // An explicit length cuts the text there, whatever follows in the buffer.
    cs.ReleaseBuffer(4);
    EXPECT_EQ(Show(cs), Show("abXd"));

    // Written to the last character without a terminator: the text ends within the buffer.
    CString csFull;
    p = csFull.GetBuffer(8);
    memset(p, 'q', 8);
    csFull.ReleaseBuffer();
    EXPECT_EQ(csFull.GetLength(), 8);
    EXPECT_EQ(csFull.Left(8), "qqqqqqqq");

    CString csEmpty;
    // Even a request for no characters must give a real pointer to a terminated text.
    p = csEmpty.GetBuffer(0);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p[0], '\0');
    csEmpty.ReleaseBuffer();
    EXPECT_TRUE(csEmpty.IsEmpty());

    CString csSet;
    // The length is set at once, so the string can be read after the copy without a release call.
    p = csSet.GetBufferSetLength(3);
    memcpy(p, "xyz", 3);
    EXPECT_EQ(Show(csSet), Show("xyz"));
    p = csSet.GetBuffer(5);
    memcpy(p, "12345", 5);
    csSet.ReleaseBufferSetLength(5);
    EXPECT_EQ(Show(csSet), Show("12345"));
    csSet.ReleaseBuffer(1000); // beyond the buffer: clamped to it
    // How large the buffer really is remains the class's business, so only the upper limit and the
    // first five characters are checked.
    EXPECT_LE(csSet.GetLength(), 1000);
    EXPECT_EQ(csSet.Left(5), "12345");
    csSet.ReleaseBufferSetLength(-3);
    EXPECT_TRUE(csSet.IsEmpty());
}

TEST(CString, LoadStringOfAMissingIdFailsAndEmpties)
{
    CString cs("before");
    // Relies on the test program having no string resource under this id. The old text must go
    // even though the call fails.
    EXPECT_FALSE(cs.LoadString(0x7FF3));
    EXPECT_TRUE(cs.IsEmpty());
}

TEST(CString, Tokenize)
{
    struct Row { const char* text; const char* set; int start; const char* tokens; };
    // Runs of separators are skipped, so no empty tokens appear: "a,b,,c" gives three. A start
    // past the end or below zero gives none, and with an empty or null set the rest of the text is
    // a single token. The bar after each token keeps one empty token apart from no token.
    const Row rows[] = {
        {"a,b,,c", ",", 0, "a|b|c|"},
        {",,a, b ,", ", ", 0, "a|b|"},
        {"one", ",", 0, "one|"},
        {"", ",", 0, ""},
        {",,,", ",", 0, ""},
        {"a;b c", "; ", 0, "a|b|c|"},
        {"a,b,c", ",", 2, "b|c|"},
        {"a,b", ",", 10, ""},
        {"a,b", ",", -1, ""},
        {"a b", "", 0, "a b|"},
        {"a b", nullptr, 2, "b|"},
    };
    for (const Row& row : rows) {
        CString cs(row.text);
        std::string tokens;
        int iStart = row.start;
        // Limits the calls, so a Tokenize that never reports the end fails the check below and
        // does not hang the test.
        for (int nGuard = 0; nGuard < 20; ++nGuard) {
            // iStart goes in as the place to search from and comes back as the place for the next
            // call.
            CString csToken = cs.Tokenize(row.set, iStart);
            // The end shows in iStart, not in the token. For "one" the first call returns the word
            // with iStart not yet -1, and only the second returns an empty token with -1.
            if (iStart == -1) {
                EXPECT_TRUE(csToken.IsEmpty()) << row.text;
                break;
            }
            tokens += std::string(csToken.GetString()) + "|";
        }
        EXPECT_EQ(iStart, -1) << "'" << row.text << "' never ended";
        EXPECT_EQ(tokens, row.tokens) << "'" << row.text << "' by '" << (row.set ? row.set : "(null)")
                                      << "' from " << row.start;
    }
}
