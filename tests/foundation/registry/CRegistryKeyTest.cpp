// CRegistryKey values, views, strings and enumerations, checked with reg.exe and the plain API.
#include "foundation/registry/CRegistryKey.h"

#include "testbed/RawRegistry.h"
#include "testbed/TestBed.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace testbed;

namespace {

// The other registry view, and reg.exe's name for a view.
std::string RegExeView(REGSAM view) { return view == KEY_WOW64_64KEY ? "64" : "32"; }
// The view that extra access 0 means for this build of the program.
REGSAM DefaultView() { return sizeof(void*) == 8 ? KEY_WOW64_64KEY : KEY_WOW64_32KEY; }

// One value of a string-read table: what is stored, and what a read finds.
struct StringReadRow {
    const char* name;
    DWORD type;
    // The exact bytes to store. They may contain zeros or lack the closing one, so the length
    // counts and not the first zero.
    std::string data;
    // Tells a read that finds an empty text from one that finds nothing; text is empty in both
    // cases.
    bool found;
    std::string text;
};

// The table is taken as a reference to an array, so its length N comes from the type and cannot
// disagree with the rows.
template <size_t N>
void WriteRows(const std::string& path, REGSAM view, const StringReadRow (&rows)[N])
{
    for (const StringReadRow& row : rows)
        ASSERT_TRUE(RawSetValue(HKEY_LOCAL_MACHINE, path, view, row.name, row.type, row.data)) << row.name;
}

std::vector<std::string> ToVector(KStringList& list)
{
    std::vector<std::string> out;
    // GetNext returns the entry at the position and moves the position on; it becomes NULL after
    // the last entry, which ends the loop.
    KPOSITION pos = list.GetHeadPosition();
    while (pos != NULL)
        out.push_back(list.GetNext(pos));
    return out;
}

// reg.exe's line for one value, e.g. "    V    REG_SZ    text"; empty when reg.exe does not find it.
std::string RegExeValueLine(const std::string& regPath, const std::string& name, REGSAM view)
{
    std::string output;
    if (RegQuery("\"" + regPath + "\" /v " + name, RegExeView(view), output) != 0)
        return std::string();
    // The four spaces on both sides make this match a whole value name, not a longer name that
    // contains it.
    size_t at = output.find("    " + name + "    ");
    if (at == std::string::npos)
        return std::string();
    // Cuts at the end of the line. When the output stops without one, the rest of it is taken.
    size_t end = output.find_first_of("\r\n", at);
    return output.substr(at, end == std::string::npos ? std::string::npos : end - at);
}

} // namespace

// A sub-key is appended to the base key unless it is the base key itself, whatever its case;
// without a base it is the whole path. Each row writes, reads and deletes through the class and
// checks the key that was really touched with the plain API.
TEST(CRegistryKey, BaseRuleChoosesTheKeyOfEveryValueOperation)
{
    ScratchRegKey scratch(KEY_WOW64_64KEY);
    const std::string base = scratch.SubKey() + "\\Acme";
    // A value in each key keeps it when a row's DeleteValue clears out the values it wrote.
    ASSERT_TRUE(RawSetValue(HKEY_LOCAL_MACHINE, base, KEY_WOW64_64KEY, "Keep", REG_BINARY, "k"));
    // This also creates Sub, which the first row needs because writing a value does not create its
    // key.
    ASSERT_TRUE(RawSetValue(HKEY_LOCAL_MACHINE, base + "\\Sub", KEY_WOW64_64KEY, "Keep", REG_BINARY, "k"));
    std::string baseUpper = base;
    for (char& c : baseUpper)
        c = static_cast<char>(toupper(static_cast<unsigned char>(c)));

    struct Row {
        const char* what;
        bool withBase;
        std::string subKey;
        std::string expectedKey;
    } rows[] = {
        {"base and sub-key are joined", true, "Sub", base + "\\Sub"},
        {"the base itself in other case", true, baseUpper, base},
        {"no base: sub-key alone", false, base + "\\Sub", base + "\\Sub"},
    };
    int n = 0;
    for (const Row& row : rows) {
        // A new object for each row, so that no base key is left over from the row before.
        CRegistryKey key(HKEY_LOCAL_MACHINE, KEY_WOW64_64KEY);
        if (row.withBase)
            key.SetBaseKey(base.c_str(), HKEY_LOCAL_MACHINE, FALSE);
        // The counter moves on before the data is made: the first row writes 0x1235 to V0, the
        // second 0x1236 to V1. A row therefore cannot pass on the value of another.
        std::string name = "V" + std::to_string(n++);
        DWORD data = 0x1234 + n;
        ASSERT_TRUE(key.WriteValue(row.subKey.c_str(), name.c_str(), &data, REG_DWORD, sizeof data)) << row.what;
        DWORD type = 0;
        std::string stored;
        ASSERT_TRUE(RawGetValue(HKEY_LOCAL_MACHINE, row.expectedKey, KEY_WOW64_64KEY, name, type, stored))
            << row.what;
        EXPECT_EQ(type, static_cast<DWORD>(REG_DWORD)) << row.what;
        // A DWORD is stored as its four bytes in memory order, so the raw data is compared with
        // the bytes of the variable.
        EXPECT_EQ(stored, std::string(reinterpret_cast<const char*>(&data), 4)) << row.what;

        DWORD readBack = 0;
        DWORD size = sizeof readBack;
        // The result is the number of bytes read, 4 for a DWORD, and 0 stands for failure.
        EXPECT_EQ(key.ReadValue(row.subKey.c_str(), name.c_str(), &readBack, &size), 4u) << row.what;
        EXPECT_EQ(readBack, data) << row.what;
        EXPECT_TRUE(key.DeleteValue(row.subKey.c_str(), name.c_str())) << row.what;
        EXPECT_FALSE(RawGetValue(HKEY_LOCAL_MACHINE, row.expectedKey, KEY_WOW64_64KEY, name, type, stored))
            << row.what;
    }
}

// On 64-bit Windows HKLM\SOFTWARE exists once for each view under the same path. The test writes
// through one view, looks into both with reg.exe and the plain API, and then puts a different text
// into the other view.
TEST(CRegistryKey, EachViewIsWrittenAndReadOnlyInItself)
{
    for (REGSAM extra : {static_cast<REGSAM>(KEY_WOW64_64KEY), static_cast<REGSAM>(KEY_WOW64_32KEY),
                         static_cast<REGSAM>(0)}) {
        // Extra access 0 leaves the choice to Windows, which goes by the program's own bitness.
        // The checks need the view by name to know where to look.
        REGSAM view = extra == 0 ? DefaultView() : extra;
        SCOPED_TRACE("extra access " + std::to_string(extra));
        ScratchRegKey scratch(view);
        const std::string path = scratch.SubKey() + "\\Made\\Here";
        const std::string regPath = "HKLM\\" + path;

        CRegistryKey key(HKEY_LOCAL_MACHINE, extra);
        EXPECT_TRUE(key.CreateKey(path.c_str()));
        EXPECT_TRUE(key.WriteString(CString(path.c_str()), CString("Name"), CString("text in view")));

        EXPECT_NE(RegExeValueLine(regPath, "Name", view).find("REG_SZ    text in view"), std::string::npos);
        // An empty line means that reg.exe did not find the value in the other view.
        EXPECT_EQ(RegExeValueLine(regPath, "Name", OtherView(view)), "");
        EXPECT_TRUE(RawKeyExists(HKEY_LOCAL_MACHINE, path, view));
        EXPECT_FALSE(RawKeyExists(HKEY_LOCAL_MACHINE, path, OtherView(view)));

        // The same path in the other view holds another text: each object reads only its own.
        ASSERT_TRUE(RawSetValue(HKEY_LOCAL_MACHINE, path, OtherView(view), "Name", REG_SZ, "other view"));
        CString text;
        EXPECT_TRUE(key.ReadString(CString(path.c_str()), CString("Name"), text));
        EXPECT_STREQ(text, "text in view");
        CRegistryKey other(HKEY_LOCAL_MACHINE, OtherView(view));
        // This overload answers with the length of the text, 10 for "other view", while the one
        // taking CString arguments above answers whether the value was found.
        EXPECT_EQ(other.ReadString(path.c_str(), "Name", text), 10);
        EXPECT_STREQ(text, "other view");
        // The scratch key was made for the first view only, so the tree that the raw write made in
        // the other view is removed by hand.
        RawDeleteTree(HKEY_LOCAL_MACHINE, scratch.SubKey(), OtherView(view));
    }
}

TEST(CRegistryKey, StringWritesStoreTheTextAndNeverReadPastIt)
{
    ScratchRegKey scratch(KEY_WOW64_64KEY);
    CRegistryKey key(HKEY_LOCAL_MACHINE, KEY_WOW64_64KEY);
    // Values A, B and C are written by name alone and land in this base key. D is given the full
    // path, which equals the base and so is not appended to it.
    key.SetBaseKey(scratch.SubKey().c_str(), HKEY_LOCAL_MACHINE, FALSE);

    EXPECT_TRUE(key.WriteString(CString("A"), CString("hello")));
    EXPECT_TRUE(key.WriteString("B", "hello"));
    EXPECT_TRUE(key.WriteString("C", CString("")));
    // A size beyond the text ends at its terminating zero: nothing behind the text is stored.
    EXPECT_TRUE(key.WriteString(scratch.SubKey().c_str(), "D", "abc", 100));

    // The program passes the text's length without its zero; Wine's narrow-text call adds the zero
    // on its own, so the stored text is compared up to the first zero.
    struct Row {
        const char* name;
        std::string text;
        // The most bytes that may be stored: the text and one zero, so 6 for "hello". A write of D
        // that trusted its size of 100 would exceed 4.
        size_t maxStored;
    } rows[] = {{"A", "hello", 6}, {"B", "hello", 6}, {"C", "", 1}, {"D", "abc", 4}};
    for (const Row& row : rows) {
        DWORD type = 0;
        std::string stored;
        ASSERT_TRUE(RawGetValue(HKEY_LOCAL_MACHINE, scratch.SubKey(), KEY_WOW64_64KEY, row.name, type, stored))
            << row.name;
        EXPECT_EQ(type, static_cast<DWORD>(REG_SZ)) << row.name;
        // Going through c_str drops a closing zero, so the comparison holds whether or not one was
        // stored.
        EXPECT_EQ(std::string(stored.c_str()), row.text) << row.name;
        EXPECT_LE(stored.size(), row.maxStored) << row.name;
    }
    EXPECT_NE(RegExeValueLine(scratch.RegExePath(), "A", KEY_WOW64_64KEY).find("REG_SZ    hello"),
              std::string::npos);
}

// Both ways of reading, by full path and through a base key, must agree on each row. A refused
// value must leave the caller's text as it was, so no cut or half-read text gets out.
TEST(CRegistryKey, StringReadsStopAtTheByteCountAndRefuseWhatDoesNotFit)
{
    ScratchRegKey scratch(KEY_WOW64_64KEY);
    const std::string& path = scratch.SubKey();
    // The Dword row holds the bytes of "ABC" with a zero, which would pass for a text if the type
    // were not checked. InnerZero has text behind its first zero that must not appear.
    const StringReadRow rows[] = {
        {"NoZero", REG_SZ, "abc", true, "abc"},
        {"InnerZero", REG_SZ, std::string("ab\0cd", 5), true, "ab"},
        // Windows reads 499 characters without a zero into the 499 bytes; Wine's narrow-text read
        // wants a byte more for the zero it adds, so the row that fits everywhere has 498.
        {"Long", REG_SZ, std::string(REGKEY_STRING_SIZE - 2, 'x'), true, std::string(REGKEY_STRING_SIZE - 2, 'x')},
        {"FillsBuffer", REG_SZ, std::string(REGKEY_STRING_SIZE, 'y'), false, ""},
        {"TooLong", REG_SZ, std::string(2000, 'z'), false, ""},
        {"Expand", REG_EXPAND_SZ, "%WINDIR%", true, "%WINDIR%"},
        {"Empty", REG_SZ, "", true, ""},
        {"Dword", REG_DWORD, std::string("\x41\x42\x43\x00", 4), false, ""},
        {"Binary", REG_BINARY, "abc", false, ""},
    };
    WriteRows(path, KEY_WOW64_64KEY, rows);

    CRegistryKey key(HKEY_LOCAL_MACHINE, KEY_WOW64_64KEY);
    CRegistryKey based("HKLM", path.c_str(), KEY_WOW64_64KEY, FALSE);
    for (const StringReadRow& row : rows) {
        // A start text that no row stores shows whether the read touched the variable.
        CString text("unchanged");
        BOOL bFound = key.ReadString(CString(path.c_str()), CString(row.name), text);
        EXPECT_EQ(bFound != FALSE, row.found) << row.name;
        EXPECT_STREQ(text, row.found ? row.text.c_str() : "unchanged") << row.name;

        CString viaBase("unchanged");
        // This overload returns the length and gives 0 both for an empty text and for a failure.
        // Only the text tells them apart: the Empty row must turn "unchanged" into "", a refused
        // row must not.
        EXPECT_EQ(based.ReadString(CString(row.name), viaBase), row.found ? static_cast<int>(row.text.size()) : 0)
            << row.name;
        EXPECT_STREQ(viaBase, row.found ? row.text.c_str() : "unchanged") << row.name;
    }
}

// The caller names the buffer size here. With 260 bytes a text of 258 characters fits on Windows
// and on Wine, while 260 characters leave no room for a zero and are refused, not cut.
TEST(CRegistryKey, BoundedStringReadsRefuseWhatDoesNotFitTheirBuffer)
{
    const DWORD kBuffer = 260;
    ScratchRegKey scratch;
    const std::string& path = scratch.SubKey();
    const StringReadRow rows[] = {
        {"Short", REG_SZ, "C:\\Program Files\\Telvoric", true, "C:\\Program Files\\Telvoric"},
        {"InnerZero", REG_SZ, std::string("ab\0cd", 5), true, "ab"},
        // As above: Wine's narrow-text read wants one byte more than Windows for its zero.
        {"Fits", REG_EXPAND_SZ, std::string(kBuffer - 2, 'x'), true, std::string(kBuffer - 2, 'x')},
        {"FillsBuffer", REG_SZ, std::string(kBuffer, 'y'), false, ""},
        {"TooLong", REG_SZ, std::string(2000, 'z'), false, ""},
        {"Dword", REG_DWORD, std::string("\x41\x42\x43\x00", 4), false, ""},
    };
    // View 0 is used for writing and for reading, so both go to the default view of this build.
    WriteRows(path, 0, rows);

    CRegistryKey key(HKEY_LOCAL_MACHINE, 0);
    for (const StringReadRow& row : rows) {
        CString text("unchanged");
        EXPECT_EQ(key.ReadBoundedString(path.c_str(), row.name, kBuffer, text) != FALSE, row.found) << row.name;
        EXPECT_STREQ(text, row.found ? row.text.c_str() : "unchanged") << row.name;
    }
    CString missing("unchanged");
    // A value that does not exist is treated like one that does not fit: FALSE, and the text is
    // kept.
    EXPECT_FALSE(key.ReadBoundedString(path.c_str(), "Missing", kBuffer, missing));
    EXPECT_STREQ(missing, "unchanged");
}

TEST(CRegistryKey, ValueReadsLeaveTheBufferAloneOnFailure)
{
    ScratchRegKey scratch(KEY_WOW64_32KEY);
    const std::string& path = scratch.SubKey();
    // 64 bytes are four times what the buffer below can take, so the first read has to fail.
    ASSERT_TRUE(RawSetValue(HKEY_LOCAL_MACHINE, path, KEY_WOW64_32KEY, "Big", REG_BINARY, std::string(64, 'b')));
    CRegistryKey key(HKEY_LOCAL_MACHINE, KEY_WOW64_32KEY);

    char buffer[16];
    // The filling makes even a single byte written by the failed read visible.
    memset(buffer, '#', sizeof buffer);
    DWORD size = sizeof buffer;
    DWORD type = 0;
    EXPECT_EQ(key.ReadValueEx(path.c_str(), "Big", &type, buffer, &size), 0u);
    EXPECT_EQ(std::string(buffer, sizeof buffer), std::string(16, '#'));
    // RegQueryValueExA puts the needed size, 64 here, into its size argument when the buffer is
    // too small. The class must not pass that on, or a caller could take it for bytes received.
    EXPECT_EQ(size, 16u);

    // A NULL buffer asks for the size.
    size = 0;
    // Here the result is the size of the stored data although nothing is copied, so a caller can
    // make a buffer of 64 bytes and read again.
    EXPECT_EQ(key.ReadValueEx(path.c_str(), "Big", &type, NULL, &size), 64u);
    EXPECT_EQ(type, static_cast<DWORD>(REG_BINARY));

    // Writes never create keys; reads of a missing key give 0.
    DWORD value = 7;
    EXPECT_FALSE(key.WriteValue((path + "\\Missing").c_str(), "V", &value, REG_DWORD, sizeof value));
    // A write that failed but left an empty key behind would be caught here.
    EXPECT_FALSE(RawKeyExists(HKEY_LOCAL_MACHINE, path + "\\Missing", KEY_WOW64_32KEY));
    size = sizeof buffer;
    EXPECT_EQ(key.ReadValue((path + "\\Missing").c_str(), "V", buffer, &size), 0u);
}

// Root names are accepted in any case, as hkcu shows. HKR and names that are not known go to
// HKEY_LOCAL_MACHINE. The paths differ from row to row, so a value in the wrong root cannot
// satisfy another row.
TEST(CRegistryKey, RootNamesSelectTheirRootKeys)
{
    const std::string unique = UniqueName("root");
    struct Row {
        const char* rootName;
        HKEY root;
        std::string path;
    } rows[] = {
        {"hkcu", HKEY_CURRENT_USER, "Software\\TelvoricTest\\" + unique},
        {"HKR", HKEY_LOCAL_MACHINE, "SOFTWARE\\TelvoricTest\\" + unique + "r"},
        {"anything", HKEY_LOCAL_MACHINE, "SOFTWARE\\TelvoricTest\\" + unique + "a"},
        {"HKCR", HKEY_CLASSES_ROOT, "TelvoricTest-" + unique},
        {"HKU", HKEY_USERS, ".DEFAULT\\Software\\TelvoricTest\\" + unique},
        {"HKCC", HKEY_CURRENT_CONFIG, "Software\\TelvoricTest\\" + unique},
    };
    for (const Row& row : rows) {
        {
            // The last argument has the key created, which the write needs because it does not
            // create one. The inner block destroys the object before the key is removed below.
            CRegistryKey key(row.rootName, row.path.c_str(), 0, TRUE);
            EXPECT_TRUE(key.WriteString("Probe", "1")) << row.rootName;
        }
        DWORD type = 0;
        std::string data;
        EXPECT_TRUE(RawGetValue(row.root, row.path, 0, "Probe", type, data)) << row.rootName;
        // Makes sure the name did not fall back to HKEY_LOCAL_MACHINE. For the rows where that is
        // the right root, the key is expected there and the check would fail.
        if (row.root != HKEY_LOCAL_MACHINE) {
            EXPECT_FALSE(RawKeyExists(HKEY_LOCAL_MACHINE, row.path, 0)) << row.rootName;
        }
        // The rows use different roots, so each removes its own key here.
        EXPECT_TRUE(RawDeleteTree(row.root, row.path, 0)) << row.rootName;
    }
}

// TRUE means that at least one key was made, so FALSE covers a key that was already there as well
// as a failure. Callers cannot use the result to ask whether the key exists.
TEST(CRegistryKey, CreateKeyReportsWhetherItCreatedAnything)
{
    ScratchRegKey scratch(KEY_WOW64_32KEY);
    CRegistryKey key(HKEY_LOCAL_MACHINE, KEY_WOW64_32KEY);
    // Three missing levels are to be created by one call.
    const std::string deep = scratch.SubKey() + "\\One\\Two\\Three";
    EXPECT_FALSE(key.CreateKey(scratch.SubKey().c_str()));
    EXPECT_TRUE(key.CreateKey(CString(deep.c_str())));
    EXPECT_TRUE(RawKeyExists(HKEY_LOCAL_MACHINE, deep, KEY_WOW64_32KEY));
    EXPECT_FALSE(RawKeyExists(HKEY_LOCAL_MACHINE, deep, KEY_WOW64_64KEY));
    EXPECT_FALSE(key.CreateKey(deep.c_str()));
    EXPECT_TRUE(key.CreateKey((deep + "\\Four").c_str()));
    // One character more than REGKEY_MAX_PATH is refused.
    EXPECT_FALSE(key.CreateKey(std::string(REGKEY_MAX_PATH + 1, 'k').c_str()));

    // A base key too long to hold is not cut to another key's name: value writes fail.
    std::string tooLong = scratch.SubKey() + "\\" + std::string(REGKEY_MAX_PATH, 'p');
    key.SetBaseKey(tooLong.c_str(), HKEY_LOCAL_MACHINE, FALSE);
    EXPECT_FALSE(key.WriteString("V", "x"));
    DWORD subKeys = 0, values = 0;
    ASSERT_TRUE(RawCountEntries(HKEY_LOCAL_MACHINE, scratch.SubKey(), KEY_WOW64_32KEY, subKeys, values));
    // The write must not have fallen back to the scratch key when the base was refused; a count of
    // 0 shows that nothing arrived there.
    EXPECT_EQ(values, 0u);
}

// A key counts as empty when it has no sub-keys and at most one default value, either unnamed or
// literally named "(default)" in any case. Both together make two values, so Two is not empty.
TEST(CRegistryKey, EmptinessAndValueNames)
{
    ScratchRegKey scratch(KEY_WOW64_64KEY);
    const std::string& p = scratch.SubKey();
    const REGSAM v = KEY_WOW64_64KEY;
    ASSERT_TRUE(RawCreateKey(HKEY_LOCAL_MACHINE, p + "\\Nothing", v));
    ASSERT_TRUE(RawSetValue(HKEY_LOCAL_MACHINE, p + "\\Unnamed", v, "", REG_SZ, "d"));
    ASSERT_TRUE(RawSetValue(HKEY_LOCAL_MACHINE, p + "\\DefaultName", v, "(default)", REG_SZ, "d"));
    ASSERT_TRUE(RawSetValue(HKEY_LOCAL_MACHINE, p + "\\Named", v, "Name", REG_SZ, "d"));
    ASSERT_TRUE(RawSetValue(HKEY_LOCAL_MACHINE, p + "\\Two", v, "", REG_SZ, "d"));
    ASSERT_TRUE(RawSetValue(HKEY_LOCAL_MACHINE, p + "\\Two", v, "(Default)", REG_SZ, "d"));
    ASSERT_TRUE(RawCreateKey(HKEY_LOCAL_MACHINE, p + "\\Parent\\Child", v));

    // Missing must give false: a key that does not exist is not an empty one, so a caller that
    // removes empty keys has nothing to do for it.
    struct Row {
        const char* sub;
        bool empty;
    } rows[] = {{"Nothing", true},  {"Unnamed", true}, {"DefaultName", true}, {"Named", false},
                {"Two", false},     {"Parent", false}, {"Missing", false}};
    CRegistryKey key(HKEY_LOCAL_MACHINE, v);
    for (const Row& row : rows)
        EXPECT_EQ(key.IsKeyEmpty((p + "\\" + row.sub).c_str()) != FALSE, row.empty) << row.sub;

    // Value names ignore case, as they do in the registry itself.
    EXPECT_TRUE(key.IsValueNamePresent((p + "\\Named").c_str(), "NAME"));
    EXPECT_FALSE(key.IsValueNamePresent((p + "\\Named").c_str(), "Other"));
    EXPECT_TRUE(key.IsKeyPresent((p + "\\Parent\\Child").c_str()));
    // The key was made in the 64-bit view only, so an object for the 32-bit view must not see it.
    EXPECT_FALSE(CRegistryKey(HKEY_LOCAL_MACHINE, KEY_WOW64_32KEY).IsKeyPresent((p + "\\Parent").c_str()));
    CRegistryKey base(HKEY_LOCAL_MACHINE, v);
    EXPECT_TRUE(base.OpenBaseKey(HKEY_LOCAL_MACHINE, (p + "\\Named").c_str()));
    // Opening a base key does not create it, so a missing one gives FALSE.
    EXPECT_FALSE(base.OpenBaseKey(HKEY_LOCAL_MACHINE, (p + "\\Missing").c_str()));
}

// Seven values are stored and five are expected. The data text of an entry ends at its first zero,
// while its length counts all the bytes that were stored.
TEST(CRegistryKey, EnumValuesGivesNamesTypesAndDataTexts)
{
    ScratchRegKey scratch(KEY_WOW64_32KEY);
    const std::string& p = scratch.SubKey();
    const REGSAM v = KEY_WOW64_32KEY;
    // Named in the order they are made: Wine lists values by name, Windows in the order made.
    ASSERT_TRUE(RawSetValue(HKEY_LOCAL_MACHINE, p, v, "A_Plain", REG_SZ, std::string("with zero\0", 10)));
    ASSERT_TRUE(RawSetValue(HKEY_LOCAL_MACHINE, p, v, "B_NoZero", REG_SZ, "no zero"));
    // Nine bytes: "one" and "two" with a zero each and the closing zero. The data text shows only
    // "one", the length all nine.
    ASSERT_TRUE(RawSetValue(HKEY_LOCAL_MACHINE, p, v, "C_Multi", REG_MULTI_SZ, std::string("one\0two\0\0", 9)));
    // Stored with the low byte first this is 41 42 43 00, which reads as the text "ABC" and shows
    // that numbers are handed over as raw bytes.
    ASSERT_TRUE(RawSetDword(HKEY_LOCAL_MACHINE, p, v, "D_Number", 0x00434241));
    // Data that fills the enumeration buffer exactly is still accepted; the next value is one byte
    // longer and is not.
    ASSERT_TRUE(RawSetValue(HKEY_LOCAL_MACHINE, p, v, "E_Full", REG_BINARY, std::string(REGKEY_ENUM_DATA_SIZE, 'f')));
    // Data beyond the enumeration buffer ends the walk; what came before stays.
    ASSERT_TRUE(RawSetValue(HKEY_LOCAL_MACHINE, p, v, "F_Huge", REG_BINARY, std::string(REGKEY_ENUM_DATA_SIZE + 1, 'h')));
    ASSERT_TRUE(RawSetValue(HKEY_LOCAL_MACHINE, p, v, "G_After", REG_SZ, "after"));

    const DWORD kAnyLength = 0xFFFFFFFF;   // Wine counts a zero of its own after a text without one
    struct Row {
        std::string name;
        DWORD type;
        std::string data;
        DWORD length;
    } expected[] = {
        {"A_Plain", REG_SZ, "with zero", 10},
        {"B_NoZero", REG_SZ, "no zero", kAnyLength},
        {"C_Multi", REG_MULTI_SZ, "one", 9},
        {"D_Number", REG_DWORD, "ABC", 4},
        {"E_Full", REG_BINARY, std::string(REGKEY_ENUM_DATA_SIZE, 'f'), REGKEY_ENUM_DATA_SIZE},
    };
    CRegistryKey key(HKEY_LOCAL_MACHINE, v);
    KRegValueList values;
    // F_Huge ends the walk and G_After is not reached, which leaves A to E. This has to be an
    // ASSERT because the loop below takes one entry from the list for each expected row.
    ASSERT_EQ(key.EnumValues(p.c_str(), &values), 5u);
    KPOSITION pos = values.GetHeadPosition();
    for (const Row& row : expected) {
        KRegValue* value = values.GetNext(pos);
        ASSERT_NE(value, nullptr) << row.name;
        EXPECT_STREQ(value->ksName.GetText(), row.name.c_str());
        EXPECT_EQ(value->dwNameLength, row.name.size()) << row.name;
        EXPECT_EQ(value->dwType, row.type) << row.name;
        EXPECT_EQ(std::string(value->ksData.GetText()), row.data) << row.name;
        // B_NoZero was stored without a zero, so its length may be 7 or 8; the other lengths are
        // exact.
        if (row.length != kAnyLength)
            EXPECT_EQ(value->dwDataLength, row.length) << row.name;
        else
            EXPECT_LE(value->dwDataLength, row.data.size() + 1) << row.name;
    }

    KStringList texts;
    texts.Add("already there");
    // The result counts the whole list, the entry that was already there and the five new ones, so
    // existing entries are kept and come first.
    EXPECT_EQ(key.EnumValueDataStrings(p.c_str(), &texts), 6u);
    EXPECT_EQ(ToVector(texts), (std::vector<std::string>{"already there", "with zero", "no zero", "one", "ABC",
                                                         std::string(REGKEY_ENUM_DATA_SIZE, 'f')}));
    // A missing key gives 0 although the same list was filled by the call above.
    EXPECT_EQ(key.EnumValues((p + "\\Missing").c_str(), &values), 0u);
}

// The key gets ten sub-keys and ten values more than a list can hold. Each enumeration must stop
// at the capacity and keep the first entries.
TEST(CRegistryKey, EnumerationsStopAddingAtTheListCapacity)
{
    ScratchRegKey scratch(KEY_WOW64_64KEY);
    const std::string& p = scratch.SubKey();
    const DWORD total = KLIST_CAPACITY + 10;
    {
        HKEY h = NULL;
        // One handle opened with the plain API serves the whole loop, so the class under test
        // plays no part in the setup.
        ASSERT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, p.c_str(), 0, KEY_ALL_ACCESS | KEY_WOW64_64KEY, &h), ERROR_SUCCESS);
        for (DWORD i = 0; i < total; ++i) {
            // Starting at 10000 keeps each number at five digits, so the order by name is the
            // order of creation and the last entry kept can be predicted.
            std::string name = "sub" + std::to_string(10000 + i);
            HKEY child = NULL;
            ASSERT_EQ(RegCreateKeyExA(h, name.c_str(), 0, NULL, 0, KEY_ALL_ACCESS, NULL, &child, NULL), ERROR_SUCCESS);
            RegCloseKey(child);
            // Each value carries its own name as data, stored without a closing zero.
            ASSERT_EQ(RegSetValueExA(h, name.c_str(), 0, REG_SZ, reinterpret_cast<const BYTE*>(name.c_str()),
                                     static_cast<DWORD>(name.size())), ERROR_SUCCESS);
        }
        RegCloseKey(h);
    }
    CRegistryKey key(HKEY_LOCAL_MACHINE, KEY_WOW64_64KEY);

    KStringList names;
    EXPECT_EQ(key.EnumSubKeys(p.c_str(), &names), KLIST_CAPACITY);
    std::vector<std::string> got = ToVector(names);
    // The vector must not be empty when front and back are read below.
    ASSERT_EQ(got.size(), KLIST_CAPACITY);
    EXPECT_EQ(got.front(), "SUB10000");   // upper-cased
    // With a capacity of 100, for example, this would be SUB10099: the first names were kept and
    // the ten beyond them dropped.
    EXPECT_EQ(got.back(), "SUB" + std::to_string(10000 + KLIST_CAPACITY - 1));

    CStringList csNames;
    csNames.AddTail("first");
    // A CStringList has no fixed capacity, yet only KLIST_CAPACITY names are added. The entry that
    // was there before is counted too, hence one more.
    EXPECT_EQ(key.GetSubKeyList(p.c_str(), csNames), static_cast<INT_PTR>(KLIST_CAPACITY + 1));

    KStringList data;
    EXPECT_EQ(key.EnumValueDataStrings(p.c_str(), &data), KLIST_CAPACITY);
    KRegValueList values;
    EXPECT_EQ(key.EnumValues(p.c_str(), &values), KLIST_CAPACITY);
}

// A zero ends a string, and a further zero right behind it adds one empty entry, however many
// follow. The six bytes a 0 0 0 b 0 therefore give "a", "" and "b". Zeros before the first string
// add nothing, and a last string without its zero is taken up to the byte count.
TEST(SplitMultiSzToList, SplitsWithinTheByteCount)
{
    const std::string longText(300, 'L');
    struct Row {
        const char* what;
        // The images are built with an explicit length, because a plain literal would end at its
        // first zero.
        std::string image;
        DWORD size;   // bytes handed over; the image may hold more that must not be read
        // In the pending rename row the entries form pairs of source and target. The empty entry
        // after s1 marks a deletion, so dropping it would make s2 the target of s1.
        std::vector<std::string> entries;
    } rows[] = {
        {"two strings and the closing zero", std::string("a\0b\0\0", 5), 5, {"a", "b", ""}},
        {"pending rename: deletion then rename", std::string("s1\0\0s2\0t2\0\0", 11), 11, {"s1", "", "s2", "t2", ""}},
        {"last string without its zero", std::string("a\0bc", 4), 4, {"a", "bc"}},
        {"nothing read past the size", std::string("a\0bXYZ", 6), 3, {"a", "b"}},
        {"runs of zeros keep one empty entry", std::string("a\0\0\0b\0", 6), 6, {"a", "", "b"}},
        {"leading zeros add nothing", std::string("\0\0a\0", 4), 4, {"a"}},
        {"long strings stay whole", longText + std::string("\0x\0", 3), 303, {longText, "x"}},
        {"empty image", std::string(), 0, {}},
    };
    for (const Row& row : rows) {
        KStringList list;
        // The size is passed apart from the image. With 3 of the 6 bytes a 0 b X Y Z only "a" and
        // "b" may come out.
        SplitMultiSzToList(row.image.data(), row.size, &list);
        EXPECT_EQ(ToVector(list), row.entries) << row.what;
    }
}
