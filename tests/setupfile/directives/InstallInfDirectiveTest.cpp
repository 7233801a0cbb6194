// The INF install directive: which sections name the INFs, the two passes and their numbers, the
// parameter fields the install engine is handed, the records left for the uninstall engine (in the
// registry's 32-bit view) and the OEM INF copies attributed by content. The install engine is the
// stand-in installer; the records and the INF folder are machine-wide and held under their locks.
#include "setupfile/engine/KINIFile.h"

#include "foundation/files/FileDigest.h"
#include "foundation/registry/RegistryViews.h"

#include "testbed/DeviceFixture.h"
#include "testbed/FakeClock.h"
#include "testbed/FakeDeviceApi.h"
#include "testbed/FakeInfDirectiveInstaller.h"
#include "testbed/IniFolder.h"
#include "testbed/RawRegistry.h"
#include "testbed/RunLog.h"
#include "testbed/SharedStateLock.h"
#include "testbed/TestBed.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace {

using testbed::IniSection;
using testbed::OemDrop;

// The records start empty and are removed again; the pending-install wait and the machine's
// devices answer as the test says (no maker's HD Audio device unless the test adds one).
class Records {
public:
    // Both locks are held before Clear touches the machine-wide keys.
    Records() : m_lock("InstallInfRecords"), m_devices("TlvrHDAudioDevices") { Clear(); }
    // The body runs before the members are destroyed, so the records are removed while the locks
    // are still held.
    ~Records() { Clear(); }

    // Name -> data of the values under the key (of the type given; a multi-string's strings joined
    // by "|"), or empty when the key is missing.
    static std::map<std::string, std::string> Values(const std::string& key, DWORD dwExpectedType = REG_SZ)
    {
        std::map<std::string, std::string> values;
        HKEY hKey = NULL;
        // The 32-bit view is asked for explicitly, so a 32-bit and a 64-bit build of the test read
        // the same key. A key that cannot be opened gives the same empty map as one without
        // values.
        if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, key.c_str(), 0, KEY_READ | KEY_WOW64_32KEY, &hKey) != ERROR_SUCCESS) {
            return values;
        }
        for (DWORD i = 0;; ++i) {
            char szName[512];
            BYTE abData[1024];
            // Both sizes are input and output of RegEnumValueA, so they must be reset to the full
            // buffer on every pass.
            DWORD cchName = sizeof(szName);
            DWORD cbData = sizeof(abData);
            DWORD dwType = 0;
            if (RegEnumValueA(hKey, i, szName, &cchName, NULL, &dwType, abData, &cbData) != ERROR_SUCCESS) {
                // Any error ends the list, the normal one being that no value is left at this
                // index.
                break;
            }
            // A wrong type fails the test, but the value is still read so that the comparison
            // shows its data.
            EXPECT_EQ(dwType, dwExpectedType) << szName;
            std::string data;
            // Splits the data at its terminators: "a", "b" and the closing empty string become
            // "a|b". An empty string ends the walk, as it ends a REG_MULTI_SZ.
            for (DWORD at = 0; at < cbData && abData[at] != '\0';) {
                // The length is bounded by the bytes left, since registry data need not end with a
                // terminator.
                const std::string field(reinterpret_cast<char*>(abData + at),
                                        strnlen(reinterpret_cast<char*>(abData + at), cbData - at));
                data += (data.empty() ? "" : "|") + field;
                // Steps over the string and its terminator; for a plain string the loop stops
                // after this first one.
                at += static_cast<DWORD>(field.size()) + 1;
                if (dwType != REG_MULTI_SZ)
                    break;
            }
            values[szName] = data;
        }
        RegCloseKey(hKey);
        return values;
    }
    static std::map<std::string, std::string> InfRecords() { return Values(INSTALL_INF_RECORD_KEY); }
    // Expecting REG_MULTI_SZ makes a value still stored as a plain string fail the type check in
    // Values.
    static std::map<std::string, std::string> OemRecords() { return Values(INSTALL_INF_OEM_RECORD_KEY, REG_MULTI_SZ); }

    // Static, so that a test with several rows can empty the records between them while the
    // fixture keeps the locks.
    static void Clear()
    {
        testbed::RawDeleteTree(HKEY_LOCAL_MACHINE, INSTALL_INF_RECORD_KEY, KEY_WOW64_32KEY);
        // Deletes the parent of the OEM record key, so nothing stays behind beside the records
        // either.
        testbed::RawDeleteTree(HKEY_LOCAL_MACHINE, INSTALL_INF_OEM_PARENT_KEY, KEY_WOW64_32KEY);
    }

private:
    testbed::SharedStateLock m_lock;
    testbed::SharedStateLock m_devices;
};

// The OEM INF record's value as Records::Values reads it: the path, the store package the driver
// database names for it, and the INF's SHA-256 digest as the tool of the test's own reads it.
std::string OemRecordData(const std::string& path, const std::string& package)
{
    // Binary mode keeps line ends as they are; the digest must cover the exact bytes, and the file
    // must still exist when this is called.
    std::ifstream in(path, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    const std::string text = bytes.str();
    // An empty package still leaves the string "PACKAGE=", which is not empty and so does not end
    // the multi-string before the digest.
    return path + "|PACKAGE=" + package + "|SHA256=" + DigestOfBytes(text.data(), text.size()).GetString();
}

// A directive INF of the class given ("" for none), with content of its own.
std::string AddInf(testbed::IniFolder& folder, const std::string& relativeName, const std::string& infClass)
{
    // The unique comment makes each INF differ from every other, even with the same class. Copies
    // are attributed by content, so equal texts would blur which INF a copy belongs to.
    std::vector<std::string> version{"; " + testbed::UniqueName("inf")};
    if (!infClass.empty()) {
        version.push_back("Class = " + infClass);
    }
    return folder.Add(relativeName, {{"Version", version}}, testbed::INI_FILE_UNTYPED);
}

// An engine on the folder's setup INI file, with the run's parameters.
struct Engine {
    // The parameters are filled and attached before Initialize, so the engine has them from the
    // start. EXPECT is used because ASSERT cannot be used in a constructor.
    explicit Engine(testbed::IniFolder& folder, const std::vector<IniSection>& sections)
    {
        ApplySetupParmsDefaults(&parms, testbed::WindowsFolder().c_str(), folder.PathWithBackslash().c_str(), TRUE);
        // The engine points into this same object, so an Engine must not be copied or moved.
        engine.m_pSetupParms = &parms;
        EXPECT_TRUE(engine.CInf::Initialize(folder.Add("setup.ini", sections).c_str(), TRUE));
    }
    // Declared before the engine and therefore destroyed after it, so the pointer stays valid for
    // the engine's whole life.
    SETUP_PARMS parms;
    KINIFile engine;
};

// The names are those the installer was handed, including a bus prefix such as "HDAUDIO,Ext.inf".
std::vector<std::string> CalledNames(const testbed::FakeInfDirectiveInstaller& installer)
{
    std::vector<std::string> names;
    for (const auto& call : installer.calls) {
        names.push_back(call.infName);
    }
    return names;
}

std::string Upper(std::string text)
{
    for (char& c : text) {
        // The cast keeps toupper within its defined range for characters above 127.
        c = (char)toupper((unsigned char)c);
    }
    return text;
}

} // namespace

// Every case starts with empty records, the pending-install wait answering "nothing pending" and
// waits that pass at once. The INF folder's lock (which the stand-in installer takes again) comes
// before the device API's, in the order the driver-package tests take them.
class InstallInfDirective : public ::testing::Test {
protected:
    // Members are built in this order and destroyed in reverse, so the records are emptied last,
    // after the API and the clock are gone.
    Records records;
    testbed::SharedStateLock infFolder{"InfFolder"};
    // Before the device API's lock, as every test takes it (a device fixture takes it again).
    testbed::SharedStateLock devices{"Devices"};
    testbed::FakeDeviceApi api;
    testbed::FakeClock clock;
};

// In the first row the key lines give A, B and C in order. The empty line in A hides late.inf but
// does not stop B, and the plain section stays unread.
TEST_F(InstallInfDirective, TheInstallSectionChoosesTheSectionsThatNameTheINFs)
{
    struct Row {
        const char* pszRow;
        const char* pszInstallSection;
        std::vector<IniSection> sections;
        std::vector<std::string> expected; // record names, in install order
    } rows[] = {
        {"key lines name sections, values in order, lines in order; a line without INF ends a section",
         "TASKS",
         {{"TASKS", {"InstallInf = A, B", "InstallInf = C"}},
          {"A", {"InstallInf = a.inf", "InstallInf = ", "InstallInf = late.inf"}},
          {"B", {"Other = x.inf", "InstallInf = b.inf"}},
          {"C", {"InstallInf = c.inf"}},
          {"InstallInf", {"InstallInf = fallback.inf"}}},
         {"a.inf", "b.inf", "c.inf"}},
        {"another section without a key line reads its own directive section", "X",
         {{"X", {"CopyFiles = Y"}}, {"X.InstallInf", {"InstallInf = own.inf"}}, {"InstallInf", {"InstallInf = fallback.inf"}}},
         {"own.inf"}},
        {"its own directive section without a key line falls back to the plain one", "X",
         {{"X", {"CopyFiles = Y"}}, {"X.InstallInf", {"Other = own.inf"}}, {"InstallInf", {"InstallInf = fallback.inf"}}},
         {"fallback.inf"}},
        {"TASKS reads only the plain directive section", "TASKS",
         {{"TASKS", {"CopyFiles = Y"}}, {"TASKS.InstallInf", {"InstallInf = own.inf"}}, {"InstallInf", {"InstallInf = fallback.inf"}}},
         {"fallback.inf"}},
        {"no directive at all", "X", {{"X", {"CopyFiles = Y"}}}, {}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.pszRow);
        testbed::IniFolder folder;
        // Every INF named in an InstallInf line exists, and all share one class, so the two passes
        // do not reorder them and the call order is the line order.
        for (const char* pszInf : {"a.inf", "b.inf", "c.inf", "late.inf", "own.inf", "fallback.inf"}) {
            AddInf(folder, pszInf, "Media");
        }
        testbed::FakeInfDirectiveInstaller installer(TRUE);
        // The rows share one fixture, so the records of the row before must go first.
        Records::Clear();
        Engine e(folder, row.sections);
        EXPECT_EQ(e.engine.InstallDirectiveInstallInf(row.pszInstallSection), row.expected.empty() ? FALSE : TRUE);
        EXPECT_EQ(CalledNames(installer), row.expected);
        std::vector<std::string> recorded;
        for (const auto& value : Records::InfRecords()) {
            recorded.push_back(value.first);
        }
        std::vector<std::string> expected = row.expected;
        // The records come out of a map sorted by name; the install order was already compared
        // through the calls.
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(recorded, expected);
    }
}

// Media and System INFs are taken in the first pass, numbered 1 to 3. Extension, classless and
// absent ones follow with 100 added, and the count runs on: the fourth INF gets 104, not 101.
TEST_F(InstallInfDirective, DeviceClassINFsGoFirstAndEveryINFIsHandedOverAndRecorded)
{
    testbed::ScopedRunLog log;
    testbed::IniFolder folder;
    AddInf(folder, "Drivers\\m1.inf", "Media");
    AddInf(folder, "Drivers\\Ext\\Ext.inf", "Extension");
    AddInf(folder, "Drivers\\s.inf", "System");
    AddInf(folder, "Drivers\\n.inf", "");
    // The odd spelling shows that the class is matched without regard to case; it is handed over
    // in upper case.
    AddInf(folder, "Drivers\\m2.inf", "mEdIa");
    testbed::FakeInfDirectiveInstaller installer(FALSE);
    // Only this one succeeds, and it is neither first nor last, so the result cannot be just that
    // of an end of the list.
    installer.answers["n.inf"] = TRUE;
    Engine e(folder, {{"TASKS", {"InstallInf = Infs"}},
                      {"Infs",
                       {"InstallInf = Drivers\\m1.inf", "InstallInf = Drivers\\Ext\\Ext.inf, 1, HDAUDIO",
                        "InstallInf = Drivers\\s.inf, 0x10", "InstallInf = Drivers\\n.inf", "InstallInf = Drivers\\m2.inf",
                        "InstallInf = Drivers\\missing.inf"}}});
    // Set before the run, with no such device present, to show that a search without a hit does
    // not wipe the ID.
    e.parms.csTlvrHDAudioDeviceID = "HDAUDIO\\FUNC_01&VEN_7E2D&DEV_0B01";
    e.parms.dwMode = INSTALL_MODE;

    EXPECT_TRUE(e.engine.InstallDirectiveInstallInf("TASKS")) << "one install succeeded";

    struct Expected {
        const char* pszName;
        const char* pszPath; // below the setup folder
        const char* pszClass;
        const char* pszNumber;
    } expected[] = {
        {"m1.inf", "Drivers\\m1.inf", "MEDIA", "1"},
        {"s.inf", "Drivers\\s.inf", "SYSTEM", "2"},
        {"m2.inf", "Drivers\\m2.inf", "MEDIA", "3"},
        {"HDAUDIO,Ext.inf", "Drivers\\Ext\\Ext.inf", "EXTENSION", "104"},
        {"n.inf", "Drivers\\n.inf", "", "105"},
        {"missing.inf", "Drivers\\missing.inf", "", "106"},
    };
    // ASSERT, because the loop indexes the calls by the expected table.
    ASSERT_EQ(installer.calls.size(), std::size(expected));
    std::map<std::string, std::string> recorded = Records::InfRecords();
    // The size is checked first because operator[] in the loop adds an empty entry for a name that
    // is not there.
    EXPECT_EQ(recorded.size(), std::size(expected));
    for (size_t i = 0; i < std::size(expected); ++i) {
        const Expected& x = expected[i];
        const auto& call = installer.calls[i];
        SCOPED_TRACE(x.pszName);
        EXPECT_EQ(call.infName, x.pszName);
        EXPECT_EQ(call.infPath, folder.PathWithBackslash() + x.pszPath);
        EXPECT_EQ(call.classFilter, x.pszClass);
        // The HDAUDIO field of the Ext.inf line does not change this filter; it appears in the
        // name instead.
        EXPECT_EQ(call.busFilter, "ALL");
        EXPECT_EQ(call.deviceIdList, "HDAUDIO\\FUNC_01&VEN_7E2D&DEV_0B01") << "no device now: the earlier ID stays";
        EXPECT_EQ(call.dwMode, (DWORD)(INSTALL_MODE | INSTALL_INF_DIRECTIVE_MODE));
        // The first call sees 0 and the sixth sees 5, one below the running part of the recorded
        // number.
        EXPECT_EQ(call.dwCounter, (DWORD)i) << "counted after the install";
        EXPECT_EQ(recorded[x.pszName], x.pszNumber);
    }
    // The INF that does not exist is counted too.
    EXPECT_EQ(e.parms.nInstallInfCount, 6u);
    EXPECT_TRUE(e.parms.dwMode & INSTALL_INF_DIRECTIVE_MODE) << "kept for the rest of the run";
    EXPECT_TRUE(log.Contains("csINFFile(2) = HDAUDIO,Ext.inf"));
    // The 0x10 of the s.inf line is read as a hexadecimal number and logged without its prefix.
    EXPECT_TRUE(log.Contains("dwFlags = 10"));
    EXPECT_TRUE(log.Contains("KINIFile::InstallDirectiveInstallInf : bRetVal = 1"));
}

TEST_F(InstallInfDirective, EveryFailedInstallIsStillRecordedAndTheResultIsFalse)
{
    testbed::IniFolder folder;
    AddInf(folder, "a.inf", "Media");
    AddInf(folder, "b.inf", "Extension");
    testbed::FakeInfDirectiveInstaller installer(FALSE);
    Engine e(folder, {{"TASKS", {"InstallInf = Infs"}}, {"Infs", {"InstallInf = a.inf", "InstallInf = b.inf"}}});
    EXPECT_FALSE(e.engine.InstallDirectiveInstallInf("TASKS"));
    // The failing b.inf is second in the count and belongs to the second pass, hence 100 + 2 =
    // 102.
    EXPECT_EQ(Records::InfRecords(), (std::map<std::string, std::string>{{"a.inf", "1"}, {"b.inf", "102"}}));
}

// No installer object is created here. The INF still gets its record, so the record tells of an
// attempt and not of a success.
TEST_F(InstallInfDirective, WithoutAnInstallerTheINFIsCountedAsNotInstalled)
{
    testbed::ScopedRunLog log;
    testbed::IniFolder folder;
    AddInf(folder, "a.inf", "Media");
    Engine e(folder, {{"InstallInf", {"InstallInf = a.inf"}}});
    EXPECT_FALSE(e.engine.InstallDirectiveInstallInf("TASKS"));
    EXPECT_TRUE(log.Contains("[***FAILURE***]: no INF-directive installer is registered, nothing done"));
    EXPECT_EQ(Records::InfRecords(), (std::map<std::string, std::string>{{"a.inf", "1"}}));
}

TEST_F(InstallInfDirective, TheCounterRestartsForEachSetupINIFile)
{
    testbed::IniFolder folder;
    AddInf(folder, "a.inf", "Media");
    AddInf(folder, "b.inf", "Media");
    AddInf(folder, "c.inf", "Extension");
    testbed::FakeInfDirectiveInstaller installer(TRUE);
    Engine e(folder, {{"TASKS", {"InstallInf = First"}},
                      {"First", {"InstallInf = a.inf", "InstallInf = b.inf"}},
                      {"Second", {"InstallInf = c.inf"}},
                      {"X", {"InstallInf = Second"}}});
    EXPECT_TRUE(e.engine.InstallDirectiveInstallInf("TASKS"));
    EXPECT_EQ(e.parms.nInstallInfCount, 2u);
    // The second call starts counting from zero again: c.inf is recorded as 101, where a running
    // count would give 103. The records of the first call stay beside it.
    EXPECT_TRUE(e.engine.InstallDirectiveInstallInf("X"));
    EXPECT_EQ(e.parms.nInstallInfCount, 1u);
    EXPECT_EQ(Records::InfRecords(),
              (std::map<std::string, std::string>{{"a.inf", "1"}, {"b.inf", "2"}, {"c.inf", "101"}}));
}

// An OEM INF that turns up during the install may belong to another package, so being new is not
// enough; its bytes must equal those of the INF. In the third row the foreign file comes first and
// the copy at index 1 is recorded.
TEST_F(InstallInfDirective, OnlyANewOEMINFHoldingTheINFsBytesIsRecordedAsItsCopy)
{
    struct Row {
        const char* pszRow;
        std::vector<OemDrop> drops;
        int nRecorded; // index into the dropped files, -1 for none
    } rows[] = {
        {"the copy", {OemDrop::CopyOfInf}, 0},
        {"another package's file only", {OemDrop::OtherBytes}, -1},
        {"another package's file before the copy", {OemDrop::OtherBytes, OemDrop::CopyOfInf}, 1},
        {"nothing new", {}, -1},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.pszRow);
        // A log per row lets the count of foreign files start at zero.
        testbed::ScopedRunLog log;
        testbed::IniFolder folder;
        AddInf(folder, "a.inf", "Media");
        testbed::FakeInfDirectiveInstaller installer(TRUE);
        installer.drops["a.inf"] = row.drops;
        {
            Engine e(folder, {{"InstallInf", {"InstallInf = a.inf"}}});
            EXPECT_TRUE(e.engine.InstallDirectiveInstallInf("TASKS"));
        }
        std::map<std::string, std::string> expected;
        if (row.nRecorded >= 0) {
            // Record names are upper-case paths, so the dropped path is converted before it is
            // compared.
            const std::string path = Upper(installer.dropped[row.nRecorded]);
            expected[path] = OemRecordData(path, "");
        }
        EXPECT_EQ(Records::OemRecords(), expected);
        // The key must not exist in the 64-bit view, where a reader of the 32-bit view would not
        // find it.
        EXPECT_EQ(testbed::RawKeyExists(HKEY_LOCAL_MACHINE, INSTALL_INF_OEM_RECORD_KEY, KEY_WOW64_64KEY), false)
            << "never in the 64-bit view";
        int nForeign = 0;
        for (OemDrop drop : row.drops) {
            // The comparison adds 1 for each foreign file, and each must have been logged as left
            // alone.
            nForeign += drop == OemDrop::OtherBytes;
        }
        EXPECT_EQ(log.CountContaining("new OEM INF is not a copy of this INF, left alone"), nForeign);
        testbed::RawDeleteTree(HKEY_LOCAL_MACHINE, INSTALL_INF_OEM_PARENT_KEY, KEY_WOW64_32KEY);
    }
}

// The record carries what tells the OEM INF from another package's under the same published name
// later: the store package the driver database names for it now, and its digest.
TEST_F(InstallInfDirective, TheOEMINFsRecordCarriesItsDatabasePackageAndItsDigest)
{
    for (const char* pszPackage : {"tlvrwhose.inf_amd64_5e1f00aa", ""}) {
        SCOPED_TRACE(*pszPackage != '\0' ? "the database names its package" : "the database has no record");
        testbed::IniFolder folder;
        AddInf(folder, "a.inf", "Media");
        testbed::FakeInfDirectiveInstaller installer(TRUE);
        installer.drops["a.inf"] = {OemDrop::CopyOfInf};
        // The installer takes the lowest free number from 9000 on, as Windows gives the next one.
        std::string published;
        // Works out the name the installer will use, since the database entry has to exist before
        // the install. The INF folder's lock, held by the fixture, keeps the number free until
        // then.
        for (int n = 9000; published.empty(); ++n)
            if (!testbed::FileExists(testbed::WindowsFolder() + "\\inf\\oem" + std::to_string(n) + ".inf"))
                published = "oem" + std::to_string(n) + ".inf";
        const std::string databaseKey = "SYSTEM\\DriverDatabase\\DriverInfFiles\\" + published;
        // The empty package writes no entry at all, which stands for a database without this INF.
        if (*pszPackage != '\0')
            ASSERT_TRUE(testbed::RawSetValue(HKEY_LOCAL_MACHINE, databaseKey, GetSystemKeyView(), "Active", REG_SZ,
                                             pszPackage));
        {
            Engine e(folder, {{"InstallInf", {"InstallInf = a.inf"}}});
            EXPECT_TRUE(e.engine.InstallDirectiveInstallInf("TASKS"));
        }
        // Removed before the ASSERT below, which would otherwise leave the entry on the machine
        // when it fails.
        testbed::RawDeleteTree(HKEY_LOCAL_MACHINE, databaseKey, GetSystemKeyView());
        ASSERT_EQ(installer.dropped.size(), 1u);
        const std::string path = Upper(installer.dropped[0]);
        // Confirms the name worked out above. Under another name, the package entry would have
        // described a different file.
        EXPECT_NE(path.find(Upper(published)), std::string::npos) << path;
        EXPECT_EQ(Records::OemRecords(), (std::map<std::string, std::string>{{path, OemRecordData(path, pszPackage)}}));
        testbed::RawDeleteTree(HKEY_LOCAL_MACHINE, INSTALL_INF_OEM_PARENT_KEY, KEY_WOW64_32KEY);
    }
}

// An INF published before (by an earlier version, whose record held the path alone, or with no
// record) gets no new copy: Windows gives the one it has back. The one copy of its text is recorded
// with its identity, in place of the earlier value; with two copies of its text none is.
TEST_F(InstallInfDirective, ACopyPublishedBeforeIsRecordedWithItsIdentityWhenItIsTheOneOfItsText)
{
    // PlainRecord is a REG_SZ value with the path as both its name and its data; NoRecord leaves
    // the key out.
    enum class Earlier { NoRecord, PlainRecord };
    const struct Row {
        const char* pszRow;
        Earlier earlier;
        int nCopies;  // OEM INFs of the INF's text before the install
        bool bRecorded;
    } rows[] = {
        {"the one copy, no record", Earlier::NoRecord, 1, true},
        {"the one copy, an earlier version's plain record", Earlier::PlainRecord, 1, true},
        {"two copies, an earlier version's plain record", Earlier::PlainRecord, 2, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.pszRow);
        testbed::ScopedRunLog log;
        testbed::IniFolder folder;
        const std::string inf = AddInf(folder, "a.inf", "Media");
        testbed::FakeInfDirectiveInstaller installer(TRUE);
        std::vector<std::string> copies;
        // The copies are placed before the engine exists and the installer is given no drops, so
        // the install itself brings no new OEM INF. Only a search by content can find them.
        for (int n = 0; n < row.nCopies; ++n)
            copies.push_back(Upper(installer.DropNow(inf, OemDrop::CopyOfInf)));
        // With two copies only the first has the earlier record, and it must neither be replaced
        // nor joined by the second.
        if (row.earlier == Earlier::PlainRecord)
            ASSERT_TRUE(testbed::RawSetValue(HKEY_LOCAL_MACHINE, INSTALL_INF_OEM_RECORD_KEY, KEY_WOW64_32KEY,
                                             copies[0], REG_SZ, copies[0]));
        {
            Engine e(folder, {{"InstallInf", {"InstallInf = a.inf"}}});
            EXPECT_TRUE(e.engine.InstallDirectiveInstallInf("TASKS"));
        }
        EXPECT_EQ(Records::InfRecords().size(), 1u);
        if (row.bRecorded) {
            // OemRecords expects a multi-string, so this also proves that the plain value was
            // replaced and not kept.
            EXPECT_EQ(Records::OemRecords(),
                      (std::map<std::string, std::string>{{copies[0], OemRecordData(copies[0], "")}}));
            EXPECT_TRUE(log.Contains("the INF was published before, as"));
        } else {
            // The earlier value stays as it was written: a plain string.
            EXPECT_EQ(Records::Values(INSTALL_INF_OEM_RECORD_KEY, REG_SZ),
                      (std::map<std::string, std::string>{{copies[0], copies[0]}}));
            // With two equal texts nothing tells which copy belongs to this INF, so the directive
            // logs the number and records neither.
            EXPECT_TRUE(log.Contains("2 published OEM INFs hold its text"));
        }
        // Clears the INF record and the OEM records, so the next row starts with just what it sets
        // up.
        Records::Clear();
    }
}

TEST_F(InstallInfDirective, TwoINFsRecordTheirOwnCopiesAndASecondEngineKeepsTheFirstOnesRecords)
{
    // A record of the installed version, before this run.
    ASSERT_TRUE(testbed::RawSetValue(HKEY_LOCAL_MACHINE, INSTALL_INF_RECORD_KEY, KEY_WOW64_32KEY, "old.inf", REG_SZ, "1"));
    testbed::IniFolder folder;
    AddInf(folder, "a.inf", "Media");
    AddInf(folder, "b.inf", "Extension");
    AddInf(folder, "c.inf", "Media");
    testbed::FakeInfDirectiveInstaller installer(TRUE);
    installer.drops["a.inf"] = {OemDrop::CopyOfInf};
    installer.drops["b.inf"] = {OemDrop::CopyOfInf};
    installer.drops["c.inf"] = {OemDrop::CopyOfInf};
    {
        // The first engine is gone before the second is built, so what the second keeps can come
        // only from the registry.
        Engine first(folder, {{"InstallInf", {"InstallInf = a.inf", "InstallInf = b.inf"}}});
        EXPECT_TRUE(first.engine.InstallDirectiveInstallInf("TASKS"));
    }
    {
        Engine e(folder, {{"InstallInf", {"InstallInf = c.inf"}}});
        EXPECT_TRUE(e.engine.InstallDirectiveInstallInf("TASKS"));
    }
    ASSERT_EQ(installer.dropped.size(), 3u);
    // c.inf gets 1 because the second engine counts from the start, and old.inf keeps the value
    // from before the run. Writing adds to the key and does not replace its contents.
    EXPECT_EQ(Records::InfRecords(),
              (std::map<std::string, std::string>{{"old.inf", "1"}, {"a.inf", "1"}, {"b.inf", "102"}, {"c.inf", "1"}}));
    std::map<std::string, std::string> expected;
    for (const std::string& path : installer.dropped) {
        // Every dropped file is a copy, so all three are expected, each with the digest of its own
        // text.
        expected[Upper(path)] = OemRecordData(Upper(path), "");
    }
    EXPECT_EQ(Records::OemRecords(), expected);
}

TEST_F(InstallInfDirective, TheMakersPresentHDAudioDeviceIsHandedOn)
{
    testbed::FakeInfDirectiveInstaller installer(TRUE);
    // Hides the fixture's member of the same name, whose lock stays held for the whole test.
    testbed::DeviceFixture devices;
    const std::string id = "HDAUDIO\\FUNC_01&VEN_7E2D&DEV_0B02&SUBSYS_7E2D0001";
    // The device lists its more specific ID with the revision first, so the checks below show that
    // the one without it is chosen.
    ASSERT_FALSE(devices.Add({id + "&REV_1001", id}).empty());
    testbed::IniFolder folder;
    AddInf(folder, "a.inf", "Media");
    Engine e(folder, {{"InstallInf", {"InstallInf = a.inf"}}});
    EXPECT_TRUE(e.engine.InstallDirectiveInstallInf("TASKS"));
    // The ID found is stored in the run's parameters as well as handed to the installer.
    EXPECT_EQ(e.parms.csTlvrHDAudioDeviceID.GetString(), id);
    ASSERT_EQ(installer.calls.size(), 1u);
    EXPECT_EQ(installer.calls[0].deviceIdList, id);
}

TEST_F(InstallInfDirective, AnINFOutsideTheSetupFolderIsRefused)
{
    testbed::ScopedRunLog log;
    testbed::IniFolder folder;
    testbed::FakeInfDirectiveInstaller installer(TRUE);
    // The second line goes down one folder and up two, so it ends outside although it starts
    // inside; forward slashes count as separators too. A refused line does not end the section, so
    // c.inf is still reached.
    Engine e(folder, {{"InstallInf", {"InstallInf = ..\\other\\a.inf", "InstallInf = Drivers/../../b.inf", "InstallInf = c.inf"}}});
    e.engine.InstallDirectiveInstallInf("TASKS");
    // c.inf was never created, yet it is handed over: the check concerns where the path leads, not
    // whether the file exists.
    EXPECT_EQ(CalledNames(installer), (std::vector<std::string>{"c.inf"}));
    EXPECT_EQ(log.CountContaining("[***FAILURE***]: the INF must stay in the setup folder"), 2);
}
