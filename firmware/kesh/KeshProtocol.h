// The Kesh's command protocol: a command of fifteen 32-bit little-endian words carried in output
// report 1, its reply fetched with get-input-report polls. Word 0: the parameter count (bits 0-15),
// the command id (bits 16-30) and, in a reply, the completion bit; word 1: the firmware module;
// words 2 to 14: parameters. A reply with bit 15 set carries a negative error code in bits 0-15.
#pragma once

#include <windows.h>

const DWORD KESH_COMMAND_WORDS = 15;
const DWORD KESH_COMMAND_BYTES = 60;
const DWORD KESH_REPORT_BYTES = 62;
const BYTE KESH_REPORT_ID = 1;
const DWORD KESH_MAX_PARAMS = 13;
const DWORD KESH_REPLY_COMPLETE = 0x80000000;
const DWORD KESH_REPLY_ERROR = 0x8000;
const DWORD KESH_COUNT_MASK = 0xFFFF;
const DWORD KESH_ID_SHIFT = 16;
const DWORD KESH_ID_MASK = 0x7FFF;

// Firmware modules a command addresses.
const DWORD KESH_MODULE_APP = 0xB32D2300;
const DWORD KESH_MODULE_STREAMER = 0xB72D3300;
const DWORD KESH_MODULE_RESERVED = 0xD308632C;

// Command ids; 0x100 added is the reading ("get") form of the same command.
const DWORD KESH_GET = 0x100;
enum : DWORD {
    KESH_CMD_STREAMER_RESET = 0x001,
    KESH_CMD_CONTROL = 0x004,
    KESH_CMD_I2C_CHANNEL = 0x008,
    KESH_CMD_I2C_TRANSFER = 0x009,
    KESH_CMD_I2C_START = 0x00A,
    KESH_CMD_SPI_OPEN = 0x00C,
    KESH_CMD_SPI_DATA = 0x00D,    // the get form fetches data words
    KESH_CMD_SPI_COMMIT = 0x00E,  // the get form fetches a piece of the flash into the tunnel
    KESH_CMD_SPI_ERASE = 0x00F,
    KESH_CMD_SPI_PROTECT = 0x010,
    KESH_CMD_SPI_ID = 0x00B,      // read in its get form
    KESH_CMD_SERIAL = 0x03A,
    KESH_CMD_RESERVED_040 = 0x040,
    KESH_CMD_FIRMWARE_VERSION = 0x003,  // read in its get form
    KESH_CMD_MEMORY_READ = 0x006,       // read in its get form
    KESH_CMD_Q823 = 0x0C7,
    KESH_CMD_FW_START = 0x0C8,
    KESH_CMD_FW_DATA = 0x0C9,
    KESH_CMD_FW_END = 0x0CA,
    KESH_CMD_SERIAL_PHASE = 0x0CB,
    KESH_CMD_KEYWORD = 0x0CC,
    KESH_CMD_RESERVED_0CD = 0x0CD,
    KESH_CMD_RESERVED_0CE = 0x0CE,
    KESH_CMD_RESET = 0x0AF,
};

// The serial-number descriptor commands' first parameter, and the phases of 0x0CB.
const DWORD KESH_SERIAL_DESCRIPTOR = 3;
enum : DWORD { KESH_SERIAL_BEGIN = 1, KESH_SERIAL_END = 2, KESH_SERIAL_RESERVED = 3 };

// Control codes of command 0x004 (the reserved operations' switches).
enum : DWORD {
    KESH_CONTROL_5 = 0x8EEBE300,
    KESH_CONTROL_6_SET = 0xBE3BA100,
    KESH_CONTROL_6_CLEAR = 0x9A3BA100,
    KESH_CONTROL_7_AB = 0x8A69A600,
    KESH_CONTROL_7_NOT_A = 0x9AF8A600,
    KESH_CONTROL_7_NOT_B = 0x9AF9A600,
    KESH_CONTROL_7_C = 0xBA38B000,
    KESH_CONTROL_7_NOT_C = 0xBE38B000,
};

// Firmware error codes the flash operations act on: a tunnel buffer larger than the firmware
// takes, and an erase the firmware doubts it finished.
const LONG KESH_ERROR_TUNNEL_TOO_LARGE = -1049;
const LONG KESH_ERROR_ERASE_UNSURE = -62;
// A data command carries the piece's byte offset and at most this many words of it.
const DWORD KESH_SPI_WRITE_WORDS = 12;
// The tunnel the flash operations open for themselves, and how far a refused size steps down.
const DWORD KESH_SPI_DEFAULT_BUFFER = 64;
const DWORD KESH_SPI_DEFAULT_STEP_DIVISOR = 4;

// An update waits this long for the device to settle before it starts.
const DWORD KESH_UPDATE_SETTLE_MS = 3000;

// Polling: at most this many reads, a busy-wait between them, a warning past a few.
const DWORD KESH_POLL_LIMIT = 1000;
const DWORD KESH_POLL_SPIN_US = 1000;
const DWORD KESH_POLL_WARN = 10;

// The address MemoryReadDword probes at configuration.
const DWORD KESH_MEMORY_PROBE_ADDRESS = 260370;

struct QvKeshCommand {
    DWORD words[KESH_COMMAND_WORDS];
};

// A command with its parameters (at most 13; more are not sent).
QvKeshCommand KeshCommand(DWORD id, const DWORD* params, DWORD count, DWORD module = KESH_MODULE_APP);
// The reply's parameter word n (1 = the first after the module word).
inline DWORD KeshReplyParam(const QvKeshCommand& reply, DWORD n)
{
    return n >= 1 && n <= KESH_MAX_PARAMS ? reply.words[1 + n] : 0;
}
// The number of parameter words a reply claims (its error code when it has one).
inline DWORD KeshReplyCount(const QvKeshCommand& reply)
{
    return reply.words[0] & KESH_COUNT_MASK;
}
// A value as Q8.23 fixed point: value x 2^23, saturating at 256 and below -256.
DWORD KeshQ823(double value);
