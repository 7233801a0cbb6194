// The program's own writer of an INF AddReg line, used where a section's HKLM entries must land in
// a registry view that SetupAPI's registry pass does not reach.
#pragma once

#include "foundation/core/KRecords.h"

#include <windows.h>

#include <vector>

// Writes one entry under HKLM in the view given (one of the views table's). "EMPTY" fields count as
// missing: no value name is the key's default value, no data is empty data, and a line naming
// neither only makes the key. The type comes from the flag's type bits (string, multi-string,
// expandable string, binary, DWORD); NOCLOBBER keeps an existing value, APPEND adds the strings a
// multi-string value lacks, KEYONLY only makes the key; the marker flag writes nothing. TRUE when
// done; FALSE, logged, when the line is refused (no key, a binary part that is no hex byte) or the
// registry refuses.
BOOL WriteAddRegEntry(const KRegEntry& entry, REGSAM samView);

// The bytes of a comma-separated list of one- or two-digit hexadecimal numbers (blanks around a
// part allowed; an empty list is no bytes). FALSE when a part is anything else.
BOOL ParseHexByteList(LPCSTR pszData, std::vector<BYTE>& bytes);
