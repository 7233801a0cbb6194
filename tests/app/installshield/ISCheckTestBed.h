// What the tests of the InstallShield checks share: the caller's product key that receives the
// answer, and the installed version as the Add/Remove entry gives it.
#pragma once

#include "testbed/RawRegistry.h"
#include "testbed/SharedStateLock.h"
#include "testbed/TestBed.h"

#include <string>

namespace ischecktest {

inline constexpr char kInstalledKey[] =
    "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\{1CAB4BF9-BDFF-4FDA-9633-F22EEB518488}";

// A product key of the test's own, removed again afterwards.
struct ProductKey {
    ProductKey() : name(testbed::UniqueName("TelvoricISTest")) { }
    ~ProductKey() { testbed::RawDeleteTree(HKEY_LOCAL_MACHINE, "Software\\" + name, KEY_WOW64_64KEY); }
    // The "CmdResult" text in the 64-bit view, "(none)" without one.
    std::string Answer() const
    {
        std::string text = "(none)";
        testbed::RawGetString(HKEY_LOCAL_MACHINE, "Software\\" + name, KEY_WOW64_64KEY, "CmdResult", text);
        return text;
    }
    std::string name;
};

// The installed version as its Add/Remove entry gives it, for the object's lifetime (none for an
// empty text); the entry belongs to the machine, so the tests that set it take turns.
struct InstalledVersion {
    explicit InstalledVersion(const std::string& version)
    {
        if (!version.empty())
            testbed::RawSetValue(HKEY_LOCAL_MACHINE, kInstalledKey, 0, "DisplayVersion", REG_SZ, version);
    }
    ~InstalledVersion() { testbed::RawDeleteTree(HKEY_LOCAL_MACHINE, kInstalledKey, 0); }
    testbed::SharedStateLock lock {"ISInstalledVersion"};
};

} // namespace ischecktest
