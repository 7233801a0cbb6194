// CAnsiToWide: a UTF-16 copy of a narrow text (ANSI code page) for the wide system calls, freed
// when it goes out of scope.
#pragma once

#include <windows.h>

class CAnsiToWide {
public:
    // NULL converts to an empty text.
    explicit CAnsiToWide(LPCSTR pszText);
    ~CAnsiToWide();
    CAnsiToWide(const CAnsiToWide&) = delete;
    CAnsiToWide& operator=(const CAnsiToWide&) = delete;

    // Never NULL: an empty text when the conversion failed.
    LPCWSTR Get() const { return m_pszWide != NULL ? m_pszWide : L""; }
    operator LPCWSTR() const { return Get(); }
    // Characters without the terminator.
    int GetLength() const { return m_nLength; }
    // FALSE when the copy could not be made.
    BOOL IsValid() const { return m_pszWide != NULL; }

private:
    LPWSTR m_pszWide;
    int m_nLength;
};
