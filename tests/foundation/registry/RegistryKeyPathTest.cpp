// The shared-key rule that the emptied-key clean-up stops at, read as a path alone.
#include "foundation/registry/CRegistryKey.h"
#include "foundation/registry/RegistryKeyPath.h"

#include <gtest/gtest.h>

namespace {

// Runs a table of key paths through IsSharedSystemKey and compares each answer with the expected
// one. The rows hold the rule from both sides. Letter case, a leading or trailing backslash and
// the Wow6432Node spelling do not change the answer, and the keys above a shared key count as
// shared, but a key below Uninstall does not. RunOnceEx, Runner and Wow6432NodeX show that whole
// path components must match, not just their beginnings.
TEST(RegistryKeyPath, SharedKeysAreTheAddRemoveRunAndRunOnceKeysAndThoseAboveThemInEitherSpelling)
{
    const struct {
        const char* pszPath;
        BOOL bShared;
    } rows[] = {
        {"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall", TRUE},
        {"software\\microsoft\\windows\\currentversion\\uninstall\\", TRUE},
        {"\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\RunOnce", TRUE},
        {"SOFTWARE\\Microsoft\\Windows\\CurrentVersion", TRUE},
        {"SOFTWARE", TRUE},
        {"SOFTWARE\\Wow6432Node", TRUE},
        {"SOFTWARE\\Wow6432Node\\Microsoft\\Windows\\CurrentVersion\\Run", TRUE},
        {"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\TlvrEntry", FALSE},
        {"SOFTWARE\\Wow6432Node\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\TlvrEntry", FALSE},
        {"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\RunOnceEx", FALSE},
        {"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Runner", FALSE},
        {"SOFTWARE\\Wow6432NodeX\\Microsoft", FALSE},
        {"SOFTWARE\\TlvrProduct", FALSE},
        {"SYSTEM", FALSE},
        {"\\", FALSE},
        {"", FALSE},
        {nullptr, FALSE},
    };
    for (const auto& row : rows)
        EXPECT_EQ(regkeypath::IsSharedSystemKey(row.pszPath), row.bShared) << (row.pszPath ? row.pszPath : "(null)");
}

} // namespace
