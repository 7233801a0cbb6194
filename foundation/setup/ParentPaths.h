// The folder list of the "PPATH" switch (csParentFilePath), as both engines read it.
#pragma once

#include "framework/CString.h"
#include "framework/CStringList.h"

// Empties the list, then appends each comma-ended piece of the text, trimmed of blanks, that is
// not empty: text after the last comma is not an entry. The number of entries.
int GetParentPaths(const CString& csParentPath, CStringList* pcslParentPath);
