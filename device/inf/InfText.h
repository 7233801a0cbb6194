// Small text helpers shared by the INF reader's files: upper-casing, trimming, bounded copies and
// range-checked numbers.
#pragma once

#include <windows.h>

#include <string>

namespace inftext {

// ASCII letters upper-cased (the reader's comparisons are ASCII-insensitive).
std::string Upper(LPCSTR pszText);
// Blanks and tabs removed at both ends.
std::string Trim(const std::string& text);
// Copies into a buffer of dwSize bytes, cut to fit and always terminated.
void CopyBounded(LPSTR pszOut, LPCSTR pszText, DWORD dwSize);
// TRUE when the text contains the part, both compared upper-cased.
bool ContainsNoCase(LPCSTR pszText, LPCSTR pszPart);
// A decimal number of 1 to 10 digits, blanks and tabs around it allowed, not above 0xFFFFFFFF;
// FALSE for anything else (a sign, other characters, an empty text, an overflow).
bool ParseDecimal(const std::string& text, DWORD* pdwValue);

} // namespace inftext
