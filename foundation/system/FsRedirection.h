// File-system redirection of a 32-bit program on 64-bit Windows: switched off for the calling
// thread while an object lives, so that a path in the system folder names the native (64-bit)
// file and not its SysWOW64 counterpart.
#pragma once

#include <windows.h>

// Off from construction to destruction, then back to what it was. Does nothing on 32-bit Windows
// or where the system lacks the functions (they are looked up, as older Windows has none).
class CRedirectionOff {
public:
    CRedirectionOff();
    ~CRedirectionOff();
    CRedirectionOff(const CRedirectionOff&) = delete;
    CRedirectionOff& operator=(const CRedirectionOff&) = delete;

    // TRUE when redirection was switched off by this object.
    BOOL IsOff() const { return m_bOff; }

private:
    PVOID m_pOldValue;
    BOOL m_bOff;
};
