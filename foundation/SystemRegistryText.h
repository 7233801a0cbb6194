// Reading the texts that Windows keeps about itself under HKEY_LOCAL_MACHINE (product name,
// version, Program Files folder), always from the 64-bit view on 64-bit Windows so that a 32-bit
// process sees what the system wrote and not its WOW64 copy.
#pragma once

#include <windows.h>

// Reads the string value pszName of HKLM\pszSubKey into pszText (cchText bytes with room for the
// terminating NUL). The text ends at the first NUL or at the stored size, whichever comes first.
// FALSE, with pszText empty, when the key or value is missing, the value is not a string, or it
// does not fit.
BOOL ReadSystemRegistryText(LPCSTR pszSubKey, LPCSTR pszName, LPSTR pszText, DWORD cchText);
