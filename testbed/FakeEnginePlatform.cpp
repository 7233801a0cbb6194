// The engine platform stand-in: static entries that answer from the current object.
#include "testbed/FakeEnginePlatform.h"

namespace testbed {

// The platform table holds plain function pointers with no context argument, so its static entries
// reach the test's values through this pointer. They read it unchecked and need a living object.
FakeEnginePlatform* FakeEnginePlatform::s_current = nullptr;

FakeEnginePlatform::FakeEnginePlatform(DWORD dwOSPlatform, bool b64Bit, const std::string& programFiles32,
                                       const std::string& programFilesNative, DWORD dwNetworkStatus)
    : m_saved(GetEnginePlatform()),
      m_dwOSPlatform(dwOSPlatform),
      m_b64Bit(b64Bit),
      m_programFiles32(programFiles32),
      m_programFilesNative(programFilesNative),
      m_dwNetworkStatus(dwNetworkStatus)
{
    // Set before the table is filled, so an entry finds its object from the first call. The real
    // table was already copied to m_saved in the initializer list.
    s_current = this;
    GetEnginePlatform() = {GetOSPlatform, IsOS64Bit, GetProgramFilesFolders, GetNetworkConnectStatus};
}

FakeEnginePlatform::~FakeEnginePlatform()
{
    // The real entries go back first; clearing the pointer earlier would leave the table's entries
    // with nothing to read.
    GetEnginePlatform() = m_saved;
    s_current = nullptr;
}

DWORD FakeEnginePlatform::GetOSPlatform()
{
    return s_current->m_dwOSPlatform;
}

BOOL FakeEnginePlatform::IsOS64Bit()
{
    return s_current->m_b64Bit ? TRUE : FALSE;
}

BOOL FakeEnginePlatform::GetProgramFilesFolders(LPSTR pszProgramFiles32, LPSTR pszProgramFilesNative)
{
    // One empty folder is enough to fail, and neither output buffer is then written.
    if (s_current->m_programFiles32.empty() || s_current->m_programFilesNative.empty()) {
        return FALSE;
    }
    // Both buffers must hold MAX_PATH characters; the limit counts the terminator, so a longer
    // path is cut to 259.
    lstrcpynA(pszProgramFiles32, s_current->m_programFiles32.c_str(), MAX_PATH);
    lstrcpynA(pszProgramFilesNative, s_current->m_programFilesNative.c_str(), MAX_PATH);
    return TRUE;
}

DWORD FakeEnginePlatform::GetNetworkConnectStatus()
{
    return s_current->m_dwNetworkStatus;
}

} // namespace testbed
