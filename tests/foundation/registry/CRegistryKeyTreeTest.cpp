// CRegistryKey key trees: deletion with the empty-parent clean-up, value deletion, moves and the
// administrators-only access list, in both registry views, checked with reg.exe and the plain API.
#include "foundation/registry/CRegistryKey.h"

#include "foundation/core/SystemClock.h"
#include "testbed/RawRegistry.h"
#include "testbed/TestBed.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace testbed;

namespace {

// The loops below run their body once per entry, because 64-bit Windows keeps separate 64-bit and
// 32-bit copies of redirected keys such as those under HKLM\SOFTWARE.
const REGSAM kViews[] = {KEY_WOW64_64KEY, KEY_WOW64_32KEY};

// Every value other than KEY_WOW64_64KEY gives "32", zero included, so pass only one of the two
// view flags.
std::string ViewName(REGSAM view) { return view == KEY_WOW64_64KEY ? "64" : "32"; }

// Asks reg.exe, a separate process, so the answer does not rest on the class under test. Only exit
// code 0 counts as found, and the text output is dropped. The quotes keep a path with spaces as
// one argument.
bool RegExeFindsKey(const std::string& path, REGSAM view)
{
    std::string output;
    return RegQuery("\"HKLM\\" + path + "\"", ViewName(view), output) == 0;
}

// The same scratch path made in the other view too, removed again when the test ends.
struct OtherViewCopy {
    // Relative to HKEY_LOCAL_MACHINE, the root the destructor passes.
    std::string path;
    REGSAM view;
    // Runs at the end of each loop pass, and also when a failed ASSERT leaves the test early, so
    // the other view is not left with stray keys.
    ~OtherViewCopy() { RawDeleteTree(HKEY_LOCAL_MACHINE, path, view); }
};

// Counts the clock's sleeps, so a test sees whether a move waited for its source to go.
DWORD g_sleptMs = 0;
// Returns at once, so code that waits through the clock table runs without delay and only the
// requested time is added up. The total is a global because a plain function has no object to keep
// it in.
void CountingSleep(DWORD ms) { g_sleptMs += ms; }

// While an instance lives, the shared clock table sleeps through CountingSleep. Create it before
// the call to be measured and read g_sleptMs before the next instance resets it.
struct CountingClock {
    // Member initialisers run before the constructor body, so this copy still holds the real sleep
    // function. Filling it after the swap would save CountingSleep instead.
    SYSTEM_CLOCK_TABLE saved = GetSystemClock();
    CountingClock()
    {
        g_sleptMs = 0;
        GetSystemClock().pfnSleep = CountingSleep;
    }
    // Puts the whole table back, also after a failed ASSERT, so later tests get the original sleep
    // function.
    ~CountingClock() { GetSystemClock() = saved; }
};

} // namespace

// Builds Keep\P1\P2\Tree with branches below it, deletes Tree with the parent clean-up on, then
// checks that P1 and everything under it went while Keep and the other view's copy stayed.
TEST(CRegistryKeyTree, DeleteKeyTreeRemovesAThreeLevelTreeAndEmptyParentsInItsViewOnly)
{
    for (REGSAM view : kViews) {
        SCOPED_TRACE("view " + ViewName(view));
        ScratchRegKey scratch(view);
        // Its value "Stays" gives the upward clean-up a place to stop.
        const std::string keep = scratch.SubKey() + "\\Keep";
        // P1 and P2 hold nothing but the path down, so each becomes empty in turn once Tree goes:
        // first P2, then P1.
        const std::string top = keep + "\\P1\\P2\\Tree";
        ASSERT_TRUE(RawSetValue(HKEY_LOCAL_MACHINE, keep, view, "Stays", REG_SZ, "x"));
        // A and B are made only as parents of these leaves. The mix of depths and siblings means
        // the deletion has to go down several branches, not just one chain.
        for (const std::string& leaf : {top + "\\A\\A1", top + "\\A\\A2", top + "\\B\\B1", top + "\\C"})
            ASSERT_TRUE(RawSetValue(HKEY_LOCAL_MACHINE, leaf, view, "V", REG_SZ, leaf));
        // An empty name means the key's default value, so the top of the tree holds a value as
        // well as sub-keys.
        ASSERT_TRUE(RawSetValue(HKEY_LOCAL_MACHINE, top, view, "", REG_SZ, "default"));
        // The same tree in the other view must survive.
        OtherViewCopy copy{scratch.SubKey(), OtherView(view)};
        // The data differs from this view's, where the same value holds the leaf's path. Reading
        // "other" back later therefore proves that the other view's own key was read.
        ASSERT_TRUE(RawSetValue(HKEY_LOCAL_MACHINE, top + "\\A\\A1", OtherView(view), "V", REG_SZ, "other"));

        CRegistryKey key(HKEY_LOCAL_MACHINE, view);
        // The flags are, in order: delete empty parents, change the access list first, and
        // top-level call.
        EXPECT_TRUE(key.DeleteKeyTree(CString(top.c_str()), TRUE, FALSE, TRUE));

        // P1 is the highest key that should go, and a key cannot exist without its parent, so this
        // covers P2 and Tree too.
        EXPECT_FALSE(RegExeFindsKey(keep + "\\P1", view));
        EXPECT_FALSE(RawKeyExists(HKEY_LOCAL_MACHINE, keep + "\\P1", view));
        EXPECT_TRUE(RegExeFindsKey(keep, view));   // holds a value: the clean-up stops there
        DWORD type = 0;
        std::string data;
        EXPECT_TRUE(RawGetValue(HKEY_LOCAL_MACHINE, keep, view, "Stays", type, data));
        EXPECT_TRUE(RegExeFindsKey(top + "\\A\\A1", OtherView(view)));
        EXPECT_TRUE(RawGetValue(HKEY_LOCAL_MACHINE, top + "\\A\\A1", OtherView(view), "V", type, data));
        EXPECT_STREQ(data.c_str(), "other");

        EXPECT_FALSE(key.DeleteKeyTree(top.c_str(), TRUE, FALSE, TRUE));   // already gone
    }
}

// The clean-up needs both flags set. The first two rows set both and vary what holds it at Stop;
// the last two clear one flag each, and then even empty parents must stay.
TEST(CRegistryKeyTree, EmptyParentCleanUpStopsWhereAParentHoldsSomethingElse)
{
    struct Row {
        const char* what;
        const char* sibling;   // what the parent "Stop" holds besides the path, by kind
        BOOL bDeleteParents;
        BOOL bTopLevel;
        bool stopSurvives;
        // Looked up at Empty2, the parent right above the target and so the first one a clean-up
        // would take.
        bool middleSurvives;
    } rows[] = {
        {"parent with a value", "value", TRUE, TRUE, true, false},
        {"parent with another key", "key", TRUE, TRUE, true, false},
        {"parent flag clear", "value", FALSE, TRUE, true, true},
        {"not a top-level call", "value", TRUE, FALSE, true, true},
    };
    for (REGSAM view : kViews) {
        for (const Row& row : rows) {
            SCOPED_TRACE(std::string(row.what) + ", view " + ViewName(view));
            ScratchRegKey scratch(view);
            const std::string stop = scratch.SubKey() + "\\Stop";
            const std::string middle = stop + "\\Empty1\\Empty2";
            const std::string target = middle + "\\Target";
            // The extra level below the target makes this a real tree deletion, since the plain
            // Windows call refuses a key that has sub-keys.
            ASSERT_TRUE(RawSetValue(HKEY_LOCAL_MACHINE, target + "\\Below", view, "V", REG_SZ, "v"));
            if (std::string(row.sibling) == "value")
                ASSERT_TRUE(RawSetValue(HKEY_LOCAL_MACHINE, stop, view, "Other", REG_SZ, "o"));
            else
                ASSERT_TRUE(RawCreateKey(HKEY_LOCAL_MACHINE, stop + "\\OtherKey", view));

            CRegistryKey key(HKEY_LOCAL_MACHINE, view);
            // In the first row Target, Empty2 and Empty1 go and Stop stays because of "Other". In
            // the third row only Target goes, and Empty2 stays although it is now empty.
            EXPECT_TRUE(key.DeleteKeyTree(target.c_str(), row.bDeleteParents, FALSE, row.bTopLevel));
            EXPECT_FALSE(RawKeyExists(HKEY_LOCAL_MACHINE, target, view));
            EXPECT_EQ(RawKeyExists(HKEY_LOCAL_MACHINE, middle, view), row.middleSurvives);
            EXPECT_EQ(RegExeFindsKey(stop, view), row.stopSurvives);
        }
    }
}

// Deletes the two values of Keep\Mid\Leaf one by one. The first deletion must leave the key alone;
// the second empties Leaf, which then goes together with the emptied Mid, up to Keep and its
// value.
TEST(CRegistryKeyTree, DeleteValueRemovesAKeyLeftEmptyButNeverRunOrRunOnce)
{
    for (REGSAM view : kViews) {
        SCOPED_TRACE("view " + ViewName(view));
        ScratchRegKey scratch(view);
        const std::string keep = scratch.SubKey() + "\\Keep";
        const std::string leaf = keep + "\\Mid\\Leaf";
        ASSERT_TRUE(RawSetValue(HKEY_LOCAL_MACHINE, keep, view, "Stays", REG_SZ, "x"));
        ASSERT_TRUE(RawSetValue(HKEY_LOCAL_MACHINE, leaf, view, "One", REG_SZ, "1"));
        ASSERT_TRUE(RawSetValue(HKEY_LOCAL_MACHINE, leaf, view, "Two", REG_SZ, "2"));

        CRegistryKey key(HKEY_LOCAL_MACHINE, view);
        // The one-argument DeleteValue calls below work on this base key, while the two-argument
        // form names its key itself.
        key.SetBaseKey(leaf.c_str(), HKEY_LOCAL_MACHINE, FALSE);
        EXPECT_TRUE(key.DeleteValue(CString("One")));
        EXPECT_TRUE(RawKeyExists(HKEY_LOCAL_MACHINE, leaf, view));   // still holds "Two"
        EXPECT_TRUE(key.DeleteValue(leaf.c_str(), "Two"));
        EXPECT_FALSE(RegExeFindsKey(keep + "\\Mid", view));
        EXPECT_TRUE(RegExeFindsKey(keep, view));
        // The base key is still set but its key went with "Two", so the call must report failure.
        EXPECT_FALSE(key.DeleteValue(CString("Two")));
    }

    // The Run and RunOnce keys stay even when their last value goes (in HKCU, any view).
    for (const char* run : {"Software\\Microsoft\\Windows\\CurrentVersion\\Run",
                            "Software\\Microsoft\\Windows\\CurrentVersion\\RunOnce"}) {
        // These are the current user's real keys, so a unique name keeps the test from overwriting
        // an existing entry.
        const std::string name = UniqueName("run");
        // Must be read before the write below, which creates the key when it is missing.
        bool existed = RawKeyExists(HKEY_CURRENT_USER, run, 0);
        ASSERT_TRUE(RawSetValue(HKEY_CURRENT_USER, run, 0, name, REG_SZ, "cmd"));
        DWORD subKeys = 0, values = 0;
        // Counted after the write, so the test's own value is included: a count of 1 means there
        // is no other.
        ASSERT_TRUE(RawCountEntries(HKEY_CURRENT_USER, run, 0, subKeys, values));
        CRegistryKey key(HKEY_CURRENT_USER, 0);
        EXPECT_TRUE(key.DeleteValue(run, name.c_str())) << run;
        EXPECT_TRUE(RawKeyExists(HKEY_CURRENT_USER, run, 0)) << run;
        // Removes the key only if this test created it and it held nothing but the test's value. A
        // key that was there before stays, even when empty.
        if (!existed && subKeys == 0 && values == 1)
            RegDeleteKeyA(HKEY_CURRENT_USER, run);
    }
}

// The shared keys (the Add/Remove root, Run, RunOnce) and the keys above them stay when a key
// below them goes, in either spelling of the 32-bit tree: under a scratch root, where nothing else
// keeps them from being empty.
TEST(CRegistryKeyTree, EmptiedKeyCleanUpNeverTakesTheSharedAddRemoveRunKeysOrTheirParents)
{
    // These paths are used below the scratch key, not directly under HKLM, so the machine's real
    // keys are not touched.
    const std::string uninstall = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall";
    const std::string uninstall32 = "SOFTWARE\\Wow6432Node\\Microsoft\\Windows\\CurrentVersion\\Uninstall";
    const std::string run = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Run";
    struct Row {
        const char* what;
        std::string key;        // holds one value "V" before the call
        bool byValue;           // DeleteValue of "V", else DeleteKeyTree with the parents
        // Empty when no key may go, as for the root's own last value; the check for a missing key
        // is then skipped.
        std::string gone;       // the highest key that goes
        std::string stays;      // the key right above it
    } rows[] = {
        {"an entry's tree", uninstall + "\\TlvrEntry", false, uninstall + "\\TlvrEntry", uninstall},
        {"an entry's last value", uninstall + "\\TlvrEntry", true, uninstall + "\\TlvrEntry", uninstall},
        {"empty keys below an entry", uninstall + "\\TlvrEntry\\Sub\\Leaf", false, uninstall + "\\TlvrEntry", uninstall},
        {"the root's own last value", uninstall, true, "", uninstall},
        {"the 32-bit tree's entry", uninstall32 + "\\TlvrEntry", true, uninstall32 + "\\TlvrEntry", uninstall32},
        {"a key below Run", run + "\\TlvrSub", false, run + "\\TlvrSub", run},
        {"a product's key", "SOFTWARE\\TlvrProduct\\Sub", false, "SOFTWARE\\TlvrProduct", "SOFTWARE"},
    };
    for (REGSAM view : kViews) {
        for (const Row& row : rows) {
            // The 64-bit name of the 32-bit tree means that tree in the 64-bit view alone.
            if (row.key.find("Wow6432Node") != std::string::npos && view != KEY_WOW64_64KEY)
                continue;
            SCOPED_TRACE(std::string(row.what) + ", view " + ViewName(view));
            ScratchRegKey scratch(view);
            const std::string base = scratch.SubKey() + "\\";
            ASSERT_TRUE(RawSetValue(HKEY_LOCAL_MACHINE, base + row.key, view, "V", REG_SZ, "v"));
            // With the scratch key as root, the paths given to the class start at SOFTWARE just as
            // they would under HKLM, so its handling of the shared keys sees their usual names.
            HKEY hRoot = NULL;
            ASSERT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, scratch.SubKey().c_str(), 0, KEY_ALL_ACCESS | view, &hRoot),
                      ERROR_SUCCESS);
            CRegistryKey key(hRoot, view);
            if (row.byValue) {
                EXPECT_TRUE(key.DeleteValue(row.key.c_str(), "V"));
            } else {
                // For the row "empty keys below an entry", Leaf, Sub and TlvrEntry go in turn, and
                // Uninstall stays although nothing is left in it.
                EXPECT_TRUE(key.DeleteKeyTree(row.key.c_str(), TRUE, FALSE, TRUE));
            }
            // The test opened this handle and closes it itself, after the last call made through
            // key.
            RegCloseKey(hRoot);
            if (!row.gone.empty()) {
                EXPECT_FALSE(RawKeyExists(HKEY_LOCAL_MACHINE, base + row.gone, view)) << row.gone;
            }
            EXPECT_TRUE(RegExeFindsKey(base + row.stays, view)) << row.stays;
        }
    }
}

// Applies the access list in one view, compares it entry by entry, checks that the same path in
// the other view kept its list, then deletes the guarded key as a tree.
TEST(CRegistryKeyTree, SetAdminAccessOnKeyListsInteractiveReadAndAdministratorsFull)
{
    for (REGSAM view : kViews) {
        SCOPED_TRACE("view " + ViewName(view));
        ScratchRegKey scratch(view);
        const std::string path = scratch.SubKey() + "\\Guarded";
        ASSERT_TRUE(RawCreateKey(HKEY_LOCAL_MACHINE, path, view));
        OtherViewCopy copy{scratch.SubKey(), OtherView(view)};
        ASSERT_TRUE(RawCreateKey(HKEY_LOCAL_MACHINE, path, OtherView(view)));
        // Pairs of a SID string and its access mask, in list order.
        std::vector<std::pair<std::string, DWORD>> before;
        ASSERT_TRUE(RawGetDacl(HKEY_LOCAL_MACHINE, path, OtherView(view), before));

        CRegistryKey key(HKEY_LOCAL_MACHINE, view);
        EXPECT_TRUE(key.SetAdminAccessOnKey(path.c_str()));

        std::vector<std::pair<std::string, DWORD>> acl;
        ASSERT_TRUE(RawGetDacl(HKEY_LOCAL_MACHINE, path, view, acl));
        // S-1-5-4 is the interactive users group and S-1-5-32-544 the local Administrators group.
        // Vector equality also checks order and count, so an additional entry or swapped entries
        // would fail.
        EXPECT_EQ(acl, (std::vector<std::pair<std::string, DWORD>>{{"S-1-5-4", KEY_READ},
                                                                    {"S-1-5-32-544", KEY_ALL_ACCESS}}));
        // The key of the other view keeps its own list.
        std::vector<std::pair<std::string, DWORD>> after;
        ASSERT_TRUE(RawGetDacl(HKEY_LOCAL_MACHINE, path, OtherView(view), after));
        EXPECT_EQ(after, before);

        // The access change before a tree deletion does not stop the deletion.
        ASSERT_TRUE(RawCreateKey(HKEY_LOCAL_MACHINE, path + "\\Child", view));
        // Parent clean-up is off and the access change is on here, the reverse of the other tree
        // deletions in these tests.
        EXPECT_TRUE(key.DeleteKeyTree(path.c_str(), FALSE, TRUE, TRUE));
        EXPECT_FALSE(RegExeFindsKey(path, view));
        // The key is gone by now, and a missing key must give failure.
        EXPECT_FALSE(key.SetAdminAccessOnKey(path.c_str()));
    }
}

// Moves a tree whose values cover several types, an empty name and the largest sizes allowed, then
// compares type and bytes at the destination and checks that the source is gone.
TEST(CRegistryKeyTree, MoveKeyCopiesEverythingAndDeletesTheSource)
{
    for (REGSAM view : kViews) {
        SCOPED_TRACE("view " + ViewName(view));
        CountingClock clock;
        ScratchRegKey scratch(view);
        const std::string from = scratch.SubKey() + "\\From";
        const std::string to = scratch.SubKey() + "\\To";
        // Exactly at the limit, so it must still be copied; the next test uses one byte more and
        // expects a refusal. The name below is paired with that test in the same way.
        const std::string biggest(REGKEY_MOVE_DATA_SIZE, 'm');
        const std::string longestName(REGKEY_MAX_ENUM_NAME, 'n');
        struct Value {
            std::string below;   // the key below the source and the destination
            std::string name;
            DWORD type;
            // Exact bytes, with terminators. The rows give explicit lengths because a plain
            // literal would end at its first zero: the multi-string is "a", "b" and a closing
            // empty string, 5 bytes in all, and the number is 42 in little-endian order.
            std::string data;
        } values[] = {
            {"", "Text", REG_SZ, std::string("text\0", 5)},
            {"", "Number", REG_DWORD, std::string("\x2a\0\0\0", 4)},
            {"", longestName, REG_BINARY, biggest},
            {"\\Sub", "Inner", REG_MULTI_SZ, std::string("a\0b\0\0", 5)},
            {"\\Sub\\Deeper", "", REG_SZ, std::string("default\0", 8)},
            {"\\Other", "O", REG_EXPAND_SZ, std::string("%TEMP%\0", 7)},
        };
        for (const Value& value : values)
            ASSERT_TRUE(RawSetValue(HKEY_LOCAL_MACHINE, from + value.below, view, value.name, value.type, value.data));

        CRegistryKey key(HKEY_LOCAL_MACHINE, view);
        EXPECT_TRUE(key.MoveKey(from.c_str(), to.c_str()));

        for (const Value& value : values) {
            const std::string path = to + value.below;
            DWORD type = 0;
            std::string data;
            EXPECT_TRUE(RawGetValue(HKEY_LOCAL_MACHINE, path, view, value.name, type, data)) << path;
            EXPECT_EQ(type, value.type) << path;
            EXPECT_EQ(data, value.data) << path;
            EXPECT_TRUE(RegExeFindsKey(path, view)) << path;
            // The path must not appear in the other view, which would mean the copy had lost its
            // view flag on the way.
            EXPECT_FALSE(RawKeyExists(HKEY_LOCAL_MACHINE, path, OtherView(view))) << path;
        }
        EXPECT_FALSE(RegExeFindsKey(from, view));
        EXPECT_FALSE(RawKeyExists(HKEY_LOCAL_MACHINE, from, view));
        EXPECT_EQ(g_sleptMs, 0u);   // each deleted key was gone at once
    }
}

// One value that does not fit must fail the whole move. Each row tries a destination that does not
// exist yet and then one that does, and afterwards all of the source must still be there.
TEST(CRegistryKeyTree, MoveKeyKeepsTheWholeSourceWhenAnyValueCannotBeCopied)
{
    struct Row {
        const char* what;
        std::string subKey;   // below the source
        std::string name;
        std::string data;
    } rows[] = {
        {"data over the copy buffer", "", "Big", std::string(REGKEY_MOVE_DATA_SIZE + 1, 'b')},
        {"name over the copy buffer", "", std::string(REGKEY_MAX_ENUM_NAME + 1, 'n'), "small"},
        {"oversized value in a sub-key", "\\Sub\\Deeper", "Big", std::string(4000, 'b')},
    };
    for (REGSAM view : kViews) {
        for (const Row& row : rows) {
            SCOPED_TRACE(std::string(row.what) + ", view " + ViewName(view));
            ScratchRegKey scratch(view);
            const std::string from = scratch.SubKey() + "\\From";
            const std::string made = scratch.SubKey() + "\\Made";
            // Neither Made nor To exists yet, so the copy has to create both, and the clean-up
            // after the failure has to remove both.
            const std::string to = made + "\\To";
            const std::string kept = scratch.SubKey() + "\\Kept";
            ASSERT_TRUE(RawSetValue(HKEY_LOCAL_MACHINE, kept, view, "Own", REG_BINARY, "k"));
            ASSERT_TRUE(RawSetValue(HKEY_LOCAL_MACHINE, from, view, "Before", REG_SZ, "b"));
            ASSERT_TRUE(RawSetValue(HKEY_LOCAL_MACHINE, from + "\\Sub", view, "Inner", REG_SZ, "i"));
            ASSERT_TRUE(RawSetValue(HKEY_LOCAL_MACHINE, from + row.subKey, view, row.name, REG_BINARY, row.data));
            // Together with "Before" and "Inner" this puts values above, beside and away from the
            // one that cannot be copied, so a partly deleted source would show.
            ASSERT_TRUE(RawSetValue(HKEY_LOCAL_MACHINE, from + "\\Sub2", view, "Other", REG_SZ, "o"));

            CRegistryKey key(HKEY_LOCAL_MACHINE, view);
            EXPECT_FALSE(key.MoveKey(from.c_str(), to.c_str()));
            // What the copy created goes again, up to the first key that was there before.
            EXPECT_FALSE(RawKeyExists(HKEY_LOCAL_MACHINE, made, view)) << "half-copied destination left";
            EXPECT_TRUE(RawKeyExists(HKEY_LOCAL_MACHINE, scratch.SubKey(), view));
            // A destination that was there before is not removed.
            EXPECT_FALSE(key.MoveKey(from.c_str(), kept.c_str()));
            EXPECT_TRUE(RawKeyExists(HKEY_LOCAL_MACHINE, kept, view));

            DWORD type = 0;
            std::string data;
            EXPECT_TRUE(RawGetValue(HKEY_LOCAL_MACHINE, from, view, "Before", type, data));
            EXPECT_TRUE(RawGetValue(HKEY_LOCAL_MACHINE, from + "\\Sub", view, "Inner", type, data));
            EXPECT_TRUE(RawGetValue(HKEY_LOCAL_MACHINE, from + "\\Sub2", view, "Other", type, data));
            // The value that stopped the move must itself be intact, down to its last byte.
            EXPECT_TRUE(RawGetValue(HKEY_LOCAL_MACHINE, from + row.subKey, view, row.name, type, data));
            EXPECT_EQ(data, row.data);
            EXPECT_TRUE(RegExeFindsKey(from + "\\Sub2", view));
            EXPECT_TRUE(RawGetValue(HKEY_LOCAL_MACHINE, kept, view, "Own", type, data));
            EXPECT_EQ(data, "k");
        }
    }
}

// Runs in the 64-bit view only. First come four moves that must return FALSE, then one that
// succeeds although part of its source stays behind.
TEST(CRegistryKeyTree, MoveKeyRefusesWhatItCannotMoveAndLeavesValuelessKeys)
{
    const REGSAM v = KEY_WOW64_64KEY;
    ScratchRegKey scratch(v);
    const std::string& p = scratch.SubKey();
    ASSERT_TRUE(RawSetValue(HKEY_LOCAL_MACHINE, p + "\\From", v, "V", REG_BINARY, "v"));
    // Empty gets no value of its own; it exists only as the parent of Child.
    ASSERT_TRUE(RawSetValue(HKEY_LOCAL_MACHINE, p + "\\Empty\\Child", v, "C", REG_BINARY, "c"));
    // NoValues likewise lies between two keys that hold values, Held above it and Deep below it.
    ASSERT_TRUE(RawSetValue(HKEY_LOCAL_MACHINE, p + "\\Held\\NoValues\\Deep", v, "D", REG_BINARY, "d"));
    ASSERT_TRUE(RawSetValue(HKEY_LOCAL_MACHINE, p + "\\Held", v, "H", REG_BINARY, "h"));
    CRegistryKey key(HKEY_LOCAL_MACHINE, v);

    // Registry names ignore case, so From and FROM are the same key. A destination inside the
    // source would make the copy part of what is being copied.
    struct Row {
        const char* what;
        std::string source;
        std::string destination;
    } rows[] = {
        {"missing source", p + "\\Missing", p + "\\To1"},
        {"destination inside the source", p + "\\From", p + "\\From\\Inner"},
        {"destination is the source", p + "\\From", p + "\\FROM"},
        {"source without values", p + "\\Empty", p + "\\To2"},
    };
    // FALSE does not always mean that nothing changed: the last row reports failure for the
    // valueless Empty but still moves its Child.
    for (const Row& row : rows)
        EXPECT_FALSE(key.MoveKey(row.source.c_str(), row.destination.c_str())) << row.what;
    DWORD type = 0;
    std::string data;
    // Two rows named this key as their source, so it must have come through both refusals.
    EXPECT_TRUE(RawGetValue(HKEY_LOCAL_MACHINE, p + "\\From", v, "V", type, data));
    EXPECT_FALSE(RawKeyExists(HKEY_LOCAL_MACHINE, p + "\\From\\Inner", v));
    // A missing source must not leave an empty destination key behind.
    EXPECT_FALSE(RawKeyExists(HKEY_LOCAL_MACHINE, p + "\\To1", v));
    // The valueless source stays; its sub-key with a value was moved.
    EXPECT_TRUE(RawKeyExists(HKEY_LOCAL_MACHINE, p + "\\Empty", v));
    EXPECT_FALSE(RawKeyExists(HKEY_LOCAL_MACHINE, p + "\\Empty\\Child", v));
    EXPECT_TRUE(RawGetValue(HKEY_LOCAL_MACHINE, p + "\\To2\\Child", v, "C", type, data));

    // A valueless key below keeps the source key in place: the move still counts as done.
    EXPECT_TRUE(key.MoveKey((p + "\\Held").c_str(), (p + "\\To3").c_str()));
    EXPECT_TRUE(RawGetValue(HKEY_LOCAL_MACHINE, p + "\\To3", v, "H", type, data));
    // NoValues exists at the destination as well, as the parent that Deep needs there.
    EXPECT_TRUE(RawGetValue(HKEY_LOCAL_MACHINE, p + "\\To3\\NoValues\\Deep", v, "D", type, data));
    EXPECT_TRUE(RawKeyExists(HKEY_LOCAL_MACHINE, p + "\\Held\\NoValues", v));
    // Deep held a value, so it was copied and then deleted, while its valueless parent stayed at
    // the source.
    EXPECT_FALSE(RawKeyExists(HKEY_LOCAL_MACHINE, p + "\\Held\\NoValues\\Deep", v));
}
