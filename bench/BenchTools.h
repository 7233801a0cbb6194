// What the benchmark tools share: a high-resolution clock, writing a generated file, and a
// stand-in sleep for the program's clock seam that counts the pauses instead of sleeping them.
#pragma once

#include <windows.h>

#include <string>

namespace bench {

inline double Now()
{
    LARGE_INTEGER counter, frequency;
    QueryPerformanceCounter(&counter);
    QueryPerformanceFrequency(&frequency);
    return static_cast<double>(counter.QuadPart) / static_cast<double>(frequency.QuadPart);
}

// Writes the text as the whole file; false when it cannot be created.
inline bool WriteFileText(const std::string& path, const std::string& text)
{
    HANDLE h = CreateFileA(path.c_str(), GENERIC_WRITE, 0, NULL, CREATE_ALWAYS, 0, NULL);
    if (h == INVALID_HANDLE_VALUE) {
        return false;
    }
    DWORD dwWritten = 0;
    WriteFile(h, text.data(), static_cast<DWORD>(text.size()), &dwWritten, NULL);
    CloseHandle(h);
    return true;
}

// The pauses counted since the last reset; install CountPause as the clock seam's sleep.
struct Pauses {
    int nCount = 0;
    DWORD dwMs = 0;
};
inline Pauses g_pauses;
inline void CountPause(DWORD dwMs)
{
    ++g_pauses.nCount;
    g_pauses.dwMs += dwMs;
}

} // namespace bench
