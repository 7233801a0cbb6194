// A stand-in for the INF reader's platform table (device/inf/InfPlatform.h): the section choosers
// see the Windows version, build and architecture the test names, so that every Windows, 32-bit
// ones too, is reached on any prefix. The real table comes back when the object goes.
#pragma once

#include "device/inf/InfPlatform.h"

#include <string>

namespace testbed {

class FakeInfPlatform {
public:
    // An empty architecture makes the architecture query fail; bVersionFails the version query.
    FakeInfPlatform(DWORD dwMajor, DWORD dwMinor, DWORD dwBuild, const std::string& architecture,
                    bool bVersionFails = false);
    ~FakeInfPlatform();
    FakeInfPlatform(const FakeInfPlatform&) = delete;
    FakeInfPlatform& operator=(const FakeInfPlatform&) = delete;

private:
    static BOOL GetVersion(DWORD* pdwMajor, DWORD* pdwMinor, DWORD* pdwBuild);
    static BOOL GetArchitecture(LPSTR pszOut);

    INF_PLATFORM_TABLE m_saved;
    DWORD m_dwMajor, m_dwMinor, m_dwBuild;
    std::string m_architecture;
    bool m_bVersionFails;
    static FakeInfPlatform* s_current;
};

} // namespace testbed
