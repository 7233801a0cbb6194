// Small helpers the benchmark tools share: the clock they time with and writing generated files.
#pragma once

#include <windows.h>

#include <string>

// Seconds from the performance counter.
inline double Now()
{
    LARGE_INTEGER counter, frequency;
    QueryPerformanceCounter(&counter);
    QueryPerformanceFrequency(&frequency);
    return static_cast<double>(counter.QuadPart) / static_cast<double>(frequency.QuadPart);
}

// Writes the text as the file's whole content.
inline void WriteFileText(const std::string& path, const std::string& text)
{
    HANDLE h = CreateFileA(path.c_str(), GENERIC_WRITE, 0, NULL, CREATE_ALWAYS, 0, NULL);
    DWORD dwWritten = 0;
    WriteFile(h, text.data(), static_cast<DWORD>(text.size()), &dwWritten, NULL);
    CloseHandle(h);
}
