// Custom preprocessing of setup INI files: the lines of the rewritten copy and the registry values
// after the copy is applied (and, for bit-field edits, after the after-install pass), for each of
// the program's own flag bits, their combinations, continued lines, string tokens and plain lines.
#include "setupfile/custom/CINICustomFile.h"

#include "device/devnode/CDevNode.h"
#include "device/inf/CInf.h"
#include "testbed/DeviceFixture.h"
#include "testbed/FakeClock.h"
#include "testbed/IniFolder.h"
#include "testbed/PlantedName.h"
#include "testbed/RawRegistry.h"
#include "testbed/RunLog.h"
#include "testbed/TestBed.h"
#include "testbed/TrackedTempSweep.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// "@" in a row stands for the scratch key.
std::string WithKey(std::string text, const std::string& key)
{
    // The search resumes behind the inserted key, so an "@" inside the key itself is not expanded
    // again and the loop comes to an end.
    for (size_t at = text.find('@'); at != std::string::npos; at = text.find('@', at + key.size()))
        text.replace(at, 1, key);
    return text;
}

std::string Bytes(std::initializer_list<unsigned> bytes)
{
    // Built byte by byte in a std::string, which keeps zero bytes: Bytes({1, 2, 0, 0, 0xAB}) is
    // five bytes long, where a C string would end after two.
    std::string data;
    for (unsigned b : bytes)
        data += static_cast<char>(b);
    return data;
}

std::string Dword(DWORD value)
{
    // Lowest byte first, as Windows stores a REG_DWORD: 0xF0AF becomes AF F0 00 00. The top byte
    // needs no mask, since DWORD is unsigned and 32 bits wide.
    return Bytes({value & 0xFF, (value >> 8) & 0xFF, (value >> 16) & 0xFF, value >> 24});
}

// A string value's data as stored: its text and the terminating zero.
std::string Sz(const std::string& text)
{
    // The count constructor is needed for the zero: appending the literal "\0" would add nothing,
    // as it reads as an empty C string. Sz("x") is two bytes, 'x' and 0.
    return text + std::string(1, '\0');
}

// Serves both ways: written to the registry before a row runs, and compared with it afterwards.
// The data is in its raw stored form, so strings go through Sz and numbers through Dword.
struct Value {
    std::string subKey;  // below the scratch key ("" the key itself)
    std::string name;
    DWORD type;
    std::string data;
};

// Each value below the key (HKLM) with its type and data.
void ExpectValues(const std::string& key, const std::vector<Value>& values)
{
    // Just the listed values are compared: others below the key go unnoticed, and an empty list
    // checks nothing. The comparison includes the length, so a lost terminating zero counts as a
    // difference.
    for (const Value& value : values) {
        std::string path = value.subKey.empty() ? key : key + "\\" + value.subKey;
        DWORD type = 0;
        std::string data;
        EXPECT_TRUE(testbed::RawGetValue(HKEY_LOCAL_MACHINE, path, 0, value.name, type, data)) << value.name;
        EXPECT_EQ(type, value.type) << value.name;
        EXPECT_EQ(data, value.data) << value.name;
    }
}

// Each row goes through one install: SetupInstallINIFile may swap the path for that of a rewritten
// copy, CInf applies whatever file the path then names, and ApplyBitMappedRegLines makes the bit
// edits last, from the original INI. The copy's text and the resulting values are checked
// separately, so a failure shows which half went wrong.
TEST(INICustomFile, LinesInTheCopyAndValuesAfterTheInstall)
{
    testbed::TrackedTempSweep sweep;  // the custom step's work folders
    struct Row {
        const char* pszName;
        // With 0x40000000 in the flags, the fields behind them are the DWORD index, the first bit,
        // the last bit (all decimal) and the new bits in hexadecimal. The index moves in steps of
        // four bytes, so index 1 with bits 0 to 7 is byte 4 of the value.
        std::vector<std::string> lines;       // the AddReg section's physical lines
        std::vector<Value> before;            // values there before the install
        // FALSE also demands that the path buffer still names the original file.
        BOOL bRewritten;                      // the copy is made
        // How the flags show up here: 0x10000000 is cleared; 0x80010001 becomes 0x10001 if the
        // value is missing, while the line goes behind a semicolon if it exists; 0x20000000 gives
        // one line for each sub-key; a bit edit leaves just ";;".
        std::vector<std::string> copyLines;   // lines the copy holds (in order)
        // Mask 0xF00F edited with "0,4,7,A" has bits 4 to 7 cleared and A shifted up by 4, which
        // gives 0xF0AF. FF in bits 28 to 35 is split: F0 lands in byte 3 and 0F in byte 4. A
        // two-byte value edited in byte 4 grows to five bytes, with zeros in the gap.
        std::vector<Value> after;             // values after the install
        // The output flag that asks the caller for the ApplyBitMappedRegLines pass. It stays FALSE
        // for a bit edit whose value does not exist.
        BOOL bBitMapped;
        // Given as they stand in the copy, not in the source: the keep flag already cleared and
        // string tokens replaced.
        std::vector<std::string> kept;        // lines kept on uninstall
    } rows[] = {
        {"keep on uninstall", {"HKLM,@,Keep,0x10000000,x"}, {}, TRUE, {"HKLM,@,Keep,0x00000000,x"},
         {{"", "Keep", REG_SZ, Sz("x")}}, FALSE, {"HKLM,@,Keep,0x00000000,x"}},
        {"add if missing, value there", {"HKLM,@,Bar,0x80010001,5"}, {{"", "Bar", REG_DWORD, Dword(7)}}, TRUE,
         {";HKLM,@,Bar,0x80010001,5"}, {{"", "Bar", REG_DWORD, Dword(7)}}, FALSE, {}},
        {"add if missing, value missing", {"HKLM,@,Bar,0x80010001,5"}, {}, TRUE, {"HKLM,@,Bar,0x10001,5"},
         {{"", "Bar", REG_DWORD, Dword(5)}}, FALSE, {}},
        {"add if missing keeps every data field", {"HKLM,@,Bin,0x80000001,01,02,03"}, {}, TRUE,
         {"HKLM,@,Bin,1,01,02,03"}, {{"", "Bin", REG_BINARY, Bytes({1, 2, 3})}}, FALSE, {}},
        {"add if missing keeps the value type", {"HKLM,@,Exp,0x80020000,\"text\""}, {}, TRUE,
         {"HKLM,@,Exp,0x00020000,\"text\""}, {{"", "Exp", REG_EXPAND_SZ, std::string("text\0", 5)}}, FALSE, {}},
        {"bit field in a DWORD", {"HKLM,@,Mask,0x40010001,0,4,7,A"}, {{"", "Mask", REG_DWORD, Dword(0xF00F)}}, TRUE,
         {";;"}, {{"", "Mask", REG_DWORD, Dword(0xF0AF)}}, TRUE, {}},
        {"bit field from bit 0 replaces its bits", {"HKLM,@,Mask,0x40010001,0,0,3,A"},
         {{"", "Mask", REG_DWORD, Dword(0xF00F)}}, TRUE, {";;"}, {{"", "Mask", REG_DWORD, Dword(0xF00A)}}, TRUE, {}},
        {"bit field up to bit 31", {"HKLM,@,Mask,0x40010001,0,28,31,1"},
         {{"", "Mask", REG_DWORD, Dword(0xF000F00F)}}, TRUE, {";;"}, {{"", "Mask", REG_DWORD, Dword(0x1000F00F)}}, TRUE, {}},
        {"new bits are cut to the field", {"HKLM,@,Mask,0x40010001,0,4,7,1F"}, {{"", "Mask", REG_DWORD, Dword(0)}},
         TRUE, {";;"}, {{"", "Mask", REG_DWORD, Dword(0xF0)}}, TRUE, {}},
        {"bit field in DWORD 1 of a binary value", {"HKLM,@,Bin,0x40000001,1,0,7,AB"},
         {{"", "Bin", REG_BINARY, Bytes({1, 2})}}, TRUE, {";;"}, {{"", "Bin", REG_BINARY, Bytes({1, 2, 0, 0, 0xAB})}}, TRUE, {}},
        {"bit field crossing into the next DWORD", {"HKLM,@,Bin,0x40000001,0,28,35,FF"},
         {{"", "Bin", REG_BINARY, Bytes({0, 0, 0, 0, 0, 0, 0, 0})}}, TRUE, {";;"},
         {{"", "Bin", REG_BINARY, Bytes({0, 0, 0, 0xF0, 0x0F, 0, 0, 0})}}, TRUE, {}},
        {"bit field on a missing value passes unchanged", {"HKLM,@,Mask,0x40010001,0,4,7,A"}, {}, FALSE, {}, {}, FALSE, {}},
        {"expand over sub-keys", {"HKLM,@\\Sub,V,0x20000000,yes"},
         {{"Sub\\A", "Old", REG_SZ, Sz("a")}, {"Sub\\B", "Old", REG_SZ, Sz("b")}}, TRUE,
         {"HKLM,@\\Sub\\A,V,,yes", "HKLM,@\\Sub\\B,V,,yes"}, {{"Sub\\A", "V", REG_SZ, Sz("yes")}, {"Sub\\B", "V", REG_SZ, Sz("yes")}},
         FALSE, {}},
        {"expand and keep", {"HKLM,@\\Sub,V,0x30000000,yes"}, {{"Sub\\A", "Old", REG_SZ, Sz("a")}}, TRUE,
         {"HKLM,@\\Sub\\A,V,0x00000000,yes"}, {{"Sub\\A", "V", REG_SZ, Sz("yes")}}, FALSE, {"HKLM,@\\Sub\\A,V,0x00000000,yes"}},
        {"expand and add if missing", {"HKLM,@\\Sub,V,0xA0010001,4"},
         {{"Sub\\A", "V", REG_DWORD, Dword(1)}, {"Sub\\B", "Old", REG_SZ, Sz("b")}}, TRUE,
         {";HKLM,@\\Sub\\A,V,0x80010001,4", "HKLM,@\\Sub\\B,V,0x10001,4"},
         {{"Sub\\A", "V", REG_DWORD, Dword(1)}, {"Sub\\B", "V", REG_DWORD, Dword(4)}}, FALSE, {}},
        // INF fields may be quoted: the quotes are no part of the key or the value name.
        {"quoted key and name, value there", {"HKLM,\"@\",\"Bar\",0x80010001,5"}, {{"", "Bar", REG_DWORD, Dword(7)}},
         TRUE, {";HKLM,\"@\",\"Bar\",0x80010001,5"}, {{"", "Bar", REG_DWORD, Dword(7)}}, FALSE, {}},
        {"expand over the sub-keys of a quoted key", {"HKLM,\"@\\Sub\",V,0x20000000,yes"},
         {{"Sub\\A", "Old", REG_SZ, Sz("a")}, {"Sub\\B", "Old", REG_SZ, Sz("b")}}, TRUE,
         {"HKLM,\"@\\Sub\\A\",V,,yes", "HKLM,\"@\\Sub\\B\",V,,yes"},
         {{"Sub\\A", "V", REG_SZ, Sz("yes")}, {"Sub\\B", "V", REG_SZ, Sz("yes")}}, FALSE, {}},
        {"continued line", {"HKLM,@,Cont,\\", "   0x80010001,\\", "7"}, {}, TRUE, {"HKLM,@,Cont,0x10001,7"},
         {{"", "Cont", REG_DWORD, Dword(7)}}, FALSE, {}},
        {"string token", {"HKLM,@\\%VENDOR%\\Tools,Tok,0x10000000,x"}, {}, TRUE, {"HKLM,@\\Maker\\Tools,Tok,0x00000000,x"},
         {{"Maker\\Tools", "Tok", REG_SZ, Sz("x")}}, FALSE, {"HKLM,@\\Maker\\Tools,Tok,0x00000000,x"}},
        {"nine-character flags are no custom line", {"HKLM,@,Short,0x4001001,1"}, {}, FALSE, {}, {}, FALSE, {}},
        {"plain lines only", {"HKLM,@,Plain,,\"p\" ; a comment"}, {}, FALSE, {}, {{"", "Plain", REG_SZ, Sz("p")}}, FALSE, {}},
        {"a long plain line stays whole", {"HKLM,@,Long,," + std::string(300, 'L'), "HKLM,@,Keep,0x10000000,x"}, {}, TRUE,
         {"HKLM,@,Long,," + std::string(300, 'L'), "HKLM,@,Keep,0x00000000,x"},
         {{"", "Long", REG_SZ, Sz(std::string(300, 'L'))}}, FALSE, {"HKLM,@,Keep,0x00000000,x"}},
    };
    testbed::FakeClock clock;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.pszName);
        // A key for each row, because rows reuse names: the "Bar" written for the value-there row
        // must not be found by the value-missing row.
        testbed::ScratchRegKey scratch;
        const std::string key = scratch.SubKey();
        for (const Value& value : row.before) {
            std::string path = value.subKey.empty() ? key : key + "\\" + value.subKey;
            // Fatal on failure, because a missing starting value would turn the row into a
            // different case.
            ASSERT_TRUE(testbed::RawSetValue(HKEY_LOCAL_MACHINE, path, 0, value.name, value.type, value.data));
        }
        std::vector<std::string> lines;
        for (const std::string& line : row.lines)
            lines.push_back(WithKey(line, key));
        testbed::IniFolder package("custom");
        package.Add("other.dat", {{"Other", {"x = 1"}}});
        // VENDOR feeds the string-token row: the copied line holds Maker in place of %VENDOR%.
        std::string original = package.Add("setup.ini", {{"TASKS", {"AddReg = Tasks.Reg"}},
                                                         {"Strings", {"VENDOR = \"Maker\""}},
                                                         {"Tasks.Reg", lines}});
        char szPath[MAX_PATH];
        // The buffer is input and output at once, so it has room for any path the copy may get.
        // The original path is kept apart because the bit-edit pass reads that file again.
        lstrcpynA(szPath, original.c_str(), MAX_PATH);
        BOOL bBitMapped = FALSE;
        // One object serves the whole row: the rewritten lines no longer carry the keep flag, so
        // IsDisableOnUninstallRegValue has to be asked of the object that did the rewriting.
        CINICustomFile custom;
        EXPECT_EQ(custom.SetupInstallINIFile(szPath, NULL, NULL, &bBitMapped, "TASKS"), row.bRewritten);
        EXPECT_EQ(bBitMapped, row.bBitMapped);
        std::string applied = szPath;
        if (row.bRewritten) {
            EXPECT_NE(applied, original);
            std::string copy;
            ASSERT_TRUE(testbed::ReadTextFile(applied, copy));
            size_t at = 0;
            for (const std::string& line : row.copyLines) {
                // The line breaks on both sides force a whole-line match, so a line put behind a
                // semicolon cannot pass for the live one.
                size_t found = copy.find("\r\n" + WithKey(line, key) + "\r\n", at);
                EXPECT_NE(found, std::string::npos) << WithKey(line, key) << "\nin:\n" << copy;
                // Moving on by one character, not by the length of the match, leaves the closing
                // line break to serve as the opening one of the next line. After a miss the
                // position stays, so later lines are still looked for.
                at = found == std::string::npos ? at : found + 1;
            }
            // A copy with lines to apply finds the package's other files beside it.
            bool bValueLines = false;
            // Lines that begin with a semicolon apply nothing. The row that expands and adds if
            // missing has one such line and one live line, and so counts as having lines to apply.
            for (const std::string& line : row.copyLines)
                bValueLines = bValueLines || line[0] != ';';
            // Compared in both directions: a copy with nothing but comment lines must not have
            // other.dat beside it.
            EXPECT_EQ(testbed::FileExists(applied.substr(0, applied.rfind('\\')) + "\\other.dat"), bValueLines);
        } else {
            EXPECT_EQ(applied, original);
        }
        for (const std::string& line : row.kept)
            EXPECT_TRUE(custom.IsDisableOnUninstallRegValue(WithKey(line, key).c_str())) << WithKey(line, key);
        // A line that no row contains must get FALSE, also where other lines are kept; without
        // this, an answer of TRUE to everything would pass.
        EXPECT_FALSE(custom.IsDisableOnUninstallRegValue(WithKey("HKLM,@,Other,,x", key).c_str()));

        CInf inf;
        ASSERT_TRUE(inf.Initialize(applied.c_str(), TRUE));
        // No driver key is passed, as the rows here write below HKLM alone.
        inf.InstallRegistryAndFiles("TASKS", NULL, 0);
        // Comes after the install and reads the original INI, since the copy has only ";;" where
        // the edit stood.
        if (bBitMapped)
            EXPECT_TRUE(custom.ApplyBitMappedRegLines(original.c_str(), "TASKS", NULL));
        ExpectValues(key, row.after);
    }
}

// The one-line file of a bit-field edit, which the INF engine reads by name, is written in a
// fresh folder of the run's own: whatever another user planted under its name in the shared
// temporary folder beforehand (a file, held open or not, a folder, a link to a folder of theirs)
// is neither applied nor changed, and the edit is applied all the same.
TEST(INICustomFile, ABitEditIsWrittenInTheRunsOwnFolderWhateverIsPlanted)
{
    testbed::ScratchRegKey scratch;
    const std::string key = scratch.SubKey();
    // CUSTOM_BIT_EDIT_INI has to be a string literal, because it is joined to the folder by
    // literal concatenation.
    const std::string editFile = testbed::WindowsFolder() + "\\TEMP\\" CUSTOM_BIT_EDIT_INI;
    testbed::IniFolder package("bmini");
    std::string original = package.Add("setup.ini", {{"TASKS", {"AddReg = Tasks.Reg"}},
                                                     {"Tasks.Reg", {"HKLM," + key + ",Mask,0x40010001,0,0,3,5"}}});
    testbed::FakeClock clock;
    struct Row {
        testbed::PlantKind kind;
        bool bHeld;  // a planted file held open, so it could not be replaced either
    } rows[] = {{testbed::PlantKind::File, false}, {testbed::PlantKind::File, true},
                {testbed::PlantKind::Folder, false}, {testbed::PlantKind::FolderLink, false}};
    for (const Row& row : rows) {
        SCOPED_TRACE(std::string(testbed::PlantKindName(row.kind)) + (row.bHeld ? ", held open" : ""));
        testbed::ScopedRunLog log;
        // Sets the value back for each row: the row before left 0xF5, so without this an edit that
        // did nothing would pass from the second row on.
        ASSERT_TRUE(testbed::RawSetDword(HKEY_LOCAL_MACHINE, key, 0, "Mask", 0xF0));
        testbed::PlantedName planted(editFile, row.kind);
        ASSERT_TRUE(planted.IsPlanted());
        // Sharing is for reading alone, so while this handle is open, opening the file for writing
        // or deleting fails.
        HANDLE hHeld = row.bHeld ? CreateFileA(editFile.c_str(), GENERIC_READ, FILE_SHARE_READ, NULL, OPEN_EXISTING, 0, NULL)
                                 : INVALID_HANDLE_VALUE;
        // No SetupInstallINIFile call comes first: the bit edit is worked out from the INI path
        // and the section name given to ApplyBitMappedRegLines.
        CINICustomFile custom;
        EXPECT_TRUE(custom.ApplyBitMappedRegLines(original.c_str(), "TASKS", NULL));
        if (hHeld != INVALID_HANDLE_VALUE)
            CloseHandle(hHeld);
        EXPECT_TRUE(planted.IsUntouched());
        DWORD value = 0;
        EXPECT_TRUE(testbed::RawGetDword(HKEY_LOCAL_MACHINE, key, 0, "Mask", value));
        // Bits 0 to 3 of 0xF0 are replaced by 5, and the upper bits must survive.
        EXPECT_EQ(value, 0xF5u);
        // One fresh folder of a random name held the file, and went with it.
        const std::vector<std::string> made = testbed::RunWorkFoldersInLog(log);
        // Fatal, because made[0] is read next. The log is opened inside the loop, so the count is
        // for this row alone.
        ASSERT_EQ(made.size(), 1u);
        EXPECT_TRUE(testbed::IsRandomWorkFolder(made[0], "BM")) << made[0];
        // Checked while the custom object still exists: the folder must be gone when the call
        // returns, not at the object's end.
        EXPECT_FALSE(testbed::FolderExists(made[0])) << made[0];
    }
}

// "HKR" stands for the device's driver key: its values are read (after the waits for a freshly
// installed device) and written there.
TEST(INICustomFileHKR, LinesOnTheDriverKey)
{
    testbed::ScratchFolder driverFolder("hkrdrv");
    testbed::DeviceFixture devices;
    const std::string hardwareId = testbed::UniqueName("PCI\\VEN_7E2D&DEV_4D05");
    ASSERT_FALSE(devices.Add({hardwareId}).empty());
    ASSERT_TRUE(testbed::InstallDriver(hardwareId, testbed::WriteDriverInf(driverFolder / "t.inf", {hardwareId}, {})));
    CDevNode node;
    CString csDriverKey;
    // The node is kept for the whole test: it supplies the device information for
    // SetupInstallINIFile and later opens the driver key for the install.
    ASSERT_TRUE(node.FindDevice(hardwareId.c_str(), TRUE, TRUE, NULL) && node.GetDriverKey(csDriverKey));
    // GetDriverKey gives a path relative to the Class key, so the prefix is needed to reach the
    // same key from HKLM.
    const std::string driverKey = std::string("SYSTEM\\CurrentControlSet\\Control\\Class\\") + csDriverKey.GetString();
    testbed::TrackedTempSweep sweep;  // the custom step's work folders

    struct Row {
        const char* pszName;
        std::string line;
        std::vector<Value> before;  // below the driver key
        std::vector<Value> after;
        BOOL bBitMapped;
        // A bit edit takes the first wait even when its value is already there. A value written
        // during sleep 3 costs the first wait and two retries; one that never appears costs the
        // first wait and all CUSTOM_HKR_RETRIES retries. The other kinds of line do not wait.
        DWORD dwSleptBeforeApply;   // the clock's waits while the copy is made
        int nValueAppearsAtSleep;   // the "before" values are written only at this sleep (0: at once)
    } rows[] = {
        {"bit field of a DWORD in a sub-key", "HKR,Settings,Mask,0x40010001,0,4,7,A",
         {{"Settings", "Mask", REG_DWORD, Dword(0xF00F)}}, {{"Settings", "Mask", REG_DWORD, Dword(0xF0AF)}}, TRUE,
         CUSTOM_HKR_FIRST_WAIT_MS, 0},
        {"bit field of a binary value", "HKR,,Bin,0x40000001,0,8,15,CD", {{"", "Bin", REG_BINARY, Bytes({1, 2, 3, 4})}},
         {{"", "Bin", REG_BINARY, Bytes({1, 0xCD, 3, 4})}}, TRUE, CUSTOM_HKR_FIRST_WAIT_MS, 0},
        {"the value appears while the engine waits", "HKR,,Late,0x40010001,0,0,3,5",
         {{"", "Late", REG_DWORD, Dword(0xF0)}}, {{"", "Late", REG_DWORD, Dword(0xF5)}}, TRUE,
         CUSTOM_HKR_FIRST_WAIT_MS + 2 * CUSTOM_HKR_RETRY_WAIT_MS, 3},
        {"the value never appears", "HKR,,Never,0x40010001,0,0,3,5", {}, {}, FALSE,
         CUSTOM_HKR_FIRST_WAIT_MS + CUSTOM_HKR_RETRIES * CUSTOM_HKR_RETRY_WAIT_MS, 0},
        {"expand over the driver key's sub-keys", "HKR,Subs,V,0x20000000,yes",
         {{"Subs\\One", "Old", REG_SZ, Sz("1")}, {"Subs\\Two", "Old", REG_SZ, Sz("2")}},
         {{"Subs\\One", "V", REG_SZ, Sz("yes")}, {"Subs\\Two", "V", REG_SZ, Sz("yes")}}, FALSE, 0, 0},
        {"add if missing, present", "HKR,,Present,0x80010001,9", {{"", "Present", REG_DWORD, Dword(1)}},
         {{"", "Present", REG_DWORD, Dword(1)}}, FALSE, 0, 0},
        {"add if missing, absent", "HKR,,Absent,0x80010001,9", {}, {{"", "Absent", REG_DWORD, Dword(9)}}, FALSE, 0, 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.pszName);
        auto writeBefore = [&]() {
            for (const Value& value : row.before) {
                std::string path = value.subKey.empty() ? driverKey : driverKey + "\\" + value.subKey;
                testbed::RawSetValue(HKEY_LOCAL_MACHINE, path, 0, value.name, value.type, value.data);
            }
        };
        // The sleep handler below refers to locals of this iteration, so the clock is made anew
        // for each row too.
        testbed::FakeClock clock;
        // The waits for the value (file copies wait on the clock too, in other steps).
        DWORD dwValueWaits = 0;
        if (row.nValueAppearsAtSleep == 0)
            writeBefore();
        clock.onSleep = [&](int nSleep, DWORD dwMs) {
            // Value waits are told apart by their length. Other sleeps still advance nSleep but
            // stay out of the sum.
            if (dwMs == CUSTOM_HKR_FIRST_WAIT_MS || dwMs == CUSTOM_HKR_RETRY_WAIT_MS)
                dwValueWaits += dwMs;
            if (nSleep == row.nValueAppearsAtSleep)
                writeBefore();
        };
        testbed::IniFolder package("hkr");
        std::string original = package.Add("setup.ini", {{"TASKS", {"AddReg = Tasks.Reg"}}, {"Tasks.Reg", {row.line}}});
        char szPath[MAX_PATH];
        lstrcpynA(szPath, original.c_str(), MAX_PATH);
        BOOL bBitMapped = FALSE;
        CINICustomFile custom;
        // The device information lets HKR lines be resolved while the copy is made, before any
        // driver key handle is passed in.
        custom.SetupInstallINIFile(szPath, node.GetDevInfo(), const_cast<SP_DEVINFO_DATA*>(&node.GetDevInfoData()),
                                   &bBitMapped, "TASKS");
        EXPECT_EQ(bBitMapped, row.bBitMapped);
        // Read before the install starts, so the sum covers the making of the copy alone.
        EXPECT_EQ(dwValueWaits, row.dwSleptBeforeApply);
        // This handle is the root of HKR for both the install and the bit-edit pass, so it stays
        // open until both are done and is closed through the node.
        HKEY hDriverKey = node.RegOpenClassDeviceKey();
        CInf inf;
        ASSERT_TRUE(inf.Initialize(szPath, TRUE));
        inf.InstallRegistryAndFiles("TASKS", hDriverKey, 0);
        if (bBitMapped)
            EXPECT_TRUE(custom.ApplyBitMappedRegLines(original.c_str(), "TASKS", hDriverKey));
        node.CloseClassDeviceKey();
        ExpectValues(driverKey, row.after);
        // One driver key serves all rows, so the starting values are taken away again. Values that
        // only the install created stay, which disturbs nothing as the rows use different names.
        for (const Value& value : row.before)
            testbed::RawDeleteValue(HKEY_LOCAL_MACHINE, value.subKey.empty() ? driverKey : driverKey + "\\" + value.subKey,
                                    0, value.name);
    }
}

} // namespace
