// Asks Windows to restart the program after an update-driven restart of the machine.
#include "foundation/system/RestartRegistration.h"

#include "foundation/system/OSVersion.h"
#include "foundation/core/SystemExports.h"

#include <windows.h>

namespace {
typedef HRESULT (WINAPI* PFN_REGISTER_APPLICATION_RESTART)(PCWSTR, DWORD);
}

void RegisterForRestart()
{
    if (!IsVistaOrGreater()) {
        return;
    }
    PFN_REGISTER_APPLICATION_RESTART pfnRegister =
        GetSystemExportAs<PFN_REGISTER_APPLICATION_RESTART>("Kernel32.dll", "RegisterApplicationRestart");
    if (pfnRegister != NULL) {
        pfnRegister(NULL, 0);
    }
}
