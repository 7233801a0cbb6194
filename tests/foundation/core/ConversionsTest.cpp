/*
 * Checks the text-to-number conversions with tables of texts and expected values, from single hex
 * digits and integer powers up to whole numbers, byte lists and version texts. Malformed input is
 * expected to give a defined number instead of an error, so a caller cannot tell a bad text from a
 * real zero. The last test reads the run log to show that a byte list is converted by way of the
 * hex conversion.
 */
#include "foundation/core/Conversions.h"

#include "testbed/RunLog.h"

#include <gtest/gtest.h>

#include <string>

TEST(Conversions, HexCharToNumReadsBothCasesAndZeroesTheRest)
{
    struct Row { char ch; BYTE value; };
    // The rejected characters include the direct neighbours of the valid ranges, such as '/'
    // before '0', ':' after '9' and '@' before 'A', where a wrong comparison would show first.
    const Row rows[] = {
        {'0', 0}, {'9', 9}, {'a', 10}, {'f', 15}, {'A', 10}, {'F', 15},
        {'g', 0}, {'G', 0}, {'x', 0}, {' ', 0}, {'/', 0}, {':', 0}, {'@', 0}, {'`', 0},
    };
    for (const Row& row : rows) {
        EXPECT_EQ(HexCharToNum(row.ch), row.value) << "character '" << row.ch << "'";
    }
}

TEST(Conversions, IntPowerWrapsAtThirtyTwoBits)
{
    struct Row { BYTE base; BYTE exponent; DWORD value; };
    // 16^8 is 2^32, which leaves 0 in a DWORD, and higher powers of 16 stay 0. An exponent of 0
    // gives 1 even for base 0.
    const Row rows[] = {
        {16, 0, 1}, {0, 0, 1}, {16, 1, 16}, {16, 7, 0x10000000}, {16, 8, 0}, {16, 200, 0},
        {2, 31, 0x80000000}, {10, 9, 1000000000},
    };
    for (const Row& row : rows) {
        EXPECT_EQ(IntPower(row.base, row.exponent), row.value)
            << int(row.base) << "^" << int(row.exponent);
    }
}

TEST(Conversions, ConvertHexStrToDecNumReadsHexTexts)
{
    struct Row { const char* text; DWORD value; };
    const Row rows[] = {
        {"0x", 0},
        {"", 0},
        {"0x1F", 31},
        {"0X1f", 31},
        {"1F", 31},
        {"ff", 255},
        {"0xFFFFFFFF", 0xFFFFFFFF},
        {"0x12345678", 0x12345678},
        // The ninth digit from the right is beyond a DWORD and adds nothing.
        {"0x100000000", 0},
        {"0x1ABCDEF01", 0xABCDEF01},
        // A character that is no digit counts as a zero digit in its place.
        {"0x1G", 0x10},
    };
    for (const Row& row : rows) {
        EXPECT_EQ(ConvertHexStrToDecNum(row.text), row.value) << "text \"" << row.text << "\"";
    }
}

TEST(Conversions, ConvertHexStrToDecNumReadsOnlyTheFirst255Characters)
{
    // The 256th character would be the lowest digit; cut away, the value is that of 255 zeros.
    std::string text(255, '0');
    EXPECT_EQ(ConvertHexStrToDecNum((text + "5").c_str()), 0u);
    // As the 255th character the same digit is still read.
    EXPECT_EQ(ConvertHexStrToDecNum((std::string(254, '0') + "5").c_str()), 5u);
}

TEST(Conversions, ConvertStrToNumReadsHexByteListsAndDecimals)
{
    struct Row { const char* text; DWORD value; };
    // A 0x prefix selects hex, and a plain number is decimal. A list holds hex bytes with the
    // lowest first, so "01,02" becomes 0x0201, which is 513. A decimal stops at the first
    // character that is no digit.
    const Row rows[] = {
        {"0x1F", 31},
        {"31", 31},
        {"01,00", 1},
        {"01,02", 513},
        {"09,04", 0x0409},
        {"  0x1f  ", 31},
        {"\t42 ", 42},
        {"12abc", 12},
        {"abc", 0},
        {"", 0},
        // Blanks around the bytes of a list are not digits.
        {"01, 02", 513},
        {"01 ,02 ,03", 0x030201},
        {"0xffffffff", 0xFFFFFFFF},
    };
    for (const Row& row : rows) {
        EXPECT_EQ(ConvertStrToNum(row.text), row.value) << "text \"" << row.text << "\"";
    }
}

TEST(Conversions, ConvertVersionStrToNumWeighsFourParts)
{
    struct Row { const char* text; ULONGLONG value; };
    // The parts weigh 10^9, 10^6, 10^3 and 1, and a fifth is ignored. A part above 999 carries
    // into the next: in 6.3.9600.16384 the 9600 adds 9600000 to 6003000000, and 16384 makes it
    // 6012616384.
    const Row rows[] = {
        {"7.236.1.1", 7236001001ULL},
        {"10.0", 10000000000ULL},
        {"5.1.2", 5001002000ULL},
        {"1.2.3.4.5", 1002003004ULL},
        {" 6 . 3 ", 6003000000ULL},
        {"6.3.9600.16384", 6012616384ULL},
        {"", 0},
        {"a.b", 0},
        {"2.x.7", 2000007000ULL},
        {"4000000000.0", 4000000000000000000ULL},
    };
    for (const Row& row : rows) {
        EXPECT_EQ(ConvertVersionStrToNum(row.text), row.value) << "version \"" << row.text << "\"";
    }
}

TEST(Conversions, ConvertHexStrToDecNumLogsItsTextAndResult)
{
    // The log must be in place before the conversion runs, or its lines would be missed.
    testbed::ScopedRunLog log;
    EXPECT_EQ(ConvertStrToNum("01,02"), 513u);
    EXPECT_TRUE(log.Contains("ENTRY: ConvertHexStrToDecNum : pszHexDword = 0x0201"));
    EXPECT_TRUE(log.Contains("EXIT:  ConvertHexStrToDecNum : ucRetVal = 513"));
}
