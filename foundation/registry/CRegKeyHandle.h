// An open registry key that closes itself, so that no key handle outlives the call that opened it.
#pragma once

#include <windows.h>

class CRegKeyHandle {
public:
    CRegKeyHandle() : m_hKey(NULL) {}
    ~CRegKeyHandle() { Close(); }
    CRegKeyHandle(const CRegKeyHandle&) = delete;
    CRegKeyHandle& operator=(const CRegKeyHandle&) = delete;

    HKEY Get() const { return m_hKey; }
    BOOL IsOpen() const { return m_hKey != NULL; }

    // For the open and create calls: closes what is held and hands out the slot to fill.
    HKEY* Receive()
    {
        Close();
        return &m_hKey;
    }

    void Close()
    {
        if (m_hKey != NULL) {
            RegCloseKey(m_hKey);
            m_hKey = NULL;
        }
    }

private:
    HKEY m_hKey;
};
