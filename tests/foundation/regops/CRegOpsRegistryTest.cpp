// The registry-value and registry-key lists of a pass, against the real registry: which root a
// named key belongs to, which entries apply, and what is left standing.
#include "foundation/regops/CRegOps.h"

#include "tests/foundation/regops/RegOpsTestBed.h"
#include "testbed/RawRegistry.h"
#include "testbed/RunLog.h"
#include "testbed/TestBed.h"

#include <gtest/gtest.h>

using regopstest::Flags;
using regopstest::ListRoot;

namespace {

// A live system key, not a scratch one, so the test that uses it adds only a uniquely named value
// and expects the key to survive.
const char kRunKey[] = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Run";

// Reports presence only. The type and data read are dropped, so a value with changed contents
// still counts as there.
bool HasValue(HKEY root, const std::string& key, const std::string& name)
{
    DWORD type = 0;
    std::string data;
    return testbed::RawGetValue(root, key, 0, name, type, data);
}

} // namespace

// The text up to the first backslash must equal a root name in upper case. Otherwise the root is
// HKEY_LOCAL_MACHINE and the text is left whole: "HKCUX\Software" comes back unchanged, while
// "HKCU\Software\Maker" gives HKEY_CURRENT_USER and "Software\Maker".
TEST(RegOpsRootName, OnlyTheWholeFirstComponentNamesTheRoot)
{
    struct Row {
        const char* text;
        HKEY root;
        // Tells a recognised HKLM from the default, which the returned root cannot do:
        // "HKLM\SOFTWARE\MYHKCUTOOL" loses its prefix here, "hkcu\Software" keeps it.
        const char* rest;
    } rows[] = {
        {"HKCU\\Software\\Maker", HKEY_CURRENT_USER, "Software\\Maker"},
        {"HKCR\\.tlvr", HKEY_CLASSES_ROOT, ".tlvr"},
        {"HKU\\.DEFAULT\\Software", HKEY_USERS, ".DEFAULT\\Software"},
        {"HKCC\\System", HKEY_CURRENT_CONFIG, "System"},
        {"HKLM\\SOFTWARE\\MYHKCUTOOL", HKEY_LOCAL_MACHINE, "SOFTWARE\\MYHKCUTOOL"},
        {"SOFTWARE\\MYHKCUTOOL", HKEY_LOCAL_MACHINE, "SOFTWARE\\MYHKCUTOOL"},
        {"SOFTWARE\\HKCU\\Tool", HKEY_LOCAL_MACHINE, "SOFTWARE\\HKCU\\Tool"},
        {"HKCUX\\Software", HKEY_LOCAL_MACHINE, "HKCUX\\Software"},
        {"hkcu\\Software", HKEY_LOCAL_MACHINE, "hkcu\\Software"},
        {"HKCU", HKEY_CURRENT_USER, ""},
        {"HKLM\\", HKEY_LOCAL_MACHINE, ""},
        {"", HKEY_LOCAL_MACHINE, ""},
    };
    for (const Row& row : rows) {
        // Declared inside the loop so that text left by an earlier row cannot satisfy this one.
        CString csRest;
        EXPECT_EQ(SplitRegistryRoot(row.text, csRest), row.root) << "row \"" << row.text << "\"";
        EXPECT_STREQ(csRest.GetString(), row.rest) << "row \"" << row.text << "\"";
    }
}

// Covers both ways to write an entry. In the flags form the name holds key and value and the data
// holds the points, so "0x4" does nothing in this 0x002 pass. In the object form the name is the
// key, the data is the value's name, and the list's default decides the point. The object form
// here also accepts "hkcu" in lower case.
TEST(RegOpsRegistryValues, EntriesDeleteTheValueOfTheKeyUnderTheRootTheyName)
{
    testbed::ScratchRegKey hkcu(0, HKEY_CURRENT_USER, "Software\\TelvoricTest");
    testbed::ScratchRegKey hklm;
    const std::string cuTool = hkcu.SubKey() + "\\Maker\\Tool";
    // "HKCU" appears here in the middle of a component, so a plain search for the root name would
    // pick the wrong root.
    const std::string lmTool = hklm.SubKey() + "\\MYHKCUTOOL";
    // The same key path under both roots: only the named root's value may go.
    const std::string twin = hklm.SubKey() + "\\Twin";
    struct Row {
        const char* what;
        HKEY root;
        std::string key;
        std::string value;
        // Left empty for a row that only watches: its value is created and checked, but no entry
        // is listed for it.
        std::string entryName;
        std::string entryData;
        bool deleted;
    } rows[] = {
        {"flags form HKCU", HKEY_CURRENT_USER, cuTool, "Setting", "HKCU\\" + cuTool + "\\Setting", "0x2", true},
        {"object form, root in lower case", HKEY_CURRENT_USER, cuTool, "Other", "hkcu\\" + cuTool, "Other", true},
        {"HKLM key with HKCU inside its path", HKEY_LOCAL_MACHINE, lmTool, "Setting",
         "HKLM\\" + lmTool + "\\Setting", "0x2", true},
        {"no root: HKLM", HKEY_LOCAL_MACHINE, twin, "A", twin + "\\A", "0x2", true},
        {"no root: not the HKCU twin", HKEY_CURRENT_USER, twin, "A", "", "", false},
        {"flags form of another point", HKEY_CURRENT_USER, cuTool, "Later", "HKCU\\" + cuTool + "\\Later", "0x4", false},
    };
    ListRoot list;
    // All values exist before the single pass, so an entry that acted under the wrong root would
    // show up as a failure in its twin's row.
    for (const Row& row : rows) {
        ASSERT_TRUE(testbed::RawSetValue(row.root, row.key, 0, row.value, REG_SZ, "x")) << row.what;
        if (!row.entryName.empty())
            list.Set("IDeleteRegValues", row.entryName, row.entryData);
    }
    // Keeps the HKCU tool key from going when its last listed value goes.
    ASSERT_TRUE(testbed::RawSetValue(HKEY_CURRENT_USER, cuTool, 0, "Keep", REG_SZ, "x"));
    testbed::ScopedRunLog log;

    list.Pass(0x002);

    for (const Row& row : rows)
        EXPECT_EQ(HasValue(row.root, row.key, row.value), !row.deleted) << row.what;
    EXPECT_TRUE(log.Contains("SUCCESS: ksValueName = "));
    // The HKCU twin was created at the HKLM scratch key's path, which lies outside the hkcu
    // scratch key, so it is removed by hand.
    testbed::RawDeleteTree(HKEY_CURRENT_USER, hklm.SubKey(), 0);
}

// Three entries share one pass: a real value in the Run key, a key that does not exist, and a name
// with no backslash to part key from value. The last two must not disturb the first.
TEST(RegOpsRegistryValues, RunKeyStaysWhenItsLastListedValueGoesAndMissingKeysPassQuietly)
{
    const std::string name = testbed::UniqueName("TlvrRun");
    ASSERT_TRUE(testbed::RawSetValue(HKEY_LOCAL_MACHINE, kRunKey, 0, name, REG_SZ, "C:\\x.exe"));
    testbed::ScratchRegKey scratch;
    ListRoot list;
    list.Set("RegValues", std::string("HKLM\\") + kRunKey, name);
    list.Set("RegValues", "HKLM\\" + scratch.SubKey() + "\\Missing", "Value");
    list.Set("RegValues", "NoBackslash", "0x4");
    testbed::ScopedRunLog log;

    list.Pass(0x004);

    EXPECT_FALSE(HasValue(HKEY_LOCAL_MACHINE, kRunKey, name));
    // Guards the case where the test's value was the only one: an ordinary key would be deleted
    // once emptied, this one must stay.
    EXPECT_TRUE(testbed::RawKeyExists(HKEY_LOCAL_MACHINE, kRunKey, 0));
    EXPECT_FALSE(log.Contains("FAILURE: ksValueName")) << "a missing key is passed over silently";
}

TEST(RegOpsRegistryValues, ALastValueTakesItsEmptiedKeyAlong)
{
    testbed::ScratchRegKey scratch;
    // One level below the scratch key, so the scratch key itself is not the one that gets emptied.
    const std::string key = scratch.SubKey() + "\\Only";
    ASSERT_TRUE(testbed::RawSetValue(HKEY_LOCAL_MACHINE, key, 0, "V", REG_SZ, "x"));
    ListRoot list;
    // No root in the name means HKEY_LOCAL_MACHINE, and data that is a value name leaves the point
    // to the list's default, 0x4 for RegValues.
    list.Set("RegValues", key, "V");

    list.Pass(0x004);

    EXPECT_FALSE(testbed::RawKeyExists(HKEY_LOCAL_MACHINE, key, 0));
}

// In the object form the key to delete is the entry's name, a backslash and its data: "HKCU\" plus
// the scratch path with data "B" deletes the subkey B. In lower case, "hkcu" is taken as the first
// part of an HKLM path, so the HKCU key of that row stays.
TEST(RegOpsRegistryKeys, RootsCountOnlyInUpperCaseAndOnlyAsTheFirstComponent)
{
    testbed::ScratchRegKey hkcu(0, HKEY_CURRENT_USER, "Software\\TelvoricTest");
    testbed::ScratchRegKey hklm;
    struct Row {
        const char* what;
        HKEY root;
        // The key that is created and checked, which may lie deeper than the one listed. The first
        // row lists A but checks A\Deep, which shows that the whole tree goes.
        std::string key;
        std::string entryName;
        std::string entryData;
        bool deleted;
    } rows[] = {
        {"flags form HKCU", HKEY_CURRENT_USER, hkcu.SubKey() + "\\A\\Deep", "HKCU\\" + hkcu.SubKey() + "\\A", "0x2", true},
        {"object form: name and data joined", HKEY_CURRENT_USER, hkcu.SubKey() + "\\B", "HKCU\\" + hkcu.SubKey(), "B",
         true},
        {"lower-case root names an HKLM key", HKEY_CURRENT_USER, hkcu.SubKey() + "\\C", "hkcu\\" + hkcu.SubKey() + "\\C",
         "0x2", false},
        {"HKLM key with HKCU inside its path", HKEY_LOCAL_MACHINE, hklm.SubKey() + "\\MYHKCUTOOL",
         "HKLM\\" + hklm.SubKey() + "\\MYHKCUTOOL", "0x2", true},
        {"... and not its HKCU twin", HKEY_CURRENT_USER, hklm.SubKey() + "\\MYHKCUTOOL", "", "", false},
        {"another point", HKEY_CURRENT_USER, hkcu.SubKey() + "\\D", "HKCU\\" + hkcu.SubKey() + "\\D", "0x8", false},
    };
    ListRoot list;
    for (const Row& row : rows) {
        ASSERT_TRUE(testbed::RawCreateKey(row.root, row.key, 0)) << row.what;
        if (!row.entryName.empty())
            list.Set("IDeleteRegKeys", row.entryName, row.entryData);
    }

    list.Pass(0x002);

    for (const Row& row : rows)
        EXPECT_EQ(testbed::RawKeyExists(row.root, row.key, 0), !row.deleted) << row.what;
    // As in the value test, the HKCU twin lies at the HKLM scratch key's path and needs its own
    // cleanup.
    testbed::RawDeleteTree(HKEY_CURRENT_USER, hklm.SubKey(), 0);
}

TEST(RegOpsRegistryKeys, ARootAloneIsNeverDeleted)
{
    // Stands for everything under HKEY_CURRENT_USER: were an entry with an empty path taken as the
    // root itself, deleting that tree would take this key too.
    testbed::ScratchRegKey canary(0, HKEY_CURRENT_USER, "Software\\TelvoricTest");
    ListRoot list;
    list.Set("RegKeys", "HKCU", "0x4");
    list.Set("RegKeys", "HKCU\\", "0x4");
    // Here the value's name follows the root directly, so the key part is empty in this list as
    // well.
    list.Set("RegValues", "HKCU\\Setting", "0x4");

    list.Pass(0x004);

    EXPECT_TRUE(testbed::RawKeyExists(HKEY_CURRENT_USER, canary.SubKey(), 0));
}

// Entries without flags follow their list: the two IDelete lists act at 0x2, the other two at 0x4.
// Running each mode shows both that they act there and that they stay idle elsewhere.
TEST(RegOpsRegistryLists, ObjectFormEntriesApplyByTheirListsDefault)
{
    struct Row {
        const char* list;
        DWORD dwDefault;
        bool keyList;
    } rows[] = {
        {"IDeleteRegValues", 0x2, false},
        {"RegValues", 0x4, false},
        {"IDeleteRegKeys", 0x2, true},
        {"RegKeys", 0x4, true},
    };
    for (DWORD dwMode : regopstest::kModeBits) {
        // A new target for each mode, because a pass at a default point deletes some of what was
        // set up.
        testbed::ScratchRegKey target;
        ListRoot list;
        for (const Row& row : rows) {
            const std::string key = target.SubKey() + "\\" + row.list;
            ASSERT_TRUE(testbed::RawSetValue(HKEY_LOCAL_MACHINE, key, 0, "V", REG_SZ, "x"));
            ASSERT_TRUE(testbed::RawSetValue(HKEY_LOCAL_MACHINE, key, 0, "Keep", REG_SZ, "x"));
            // Key lists get the parent as the name and the last component as the data, value lists
            // the full key and "V". Each list thus works on a subkey named after itself, and no
            // row affects another.
            if (row.keyList)
                list.Set(row.list, "HKLM\\" + target.SubKey(), row.list);
            else
                list.Set(row.list, "HKLM\\" + key, "V");
        }

        list.Pass(dwMode);

        for (const Row& row : rows) {
            const std::string key = target.SubKey() + "\\" + row.list;
            // For RegValues, 0x4 & 0x004 is nonzero and V must go; in mode 0x002 the result is
            // zero and V must stay.
            bool applies = (row.dwDefault & dwMode) != 0;
            bool gone = row.keyList ? !testbed::RawKeyExists(HKEY_LOCAL_MACHINE, key, 0)
                                    : !HasValue(HKEY_LOCAL_MACHINE, key, "V");
            EXPECT_EQ(gone, applies) << row.list << " in mode " << Flags(dwMode);
        }
    }
}
