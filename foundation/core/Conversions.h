// Number and version texts of INI files and registry values turned into numbers.
#pragma once

#include <windows.h>

// 0-9 for the digits, 10-15 for a-f and A-F, 0 for any other character.
BYTE HexCharToNum(char chHex);

// bBase to the power bExponent, wrapping at 32 bits; 1 for exponent 0.
DWORD IntPower(BYTE bBase, BYTE bExponent);

// A hexadecimal text, with or without a leading "0x"/"0X", as a number; characters that are not
// hexadecimal digits count as 0, digits beyond the last eight add nothing. Only the first 255
// characters are read.
DWORD ConvertHexStrToDecNum(LPCSTR pszHexDword);

// A number text of an INI file or the command line: "0x1F" hexadecimal, "01,02" a little-endian
// byte list (513), otherwise decimal ("31").
DWORD ConvertStrToNum(LPCSTR pszText);

// "a.b.c.d" as a * 10^9 + b * 10^6 + c * 10^3 + d, so versions compare as numbers; missing parts
// count as 0, parts after the fourth are ignored.
ULONGLONG ConvertVersionStrToNum(LPCSTR pszVersion);
