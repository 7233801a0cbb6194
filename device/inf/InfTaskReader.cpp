// The scheduled task's INF reading, done by CInf.
#include "device/inf/InfTaskReader.h"

#include "device/inf/CInf.h"
#include "foundation/task/TaskInfReader.h"

// If the file cannot be opened nothing is added, and the count returned is that of the entries the
// caller's list already held.
DWORD ReadTaskHKCULines(LPCSTR pszINIPath, LPCSTR pszSection, KRegEntryList* pList)
{
    CInf inf;
    if (!inf.Initialize(pszINIPath, TRUE)) {
        return pList->GetCount();
    }
    return inf.GetRegEntriesByFlags(pszSection, "HKCU", INF_REGLINES_ADDREG, pList, NULL);
}

void HandTaskInfReaderDown() { GetTaskInfReader().pfnReadHKCULines = ReadTaskHKCULines; }
