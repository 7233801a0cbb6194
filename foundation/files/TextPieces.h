// A text file's content as CFileUtils::IsSameTextFile compares it, for callers that compare one
// file with many: read the one file once, then each other file once.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

// The file's lines (pieces of long lines), decoded and trimmed at both ends, as IsSameTextFile
// reads them; FALSE when the file cannot be read whole (missing, locked, too large). Two files hold
// the same text when their lists are equal and not empty.
BOOL ReadTrimmedTextPieces(LPCSTR pszPath, std::vector<std::wstring>& pieces);
