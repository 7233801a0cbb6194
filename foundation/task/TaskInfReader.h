// The INF reading the scheduled task needs: the HKCU AddReg lines of a setup INI file's install
// section. The reader belongs to the device layer, above this one; it hands its function down
// through this table when the program starts. Until then nothing is read.
#pragma once

#include "foundation/core/KRecords.h"

#include <windows.h>

struct TASK_INF_READER_TABLE {
    // Appends the section's AddReg lines with root "HKCU" (five fields, "EMPTY" for a missing one)
    // and returns the list's count; 0 when the file cannot be opened.
    DWORD (*pfnReadHKCULines)(LPCSTR pszINIPath, LPCSTR pszSection, KRegEntryList* pList);
};

// The table in use; the device layer fills it, tests may replace it and must restore it.
TASK_INF_READER_TABLE& GetTaskInfReader();
