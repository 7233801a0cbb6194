// Which HKLM keys a recorded or outside-given path may make the program delete as a whole tree:
// only keys of products below "SOFTWARE\", never the system's trees there nor the roots shared by
// the maker's products.
#pragma once

#include <windows.h>

// The saved-info key's name below "Software\" is at most this long (a GUID in braces fits).
constexpr int PARMS_KEY_PRODUCT_CODE_MAX = 64;

// TRUE when the path (below HKLM, one trailing backslash allowed) lies strictly below "SOFTWARE\",
// outside its Microsoft, Classes, Policies, Clients and Wow6432Node trees, is neither the maker's
// "Telvoric" nor "YOR" key itself, and has no empty part.
BOOL IsDeletableSoftwareKey(LPCSTR pszPath);

// TRUE when the path may be deleted as the saved-info key: one key right below "Software\" that
// IsDeletableSoftwareKey accepts, named by a product code (letters, digits and ". _ - { }", at
// most PARMS_KEY_PRODUCT_CODE_MAX characters), as "PRODCODE" or the default makes it.
BOOL IsDeletableParmsRegKey(LPCSTR pszPath);
