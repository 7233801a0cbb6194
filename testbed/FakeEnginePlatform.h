// A stand-in for the setup-file engine's platform table (setupfile/engine/EnginePlatform.h): the engine
// sees the platform code, bitness, Program Files folders and network state the test names, so
// that the 32-bit-Windows branches are reached on any prefix. The real table comes back when the
// object goes.
#pragma once

#include "setupfile/engine/EnginePlatform.h"

#include <string>

namespace testbed {

class FakeEnginePlatform {
public:
    // Empty Program Files folders make their query fail (no rewrite).
    FakeEnginePlatform(DWORD dwOSPlatform, bool b64Bit, const std::string& programFiles32 = std::string(),
                       const std::string& programFilesNative = std::string(), DWORD dwNetworkStatus = 4);
    ~FakeEnginePlatform();
    FakeEnginePlatform(const FakeEnginePlatform&) = delete;
    FakeEnginePlatform& operator=(const FakeEnginePlatform&) = delete;

private:
    static DWORD GetOSPlatform();
    static BOOL IsOS64Bit();
    static BOOL GetProgramFilesFolders(LPSTR pszProgramFiles32, LPSTR pszProgramFilesNative);
    static DWORD GetNetworkConnectStatus();

    ENGINE_PLATFORM_TABLE m_saved;
    DWORD m_dwOSPlatform;
    bool m_b64Bit;
    std::string m_programFiles32;
    std::string m_programFilesNative;
    DWORD m_dwNetworkStatus;
    static FakeEnginePlatform* s_current;
};

} // namespace testbed
