// The S37 line grammar: a table of lines and what the parser makes of them.
#include "firmware/patch/S37Line.h"
#include "testbed/codecsim/S37Fixture.h"

#include <gtest/gtest.h>

#include <ctype.h>

using namespace codecsim;

namespace {

// The text must hold at least one character, since its first one is overwritten without a look at
// the length.
std::string Lower(std::string text)
{
    for (size_t i = 1; i < text.size(); ++i)
        text[i] = (char)tolower((unsigned char)text[i]);
    text[0] = 's';
    return text;
}

// The record with its checksum moved by delta.
std::string ChecksumOff(std::string line, int delta)
{
    // The checksum is the last two characters, so the record must come without a line end. The sum
    // is cut to one byte and wraps: 00 moved by -1 becomes FF.
    unsigned value = (unsigned)strtoul(line.substr(line.size() - 2).c_str(), nullptr, 16);
    char digits[3];
    snprintf(digits, sizeof(digits), "%02X", (value + delta) & 0xFF);
    return line.substr(0, line.size() - 2) + digits;
}

} // namespace

TEST(S37Line, TableOfLines)
{
    // Three data bytes give the count 08: four address bytes, three data bytes and the checksum.
    // The data starts at character 12, so badHex spoils the second digit of DE.
    const std::string valid = S37DataLine(0x12345678, {0xDE, 0xAD, 0x4C});
    std::string countPastEnd = valid;
    countPastEnd[3] = (char)(countPastEnd[3] + 1);  // 08 -> 09: one byte more than the line has
    std::string badHex = valid;
    badHex[13] = 'G';
    // 250 data bytes bring the count to 255, the largest two hex digits can hold, and the line to
    // 4 + 2 * 255 = 514 characters.
    const std::string longest = S37DataLine(0x100, std::vector<BYTE>(250, 0xA5));

    // A refused row names only its line and status; the defaults behind them are not compared.
    struct Row {
        std::string line;
        QvAudioHidDevStatus status;
        S37RecordKind kind = S37_DATA;
        DWORD address = 0;
        DWORD length = 0;
    } rows[] = {
        {valid, QVS_OK, S37_DATA, 0x12345678, 3},
        {valid + "\n", QVS_OK, S37_DATA, 0x12345678, 3},
        {valid + "\r", QVS_OK, S37_DATA, 0x12345678, 3},
        {Lower(valid), QVS_OK, S37_DATA, 0x12345678, 3},
        {S37DataLine(0x20, {}), QVS_OK, S37_DATA, 0x20, 0},
        {longest, QVS_OK, S37_DATA, 0x100, 250},
        {"S70500000000FA", QVS_OK, S37_END, 0, 0},
        {"S70500000000FA\n", QVS_OK, S37_END, 0, 0},
        {valid + "\r\n", QVS_INVALID_PATCH_FILE},
        {valid + " ", QVS_INVALID_PATCH_FILE},
        {valid + "00", QVS_INVALID_PATCH_FILE},
        {"S10500000000FA", QVS_INVALID_PATCH_FILE},
        {"X3" + valid.substr(2), QVS_INVALID_PATCH_FILE},
        {"", QVS_INVALID_PATCH_FILE},
        {"\n", QVS_INVALID_PATCH_FILE},
        {"S30400000000FB", QVS_INVALID_PATCH_FILE},
        {countPastEnd, QVS_INVALID_PATCH_FILE},
        {badHex, QVS_INVALID_PATCH_FILE},
        {"S3", QVS_INVALID_PATCH_FILE},
        {ChecksumOff(valid, 1), QVS_INVALID_PATCH_FILE},
        {ChecksumOff(valid, -1), QVS_INVALID_PATCH_FILE},
        {longest + std::string(525 - longest.size(), '0'), QVS_INVALID_PATCH_FILE},
    };
    for (const Row& row : rows) {
        // A new record for each row keeps one row's fields from passing for the next one's.
        S37Record record = {};
        QvAudioHidDevStatus status = ParseS37Line(row.line.c_str(), row.line.size(), &record);
        EXPECT_EQ(row.status, status) << row.line;
        if (status != QVS_OK || row.status != QVS_OK)
            continue;
        EXPECT_EQ(row.kind, record.kind) << row.line;
        EXPECT_EQ(row.address, record.address) << row.line;
        EXPECT_EQ(row.length, record.length) << row.line;
    }
    // The table compares only the data's length, so the bytes themselves are checked here, the
    // first and the last.
    S37Record record = {};
    ASSERT_EQ(QVS_OK, ParseS37Line(valid.c_str(), valid.size(), &record));
    EXPECT_EQ(0xDE, record.data[0]);
    EXPECT_EQ(0x4C, record.data[2]);
}
