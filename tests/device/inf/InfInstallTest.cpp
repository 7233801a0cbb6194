// Applying an INF section through Wine's SetupAPI and the program's own passes: HKLM AddReg lines
// written by the program in the native (64-bit) view with every type and flag it honours, DelReg
// lines applied, files copied and deleted, SetupAPI's own passes, the DLL registration call and the
// release of the queue-callback context.
#include "device/inf/CInf.h"

#include "device/inf/InfAddRegWriter.h"
#include "device/inf/InfInstallCodes.h"
#include "testbed/FakeClock.h"
#include "testbed/FakeDeviceApi.h"
#include "testbed/RawRegistry.h"
#include "testbed/RunLog.h"
#include "testbed/TestBed.h"

#include "tests/device/inf/InfFixture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using testbed::ScratchFolder;
using testbed::ScratchRegKey;

namespace {

// True where the registry has separate 32-bit and 64-bit views. Both tests are needed:
// IsWow64Process reports FALSE for a 64-bit process, so the pointer size covers that case, and
// only a 32-bit process on 32-bit Windows gets false.
bool ViewsDiffer()
{
    BOOL bWow64 = FALSE;
    IsWow64Process(GetCurrentProcess(), &bWow64);
    return bWow64 || sizeof(void*) == 8;
}

// The native view: where the program's own writer puts HKLM lines.
REGSAM NativeView() { return ViewsDiffer() ? KEY_WOW64_64KEY : 0; }

// Takes ints so that values such as 0xff can stand in the braces without a narrowing error. The
// result counts its length, so a zero byte is kept as data.
std::string Bytes(std::initializer_list<int> values)
{
    std::string s;
    for (int v : values)
        s += static_cast<char>(v);
    return s;
}

// The value's four bytes as they lie in memory, low byte first: Dword(5) is 05 00 00 00, which is
// what a raw read of a REG_DWORD returns.
std::string Dword(DWORD v) { return std::string(reinterpret_cast<const char*>(&v), 4); }

} // namespace

// One INF holds a line for each case; the pass runs once and the results are read back raw, with
// type and exact bytes, so a wrong terminator or type shows.
TEST(InfInstall, OwnRegistryPassWritesEveryTypeInTheNativeViewAndNoHkrLine)
{
    // The HKLM lines are looked for in the native view, while the key for the HKR line is made in
    // the view this process sees by default.
    ScratchRegKey key(NativeView());
    ScratchRegKey hkr;
    const std::string k = key.SubKey();
    // Seeded for the line with flags 0x10003, which is the DWORD type 0x10001 plus the no-clobber
    // bit 0x2. The value exists already, so 1 must survive and 7 must not be written.
    ASSERT_TRUE(testbed::RawSetDword(HKEY_LOCAL_MACHINE, k, NativeView(), "Keep", 1));
    // Seeded for the append line (0x10008) with "b" and "c". The "b" matches the present "B"
    // without regard to case and is not added again, so a, B becomes a, B, c. The explicit length
    // 5 keeps the embedded NULs, at which a plain literal would be cut.
    ASSERT_TRUE(testbed::RawSetValue(HKEY_LOCAL_MACHINE, k, NativeView(), "Append", REG_MULTI_SZ,
                                     std::string("a\0B\0\0", 5)));
    std::string longHex;
    std::string longBytes;
    // 300 bytes give 899 characters of text (600 digits and 299 commas), so the line as a whole is
    // far longer than 259 characters although its single fields are short.
    for (int i = 0; i < 300; ++i) {
        longHex += (i ? "," : "") + std::string("ab");
        longBytes += '\xab';
    }
    ScratchFolder folder("inst");
    // The flags choose the type: none or 0 is REG_SZ, 1 binary, 0x10000 multi-string, 0x20000
    // expandable string, 0x10001 DWORD. Bit 0x10 creates the key alone and ignores the value. A
    // line with an empty name field sets the key's default value.
    std::string body = "[Install]\nAddReg = Install.AddReg\n[Install.AddReg]\n"
                       "HKLM," + k + ",Dword,0x10001,5\n"
                       "HKLM," + k + ",Bin,1,01,02,ff\n"
                       "HKLM," + k + ",BinFlagText,0x00000001,7f\n"
                       "HKLM," + k + ",Long,1," + longHex + "\n"
                       "HKLM," + k + ",Sz,0x00000000,\"text\"\n"
                       "HKLM," + k + ",NoFlag,,\"plain\"\n"
                       "HKLM," + k + ",NoData\n"
                       "HKLM," + k + ",,,\"default text\"\n"
                       "HKLM," + k + ",Multi,0x10000,\"one\",\"two\"\n"
                       "HKLM," + k + ",Expand,0x20000,\"C:\\dir\"\n"
                       "HKLM," + k + ",Keep,0x10003,7\n"
                       "HKLM," + k + ",Append,0x10008,\"b\",\"c\"\n"
                       "HKLM," + k + ",Mark,0x11111111,\"m\"\n"
                       "HKLM," + k + ",BadBin,1,01,zz\n"
                       "HKLM," + k + ",NoBytes,1\n"
                       "HKLM," + k + "\\OnlyKey\n"
                       "HKLM," + k + "\\KeyOnlyFlag,Ignored,0x10,\"x\"\n"
                       "HKR,,HkrValue,,\"x\"\n";
    std::string path = inffixture::WriteInf(folder, "own.inf", body);
    CInf inf;
    ASSERT_TRUE(inf.Initialize(path.c_str(), FALSE));
    // A real, writable key is passed for HKR, so an empty key afterwards means the line was
    // skipped on purpose and did not just fail for want of a key.
    HKEY hRelative = nullptr;
    ASSERT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, hkr.SubKey().c_str(), 0, KEY_ALL_ACCESS, &hRelative), ERROR_SUCCESS);
    testbed::ScopedRunLog log;
    // The result is plain INF_INSTALL_DONE although the BadBin line is refused: one bad line
    // neither stops the lines after it nor changes the return value.
    EXPECT_EQ(inf.InstallRegistryAndFiles("Install", hRelative, 0x500), INF_INSTALL_DONE);
    RegCloseKey(hRelative);

    // String data is compared with its terminators, hence the explicit lengths: "text" is 5 bytes,
    // and the multi-string "one", "two" is 4 + 4 + 1 = 9. NoData must be an empty string of one
    // NUL, but NoBytes a binary value of no bytes at all.
    struct Row {
        const char* name;
        DWORD type;
        std::string data;
    } rows[] = {
        {"Dword", REG_DWORD, Dword(5)},
        {"Bin", REG_BINARY, Bytes({1, 2, 0xff})},
        {"BinFlagText", REG_BINARY, Bytes({0x7f})},
        {"Long", REG_BINARY, longBytes},
        {"Sz", REG_SZ, std::string("text\0", 5)},
        {"NoFlag", REG_SZ, std::string("plain\0", 6)},
        {"NoData", REG_SZ, std::string("\0", 1)},
        {"", REG_SZ, std::string("default text\0", 13)},
        {"Multi", REG_MULTI_SZ, std::string("one\0two\0\0", 9)},
        {"Expand", REG_EXPAND_SZ, std::string("C:\\dir\0", 7)},
        {"Keep", REG_DWORD, Dword(1)},
        {"Append", REG_MULTI_SZ, std::string("a\0B\0c\0\0", 7)},
        {"NoBytes", REG_BINARY, std::string()},
    };
    for (const Row& row : rows) {
        DWORD type = 0;
        std::string data;
        ASSERT_TRUE(testbed::RawGetValue(HKEY_LOCAL_MACHINE, k, NativeView(), row.name, type, data)) << row.name;
        EXPECT_EQ(type, row.type) << row.name;
        EXPECT_EQ(data, row.data) << row.name;
    }
    DWORD type = 0;
    std::string data;
    EXPECT_FALSE(testbed::RawGetValue(HKEY_LOCAL_MACHINE, k, NativeView(), "Mark", type, data)) << "the marker";
    // The first byte, 01, is readable, but "zz" spoils the list. The whole line is dropped, so no
    // value holding only the leading byte may appear.
    EXPECT_FALSE(testbed::RawGetValue(HKEY_LOCAL_MACHINE, k, NativeView(), "BadBin", type, data));
    EXPECT_TRUE(log.Contains("binary data \"01,zz\" is no list of hex bytes"));
    // A line without a value name still creates its key, and so does the key-only flag, whose name
    // and data are then left unwritten.
    EXPECT_TRUE(testbed::RawKeyExists(HKEY_LOCAL_MACHINE, k + "\\OnlyKey", NativeView()));
    EXPECT_TRUE(testbed::RawKeyExists(HKEY_LOCAL_MACHINE, k + "\\KeyOnlyFlag", NativeView()));
    EXPECT_FALSE(testbed::RawGetValue(HKEY_LOCAL_MACHINE, k + "\\KeyOnlyFlag", NativeView(), "Ignored", type, data));
    DWORD subKeys = 0, values = 0;
    ASSERT_TRUE(testbed::RawCountEntries(HKEY_LOCAL_MACHINE, hkr.SubKey(), 0, subKeys, values));
    EXPECT_EQ(values, 0u) << "HKR lines are not written";
    // Without separate views the 32-bit flag would lead to the very same key and the check would
    // fail, so it runs only where the views differ.
    if (ViewsDiffer()) {
        EXPECT_FALSE(testbed::RawKeyExists(HKEY_LOCAL_MACHINE, k + "\\OnlyKey", KEY_WOW64_32KEY)) << "not the 32-bit view";
    }
}

// An unreadable field must not be taken for an empty one: an empty name means the default value
// and empty data means an empty string, so either mistake would overwrite something that exists.
TEST(InfInstall, ALineWithAFieldTooLongToReadIsRefusedNotReadAsAbsent)
{
    ScratchRegKey key(NativeView());
    const std::string k = key.SubKey();
    ASSERT_TRUE(testbed::RawSetValue(HKEY_LOCAL_MACHINE, k, NativeView(), "", REG_SZ, std::string("default\0", 8)));
    ASSERT_TRUE(testbed::RawSetValue(HKEY_LOCAL_MACHINE, k, NativeView(), "Existing", REG_SZ, std::string("old\0", 4)));
    const std::string longest(259, 'N');  // the longest field that can be read
    const std::string tooLong(300, 'L');
    ScratchFolder folder("long");
    const std::string body = "[Install]\nAddReg = Install.AddReg\n[Install.AddReg]\n"
                             "HKLM," + k + "," + tooLong + ",,\"x\"\n"           // line 1: the value name
                             "HKLM," + k + ",Existing,,\"" + tooLong + "\"\n"    // line 2: the data
                             "HKLM," + k + ",Multi,0x10000,\"a\",\"" + tooLong + "\"\n"  // line 3: a later part
                             "HKLM," + k + "\\" + tooLong + ",Deep,,\"x\"\n"     // line 4: the key
                             "HKLM," + k + "," + longest + ",,\"fits\"\n";
    const std::string path = inffixture::WriteInf(folder, "long.inf", body);
    CInf inf;
    ASSERT_TRUE(inf.Initialize(path.c_str(), FALSE));
    testbed::ScopedRunLog log;

    EXPECT_EQ(inf.InstallRegistryAndFiles("Install", nullptr, 0x500), INF_INSTALL_DONE);

    DWORD type = 0;
    std::string data;
    ASSERT_TRUE(testbed::RawGetValue(HKEY_LOCAL_MACHINE, k, NativeView(), "", type, data));
    EXPECT_EQ(data, std::string("default\0", 8)) << "a name too long to read named the default value";
    ASSERT_TRUE(testbed::RawGetValue(HKEY_LOCAL_MACHINE, k, NativeView(), "Existing", type, data));
    EXPECT_EQ(data, std::string("old\0", 4)) << "data too long to read emptied the value";
    // The readable first part "a" must not be stored alone; a multi-string is written whole or not
    // at all.
    EXPECT_FALSE(testbed::RawGetValue(HKEY_LOCAL_MACHINE, k, NativeView(), "Multi", type, data));
    // Looks for the name cut to 259 characters, which is where a truncating read would have put
    // the value.
    EXPECT_FALSE(testbed::RawGetValue(HKEY_LOCAL_MACHINE, k, NativeView(), tooLong.substr(0, 259), type, data));
    ASSERT_TRUE(testbed::RawGetValue(HKEY_LOCAL_MACHINE, k, NativeView(), longest, type, data));
    EXPECT_EQ(data, std::string("fits\0", 5));
    const struct {
        int line;
        int field;
    } refused[] = {{1, 3}, {2, 5}, {3, 6}, {4, 2}};
    for (const auto& r : refused) {
        EXPECT_TRUE(log.Contains("registry line " + std::to_string(r.line) + " of [Install.AddReg] refused: field " +
                                 std::to_string(r.field) + " is longer than 259 characters"))
            << "line " << r.line;
    }
}

// Calls the parser directly. Spaces around an item and single digits are accepted, and an empty
// text is a valid list of no bytes. An empty item, also after a trailing comma, a 0x prefix, three
// digits or a non-hex character refuses the whole list.
TEST(InfInstall, HexListsAreBytesOrRefused)
{
    struct Row {
        const char* text;
        BOOL expected;
        std::string bytes;
    } rows[] = {
        {"01,02,ff", TRUE, Bytes({1, 2, 0xff})},
        {" a , B ", TRUE, Bytes({0xa, 0xb})},
        {"", TRUE, ""},
        {"01,,02", FALSE, ""},
        {"0x01", FALSE, ""},
        {"100", FALSE, ""},
        {"g1", FALSE, ""},
        {"01,", FALSE, ""},
    };
    for (const Row& row : rows) {
        // Starts with a stray byte, so the comparison also proves that the parser empties the
        // vector, both for an empty list and on failure.
        std::vector<BYTE> bytes = {9};
        EXPECT_EQ(ParseHexByteList(row.text, bytes), row.expected) << row.text;
        EXPECT_EQ(std::string(bytes.begin(), bytes.end()), row.bytes) << row.text;
    }
}

// The two halves of the section land in different views for a 32-bit program: DelReg is applied in
// the native view, while AddReg goes through SetupAPI into the process's own view.
TEST(InfInstall, DelRegLinesAreAppliedAndSetupApisRegistryPassRunsIn0xA00)
{
    ScratchRegKey parent(NativeView());
    const std::string gone = parent.SubKey() + "\\Gone";
    const std::string kept = parent.SubKey() + "\\Kept";
    // Gone holds only V, so deleting V empties the key and the key must go too. Kept has a second
    // value, so there only V may disappear.
    ASSERT_TRUE(testbed::RawSetDword(HKEY_LOCAL_MACHINE, gone, NativeView(), "V", 1));
    ASSERT_TRUE(testbed::RawSetDword(HKEY_LOCAL_MACHINE, kept, NativeView(), "V", 1));
    ASSERT_TRUE(testbed::RawSetDword(HKEY_LOCAL_MACHINE, kept, NativeView(), "Other", 1));
    ScratchRegKey added;
    ScratchFolder folder("delreg");
    std::string body = "[Uninstall]\nDelReg = U.DelReg\nAddReg = U.AddReg\n[U.DelReg]\n"
                       "HKLM," + gone + ",V\n"
                       "HKLM," + kept + ",V\n"
                       "[U.AddReg]\n"
                       "HKLM," + added.SubKey() + ",BySetupApi,,\"x\"\n";
    std::string path = inffixture::WriteInf(folder, "del.inf", body);
    CInf inf;
    ASSERT_TRUE(inf.Initialize(path.c_str(), FALSE));
    EXPECT_EQ(inf.InstallRegistryAndFiles("Uninstall", nullptr, 0xA00), INF_INSTALL_DONE);
    EXPECT_FALSE(testbed::RawKeyExists(HKEY_LOCAL_MACHINE, gone, NativeView())) << "emptied key removed";
    DWORD v = 0;
    EXPECT_FALSE(testbed::RawGetDword(HKEY_LOCAL_MACHINE, kept, NativeView(), "V", v));
    EXPECT_TRUE(testbed::RawGetDword(HKEY_LOCAL_MACHINE, kept, NativeView(), "Other", v));
    // SetupAPI's pass writes where the running program's own view is.
    std::string text;
    EXPECT_TRUE(testbed::RawGetString(HKEY_LOCAL_MACHINE, added.SubKey(), 0, "BySetupApi", text));
    EXPECT_EQ(text, "x");
    // Only a WOW64 process can make this check: in a 64-bit process its own view is the 64-bit
    // one, and the value would rightly be found there.
    BOOL bWow64 = FALSE;
    IsWow64Process(GetCurrentProcess(), &bWow64);
    if (bWow64) {
        EXPECT_FALSE(testbed::RawGetString(HKEY_LOCAL_MACHINE, added.SubKey(), KEY_WOW64_64KEY, "BySetupApi", text))
            << "a 32-bit program's SetupAPI writes the 32-bit view";
    }
}

// The same section runs by the program's own pass and by SetupAPI's, and both must leave the same
// copied and deleted files; only the file with the in-use flag is judged for the own pass alone.
TEST(InfInstall, FilesAreCopiedAndDeletedByTheProgramOrBySetupApi)
{
    ScratchFolder source("src");
    ScratchFolder target("dst");
    testbed::WriteTextFile(source / "a.sys", "new a");
    // Directory id -1 marks an absolute path, which lets the INF name the scratch folder as
    // destination. The source is the folder of the INF itself, where a.sys was written.
    std::string body = "[SourceDisksNames]\n1 = \"Disk\",,,\n[SourceDisksFiles]\na.sys = 1\ngone.sys = 1\n"
                       "inuse.sys = 1\n[DestinationDirs]\nDefaultDestDir = -1," + target.Path() + "\n"
                       "[Install]\nCopyFiles = Copy.Files\nDelFiles = Del.Files\n"
                       "[Copy.Files]\na.sys\n[Del.Files]\ngone.sys\ninuse.sys,,,0x00010000\n";
    std::string path = inffixture::WriteInf(source, "files.inf", body);
    CInf inf;
    ASSERT_TRUE(inf.Initialize(path.c_str(), FALSE));
    KCopyFileList files;
    // Checked before anything is installed, so a destination that does not resolve ends the test
    // before a copy or deletion is tried. The section names three files: one to copy and two to
    // delete.
    ASSERT_EQ(inf.GetCopyFilesInfo("Install", TRUE, &files), 3u) << "DIRID -1 must give the scratch folder";

    struct Row {
        const char* name;
        DWORD flags;
        bool inUseStays;
    } rows[] = {
        {"own pass (0x100)", 0x100, true},
        {"own pass (0x200)", 0x200, true},
        {"SetupAPI's pass (0)", 0, false},
    };
    for (const Row& row : rows) {
        // Laid out afresh for every row, because the previous pass has replaced a.sys and deleted
        // gone.sys.
        testbed::WriteTextFile(target / "a.sys", "old a");
        testbed::WriteTextFile(target / "gone.sys", "x");
        testbed::WriteTextFile(target / "inuse.sys", "x");
        EXPECT_EQ(inf.InstallRegistryAndFiles("Install", nullptr, row.flags), INF_INSTALL_DONE) << row.name;
        std::string text;
        EXPECT_TRUE(testbed::ReadTextFile(target / "a.sys", text)) << row.name;
        EXPECT_EQ(text, "new a") << row.name;
        EXPECT_FALSE(testbed::FileExists(target / "gone.sys")) << row.name;
        // False in the table means the outcome is not checked, not that the file must be gone.
        if (row.inUseStays) {
            // DELFLG_IN_USE1 asks the foundation's delete with its skip bit (0x20).
            EXPECT_TRUE(testbed::FileExists(target / "inuse.sys")) << row.name;
        }
    }
}

namespace {

struct InstallCall {
    std::string section;
    UINT flags;
    PVOID context;
};
// The replacements are plain function pointers without a user argument, so what they record and
// answer has to live in globals. These outlast a test, so they are cleared before a step that
// counts.
std::vector<InstallCall> g_installCalls;
BOOL g_installAnswer = TRUE;
std::vector<PVOID> g_releasedContexts;
// Only its address matters: it serves as a context that can be recognised again at the files pass
// and at the release.
int g_contextToken = 0;

BOOL WINAPI RecordInstall(HWND, HINF, PCSTR Section, UINT Flags, HKEY, PCSTR, UINT, PSP_FILE_CALLBACK_A, PVOID Context,
                          HDEVINFO, PSP_DEVINFO_DATA)
{
    // A null section name is stored as an empty string, since a std::string cannot be built from a
    // null pointer.
    g_installCalls.push_back({Section ? Section : "", Flags, Context});
    return g_installAnswer;
}

PVOID WINAPI ContextToken(HWND) { return &g_contextToken; }
void WINAPI RecordRelease(PVOID Context) { g_releasedContexts.push_back(Context); }

} // namespace

TEST(InfInstall, DllRegistrationAndTheQueueContextGoThroughTheLoader)
{
    ScratchFolder folder("regsvr");
    std::string path = inffixture::WriteInf(folder, "r.inf", "[Reg]\nRegisterDlls = Reg.Dlls\n[Reg.Dlls]\n");
    CInf inf;
    ASSERT_TRUE(inf.Initialize(path.c_str(), FALSE));
    testbed::FakeDeviceApi fake;
    fake.Table().pfnSetupInstallFromInfSection = RecordInstall;
    fake.Table().pfnSetupInitDefaultQueueCallback = ContextToken;
    fake.Table().pfnSetupTermDefaultQueueCallback = RecordRelease;
    testbed::FakeClock clock;
    testbed::ScopedRunLog log;

    // A successful registration is followed by one sleep, a failed one by none. The fake clock
    // counts them.
    struct Row {
        BOOL answer;
        BOOL expected;
        int sleeps;
    } rows[] = {{TRUE, TRUE, 1}, {FALSE, FALSE, 0}};
    for (const Row& row : rows) {
        g_installCalls.clear();
        g_installAnswer = row.answer;
        // The clock's count runs on across the rows, so only the difference belongs to this call.
        int sleepsBefore = clock.Sleeps();
        EXPECT_EQ(inf.InstallINFRegisterDLLsSection("Reg"), row.expected);
        ASSERT_EQ(g_installCalls.size(), 1u);
        EXPECT_EQ(g_installCalls[0].section, "Reg");
        // Both flags go out in a single call, not one call for each.
        EXPECT_EQ(g_installCalls[0].flags, (UINT)(SPINST_REGSVR | SPINST_UNREGSVR));
        EXPECT_EQ(clock.Sleeps() - sleepsBefore, row.sleeps);
    }
    EXPECT_TRUE(log.Contains("CInf :: InstallINFRegisterDLLsSection : pszInstallSection = Reg"));
    EXPECT_TRUE(log.Contains("CInf :: InstallINFRegisterDLLsSection : bRetVal = 1"));

    // The task sections' road: SetupAPI's two passes, then the context is released.
    g_installCalls.clear();
    g_releasedContexts.clear();
    EXPECT_EQ(inf.InstallRegistryAndFiles("Reg", nullptr, 0), INF_INSTALL_DONE);
    ASSERT_EQ(g_installCalls.size(), 2u);
    EXPECT_EQ(g_installCalls[0].flags, (UINT)SPINST_REGISTRY);
    EXPECT_EQ(g_installCalls[1].flags, (UINT)SPINST_FILES);
    EXPECT_EQ(g_installCalls[1].context, &g_contextToken);
    // Comparing the whole list demands exactly one release, of the same context that the files
    // pass was given.
    EXPECT_EQ(g_releasedContexts, (std::vector<PVOID>{&g_contextToken}));

    // An object on which Initialize was not called must answer 0 and FALSE.
    CInf closed;
    EXPECT_EQ(closed.InstallRegistryAndFiles("Reg", nullptr, 0x500), 0u);
    EXPECT_FALSE(closed.InstallINFRegisterDLLsSection("Reg"));
}
