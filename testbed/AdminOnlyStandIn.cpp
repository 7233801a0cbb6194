// A scratch folder taken for an administrators-only tree.
#include "testbed/AdminOnlyStandIn.h"

#include <windows.h>

namespace testbed {

namespace {

std::string g_untrustedFolder;

BOOL TrustAllButTheNamed(LPCSTR pszPath)
{
    return g_untrustedFolder.empty() || lstrcmpiA(pszPath, g_untrustedFolder.c_str()) != 0;
}

} // namespace

AdminOnlyStandIn::AdminOnlyStandIn(const std::string& folder, const std::string& untrusted)
    : m_programFiles(folder), m_pfnPrevious(SetTrustedOwnerTest(TrustAllButTheNamed))
{
    g_untrustedFolder = untrusted;
}

AdminOnlyStandIn::~AdminOnlyStandIn()
{
    // Puts back the test that was in force before this object.
    SetTrustedOwnerTest(m_pfnPrevious);
    g_untrustedFolder.clear();
}

} // namespace testbed
