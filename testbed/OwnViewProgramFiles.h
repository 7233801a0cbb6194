// "ProgramFilesDir" of the program's own registry view, where the program keeps its copy and its
// records, held for the object's life: a test's own folder, or what is there. A 64-bit prefix made
// where the kernel runs no 32-bit code lacks the 32-bit view's value (its 32-bit side never ran):
// it then holds what 64-bit Windows has there. The earlier value, or its absence, is back afterwards.
#pragma once

#include "foundation/registry/RegistryViews.h"
#include "testbed/RawRegistry.h"

#include <string>

namespace testbed {

class OwnViewProgramFiles {
public:
    OwnViewProgramFiles()
    {
        m_bHad = RawGetString(HKEY_LOCAL_MACHINE, Key(), GetProgramOwnView(), kValue, m_old) && !m_old.empty();
        m_path = m_bHad ? m_old : std::string("C:\\Program Files (x86)");
        if (!m_bHad)
            Write(m_path);
    }
    explicit OwnViewProgramFiles(const std::string& folder) : m_path(folder)
    {
        m_bHad = RawGetString(HKEY_LOCAL_MACHINE, Key(), GetProgramOwnView(), kValue, m_old);
        Write(m_path);
    }
    ~OwnViewProgramFiles()
    {
        if (m_bHad)
            Write(m_old);
        else
            RawDeleteValue(HKEY_LOCAL_MACHINE, Key(), GetProgramOwnView(), kValue);
    }
    OwnViewProgramFiles(const OwnViewProgramFiles&) = delete;
    OwnViewProgramFiles& operator=(const OwnViewProgramFiles&) = delete;
    const std::string& Path() const { return m_path; }
    static const char* Key() { return "Software\\Microsoft\\Windows\\CurrentVersion"; }

private:
    static constexpr const char* kValue = "ProgramFilesDir";
    static void Write(const std::string& folder)
    {
        RawSetValue(HKEY_LOCAL_MACHINE, Key(), GetProgramOwnView(), kValue, REG_SZ, folder + std::string(1, '\0'));
    }
    bool m_bHad = false;
    std::string m_old;
    std::string m_path;
};

} // namespace testbed
