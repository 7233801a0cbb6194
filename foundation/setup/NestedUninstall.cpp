// The registration point of the uninstall an install runs inside its own run.
#include "foundation/setup/NestedUninstall.h"

namespace {
INestedUninstaller* g_pNestedUninstaller = nullptr;
}

void RegisterNestedUninstaller(INestedUninstaller* pUninstaller)
{
    g_pNestedUninstaller = pUninstaller;
}

INestedUninstaller* GetNestedUninstaller()
{
    return g_pNestedUninstaller;
}
