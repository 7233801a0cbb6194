// The flash codec's SFS block format as the library reads it: 4096-byte blocks, each opened by a
// magic ("SFS" and a letter) and the length of its region in blocks. Named once, here.
#pragma once

#include <windows.h>

const DWORD SFS_BLOCK_BYTES = 4096;
// Blocks 0 to 4095 are addressable: a longer image cannot be placed.
const DWORD SFS_MAX_BLOCKS = 4096;
// A header block's fields lie in its first 64 bytes.
const DWORD SFS_HEADER_BYTES = 64;
// Images and flashes from this version on carry a partition range and may hold two partitions.
const DWORD SFS_VERSION_PARTITIONED = 0x30000;
// Blocks 0 and 1 are the headers of partitions 0 and 1.
const DWORD SFS_HEADER_BLOCKS = 2;

// "SFS" followed by the letter, read as a little-endian 32-bit value.
constexpr DWORD SfsMagic(char letter)
{
    return ((DWORD)(BYTE)letter << 24) | 0x00534653;
}

const DWORD SFS_MAGIC_HEADER = SfsMagic('E');
const DWORD SFS_MAGIC_FILE = SfsMagic('F');
const DWORD SFS_MAGIC_CHUNK = SfsMagic('H');
const DWORD SFS_MAGIC_IMAGE = SfsMagic('J');
const DWORD SFS_MAGIC_PADDING = SfsMagic('K');
const DWORD SFS_MAGIC_BOOT = SfsMagic('L');
const DWORD SFS_MAGIC_ENCAPSULATION = SfsMagic('M');
const DWORD SFS_MAGIC_NEW_FILE = SfsMagic('N');
const DWORD SFS_MAGIC_END = SfsMagic('O');
// A kind the image scan does not expect to meet.
const DWORD SFS_MAGIC_G = SfsMagic('G');
// A header that an update marked as temporary ("SFS" and 0x40), and the form it takes in Ferlo
// images ("SFS" and 0x41, which reads "SFSA").
const DWORD SFS_MAGIC_TEMP_HEADER = SfsMagic('\x40');
const DWORD SFS_MAGIC_TEMP_HEADER_FERLO = SfsMagic('\x41');

// Every block's head.
const DWORD SFS_OFFSET_MAGIC = 0;
const DWORD SFS_OFFSET_LENGTH = 4;
// A file block's id follows its length.
const DWORD SFS_OFFSET_FILE_ID = 8;

// Header block fields (16-bit and 32-bit, little-endian).
const DWORD SFS_OFFSET_SFS_SIZE = 6;
const DWORD SFS_OFFSET_TWO_PARTITIONS = 8;
const DWORD SFS_OFFSET_RANGE_FIRST = 44;
const DWORD SFS_OFFSET_RANGE_LAST = 46;
// Ferlo headers carry the version at 28 (with a further word at 32) and eight positions at 12-26;
// Tolmer headers the version at 16 (further word at 20) and four positions at 12, 10, 24 and 26.
const DWORD SFS_OFFSET_FERLO_VERSION = 28;
const DWORD SFS_OFFSET_FERLO_WORD = 32;
const DWORD SFS_OFFSET_FERLO_POSITIONS = 12;
const DWORD SFS_OFFSET_TOLMER_VERSION = 16;
const DWORD SFS_OFFSET_TOLMER_WORD = 20;
const DWORD SFS_TOLMER_POSITION_OFFSETS[] = {12, 10, 24, 26};
// Where the two bootloaders stand among the parsed positions, in both layouts.
const DWORD SFS_POSITION_UART_BOOT = 2;
const DWORD SFS_POSITION_I2C_BOOT = 3;
const DWORD SFS_HEADER_POSITIONS = 8;

inline WORD SfsWord(const BYTE* bytes, DWORD offset)
{
    return (WORD)(bytes[offset] | (bytes[offset + 1] << 8));
}

inline DWORD SfsDword(const BYTE* bytes, DWORD offset)
{
    return (DWORD)bytes[offset] | ((DWORD)bytes[offset + 1] << 8) | ((DWORD)bytes[offset + 2] << 16) |
           ((DWORD)bytes[offset + 3] << 24);
}
