// The Kesh's serial number: a USB string descriptor the firmware keeps, written between a begin
// and an end command and read back in pieces. No length the device gives reaches past a buffer.
#include "firmware/kesh/QvAudioHidDevKesh.h"

#include "firmware/core/HidLibTrace.h"

#include <string.h>

namespace {

// With the two header bytes the longest descriptor is 128 bytes, which still fits its one-byte
// length field.
const DWORD MAX_TEXT_BYTES = 126;
// 44 bytes are 11 words; with the descriptor number and the word offset in front they fill the 13
// parameters exactly.
const DWORD WRITE_PIECE_BYTES = 44;
// A read needs no leading words in its reply, so a piece may use all 13 of them: 52 bytes.
const DWORD READ_PIECE_BYTES = 52;
const DWORD DESCRIPTOR_HEADER = 2;
const BYTE STRING_DESCRIPTOR_TYPE = 3;
const DWORD MAX_DESCRIPTOR = 256;

} // namespace

// The size is in bytes, not characters, and the third parameter is ignored. Checks come before the
// begin command, so refused input leaves the device untouched. The end command goes out only when
// every piece was accepted.
QvAudioHidDevStatus QvAudioHidDevKesh::SerialNumberProgram(const wchar_t* text, DWORD byteCount, const BYTE*)
{
    HID_TRACE_SCOPE("QvAudioHidDevKesh::SerialNumberProgram");
    if (byteCount == 0)
        return QVS_SERIAL_TOO_SHORT;
    if (byteCount > MAX_TEXT_BYTES)
        return QVS_SERIAL_TOO_LONG;
    if (!text)
        return QVS_NULL_BUFFER;
    // The zeroed spare bytes let the last piece be copied in whole words: a length of 13 is copied
    // as 16, and the padding sent is zero.
    BYTE descriptor[MAX_TEXT_BYTES + DESCRIPTOR_HEADER + 3] = {};
    const DWORD length = byteCount + DESCRIPTOR_HEADER;
    descriptor[0] = (BYTE)length;
    descriptor[1] = STRING_DESCRIPTOR_TYPE;
    memcpy(descriptor + DESCRIPTOR_HEADER, text, byteCount);

    const DWORD begin = KESH_SERIAL_BEGIN;
    QvAudioHidDevStatus status = Command(KESH_CMD_SERIAL_PHASE, &begin, 1);
    DWORD wordOffset = 0;
    for (DWORD done = 0; done < length && status == QVS_OK; done += WRITE_PIECE_BYTES) {
        // The longest descriptor, 128 bytes, goes out as 44, 44 and 40 bytes at word offsets 0, 11
        // and 22, with 13, 13 and 12 parameters.
        const DWORD piece = length - done < WRITE_PIECE_BYTES ? length - done : WRITE_PIECE_BYTES;
        DWORD params[KESH_MAX_PARAMS] = {KESH_SERIAL_DESCRIPTOR, wordOffset};
        memcpy(params + 2, descriptor + done, (piece + 3) / 4 * 4);
        status = Command(KESH_CMD_SERIAL, params, 2 + (piece + 3) / 4);
        wordOffset += WRITE_PIECE_BYTES / 4;
    }
    if (status == QVS_OK) {
        const DWORD end = KESH_SERIAL_END;
        status = Command(KESH_CMD_SERIAL_PHASE, &end, 1);
    }
    return status;
}

QvAudioHidDevStatus QvAudioHidDevKesh::SerialNumberRead(wchar_t* buffer, DWORD count)
{
    HID_TRACE_SCOPE("QvAudioHidDevKesh::SerialNumberRead");
    if (!buffer)
        return QVS_NULL_BUFFER;
    if (count == 0)
        return QVS_ZERO_BUFFER_SIZE;
    // Emptied before the device is asked, so every later error leaves the caller a terminated
    // empty string.
    buffer[0] = 0;
    // The parameters are the descriptor, a word offset and a byte count. This first request only
    // fetches the word whose low byte is the descriptor's length.
    const DWORD probe[3] = {KESH_SERIAL_DESCRIPTOR, 0, 0};
    DWORD first = 0;
    QvAudioHidDevStatus status = CommandValue(KESH_GET | KESH_CMD_SERIAL, probe, 3, &first);
    if (status != QVS_OK)
        return status;
    const DWORD length = first & 0xFF;
    if (length < DESCRIPTOR_HEADER)
        return QVS_INVALID_STRING_DESCRIPTOR;
    // Only as much as the caller's buffer holds, with room for the end.
    DWORD wanted = length;
    // A count of 10 characters limits the read to 2 + 18 = 20 bytes; a count of 1 leaves just the
    // header and yields an empty string.
    if (wanted > DESCRIPTOR_HEADER + (count - 1) * 2)
        wanted = DESCRIPTOR_HEADER + (count - 1) * 2;
    BYTE descriptor[MAX_DESCRIPTOR] = {};
    for (DWORD done = 0; done < wanted; done += READ_PIECE_BYTES) {
        const DWORD piece = wanted - done < READ_PIECE_BYTES ? wanted - done : READ_PIECE_BYTES;
        const DWORD params[3] = {KESH_SERIAL_DESCRIPTOR, done / 4, piece};
        QvKeshCommand reply = {};
        status = Command(KESH_GET | KESH_CMD_SERIAL, params, 3, &reply);
        if (status != QVS_OK)
            return status;
        DWORD words = KeshReplyCount(reply);
        // The count comes from the device, so it is held to the reply's 13 words and then to the
        // words asked for. What remains must cover the piece, or the copy below would take in
        // words the device did not send.
        if (words > KESH_MAX_PARAMS)
            words = KESH_MAX_PARAMS;
        if (words > (piece + 3) / 4)
            words = (piece + 3) / 4;
        if (words * 4 < piece) {
            HidLibTrace(HIDTRACE_WARN, "SerialNumberRead: a piece ended short");
            return QVS_READ_ERROR;
        }
        memcpy(descriptor + done, &reply.words[2], piece);
    }
    // An odd trailing byte is dropped by the division. The limit on wanted keeps this at count - 1
    // or less, which leaves room for the terminator.
    const DWORD chars = (wanted - DESCRIPTOR_HEADER) / 2;
    memcpy(buffer, descriptor + DESCRIPTOR_HEADER, chars * sizeof(wchar_t));
    buffer[chars] = 0;
    return QVS_OK;
}
