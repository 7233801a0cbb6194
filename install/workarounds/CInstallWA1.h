// CInstallWA1: the first group of the engine's Windows-version workarounds. Nothing of it is needed
// any more; it stays a base of the engine so that the engine's parts keep their order, and its
// construction and end are logged.
#pragma once

class CInstallWA1 {
public:
    CInstallWA1();
    ~CInstallWA1();
    CInstallWA1(const CInstallWA1&) = delete;
    CInstallWA1& operator=(const CInstallWA1&) = delete;
};
