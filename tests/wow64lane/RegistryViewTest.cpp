// What only a 32-bit program on 64-bit Windows sees of HKLM\SOFTWARE: with no view asked for, the
// program's registry object works in the 32-bit view, which 64-bit programs find under Wow6432Node.
#include "foundation/registry/CRegistryKey.h"

#include "testbed/RawRegistry.h"
#include "testbed/TestBed.h"

#include <gtest/gtest.h>

#include <string>

TEST(RegistryViewsUnderWow64, AKeyWrittenWithoutAViewLandsInWow6432Node)
{
    testbed::ScratchRegKey scratch(KEY_WOW64_32KEY);   // under SOFTWARE
    const std::string path = scratch.SubKey() + "\\Made";
    const std::string asNativeSees = "SOFTWARE\\Wow6432Node" + path.substr(std::string("SOFTWARE").size());

    CRegistryKey key(HKEY_LOCAL_MACHINE, 0);
    ASSERT_TRUE(key.CreateKey(path.c_str()));
    EXPECT_TRUE(key.WriteString(CString(path.c_str()), CString("Name"), CString("32-bit view")));

    std::string text;
    EXPECT_TRUE(testbed::RawGetString(HKEY_LOCAL_MACHINE, asNativeSees, KEY_WOW64_64KEY, "Name", text));
    EXPECT_EQ(text, "32-bit view");
    EXPECT_FALSE(testbed::RawKeyExists(HKEY_LOCAL_MACHINE, path, KEY_WOW64_64KEY));
}
