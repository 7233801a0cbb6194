// The install's passes over a package's registry-described operation lists: the package's setup INI
// files that name a list root are installed and their lists run by the real CRegOps in the pass the
// install status asks for (first install, update, downgrade; from the device's installed driver or
// the application's Add/Remove entry), the record the uninstall reads (its key and view from the
// definition both engines share), and the roots and files that are refused.
#include "install/regops/CInstallRegOps.h"

#include "foundation/regops/RegOpsCodes.h"
#include "foundation/regops/RegOpsPathsRecord.h"
#include "foundation/registry/RegistryViews.h"
#include "testbed/DeviceFixture.h"
#include "testbed/IniFolder.h"
#include "testbed/RawRegistry.h"
#include "testbed/RunLog.h"
#include "testbed/TestBed.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

const HKEY HKLM = HKEY_LOCAL_MACHINE;
// The operation words as hexadecimal digits without "0x", used both as the suffix of a target
// value and as the data of its list entry. The tests below expect 1 and 2 before and after a first
// install, 10 and 20 for an update, 100 and 200 for a downgrade.
const char* const kPhases[] = {"1", "2", "10", "20", "100", "200"};

// The cast to unsigned char is needed because toupper is undefined for negative values other than
// EOF, which a plain char can hold.
std::string UpperText(std::string text)
{
    for (char& c : text)
        c = static_cast<char>(toupper(static_cast<unsigned char>(c)));
    return text;
}

// A list root a package describes: its INI file's TASKS section writes, below the root, one
// registry-value deletion per pass, so that the target's values "P<mode>" that are gone show which
// passes ran.
class PackageRoot {
public:
    // All six values must exist beforehand, since a pass is recognized by the value it has
    // removed.
    PackageRoot()
    {
        for (const char* phase : kPhases)
            testbed::RawSetValue(HKLM, m_target.SubKey(), 0, "P" + std::string(phase), REG_SZ, "x");
    }
    // The root as a package names it, below "Software\" ("TelvoricTest\<name>").
    std::string Value() const { return m_key.SubKey().substr(std::string("SOFTWARE\\").size()); }
    // The root as the install runs and records it.
    std::string Path() const { return "Software\\" + UpperText(Value()); }
    // The INI file's sections.
    std::vector<testbed::IniSection> Sections(const std::string& regOpsPath = std::string()) const
    {
        // For phase "10" the line names the list key below the root, takes the path of the
        // target's P10 as value name and "0x10" as data. The empty field between the two commas is
        // the flags field, which leaves the entry a plain string.
        std::vector<std::string> lines;
        for (const char* phase : kPhases)
            lines.push_back("HKLM, \"" + m_key.SubKey() + "\\" REGOPS_KEY_IDELETE_REG_VALUES "\", \"HKLM\\" +
                            m_target.SubKey() + "\\P" + phase + "\",, \"0x" + phase + "\"");
        // Only the announced root changes with regOpsPath; the list lines still go below m_key. A
        // test can thus announce a root that is refused and still see through Described() whether
        // the file was installed.
        return {{"Version", {"REG_OPS_PATH = " + (regOpsPath.empty() ? Value() : regOpsPath)}},
                {"TASKS", {"AddReg = Ops.Reg"}},
                {"Ops.Reg", lines}};
    }
    // Which passes ran, "1 10 ...", in kPhases' order.
    std::string PassesRun() const
    {
        // A value that can no longer be read counts as a pass that ran. Deleted values are not put
        // back, so the text grows from call to call: "10" after the first pass, "10 20" after the
        // second.
        std::string text, value;
        for (const char* phase : kPhases)
            if (!testbed::RawGetString(HKLM, m_target.SubKey(), 0, "P" + std::string(phase), value))
                text += (text.empty() ? "" : " ") + std::string(phase);
        return text;
    }
    // The description's list is below the root.
    bool Described() const
    {
        // Tells whether the INI file was installed, independently of whether its list was run.
        return testbed::RawKeyExists(HKLM, m_key.SubKey() + "\\" REGOPS_KEY_IDELETE_REG_VALUES, 0);
    }

private:
    // List and target are separate keys, so a deletion in the target leaves the list itself whole
    // for the next pass.
    testbed::ScratchRegKey m_key;
    testbed::ScratchRegKey m_target;
};

// The record of an identifier as the uninstall reads it: value name to data; removed afterwards.
struct RecordOf {
    // Creates nothing in the registry; it may be set up before the passes so that its destructor
    // cleans up even if an assertion ends the test.
    explicit RecordOf(const std::string& identifier) : id(identifier) {}
    // Deletes the identifier's whole key, one level above RegOpsPaths, so no empty parent is left
    // behind. The view must be the one the record was written in.
    ~RecordOf() { testbed::RawDeleteTree(HKLM, "Software\\YOR\\" + id, GetRegOpsPathsRecordView()); }
    std::string Key() const { return "Software\\YOR\\" + id + "\\RegOpsPaths"; }
    bool Exists() const { return testbed::RawKeyExists(HKLM, Key(), GetRegOpsPathsRecordView()); }
    std::string Data(const std::string& name) const
    {
        std::string text;
        return testbed::RawGetString(HKLM, Key(), GetRegOpsPathsRecordView(), name, text) ? text : "<none>";
    }
    std::string id;
};

// A present device whose driver key gives the installed driver version ("" for none).
struct InstalledDevice {
    // The unique identifier keeps a device of one row or test from being found by another.
    explicit InstalledDevice(const std::string& installedVersion)
        : id(testbed::UniqueName("VEN_7E2D&DEV_R"))
    {
        instance = devices.Add({"TLVRREGOPS\\" + id});
        // The data is stored as raw bytes, so the terminating null of a REG_SZ is added by hand.
        // For an empty version no value is written at all, which is a different case from an empty
        // one.
        if (!installedVersion.empty())
            testbed::DeviceFixture::SetDriverValue(instance, "DriverVersion", REG_SZ, installedVersion + '\0');
    }
    // The package's side of the comparison: the record carries the package's version, while the
    // installed version stays in the device's driver key. The status defaults to that of an
    // upgrade of an installed device.
    _DEVICE_DATA Record(const std::string& packageVersion, DWORD status = DEVICE_INSTALLED_UPGRADE) const
    {
        _DEVICE_DATA d;
        d.csBusTypeAndDeviceID = ("TLVRREGOPS\\" + id).c_str();
        d.csBusType = "TLVRREGOPS";
        d.csDeviceID = id.c_str();
        d.SetupStatus = status;
        ParseDriverVersion(packageVersion.c_str(), d.DriverVer.dwVersion);
        return d;
    }
    testbed::DeviceFixture devices;
    // The part after the bus type; the tests expect the uninstall record under this text alone.
    std::string id;
    std::string instance;
};

// An Add/Remove entry of an application, in the view the application test reads; removed afterwards.
struct AppEntry {
    // Without a displayVersion the value is left out, so the tests can tell an application without
    // a version from one with an unreadable version.
    AppEntry(const std::string& uninstallString, const std::string& displayVersion)
        : key("SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\" + testbed::UniqueName("TlvrApp"))
    {
        testbed::RawSetValue(HKLM, key, GetSystemSettingsView(), "UninstallString", REG_SZ, uninstallString);
        if (!displayVersion.empty())
            testbed::RawSetValue(HKLM, key, GetSystemSettingsView(), "DisplayVersion", REG_SZ, displayVersion);
    }
    // Uses the same view as the constructor; another view could leave the entry behind.
    ~AppEntry() { testbed::RawDeleteTree(HKLM, key, GetSystemSettingsView()); }
    std::string key;
};

// The folder is stored with its trailing backslash, and the copy is cut to the size of the fixed
// buffer.
void SetPackageFolder(SETUP_PARMS& sp, const testbed::IniFolder& folder)
{
    lstrcpynA(sp.szSetupSrcDir, folder.PathWithBackslash().c_str(), sizeof sp.szSetupSrcDir);
}

} // namespace

TEST(InstallRegOps, ThePhaseAndStatusGiveTheOperationWord)
{
    // A status that is none of the three, such as 0 or 7, is taken as a first install. The
    // application bit alone selects no phase, so the word is 0 whatever the status.
    struct Row {
        DWORD dwAppCase;
        DWORD dwStatus;
        DWORD dwMode;
    } rows[] = {
        {INSTALL_REGOPS_BEFORE, INSTALL_REGOPS_STATUS_FIRST, REGOPS_MODE_INSTALL_BEFORE_NEW},
        {INSTALL_REGOPS_BEFORE, INSTALL_REGOPS_STATUS_UPDATE, REGOPS_MODE_INSTALL_BEFORE_UPDATE},
        {INSTALL_REGOPS_BEFORE, INSTALL_REGOPS_STATUS_DOWNGRADE, REGOPS_MODE_INSTALL_BEFORE_NEWER},
        {INSTALL_REGOPS_BEFORE, 0, REGOPS_MODE_INSTALL_BEFORE_NEW},
        {INSTALL_REGOPS_AFTER, INSTALL_REGOPS_STATUS_FIRST, REGOPS_MODE_INSTALL_AFTER_NEW},
        {INSTALL_REGOPS_AFTER, INSTALL_REGOPS_STATUS_UPDATE, REGOPS_MODE_INSTALL_AFTER_UPDATE},
        {INSTALL_REGOPS_AFTER, INSTALL_REGOPS_STATUS_DOWNGRADE, REGOPS_MODE_INSTALL_AFTER_NEWER},
        {INSTALL_REGOPS_AFTER | INSTALL_REGOPS_APPLICATION, 7, REGOPS_MODE_INSTALL_AFTER_NEW},
        // The pre-install bit wins when both are given.
        {INSTALL_REGOPS_BEFORE | INSTALL_REGOPS_AFTER, INSTALL_REGOPS_STATUS_UPDATE, REGOPS_MODE_INSTALL_BEFORE_UPDATE},
        {INSTALL_REGOPS_APPLICATION, INSTALL_REGOPS_STATUS_UPDATE, 0},
        {0, INSTALL_REGOPS_STATUS_DOWNGRADE, 0},
    };
    // One object serves all the rows: the phase and the status come in as arguments, so no row may
    // depend on the one before.
    SETUP_PARMS sp;
    CInstallRegOps regOps(&sp);
    for (const Row& row : rows)
        EXPECT_EQ(row.dwMode, regOps.GetMode(row.dwAppCase, row.dwStatus))
            << std::hex << row.dwAppCase << " status " << row.dwStatus;
}

TEST(InstallRegOps, TheDeviceStatusComparesTheInstalledDriverPartByPart)
{
    struct Row {
        const char* what;
        const char* installed;  // "" no driver version; nullptr: the device is not present
        const char* package;
        DWORD dwStatus;
    } rows[] = {
        {"not present: a first install", nullptr, "6.0.1.5", INSTALL_REGOPS_STATUS_FIRST},
        {"present without a driver version", "", "6.0.1.5", INSTALL_REGOPS_STATUS_FIRST},
        {"an installed version that is no number", "6.0.x.5", "6.0.1.5", INSTALL_REGOPS_STATUS_FIRST},
        {"the same version", "6.0.1.5", "6.0.1.5", INSTALL_REGOPS_STATUS_UPDATE},
        {"a newer package", "6.0.1.5", "6.0.1.6", INSTALL_REGOPS_STATUS_UPDATE},
        {"an older package", "6.0.1.6", "6.0.1.5", INSTALL_REGOPS_STATUS_DOWNGRADE},
        {"a four-digit build does not spill over", "6.0.1.8855", "6.0.2.100", INSTALL_REGOPS_STATUS_UPDATE},
        {"weighted-equal, yet older", "6.1.0.0", "6.0.100.0", INSTALL_REGOPS_STATUS_DOWNGRADE},
    };
    for (const Row& row : rows) {
        // Held by pointer so that the device can be removed in the middle of a row, after its
        // record has been made.
        std::unique_ptr<InstalledDevice> device(new InstalledDevice(row.installed != nullptr ? row.installed : ""));
        DEVICE_DATA_LIST list;
        // A record with no ID finds nothing and is passed over.
        list.AddTail(_DEVICE_DATA());
        list.AddTail(device->Record(row.package));
        // Takes the device away once the list has its record, leaving a package entry for hardware
        // that is not there.
        if (row.installed == nullptr)
            device.reset();
        SETUP_PARMS sp;
        CInstallRegOps regOps(&sp);
        EXPECT_EQ(row.dwStatus, regOps.GetDeviceStatusMode(&list)) << row.what;
        // The status is also kept in the object, which is how a later pass without a list knows
        // it.
        EXPECT_EQ(row.dwStatus, regOps.m_dwStatusMode) << row.what;
        // Without a list the status found stays.
        EXPECT_EQ(row.dwStatus, regOps.GetDeviceStatusMode(NULL)) << row.what;
    }
}

TEST(InstallRegOps, TheApplicationStatusComesFromItsWholeIdentifierAndTheVersions)
{
    struct Row {
        const char* what;
        const char* uninstallString;  // nullptr: no entry
        const char* displayVersion;   // "" none
        const char* iniVersion;       // "" the package's INI gives none
        DWORD dwStatus;
    } rows[] = {
        {"no entry", nullptr, "", "2.0.0.0", INSTALL_REGOPS_STATUS_FIRST},
        {"installed, no versions", "C:\\X\\SETUP.EXE -U -I@", "", "", INSTALL_REGOPS_STATUS_UPDATE},
        {"installed newer than the package", "C:\\X\\SETUP.EXE -U -I@", "2.0.0.1", "2.0.0.0",
         INSTALL_REGOPS_STATUS_DOWNGRADE},
        {"installed older", "C:\\X\\SETUP.EXE -U -I@", "2.0.0.0", "2.0.0.1", INSTALL_REGOPS_STATUS_UPDATE},
        {"the same, written with blanks", "C:\\X\\SETUP.EXE -U -I@", " 2.0.0.1 ", "2.0.0.1",
         INSTALL_REGOPS_STATUS_UPDATE},
        {"a four-digit part does not spill over", "C:\\X\\SETUP.EXE -U -I@", "6.0.1.8855", "6.0.2.100",
         INSTALL_REGOPS_STATUS_UPDATE},
        {"an installed version that is no number", "C:\\X\\SETUP.EXE -U -I@", "2.x", "1.0.0.0",
         INSTALL_REGOPS_STATUS_UPDATE},
        {"first of a list of applications", "C:\\X\\SETUP.EXE -U -I@,OTHER -S", "3.0.0.0", "2.0.0.0",
         INSTALL_REGOPS_STATUS_DOWNGRADE},
        {"another application whose name begins alike", "C:\\X\\SETUP.EXE -U -I@0", "3.0.0.0", "2.0.0.0",
         INSTALL_REGOPS_STATUS_FIRST},
        {"-U at the end", "C:\\X\\SETUP.EXE -I@ -U", "3.0.0.0", "2.0.0.0", INSTALL_REGOPS_STATUS_FIRST},
    };
    for (const Row& row : rows) {
        // Unique for each row, so no entry of an earlier row or of the machine itself can match.
        const std::string app = UpperText(testbed::UniqueName("APP"));
        std::unique_ptr<AppEntry> entry;
        if (row.uninstallString != nullptr) {
            std::string command = row.uninstallString;
            command.replace(command.find('@'), 1, app);
            entry.reset(new AppEntry(command, row.displayVersion));
        }
        testbed::IniFolder folder;
        // The package's own uninstall line, by which its INI file is tied to the application; the
        // version line below must name the same key to count.
        std::vector<std::string> lines = {"HKLM, \"SOFTWARE\\TelvoricTest\\" + app + "\", UninstallString,, \"X -U -I" +
                                          app + "\""};
        // No line is written for a missing version, so the comparison has nothing on the package's
        // side.
        if (*row.iniVersion != '\0')
            lines.push_back("HKLM, \"SOFTWARE\\TelvoricTest\\" + app + "\", DisplayVersion,, \"" + row.iniVersion +
                            "\"");
        folder.Add("app.ini", {{"TASKS", {"AddReg = App.Reg"}}, {"App.Reg", lines}});
        SETUP_PARMS sp;
        SetPackageFolder(sp, folder);
        CInstallRegOps regOps(&sp);
        testbed::ScopedRunLog log;
        // Asked in lower case, as the application-install mode may give it.
        std::string asked = app;
        for (char& c : asked)
            c = static_cast<char>(tolower(static_cast<unsigned char>(c)));
        EXPECT_EQ(row.dwStatus, regOps.GetAppStatus(asked.c_str())) << row.what;
        // A call without an identifier must not reset the status, because the pass after the
        // install is made that way. The text "null" is treated the same.
        EXPECT_EQ(row.dwStatus, regOps.GetAppStatus(INSTALL_REGOPS_NO_ID)) << row.what << ": kept";
        EXPECT_EQ(row.dwStatus, regOps.GetAppStatus("null")) << row.what << ": kept";
        if (std::string(row.displayVersion) == "2.x") {
            EXPECT_TRUE(log.Contains("a version is no four-part number")) << row.what;
        }
    }
}

TEST(InstallRegOps, ThePackagesVersionIsTheOneWrittenBesideTheWholeIdentifier)
{
    // One Add/Remove entry a package's TASKS section writes: its key, uninstall command and version.
    struct Entry {
        const char* key;
        const char* command;
        const char* version;
    };
    // The files are searched for "app1" in lower case, while the commands spell it differently, so
    // case must not matter.
    struct Row {
        const char* what;
        std::vector<std::vector<Entry>> files;  // the package's INI files, one list of entries each
        const char* version;                    // nullptr: none found
    } rows[] = {
        {"only an application whose name begins alike", {{{"App10", "X -U -IAPP10", "9.0.0.0"}}}, nullptr},
        {"beside another one in the same section",
         {{{"App10", "X -U -IAPP10", "9.0.0.0"}, {"App1", "X -U -IApp1", "1.0.0.0"}}},
         "1.0.0.0"},
        {"first of a list", {{{"App1", "X -U -IAPP1,OTHER", "1.2.0.0"}}}, "1.2.0.0"},
        {"followed by another switch", {{{"App1", "X -IAPP1 -U", "1.3.0.0"}}}, "1.3.0.0"},
        {"in the second file", {{{"App10", "X -U -IAPP10", "9.0.0.0"}}, {{"App1", "X -U -IAPP1", "1.4.0.0"}}},
         "1.4.0.0"},
    };
    for (const Row& row : rows) {
        testbed::IniFolder folder;
        int nFile = 0;
        // Each inner list becomes a file of its own, app1.ini, app2.ini and so on, which lets the
        // last row check that the search goes on after a file without a match.
        for (const std::vector<Entry>& entries : row.files) {
            std::vector<std::string> lines;
            for (const Entry& entry : entries) {
                // Both lines of an entry share this beginning, which is what ties a version to its
                // uninstall command.
                const std::string key = "HKLM, \"SOFTWARE\\TelvoricTest\\" + std::string(entry.key) + "\", ";
                lines.push_back(key + "UninstallString,, \"" + entry.command + "\"");
                lines.push_back(key + "DisplayVersion,, \"" + entry.version + "\"");
            }
            folder.Add("app" + std::to_string(++nFile) + ".ini", {{"TASKS", {"AddReg = App.Reg"}}, {"App.Reg", lines}});
        }
        SETUP_PARMS sp;
        SetPackageFolder(sp, folder);
        CInstallRegOps regOps(&sp);
        CString csVersion;
        EXPECT_EQ(row.version != nullptr, regOps.GetINIAppVersion("app1", &csVersion) != FALSE) << row.what;
        // When nothing is found the output string is expected to be still empty.
        EXPECT_STREQ(row.version != nullptr ? row.version : "", csVersion.GetString()) << row.what;
    }
}

TEST(InstallRegOps, AnUpdateRunsEveryPackageRootBeforeAndAfterAndRecordsItForTheUninstall)
{
    PackageRoot a;
    PackageRoot b;
    testbed::IniFolder folder;
    folder.Add("a.ini", a.Sections());
    // A root that names "SOFTWARE\" itself is taken as it is.
    folder.Add("b.ini", b.Sections("SOFTWARE\\" + b.Value()));
    // Has a TASKS section but no REG_OPS_PATH, so it names no root and must not disturb the two
    // files that do.
    folder.Add("plain.ini", {{"TASKS", {"AddReg = X.Reg"}}, {"X.Reg", {}}});
    InstalledDevice device("6.0.1.5");
    DEVICE_DATA_LIST list;
    // An absent device listed first gives neither the status nor the record's identifier.
    _DEVICE_DATA absent = device.Record("6.0.1.9", DEVICE_UNPLUGGED_UPGRADE);
    absent.csDeviceID = testbed::UniqueName("VEN_7E2D&DEV_ABSENT").c_str();
    list.AddTail(absent);
    list.AddTail(device.Record("6.0.1.9", DEVICE_INSTALLED_UPGRADE));
    // Declared before the first pass so that the record is removed however the test ends.
    RecordOf record(device.id);
    SETUP_PARMS sp;
    SetPackageFolder(sp, folder);
    testbed::ScopedRunLog log;
    CInstallRegOps regOps(&sp);

    regOps.ProcessRegOpsDefinedParms(INSTALL_REGOPS_BEFORE, &list, INSTALL_REGOPS_NO_ID);
    EXPECT_EQ("10", a.PassesRun());
    EXPECT_EQ("10", b.PassesRun());
    EXPECT_EQ(device.id, std::string(regOps.m_csRegOpsID.GetString()));
    // The record holds the root both as value name and as data.
    EXPECT_EQ(a.Path(), record.Data(a.Path()));
    // "Software\" is put in front of a's root after upper-casing, but b's text already contained
    // the prefix, so there the prefix is upper-cased too.
    EXPECT_EQ(UpperText("SOFTWARE\\" + b.Value()), record.Data(UpperText("SOFTWARE\\" + b.Value())))
        << "the second root joins an existing record";

    // After the install: no list, the status of the first pass.
    regOps.ProcessRegOpsDefinedParms(INSTALL_REGOPS_AFTER, NULL, INSTALL_REGOPS_NO_ID);
    EXPECT_EQ("10 20", a.PassesRun());
    EXPECT_EQ("10 20", b.PassesRun());
    EXPECT_TRUE(regOps.m_cslRegOpsPaths.IsEmpty()) << "an update's last pass starts the object afresh";
    EXPECT_EQ(INSTALL_REGOPS_STATUS_FIRST, regOps.m_dwStatusMode);
    // Nothing is left to run.
    regOps.ProcessRegOpsDefinedParms(INSTALL_REGOPS_AFTER, NULL, INSTALL_REGOPS_NO_ID);
    // One run before and one after the install make two; the third call, made on the emptied
    // object, must add none.
    EXPECT_EQ(2, log.CountContaining("szRegInfoPath = " + a.Path()));

    // The record's key is the one both engines share.
    EXPECT_EQ(std::string(RegOpsPathsRecordKey(device.id.c_str()).GetString()), record.Key());
}

TEST(InstallRegOps, TheStatusSelectsThePassesAndADowngradeKeepsItsRoots)
{
    struct Row {
        const char* what;
        const char* installed;  // nullptr: not present
        const char* firstPasses;
        const char* afterPasses;
        bool bKept;
    } rows[] = {
        {"first install", nullptr, "1", "1 2", false},
        {"reinstall", "6.0.1.9", "10", "10 20", false},
        {"downgrade", "6.0.2.0", "100", "100 200", true},
    };
    for (const Row& row : rows) {
        PackageRoot root;
        testbed::IniFolder folder;
        folder.Add("ops.ini", root.Sections());
        std::unique_ptr<InstalledDevice> device(new InstalledDevice(row.installed != nullptr ? row.installed : ""));
        DEVICE_DATA_LIST list;
        list.AddTail(device->Record("6.0.1.9", DEVICE_NEW_INSTALL));
        // Removes the device from the fixture but keeps the object, because its id is still needed
        // for the record below.
        if (row.installed == nullptr)
            device->devices.Remove(device->instance);
        RecordOf record(device->id);
        SETUP_PARMS sp;
        SetPackageFolder(sp, folder);
        CInstallRegOps regOps(&sp);

        regOps.ProcessRegOpsDefinedParms(INSTALL_REGOPS_BEFORE, &list, INSTALL_REGOPS_NO_ID);
        EXPECT_EQ(row.firstPasses, root.PassesRun()) << row.what;
        // Gets neither list nor identifier; roots and status must come from the first call on the
        // same object.
        regOps.ProcessRegOpsDefinedParms(INSTALL_REGOPS_AFTER, NULL, INSTALL_REGOPS_NO_ID);
        EXPECT_EQ(row.afterPasses, root.PassesRun()) << row.what;
        EXPECT_EQ(row.bKept, !regOps.m_cslRegOpsPaths.IsEmpty()) << row.what;
        // A record is expected for a first install and a downgrade too, not only for an update.
        EXPECT_EQ(root.Path(), record.Data(root.Path())) << row.what;
    }
}

TEST(InstallRegOps, TheApplicationCaseRecordsUnderTheApplicationsIdentifier)
{
    PackageRoot root;
    const std::string app = UpperText(testbed::UniqueName("TLVRAPP"));
    AppEntry entry("C:\\X\\SETUP.EXE -U -I" + app, "3.0.0.0");
    testbed::IniFolder folder;
    std::vector<testbed::IniSection> sections = root.Sections();
    // Index 2 is the "Ops.Reg" section that Sections() returns last. The application's lines join
    // it because TASKS names only that section; changing the order in Sections() would break this.
    sections[2].lines.push_back("HKLM, \"SOFTWARE\\TelvoricTest\\" + app + "\", UninstallString,, \"X -U -I" + app + "\"");
    sections[2].lines.push_back("HKLM, \"SOFTWARE\\TelvoricTest\\" + app + "\", DisplayVersion,, \"2.0.0.0\"");
    folder.Add("app.ini", sections);
    RecordOf record(app);
    SETUP_PARMS sp;
    SetPackageFolder(sp, folder);
    CInstallRegOps regOps(&sp);

    // There is no device list in this case, so the identifier passed here is the one the record
    // goes under.
    regOps.ProcessRegOpsDefinedParms(INSTALL_REGOPS_APPLICATION | INSTALL_REGOPS_BEFORE, NULL, app.c_str());
    // The application bit is given again, but the identifier is not; the status found in the first
    // pass still applies.
    regOps.ProcessRegOpsDefinedParms(INSTALL_REGOPS_APPLICATION | INSTALL_REGOPS_AFTER, NULL, INSTALL_REGOPS_NO_ID);

    EXPECT_EQ("100 200", root.PassesRun());
    EXPECT_EQ(root.Path(), record.Data(root.Path()));
    // Installing the INI file really writes the application's two values, and no scratch object
    // owns that key, so it is removed here.
    testbed::RawDeleteTree(HKLM, "SOFTWARE\\TelvoricTest\\" + app, 0);
}

TEST(InstallRegOps, RefusedRootsAndFailedFilesAreNeitherRunNorRecorded)
{
    // The two long rows fail at different points. "TelvoricTest\" with 240 letters has 253
    // characters and can be read, but grows to 262 with "Software\" in front and is refused. With
    // 280 letters it has 293 and is not read at all, hence the other log text.
    struct Row {
        const char* what;
        std::string regOpsPath;  // "" the root's own
        unsigned options;        // testbed::INI_FILE_UNTYPED: no setup INI file, its install fails
        const char* logText;
    } rows[] = {
        {"the maker's shared key", "YOR", 0, "is refused"},
        {"the maker's key", "SOFTWARE\\Telvoric", 0, "is refused"},
        {"a system tree", "Microsoft\\Windows\\CurrentVersion\\Run", 0, "is refused"},
        {"a path with an empty part", "TelvoricTest\\\\Ops", 0, "is refused"},
        {"too long once \"Software\\\" is put before it", "TelvoricTest\\" + std::string(240, 'K'), 0,
         "is refused"},
        {"too long to be read at all", "TelvoricTest\\" + std::string(280, 'K'), 0, "no readable REG_OPS_PATH"},
        {"a file whose install fails", "", testbed::INI_FILE_UNTYPED, "was not installed"},
    };
    for (const Row& row : rows) {
        PackageRoot root;
        testbed::IniFolder folder;
        // The lists stay below the scratch root even when another root is announced, so the checks
        // below can see whether anything was installed.
        folder.Add("ops.ini", root.Sections(row.regOpsPath), row.options);
        InstalledDevice device("6.0.1.5");
        DEVICE_DATA_LIST list;
        list.AddTail(device.Record("6.0.1.9"));
        RecordOf record(device.id);
        SETUP_PARMS sp;
        SetPackageFolder(sp, folder);
        testbed::ScopedRunLog log;
        CInstallRegOps regOps(&sp);

        regOps.ProcessRegOpsDefinedParms(INSTALL_REGOPS_BEFORE, &list, INSTALL_REGOPS_NO_ID);
        // The second pass is made as well, since a refused root must not be picked up later
        // either.
        regOps.ProcessRegOpsDefinedParms(INSTALL_REGOPS_AFTER, NULL, INSTALL_REGOPS_NO_ID);

        EXPECT_TRUE(log.Contains(row.logText)) << row.what;
        EXPECT_FALSE(root.Described()) << row.what << ": the file was not installed";
        EXPECT_EQ("", root.PassesRun()) << row.what;
        // A record left for a refused root would send the uninstall to a key this install never
        // ran.
        EXPECT_FALSE(record.Exists()) << row.what;
        // The runs in the update test log this text, so its absence shows that no list was
        // started.
        EXPECT_FALSE(log.Contains("szRegInfoPath")) << row.what;
    }
}

TEST(InstallRegOps, WithoutAnInstallingDeviceTheListsRunButNothingIsRecorded)
{
    PackageRoot root;
    testbed::IniFolder folder;
    folder.Add("ops.ini", root.Sections());
    InstalledDevice device("6.0.1.5");
    DEVICE_DATA_LIST list;
    list.AddTail(device.Record("6.0.1.9", DEVICE_FRESH_PREINSTALL));
    SETUP_PARMS sp;
    SetPackageFolder(sp, folder);
    testbed::ScopedRunLog log;
    CInstallRegOps regOps(&sp);

    regOps.ProcessRegOpsDefinedParms(INSTALL_REGOPS_BEFORE, &list, INSTALL_REGOPS_NO_ID);

    EXPECT_EQ("10", root.PassesRun());
    EXPECT_TRUE(regOps.m_csRegOpsID.IsEmpty());
    EXPECT_TRUE(log.Contains("names no record key of its own"));
    // With no identifier in the path, the record would land directly below the shared key, where
    // it would belong to no device or application.
    EXPECT_FALSE(testbed::RawKeyExists(HKLM, "Software\\YOR\\RegOpsPaths", GetRegOpsPathsRecordView()));
}

TEST(InstallRegOps, AFreshObjectsLaterPassAndAPackageWithoutListFilesDoNothing)
{
    // Only the first package can touch this root, so the checks on it at the end speak for the
    // first block.
    PackageRoot root;
    testbed::IniFolder withLists;
    withLists.Add("ops.ini", root.Sections());
    testbed::IniFolder withoutLists;
    withoutLists.Add("plain.ini", {{"TASKS", {"AddReg = X.Reg"}}, {"X.Reg", {}}});
    InstalledDevice device("6.0.1.5");
    DEVICE_DATA_LIST list;
    list.AddTail(device.Record("6.0.1.9"));
    RecordOf record(device.id);
    // Spans both blocks, so the last check covers both packages.
    testbed::ScopedRunLog log;
    {
        SETUP_PARMS sp;
        SetPackageFolder(sp, withLists);
        CInstallRegOps regOps(&sp);
        // The pass after the install comes first here, on an object that has collected no roots.
        // Passing a device list does not make up for the missing first pass.
        regOps.ProcessRegOpsDefinedParms(INSTALL_REGOPS_AFTER, &list, INSTALL_REGOPS_NO_ID);
    }
    {
        SETUP_PARMS sp;
        SetPackageFolder(sp, withoutLists);
        CInstallRegOps regOps(&sp);
        // Both passes run in their usual order, but the package names no root, so there is nothing
        // to run or to record.
        regOps.ProcessRegOpsDefinedParms(INSTALL_REGOPS_BEFORE, &list, INSTALL_REGOPS_NO_ID);
        regOps.ProcessRegOpsDefinedParms(INSTALL_REGOPS_AFTER, NULL, INSTALL_REGOPS_NO_ID);
    }
    EXPECT_FALSE(root.Described()) << "a later pass installs no list file";
    EXPECT_EQ("", root.PassesRun());
    EXPECT_FALSE(record.Exists());
    EXPECT_FALSE(log.Contains("szRegInfoPath"));
}
