// User-interface texts by string id in the language chosen for the run, taken from the string
// tables that the program carries for each language.
#pragma once

#include <windows.h>

// Buffer size, in wide characters with the terminator, that callers provide and that a text is
// cut to.
const int LOAD_STRING_LANG_MAX_CHARS = 2600;

// Loads string uID of hModule into pszBuffer and returns its length in characters.
// wLangID 0: the ordinary string load (the system picks the language). Otherwise the string
// comes from the table of exactly that language, and 0 is returned when that table or the
// string is missing; there is no fallback to another language. The text is cut to the buffer
// (at most LOAD_STRING_LANG_MAX_CHARS characters with the terminator) and always terminated.
int LoadStringLang(HMODULE hModule, UINT uID, WORD wLangID, LPWSTR pszBuffer,
                   int cchBuffer = LOAD_STRING_LANG_MAX_CHARS);
