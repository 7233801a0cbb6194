// A small file that the run writes at a place a caller reads it from (a result file beside the
// program that started the run, or where the caller named it), a place others may create names
// in: the file is made fresh through the held walk, never through a link, and only administrators
// may change it afterwards. Work files of the run's own go into its own folder (RunWorkFolder.h).
#pragma once

#include "framework/CString.h"

#include <windows.h>

// Deletes a file of that path through the held walk, then creates it new (CREATE_NEW) through the
// walk, gives it the administrators-only access list and writes the text. FALSE, with a failure
// line, when it cannot be made so: a link on the way or at the name, a folder or a held file there
// (what is there stays untouched), or someone put a file back in between.
BOOL WriteFreshAdminOnlyFile(LPCSTR pszPath, const CString& csText);
