// Registry keys whose values a run with administrator rights later carries out as commands: only
// administrators and the system may change them, whatever list the key had before.
#pragma once

#include <windows.h>

// Administrators and SYSTEM have full access, passed on to sub-keys; nothing is inherited from
// the parent key.
#define ADMIN_ONLY_KEY_SDDL "D:P(A;CI;KA;;;BA)(A;CI;KA;;;SY)"

// Creates the key (and the missing keys above it) in the view given (one of the views table's)
// and gives it that access list; FALSE, with the registry's error as the last
// error, when the key cannot be created or its list cannot be set.
BOOL CreateAdminOnlyKey(HKEY hRoot, LPCSTR pszPath, REGSAM samView);
