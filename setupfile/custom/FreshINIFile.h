// The small INF-syntax files that the engine writes into the shared Windows temporary folder and
// then applies with administrator rights. Ordinary users can create files there, so such a file
// is never reused: it is made fresh, readable and writable by administrators only.
#pragma once

#include "framework/CString.h"

#include <windows.h>

// Deletes a file of that path, then creates it new (CREATE_NEW) with the administrators-only
// access list and writes the text. FALSE, with a failure line, when it cannot be made so (someone
// put a file back in between, or the folder refuses it).
BOOL WriteFreshAdminOnlyFile(LPCSTR pszPath, const CString& csText);
