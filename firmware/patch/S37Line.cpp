// The S37 record grammar.
#include "firmware/patch/S37Line.h"

#include "firmware/core/HidLibTrace.h"

namespace {

// Turns one line of text into a record, or refuses it with one status for every fault, the trace
// alone telling the reason. The checks go from the line's length and type to its count, digits and
// checksum, and the record is written only once they pass, so a caller must look at the status
// first. An address whose data would run past 32 bits still parses; S37RecordLast is the separate
// test for that.
const DWORD ADDRESS_BYTES = 4;
// A record's count covers the address, at least one data byte and the checksum.
const DWORD MIN_COUNT = ADDRESS_BYTES + 1;

int HexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    return -1;
}

bool HexByte(const char* text, BYTE* value)
{
    int high = HexValue(text[0]);
    // The second character is read only when the first is a digit, so a string ending there is not
    // overrun.
    int low = high < 0 ? -1 : HexValue(text[1]);
    if (low < 0)
        return false;
    *value = (BYTE)(high * 16 + low);
    return true;
}

QvAudioHidDevStatus RefuseLine(const char* why)
{
    HidLibTraceF(HIDTRACE_S37, "Invalid patch file: %s", why);
    return QVS_INVALID_PATCH_FILE;
}

} // namespace

QvAudioHidDevStatus ParseS37Line(const char* line, size_t length, S37Record* record)
{
    size_t body = length;
    // Just one character is dropped: of a CR LF pair the CR stays in the body and makes a data
    // record fail as having a tail.
    if (body > 0 && (line[body - 1] == '\n' || line[body - 1] == '\r'))
        --body;
    if (body > QV_S37_LINE_CHARS)
        return RefuseLine("line too long");
    if (body < 2)
        return RefuseLine("no record type");
    const char start = line[0] >= 'a' && line[0] <= 'z' ? (char)(line[0] - 'a' + 'A') : line[0];
    if (start == 'S' && line[1] == '7') {
        record->kind = S37_END;
        record->address = 0;
        record->length = 0;
        return QVS_OK;
    }
    if (start != 'S' || line[1] != '3')
        return RefuseLine("unknown record type");

    BYTE count = 0;
    if (body < 4 || !HexByte(line + 2, &count))
        return RefuseLine("bad count");
    if (count < MIN_COUNT)
        return RefuseLine("count too small");
    // Every byte the count names, then nothing but the one line end.
    if (4 + 2 * (size_t)count > body)
        return RefuseLine("count past the end of the line");
    if (4 + 2 * (size_t)count < body)
        return RefuseLine("tail detected");

    // The sum takes in the count and the checksum byte itself, so a good record totals 0xFF in its
    // low byte: 05 00 00 00 10 EA gives 05 + 10 + EA = FF.
    BYTE sum = count;
    BYTE bytes[255];
    for (DWORD i = 0; i < count; ++i) {
        if (!HexByte(line + 4 + 2 * i, &bytes[i]))
            return RefuseLine("bad hex digit");
        sum = (BYTE)(sum + bytes[i]);
    }
    if (sum != 0xFF)
        return RefuseLine("checksum");

    record->kind = S37_DATA;
    record->address = ((DWORD)bytes[0] << 24) | ((DWORD)bytes[1] << 16) | ((DWORD)bytes[2] << 8) | bytes[3];
    // A count of 5 gives length 0, and 255 gives 250, which just fills the data array.
    record->length = count - MIN_COUNT;
    for (DWORD i = 0; i < record->length; ++i)
        record->data[i] = bytes[ADDRESS_BYTES + i];
    return QVS_OK;
}

bool S37RecordLast(const S37Record& record, DWORD* last)
{
    if (record.length == 0)
        return false;
    // Address 0xFFFFFFF0 with 16 bytes ends at 0xFFFFFFFF and passes; with 17 it does not.
    const ULONGLONG end = (ULONGLONG)record.address + record.length - 1;
    if (end > 0xFFFFFFFFull)
        return false;
    *last = (DWORD)end;
    return true;
}
