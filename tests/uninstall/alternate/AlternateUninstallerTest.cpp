// Whether another installed copy of this program uninstalls in this run's place: a table of
// Add/Remove states in either view and of package folders beside present devices, then the run of
// the copy found. They read every entry and device of the machine, so they run in the solo prefix.
#include "foundation/setup/RetValBits.h"
#include "foundation/setup/SetupBits.h"
#include "foundation/system/SystemFolders.h"
#include "testbed/DeviceFixture.h"
#include "testbed/IniFolder.h"
#include "testbed/RunLog.h"
#include "testbed/SharedStateLock.h"
#include "testbed/TestPrograms.h"
#include "testbed/ToolStandIns.h"
#include "tests/uninstall/alternate/AltUninstallBed.h"
#include "uninstall/run/CUninstall.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

namespace {

using alttest::AltUninstallBed;
using alttest::AltUpper;

// GTEST_SKIP returns from the function it stands in, so this belongs in the test body itself,
// ahead of any fixture that adds devices or entries.
#define SKIP_OUTSIDE_SOLO_PREFIX()                                                                \
    if (!testbed::RunsInPrefix(testbed::SOLO_PREFIX))                                             \
    GTEST_SKIP() << "reads every Add/Remove entry: runs in " << testbed::SOLO_PREFIX << " only"

// The texts stay unexpanded here, because the paths and the tag they refer to exist only once the
// row's bed is built.
struct AltEntry {
    std::string key;
    std::map<std::string, std::string> values;
    bool bSystemView;
};

// The three expected texts are compared only for rows with bFound set; an empty logLine means that
// the log is not checked.
struct DecisionRow {
    const char* pszName;
    std::string id;                // "I"
    std::vector<AltEntry> entries;
    bool bFound;
    std::string path;              // expanded, upper-cased
    std::string cmdLine;
    std::string friendlyName;
    std::string logLine = "";      // a line the run log holds
};

TEST(AltUninstallerDecision, EntriesTable)
{
    SKIP_OUTSIDE_SOLO_PREFIX();
    // The own copy lies in a folder with a blank in its name, so its path needs the quotes to be
    // told from the switches. The row with "{OWN2}" covers the form without them.
    const std::string own = "\"{OWN}\"";
    // Several rows are near misses of one another. "DEV_@" is met by "DEV_@&SUBSYS_1", where the
    // ID goes on with a further part, but not by "DEV_@2", which is a different ID. The types in
    // the log lines are the Win32 numbers: 1 is REG_SZ, 3 REG_BINARY, 4 REG_DWORD and 7
    // REG_MULTI_SZ. Type 1 shows up for the command with 600 filler characters, a proper text that
    // is refused for its length.
    const DecisionRow rows[] = {
        {"quoted path with blanks, blanks between switches, \"-G\" dropped", "DEV_@",
         {{"E@", {{"UninstallString", own + "  -U   -G -1  -IDEV_@"}, {"DisplayName", "Telvoric @"}}, false}},
         true, "{OWN}", "-S -U -1 -IDEV_@", "Telvoric @"},
        {"the 64-bit view as well", "DEV_@",
         {{"E@", {{"UninstallString", own + " -U -G -1 -IDEV_@"}, {"DisplayName", "Sys @"}}, true}},
         true, "{OWN}", "-S -U -1 -IDEV_@", "Sys @"},
        {"an unquoted path", "DEV_@", {{"E@", {{"UninstallString", "{OWN2} -U -IDEV_@"}}, false}},
         true, "{OWN2}", "-S -U -IDEV_@", ""},
        {"the device in \"InstallDeviceId\"", "DEV_@",
         {{"E@", {{"UninstallString", own + " -U -G -1 -IOTHER_@"}, {"InstallDeviceId", "ROOT\\DEV_@,"}}, false}},
         true, "{OWN}", "-S -U -1 -IOTHER_@", ""},
        {"a longer device of the list", "DEV_@", {{"E@", {{"UninstallString", own + " -U -IDEV_@&SUBSYS_1"}}, false}},
         true, "{OWN}", "-S -U -IDEV_@&SUBSYS_1", ""},
        {"another device whose ID begins alike", "DEV_@", {{"E@", {{"UninstallString", own + " -U -IDEV_@2"}}, false}},
         false, "", "", ""},
        {"another maker's program", "DEV_@", {{"E@", {{"UninstallString", "\"{FOREIGN}\" -U -IDEV_@"}}, false}},
         false, "", "", "", "the uninstaller is no copy of this program, passed over"},
        {"a missing program", "DEV_@", {{"E@", {{"UninstallString", "\"{MISSING}\" -U -IDEV_@"}}, false}},
         false, "", "", "", "the uninstaller does not exist, passed over"},
        {"the command as binary data", "DEV_@", {{"E@", {{"UninstallString|BINARY", own + " -U -IDEV_@"}}, false}},
         false, "", "", "", "UninstallString is of type 3"},
        {"the command as a list of texts", "DEV_@", {{"E@", {{"UninstallString|MULTI_SZ", own + " -U -IDEV_@"}}, false}},
         false, "", "", "", "UninstallString is of type 7"},
        {"a command longer than an entry's values are read", "DEV_@",
         {{"E@", {{"UninstallString", own + " -U -IDEV_@ -YORNAME=\"" + std::string(600, 'x') + "\""}}, false}}, false, "",
         "", "", "UninstallString is of type 1"},
        {"a number for \"InstallDeviceId\"", "DEV_@",
         {{"E@", {{"UninstallString", own + " -U -IOTHER_@"}, {"InstallDeviceId|DWORD", "7"}}, false}}, false, "", "",
         "", "InstallDeviceId is of type 4"},
        {"another product's \"-U\" and \"-I\" texts", "DEV_@",
         {{"E@", {{"UninstallString", own + " /x -Install -Update DEV_@"}}, false}}, false, "", "", ""},
        {"a DisplayName equal to the device description", "DEV_@",
         {{"E@", {{"UninstallString", "\"{FOREIGN}\" /remove"}, {"DisplayName", "DEV_@"}}, false}}, false, "", "", ""},
        {"no \"I\": an entry for one device does not stand for all", "",
         {{"E@", {{"UninstallString", own + " -U -IDEV_@"}}, false}}, false, "", "", ""},
        {"no \"I\": the entry for all devices", "",
         {{"E@", {{"UninstallString", own + " -U -G -IALL"}}, false}}, true, "{OWN}", "-S -U -IALL", ""},
        {"the running program is registered: nothing else counts", "DEV_@",
         {{"A@", {{"UninstallString", "\"{SELF}\" -U -IX_@"}}, false},
          {"B@", {{"UninstallString", own + " -U -IDEV_@"}}, false}},
         false, "", "", ""},
    };
    // The bed is built anew for each row and its destructor deletes the row's entries, so a row
    // cannot find the uninstaller that an earlier row registered.
    for (const DecisionRow& row : rows) {
        testbed::ScopedRunLog log;
        AltUninstallBed bed;
        // Nothing is put into this folder, so no package INF lies there and the registry entries
        // alone decide the row.
        testbed::ScratchFolder setupFolder("altsetup");
        for (const AltEntry& entry : row.entries)
            bed.Entry(entry.key, entry.values, entry.bSystemView);
        // A new structure per row keeps the path, command line and name found for one row from
        // passing as the result of the next.
        SETUP_PARMS sp;
        sp.dwMode = UNINSTALL_MODE;
        sp.csUninstallDeviceID = bed.Expand(row.id).c_str();
        lstrcpyA(sp.szSetupSrcDir, (setupFolder.Path() + "\\").c_str());
        CUninstall uninstall(&sp);
        // The comparison with FALSE turns the BOOL into a bool, so any nonzero result counts as
        // found.
        EXPECT_EQ(uninstall.IsAlternateUninstallerFileCase() != FALSE, row.bFound) << row.pszName;
        // Checked before the refused rows are left, since those are the rows that expect a log
        // line.
        if (!row.logLine.empty()) {
            EXPECT_TRUE(log.Contains(row.logLine)) << row.pszName;
        }
        if (!row.bFound)
            continue;
        const ALT_UNINSTALLER_FILE_PARMS& alt = sp.sAltUninstallerFileParms;
        // The path is expected in upper case, so the expected one is raised too, while the command
        // line and the name are compared as the entry spells them. For the first row " -U   -G -1
        // -IDEV_@" has to come out as "-S -U -1 -IDEV_@" with the tag in place of "@": "-S" in
        // front, "-G" gone and single blanks between the switches.
        EXPECT_EQ(std::string(alt.csAltUninstallerFilePath.GetString()), AltUpper(bed.Expand(row.path))) << row.pszName;
        EXPECT_EQ(std::string(alt.csAltUninstallerCmdLine.GetString()), bed.Expand(row.cmdLine)) << row.pszName;
        EXPECT_EQ(std::string(alt.csAltUninstallerFriendlyName.GetString()), bed.Expand(row.friendlyName))
            << row.pszName;
    }
}

// A registered device that is present names the uninstaller (its entry's command made silent,
// its name), and a pre-install entry stands for it, only in the root instance of a device
// uninstall.
TEST(AltUninstallerDecision, PresentRegisteredDeviceInTheRootInstanceOnly)
{
    SKIP_OUTSIDE_SOLO_PREFIX();
    testbed::DeviceFixture devices;
    // The device is added once, ahead of the rows, so it needs a tag of its own; the "@" in the
    // rows stands for the tag of the bed, which is built later.
    const std::string tag = testbed::UniqueName("ALTP");
    const std::string present = "ROOT\\TLVALTP_" + tag;
    // Without the device the rows that expect a refusal would pass for the wrong reason, so the
    // test stops here.
    ASSERT_FALSE(devices.Add({present}).empty());
    // ullConfig and dwMode are the two conditions under test: the same kind of entry is accepted
    // with ROOT_INSTANCE and refused with 0, or with APP_MODE added. logLine comes first among the
    // defaulted fields so that a refused row can end with it, while a found row passes an empty
    // one. The first row lists an absent device before the present one, which shows that a later
    // device of the list counts as well.
    struct Row {
        const char* pszName;
        std::map<std::string, std::string> values;
        ULONGLONG ullConfig;
        DWORD dwMode;
        bool bFound;
        std::string logLine = "";
        std::string cmdLine = "";
        std::string friendlyName = "";
    } rows[] = {
        {"present device, root instance",
         {{"UninstallString", "\"{OWN}\" -U -G -IX_@"},
          {"InstallDeviceId", "ROOT\\GONE_@," + present + ","},
          {"DisplayName", "Telvoric @"}},
         ROOT_INSTANCE, 0, true, "", "-S -U -IX_@", "Telvoric @"},
        {"present device in \"PreinstallDeviceId\"",
         {{"UninstallString", "\"{OWN}\" -U -IX_@"}, {"PreinstallDeviceId", present + ","}}, ROOT_INSTANCE, 0, true, "",
         "-S -U -IX_@"},
        {"present device, a child instance",
         {{"UninstallString", "\"{OWN}\" -U -IX_@"}, {"InstallDeviceId", present + ","}}, 0, 0, false},
        {"present device, application mode",
         {{"UninstallString", "\"{OWN}\" -U -IX_@"}, {"InstallDeviceId", present + ","}}, ROOT_INSTANCE, APP_MODE,
         false},
        {"no device present", {{"UninstallString", "\"{OWN}\" -U -IX_@"}, {"InstallDeviceId", "ROOT\\GONE_@,"}},
         ROOT_INSTANCE, 0, false},
        {"present device, another maker's program",
         {{"UninstallString", "\"{FOREIGN}\" -U -IX_@"}, {"InstallDeviceId", present + ","}}, ROOT_INSTANCE, 0, false,
         "the uninstaller is no copy of this program, passed over"},
        {"present device, a missing program",
         {{"UninstallString", "\"{MISSING}\" -U -IX_@"}, {"InstallDeviceId", present + ","}}, ROOT_INSTANCE, 0, false,
         "the uninstaller does not exist, passed over"},
        {"present device, another product's command",
         {{"UninstallString", "\"{OWN}\" /remove -Install"}, {"InstallDeviceId", present + ","}}, ROOT_INSTANCE, 0,
         false},
        {"present device, the command as binary data",
         {{"UninstallString|BINARY", "\"{OWN}\" -U -IX_@"}, {"InstallDeviceId", present + ","}}, ROOT_INSTANCE, 0,
         false, "UninstallString is of type 3"},
        {"the pre-install entry, root instance", {{"UninstallString", "\"{OWN}\" -U -G -INORMALPREINSTALL"}},
         ROOT_INSTANCE, 0, true, "", "-S -U -INORMALPREINSTALL"},
        {"the pre-install entry, a child instance", {{"UninstallString", "\"{OWN}\" -U -G -INORMALPREINSTALL"}}, 0,
         0, false},
    };
    for (const Row& row : rows) {
        testbed::ScopedRunLog log;
        AltUninstallBed bed;
        testbed::ScratchFolder setupFolder("altsetup");
        bed.Entry("E@", row.values);
        SETUP_PARMS sp;
        // The row's mode is added to the uninstall mode, so 0 means a plain device uninstall.
        sp.dwMode = UNINSTALL_MODE | row.dwMode;
        sp.dwSetupConfig = row.ullConfig;
        // No entry of the table names this device, so a match on the asked device cannot find the
        // uninstaller and hide a fault in the search by present devices.
        sp.csUninstallDeviceID = bed.Expand("NOTHING_@").c_str();
        lstrcpyA(sp.szSetupSrcDir, (setupFolder.Path() + "\\").c_str());
        CUninstall uninstall(&sp);
        EXPECT_EQ(uninstall.IsAlternateUninstallerFileCase() != FALSE, row.bFound) << row.pszName;
        if (!row.logLine.empty()) {
            EXPECT_TRUE(log.Contains(row.logLine)) << row.pszName;
        }
        if (!row.bFound)
            continue;
        const ALT_UNINSTALLER_FILE_PARMS& alt = sp.sAltUninstallerFileParms;
        // The rows that expect a find all use "{OWN}", so the path needs no column of its own.
        EXPECT_EQ(std::string(alt.csAltUninstallerFilePath.GetString()), AltUpper(bed.own)) << row.pszName;
        EXPECT_EQ(std::string(alt.csAltUninstallerCmdLine.GetString()), bed.Expand(row.cmdLine)) << row.pszName;
        EXPECT_EQ(std::string(alt.csAltUninstallerFriendlyName.GetString()), bed.Expand(row.friendlyName))
            << row.pszName;
    }
}

// Another copy of this program beside the package's INFs uninstalls a present device of them;
// the INF's first present device decides, and the running program never stands in for itself.
TEST(AltUninstallerDecision, CopyBesideThePackageInfs)
{
    SKIP_OUTSIDE_SOLO_PREFIX();
    testbed::DeviceFixture devices;
    // There is no bed in this test, so "@" has no meaning here and the rows carry the finished
    // IDs.
    const std::string tag = testbed::UniqueName("ALTC");
    const std::string idA = "ROOT\\TLVALTA_" + tag;
    const std::string idB = "ROOT\\TLVALTB_" + tag;
    // The descriptions matter: no Add/Remove entry supplies a name in this test, so the
    // description of the device found is what is expected as the friendly name.
    ASSERT_FALSE(devices.Add({idA}, {}, testbed::TESTBED_DEVICE_CLASS, "Telvoric Alt A").empty());
    ASSERT_FALSE(devices.Add({idB}, {}, testbed::TESTBED_DEVICE_CLASS, "Telvoric Alt B").empty());
    // The order of the models is the order in the INF, and it decides. With A before B and both
    // present, asking for B finds nothing, because A is the first present device. Asking for the
    // INF by its name takes A, and the command line then carries A's ID and not the name of the
    // INF.
    struct Row {
        const char* pszName;
        std::vector<std::string> models;
        const char* pszProgram;
        std::string id;
        bool bFound;
        std::string cmdLine;
        std::string name;
    } rows[] = {
        {"the asked device's INF", {idB}, "OwnRecorder7.exe", "TLVALTB_" + tag, true, "-S -U -ITLVALTB_" + tag,
         "Telvoric Alt B"},
        {"an INF whose first present device is another", {idA, idB}, "OwnRecorder7.exe", "TLVALTB_" + tag, false, "",
         ""},
        {"\"I\" names the INF: its first present device", {idA, idB}, "OwnRecorder7.exe", "ALTPKG.INF", true,
         "-S -U -ITLVALTA_" + tag, "Telvoric Alt A"},
        {"another maker's program beside the INF", {idB}, "RecorderForeign.exe", "TLVALTB_" + tag, false, "", ""},
        // A program that carries this program's description, planted beside a downloaded package.
        {"a copy in a folder its user made", {idB}, "OwnRecorder7.exe", "TLVALTB_" + tag, false, "", ""},
    };
    for (const Row& row : rows) {
        testbed::ScopedRunLog log;
        testbed::ScratchFolder package("altpkg");
        // The row is recognised by words in its title, so rewording that title would silently turn
        // it into an ordinary row, with the log check below left out.
        const bool bUserFolder = std::string(row.pszName).find("its user made") != std::string::npos;
        // The parent of the package folder plays the administrators-only folder: cutting at the
        // last backslash makes "C:\T\altpkg1" into "C:\T". For the user's row the package folder
        // itself is passed as the exception. The object has to live until the decision has been
        // made.
        alttest::AdminOnlyStandIn programFiles(package.Path().substr(0, package.Path().rfind('\\')),
                                               bUserFolder ? package.Path() : std::string());
        // Both programs are stored under the same file name, so the rows differ in what the
        // program is and not in what it is called.
        ASSERT_TRUE(testbed::CopyTestProgram(row.pszProgram, package / "Setup.exe"));
        testbed::WriteDriverInf(package / "AltPkg.inf", row.models, {});
        SETUP_PARMS sp;
        sp.dwMode = UNINSTALL_MODE;
        sp.csUninstallDeviceID = row.id.c_str();
        lstrcpyA(sp.szSetupSrcDir, (package.Path() + "\\").c_str());
        CUninstall uninstall(&sp);
        EXPECT_EQ(uninstall.IsAlternateUninstallerFileCase() != FALSE, row.bFound) << row.pszName;
        // Without this check the row could pass because the copy was not noticed at all; the log
        // line proves that it was seen and turned down for its folder.
        if (bUserFolder)
            EXPECT_TRUE(log.Contains("outside an administrators-only folder, passed over")) << row.pszName;
        if (!row.bFound)
            continue;
        const ALT_UNINSTALLER_FILE_PARMS& alt = sp.sAltUninstallerFileParms;
        EXPECT_EQ(std::string(alt.csAltUninstallerFilePath.GetString()), AltUpper(package / "Setup.exe")) << row.pszName;
        EXPECT_EQ(std::string(alt.csAltUninstallerCmdLine.GetString()), row.cmdLine) << row.pszName;
        EXPECT_EQ(std::string(alt.csAltUninstallerFriendlyName.GetString()), row.name) << row.pszName;
    }
}

// When the setup INI files start applications, the first of the setup folder and those
// applications' folders that holds a package INF is the package folder.
TEST(AltUninstallerDecision, CopyInAnApplicationFolderOfTheSetupIni)
{
    SKIP_OUTSIDE_SOLO_PREFIX();
    testbed::DeviceFixture devices;
    const std::string tag = testbed::UniqueName("ALTR");
    const std::string id = "ROOT\\TLVALTR_" + tag;
    ASSERT_FALSE(devices.Add({id}, {}, testbed::TESTBED_DEVICE_CLASS, "Telvoric Alt R").empty());
    testbed::ScopedRunLog log;
    testbed::IniFolder setup("altredir");
    alttest::AdminOnlyStandIn programFiles(setup.Path().substr(0, setup.Path().rfind('\\')));
    // The search has three candidates: the setup folder, NoInf and Apps\One. Each gets a copy of
    // the program, but only Apps\One gets an INF, so a search that went by the program alone would
    // stop too early and return a different path.
    setup.Add("setup.ini", {{"TASKS", {"CopyFiles = x"}},
                            {"InstallApp", {"InstallApp = NoInf\\setup.exe", "InstallApp = Apps\\One\\setup.exe"}}});
    // Copies of this program in the setup folder and an application folder without INFs.
    ASSERT_TRUE(testbed::CopyTestProgram("OwnRecorder7.exe", setup / "Setup.exe"));
    ASSERT_TRUE(testbed::CopyTestProgram("OwnRecorder7.exe", setup / "NoInf\\Setup.exe"));
    ASSERT_TRUE(testbed::CopyTestProgram("OwnRecorder7.exe", setup / "Apps\\One\\Setup.exe"));
    ASSERT_FALSE(testbed::WriteDriverInf(setup / "Apps\\One\\AltPkg.inf", {id}, {}).empty());
    SETUP_PARMS sp;
    sp.dwMode = UNINSTALL_MODE;
    // The device is asked for without "ROOT\", while the INF and the device carry the full ID, so
    // the match has to work on the part behind the enumerator.
    sp.csUninstallDeviceID = ("TLVALTR_" + tag).c_str();
    lstrcpyA(sp.szSetupSrcDir, setup.PathWithBackslash().c_str());
    CUninstall uninstall(&sp);
    // An ASSERT, because the checks below read fields that are filled only when a copy was found.
    ASSERT_TRUE(uninstall.IsAlternateUninstallerFileCase());
    const ALT_UNINSTALLER_FILE_PARMS& alt = sp.sAltUninstallerFileParms;
    // The INI file spells the program "setup.exe" and the disk has "Setup.exe"; comparing in upper
    // case makes the spelling irrelevant.
    EXPECT_EQ(std::string(alt.csAltUninstallerFilePath.GetString()), AltUpper(setup / "Apps\\One\\Setup.exe"));
    EXPECT_EQ(std::string(alt.csAltUninstallerCmdLine.GetString()), AltUpper("-S -U -ITLVALTR_" + tag));
    EXPECT_EQ(std::string(alt.csAltUninstallerFriendlyName.GetString()), "Telvoric Alt R");
}

// The running program beside an INF of a present device is never its own alternate uninstaller
// (it would start itself without end): its folder is taken for the package folder.
TEST(AltUninstallerDecision, NeverTheRunningProgramBesideThePackageInfs)
{
    SKIP_OUTSIDE_SOLO_PREFIX();
    testbed::DeviceFixture devices;
    const std::string tag = testbed::UniqueName("ALTS");
    const std::string id = "ROOT\\TLVALTS_" + tag;
    ASSERT_FALSE(devices.Add({id}).empty());
    const std::string own = GetModulePath().GetString();
    // The cut keeps the backslash, so "C:\T\tests.exe" gives "C:\T\". The INF's name can be
    // appended directly, and the setup folder below gets the trailing backslash that the other
    // tests give it too.
    const std::string folder = own.substr(0, own.rfind('\\') + 1);
    // The INF lies in the test program's real folder and not in a scratch folder, so it has to be
    // deleted by hand. The object exists before the file is written, so the file also goes when an
    // ASSERT leaves the test early; left behind, it would be a package INF for whatever runs from
    // that folder next.
    struct InfBesideTheProgram {
        std::string path;
        ~InfBesideTheProgram() { DeleteFileA(path.c_str()); }
    } inf{folder + "tlvalts" + tag + ".inf"};
    ASSERT_FALSE(testbed::WriteDriverInf(inf.path, {id}, {}).empty());
    testbed::ScopedRunLog log;
    SETUP_PARMS sp;
    sp.dwMode = UNINSTALL_MODE;
    sp.csUninstallDeviceID = ("TLVALTS_" + tag).c_str();
    lstrcpyA(sp.szSetupSrcDir, folder.c_str());
    CUninstall uninstall(&sp);
    if (uninstall.IsAlternateUninstallerFileCase()) {
        // Another program of the folder may be a copy of this one; the running program is not.
        EXPECT_NE(AltUpper(sp.sAltUninstallerFileParms.csAltUninstallerFilePath.GetString()), AltUpper(own));
    }
    // This is the real proof. A result of "not found" alone could also mean that the search did
    // not get as far as this folder, whereas the line shows that the running program was
    // considered and rejected.
    EXPECT_TRUE(log.Contains("the running program itself, passed over : " + AltUpper(own)));
}

// A package folder of the driver store (the store's folders made when the prefix lacks them), removed
// with its files when the object goes.
struct StorePackage {
    // CreateDirectoryA makes one level at a time, hence the three calls. Their results are not
    // looked at, because a level that already exists makes the call fail as well; a folder that
    // really is missing shows when the INF is written. The name must not be empty, or the
    // destructor would remove the whole FileRepository folder.
    explicit StorePackage(const std::string& name)
    {
        folder = testbed::DriverStoreFolder();
        CreateDirectoryA(folder.c_str(), nullptr);
        folder += "\\FileRepository";
        CreateDirectoryA(folder.c_str(), nullptr);
        folder += "\\" + name;
        CreateDirectoryA(folder.c_str(), nullptr);
    }
    // Removes the package's own folder and leaves the two levels above it, which other packages
    // may use.
    ~StorePackage() { testbed::RemoveTree(folder); }
    // A copy would remove the folder in its own destructor while the first object still needs it.
    StorePackage(const StorePackage&) = delete;
    StorePackage& operator=(const StorePackage&) = delete;
    std::string folder;
};

// "I" names a driver package by its INF file name: an entry registered for one of the models of
// that INF's copy in the driver store uninstalls it. The name is only ever a plain file name.
TEST(AltUninstallerDecision, StoreCopyOfTheNamedInf)
{
    SKIP_OUTSIDE_SOLO_PREFIX();
    // Held over all rows, since each of them adds a package to the driver store and takes it away
    // again, and the store is shared by whatever runs in the same prefix.
    testbed::SharedStateLock infFolder("InfFolder");
    // The search goes from the INF's name to its models and from a model to an entry. "TLV@.INF"
    // leads to ROOT\TLVSTA_@ and ROOT\TLVSTB_@; the first entry names TLVSTA_@ in its command, the
    // second lists ROOT\TLVSTB_@ in "PreinstallDeviceId". The resulting command line keeps the
    // device of the entry and does not take over the INF's name. The second row writes the name in
    // lower case, so case must not matter.
    struct Row {
        const char* pszName;
        std::string id; // "I"
        std::map<std::string, std::string> values;
        bool bFound;
        std::string cmdLine;
        std::string friendlyName;
        std::string logLine = "";
    } rows[] = {
        {"an entry for a model of the store copy", "TLV@.INF",
         {{"UninstallString", "\"{OWN}\" -U -G -ITLVSTA_@"}, {"DisplayName", "Store @"}}, true, "-S -U -ITLVSTA_@",
         "Store @"},
        {"the pre-install entry naming the second model", "tlv@.inf",
         {{"UninstallString", "\"{OWN}\" -U -G -INORMALPREINSTALL"}, {"PreinstallDeviceId", "ROOT\\TLVSTB_@,"}}, true,
         "-S -U -INORMALPREINSTALL", ""},
        {"another maker's program", "TLV@.INF", {{"UninstallString", "\"{FOREIGN}\" -U -ITLVSTA_@"}}, false, "", "",
         "the uninstaller is no copy of this program, passed over"},
        {"a missing program", "TLV@.INF", {{"UninstallString", "\"{MISSING}\" -U -ITLVSTA_@"}}, false, "", "",
         "the uninstaller does not exist, passed over"},
        {"a path to the store copy", "..\\@_st\\TLV@.INF", {{"UninstallString", "\"{OWN}\" -U -ITLVSTA_@"}}, false,
         "", "", "\"I\" is no plain INF file name"},
        {"no store copy of that name", "TLVNONE@.INF", {{"UninstallString", "\"{OWN}\" -U -ITLVSTA_@"}}, false, "", ""},
    };
    for (const Row& row : rows) {
        testbed::ScopedRunLog log;
        AltUninstallBed bed;
        testbed::ScratchFolder setupFolder("altsetup");
        // The folder's name is the tag with "_st", which is what "..\@_st\TLV@.INF" in the table
        // expands to. That path therefore leads to an INF that exists, and the row shows that it
        // is refused for being a path and not for a missing file.
        StorePackage package(bed.Tag() + "_st");
        // The INF lists two models so that the table can also match an entry by the second one.
        ASSERT_FALSE(testbed::WriteDriverInf(package.folder + "\\" + bed.Expand("TLV@.INF"),
                                             {bed.Expand("ROOT\\TLVSTA_@"), bed.Expand("ROOT\\TLVSTB_@")}, {})
                         .empty());
        bed.Entry("E@", row.values);
        SETUP_PARMS sp;
        sp.dwMode = UNINSTALL_MODE;
        sp.csUninstallDeviceID = bed.Expand(row.id).c_str();
        lstrcpyA(sp.szSetupSrcDir, (setupFolder.Path() + "\\").c_str());
        CUninstall uninstall(&sp);
        EXPECT_EQ(uninstall.IsAlternateUninstallerFileCase() != FALSE, row.bFound) << row.pszName;
        if (!row.logLine.empty()) {
            EXPECT_TRUE(log.Contains(row.logLine)) << row.pszName;
        }
        if (!row.bFound)
            continue;
        const ALT_UNINSTALLER_FILE_PARMS& alt = sp.sAltUninstallerFileParms;
        EXPECT_EQ(std::string(alt.csAltUninstallerFilePath.GetString()), AltUpper(bed.own)) << row.pszName;
        EXPECT_EQ(std::string(alt.csAltUninstallerCmdLine.GetString()), bed.Expand(row.cmdLine)) << row.pszName;
        EXPECT_EQ(std::string(alt.csAltUninstallerFriendlyName.GetString()), bed.Expand(row.friendlyName))
            << row.pszName;
    }
}

// The copy found is started silently with its command line and waited for; its exit code
// becomes the run's, and a file that is no copy of this program is never started.
TEST(AltUninstallerRun, StartsOnlyACopyOfThisProgram)
{
    SKIP_OUTSIDE_SOLO_PREFIX();
    // The expected result joins the exit code with the flag for a started program: an exit code of
    // 5 gives 5 | RETVAL_SPAWNAPP_SUCCESS, and 0 gives the flag alone. A refused file leaves 0, so
    // the flag is what tells a copy that ended with 0 from one that was not started.
    struct Row {
        const char* pszName;
        const char* pszProgram; // as in an entry's text
        const char* pszExitCode;
        BOOL bRetVal;
        DWORD dwRetVal;
        size_t nRuns;
        std::string logLine = "";
    } rows[] = {
        {"a copy of this program", "{OWN}", "5", TRUE, 5 | RETVAL_SPAWNAPP_SUCCESS, 1},
        {"a copy that ends with 0: started is what counts", "{OWN}", "0", TRUE, RETVAL_SPAWNAPP_SUCCESS, 1},
        {"another maker's program", "{FOREIGN}", "5", FALSE, 0, 0,
         "the uninstaller is no copy of this program, passed over"},
        {"a copy gone since it was chosen", "{MISSING}", "5", FALSE, 0, 0, "the uninstaller does not exist, passed over"},
    };
    for (const Row& row : rows) {
        testbed::ScopedRunLog log;
        AltUninstallBed bed;
        // The record and the exit code have to be set up before the uninstaller is started, since
        // the recorder takes both from its surroundings.
        testbed::ToolRecord record(bed.Scratch() / "record.txt");
        testbed::ScopedToolExit exitCode(row.pszExitCode);
        SETUP_PARMS sp;
        sp.dwMode = UNINSTALL_MODE;
        // The outcome of the decision is filled in by hand and the search is skipped. That is how
        // another maker's program or a missing file can get this far, which shows that the file is
        // checked again right before the start.
        sp.dwSetupConfig = ALT_UNINSTALLER;
        sp.sAltUninstallerFileParms.csAltUninstallerFilePath = AltUpper(bed.Expand(row.pszProgram)).c_str();
        sp.sAltUninstallerFileParms.csAltUninstallerCmdLine = bed.Expand("-S -U -IDEV_@").c_str();
        CUninstall uninstall(&sp);
        EXPECT_EQ(uninstall.UninstallAltUninstallerFile(&sp), row.bRetVal) << row.pszName;
        // nRetVal is read from the structure after the call, because the return value tells only
        // whether a copy was started.
        EXPECT_EQ(sp.nRetVal, row.dwRetVal) << row.pszName;
        if (!row.logLine.empty()) {
            EXPECT_TRUE(log.Contains(row.logLine)) << row.pszName;
        }
        // The record can be read at once, because the call waits for the program it started to
        // end.
        const std::vector<std::string> lines = record.Lines();
        // The other maker's program is a recorder too and would have left a line, so an empty
        // record proves that it was not started. An ASSERT, because the first line is read next.
        ASSERT_EQ(lines.size(), row.nRuns) << row.pszName;
        if (row.nRuns == 1) {
            // The command line is looked for within the line, so whatever else the recorder notes
            // there does not matter.
            EXPECT_NE(lines[0].find(bed.Expand("-S -U -IDEV_@")), std::string::npos) << lines[0];
        }
    }
}

} // namespace

namespace {

// An install's nested uninstall over an earlier install of the product meets that install's own
// entry, a copy of this program that names the device: the run's own engine would hand the job
// to that copy, an engine an outer run built never does, and leaves the outer run's decision
// bit and record as they were.
TEST(AltUninstallerDecision, ANestedEngineHandsNothingToTheEarlierInstallsCopy)
{
    SKIP_OUTSIDE_SOLO_PREFIX();
    // Both rows meet the same entry for the same device, so the difference in outcome comes from
    // the engine's position in the run and not from the registry.
    struct Row {
        const char* pszName;
        bool bApplicationEngine;
        bool bAlternate;
    };
    const Row rows[] = {
        {"the run's own engine", true, true},
        {"an engine an outer install built", false, false},
    };
    for (const Row& row : rows) {
        testbed::ScopedRunLog log;
        AltUninstallBed bed;
        testbed::ScratchFolder setupFolder("altnest");
        bed.Entry("E@", {{"UninstallString", "\"{OWN}\" -U -G -1 -IDEV_@"}, {"DisplayName", "Telvoric @"}});
        SETUP_PARMS sp;
        // The nested case keeps the outer run's install mode, as the structure belongs to the
        // install that built the engine.
        sp.dwMode = row.bApplicationEngine ? UNINSTALL_MODE : INSTALL_MODE;
        sp.csUninstallDeviceID = bed.Expand("DEV_@").c_str();
        lstrcpyA(sp.szSetupSrcDir, (setupFolder.Path() + "\\").c_str());
        CUninstall uninstall(&sp);
        // The engine counts as the run's own when the structure points to it. It is built from the
        // structure, so the pointer can be set only afterwards, and it must be set before the call
        // below makes the decision.
        if (row.bApplicationEngine)
            sp.pUninstall = &uninstall;
        // Succeeds in both rows: handing the job to the copy and going on with its own work are
        // both regular outcomes, told apart by the checks that follow.
        EXPECT_TRUE(uninstall.SetupUninstallEnviroment(&sp)) << row.pszName;
        EXPECT_EQ((sp.dwSetupConfig & ALT_UNINSTALLER) != 0, row.bAlternate) << row.pszName;
        // The decision bit and the recorded path have to agree; a path left behind without the bit
        // would be a trace of the nested engine in the outer run's structure.
        EXPECT_EQ(sp.sAltUninstallerFileParms.csAltUninstallerFilePath.IsEmpty(), !row.bAlternate) << row.pszName;
        // The device list is collected for the nested engine to work on.
        EXPECT_EQ(log.Contains("ENTRY: CPrepareUninstall::CollectUninstallInfo"), !row.bAlternate) << row.pszName;
    }
}

} // namespace
