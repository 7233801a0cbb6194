// What the device-specific INI tests share: where the work folders lie, and reading back the
// bytes of a file in the encoding it was written in.
#pragma once

#include "testbed/IniFolder.h"
#include "testbed/TestBed.h"

#include <gtest/gtest.h>

#include <string>

namespace deviceini_test {

// The Windows temporary folder, with its trailing backslash.
inline std::string TempFolder() { return testbed::WindowsFolder() + "\\TEMP\\"; }

// TRUE for a path in a work folder ("SETUP...") of the Windows temporary folder.
inline bool IsInWorkFolder(const std::string& path)
{
    const std::string stem = TempFolder() + "SETUP";
    return _strnicmp(path.c_str(), stem.c_str(), stem.size()) == 0;
}

inline std::string ReadBytes(const std::string& path)
{
    std::string bytes;
    EXPECT_TRUE(testbed::ReadTextFile(path, bytes)) << path;
    return bytes;
}

// The bytes of a text as an ANSI or a UTF-16LE file.
inline std::string Encoded(const std::string& text, bool bUnicode)
{
    return bUnicode ? testbed::IniFolder::Utf16(text) : text;
}

} // namespace deviceini_test
