// The 32-bit-process-on-64-bit-Windows query and its replaceable entry.
#include "foundation/system/ProcessBitness.h"

#include "foundation/system/PlatformBitness.h"

namespace {

PROCESS_BITNESS_QUERY g_pfnQuery = IsRunningUnderWow64;

} // namespace

BOOL Is32BitProcessOn64BitWindows()
{
    return g_pfnQuery();
}

PROCESS_BITNESS_QUERY SetProcessBitnessQuery(PROCESS_BITNESS_QUERY pfnQuery)
{
    PROCESS_BITNESS_QUERY pfnPrevious = g_pfnQuery;
    // NULL is replaced here, so g_pfnQuery always holds a function and
    // Is32BitProcessOn64BitWindows can call it unchecked. Passing the returned pointer back later
    // restores the earlier query.
    g_pfnQuery = pfnQuery != NULL ? pfnQuery : IsRunningUnderWow64;
    return pfnPrevious;
}
