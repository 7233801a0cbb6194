// The scheduled task's INF-reading table and its entry for a program without the device layer.
#include "foundation/task/TaskInfReader.h"

namespace {
DWORD ReadNothing(LPCSTR, LPCSTR, KRegEntryList* pList) { return pList->GetCount(); }

// Constant-initialised, so it is in place before any start-up code fills or reads it.
TASK_INF_READER_TABLE g_taskInfReader = {ReadNothing};
} // namespace

TASK_INF_READER_TABLE& GetTaskInfReader() { return g_taskInfReader; }
