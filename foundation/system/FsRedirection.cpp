// Switching file-system redirection off and on around work on the native system folder.
#include "foundation/system/FsRedirection.h"

#include "foundation/core/SystemExports.h"
#include "foundation/system/PlatformBitness.h"

namespace {
typedef BOOL(WINAPI* PFN_WOW64DISABLEREDIRECTION)(PVOID*);
typedef BOOL(WINAPI* PFN_WOW64REVERTREDIRECTION)(PVOID);
} // namespace

CRedirectionOff::CRedirectionOff() : m_pOldValue(NULL), m_bOff(FALSE)
{
    if (!IsOS64Bit())
        return;
    PFN_WOW64DISABLEREDIRECTION pfnDisable =
        GetSystemExportAs<PFN_WOW64DISABLEREDIRECTION>("Kernel32.dll", "Wow64DisableWow64FsRedirection");
    // The call fills m_pOldValue, which the destructor hands back; if the lookup or the call
    // fails, m_bOff is FALSE and nothing is reverted.
    if (pfnDisable != NULL)
        m_bOff = pfnDisable(&m_pOldValue);
}

CRedirectionOff::~CRedirectionOff()
{
    // Redirection is a per-thread setting, so the object must be destroyed on the thread that
    // created it, and nested objects in reverse order.
    if (!m_bOff)
        return;
    PFN_WOW64REVERTREDIRECTION pfnRevert =
        GetSystemExportAs<PFN_WOW64REVERTREDIRECTION>("Kernel32.dll", "Wow64RevertWow64FsRedirection");
    if (pfnRevert != NULL)
        pfnRevert(m_pOldValue);
}
