// The GUID text test of the setup-file engine: product codes and class references taken from INI
// files and the registry name keys and folders that get deleted, so only a well-formed GUID passes.
#pragma once

#include <windows.h>

// Characters of a GUID text with and without its braces.
constexpr size_t GUID_TEXT_LENGTH = 36;
constexpr size_t GUID_BRACED_LENGTH = 38;

// TRUE when the text is exactly 8-4-4-4-12 hexadecimal digits, in braces when bBraced.
BOOL IsGuidText(LPCSTR pszText, BOOL bBraced);
