// Package version texts such as "7.236.1.1": the weighted number kept in the version records, and
// the comparison that decides which of two versions is newer.
#pragma once

#include <windows.h>

// First part x 1000000 + second x 10000 + third x 100 + the rest; a part counts only when the dot
// that ends it is there ("7.2" gives 7000000). Parts of 100 or more spill into the next, so the
// number is for records and logs, never for comparing.
LONGLONG PackageVersionNumber(LPCSTR pszVersion);

// The versions compared part by part (each the leading decimal digits of its text; a missing
// part counts as 0): negative when the first is older, 0 when equal, positive when newer.
int ComparePackageVersions(LPCSTR pszFirst, LPCSTR pszSecond);
