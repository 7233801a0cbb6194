// "ProgramFilesDir" of the program's own registry view, where the program keeps its copy and its
// records. A 64-bit prefix made where the kernel runs no 32-bit code lacks the 32-bit view's value
// (its 32-bit side never ran): for the object's life it then holds what 64-bit Windows has there.
#pragma once

#include "foundation/registry/RegistryViews.h"
#include "testbed/RawRegistry.h"

#include <string>

namespace testbed {

class OwnViewProgramFiles {
public:
    OwnViewProgramFiles()
    {
        if (RawGetString(HKEY_LOCAL_MACHINE, kKey, GetProgramOwnView(), kValue, m_path) && !m_path.empty())
            return;
        m_path = "C:\\Program Files (x86)";
        m_bWritten = RawSetValue(HKEY_LOCAL_MACHINE, kKey, GetProgramOwnView(), kValue, REG_SZ,
                                 m_path + std::string(1, '\0'));
    }
    ~OwnViewProgramFiles()
    {
        if (m_bWritten)
            RawDeleteValue(HKEY_LOCAL_MACHINE, kKey, GetProgramOwnView(), kValue);
    }
    OwnViewProgramFiles(const OwnViewProgramFiles&) = delete;
    OwnViewProgramFiles& operator=(const OwnViewProgramFiles&) = delete;
    const std::string& Path() const { return m_path; }

private:
    static constexpr const char* kKey = "Software\\Microsoft\\Windows\\CurrentVersion";
    static constexpr const char* kValue = "ProgramFilesDir";
    std::string m_path;
    bool m_bWritten = false;
};

} // namespace testbed
