// The device layer's INF reader handed down to the foundation's scheduled task
// (foundation/task/TaskInfReader.h).
#pragma once

#include "foundation/core/KRecords.h"

#include <windows.h>

// Opens the setup INI file and appends its install section's HKCU AddReg lines; the list's count.
DWORD ReadTaskHKCULines(LPCSTR pszINIPath, LPCSTR pszSection, KRegEntryList* pList);
// Puts ReadTaskHKCULines into the task's table; the loader does it when the program starts.
void HandTaskInfReaderDown();
