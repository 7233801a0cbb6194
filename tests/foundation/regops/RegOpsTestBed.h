// What the registry-described operation tests share: a list root of their own under HKLM (in the
// view this process's setup INI lines land in, where the install's CRegOps reads it), entries
// written into it, and a pass over it.
#pragma once

#include "foundation/regops/CRegOps.h"
#include "foundation/registry/RegistryViews.h"
#include "testbed/RawRegistry.h"
#include "testbed/TestBed.h"
#include "testbed/TestServices.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>

namespace regopstest {

// "0x" and the number in hexadecimal, the flags form of an entry.
inline std::string Flags(DWORD dwFlags)
{
    char sz[16];
    std::snprintf(sz, sizeof sz, "0x%lX", static_cast<unsigned long>(dwFlags));
    return sz;
}

class ListRoot {
public:
    const std::string& Path() const { return m_key.SubKey(); }

    // One entry: a REG_SZ value of the list key (a path below the root, "" for the root).
    void Set(const std::string& list, const std::string& name, const std::string& data)
    {
        const std::string key = list.empty() ? Path() : Path() + "\\" + list;
        ASSERT_TRUE(testbed::RawSetValue(HKEY_LOCAL_MACHINE, key, GetSetupFileLinesView(), name, REG_SZ, data))
            << key << " " << name;
    }

    // One pass in that mode.
    void Pass(DWORD dwMode) const
    {
        REGOPS_INFO info = {};
        strncpy(info.szRegInfoPath, Path().c_str(), sizeof info.szRegInfoPath - 1);
        info.dwMode = dwMode;
        CRegOps regOps(nullptr, GetSetupFileLinesView());
        EXPECT_EQ(regOps.ProcessRegOpsDefinedParms(&info), 0u);
    }

private:
    testbed::ScratchRegKey m_key{GetSetupFileLinesView()};
};

// A service of the test's own that runs the test service program (a copy in a scratch folder);
// removed with its process when the object goes. A "driver" one has an image path whose last part
// names a ".sys" file (the program ignores the extra word), so it counts as driver-based.
class TestService {
public:
    explicit TestService(bool driver = false, const std::string& mode = "normal")
        : m_exe(m_folder / "TestService.exe")
    {
        EXPECT_TRUE(CopyFileA(testbed::TestServiceProgram().c_str(), m_exe.c_str(), FALSE));
        EXPECT_TRUE(testbed::RawCreateService(Name(), "\"" + m_exe + "\" " + mode + (driver ? " tlvr.sys" : "")));
    }
    const std::string& Name() const { return m_service.Name(); }
    bool Start()
    {
        return testbed::RawStartService(Name()) && testbed::WaitForServiceState(Name(), SERVICE_RUNNING);
    }

private:
    testbed::ScratchFolder m_folder{"svcprog"};
    std::string m_exe;
    testbed::ScratchService m_service{"regops"};
};

// The mode bits of the points of a run.
const DWORD kModeBits[] = {0x001, 0x002, 0x004, 0x008, 0x010, 0x020, 0x100, 0x200};

} // namespace regopstest
