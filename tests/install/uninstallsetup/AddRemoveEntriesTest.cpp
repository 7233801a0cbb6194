// The Add/Remove entries of a device install: the program's own entries beside its copies, and the
// entries the devices' INFs write, completed with the run's switches. Each is checked in the view
// it lands in, with the recorded uninstaller under the parameter key. "ProgramFilesDir" is
// machine-wide: the tests run in the solo prefix.
#include "foundation/registry/RegistryView.h"
#include "foundation/registry/RegistryViews.h"
#include "foundation/setup/UninstallerRecords.h"
#include "foundation/system/SystemFolders.h"
#include "testbed/RawRegistry.h"
#include "testbed/RunLog.h"
#include "testbed/TestBed.h"
#include "testbed/TestPrograms.h"
#include "tests/install/engine/EngineFixture.h"
#include "tests/install/uninstallsetup/RecordsBed.h"

#include <gtest/gtest.h>

#include <cctype>
#include <string>
#include <vector>

using recordstest::EntryText;
using recordstest::StoredText;

namespace {

// GTEST_SKIP returns from the function it stands in, so the macro has to be used in the test body
// itself, before anything touches the machine-wide value. The use supplies the closing semicolon.
#define SKIP_OUTSIDE_SOLO_PREFIX()                                                                        \
    if (!testbed::RunsInPrefix(testbed::SOLO_PREFIX))                                                     \
    GTEST_SKIP() << "machine-wide ProgramFilesDir: runs in " << testbed::SOLO_PREFIX << " only"

// The tables give this text where a value must be missing, so presence and content are checked by
// one comparison.
const char kNoEntryValue[] = "<absent>";

// The program copy is expected under the name of the running program, here the test executable, so
// the expected paths are built from it instead of a fixed name.
std::string RecordsOwnFileName()
{
    char szName[MAX_PATH] = {};
    GetModuleFileNameOnly(szName);
    return szName;
}

// An installed device of the fixture, its ID unique to the test.
_DEVICE_DATA RecordsInstalledDevice(const std::string& id, const std::string& inf = "C:\\Pkg\\tlvr.inf")
{
    _DEVICE_DATA d = installtest::SampleDevice("AR");
    d.csDeviceID = id.c_str();
    // Both forms of the ID matter: the entry's key and the copy's folder are named by the bare ID,
    // while the entry's list of device IDs carries the form with the bus in front.
    d.csBusTypeAndDeviceID = ("HDAUDIO\\" + id).c_str();
    d.csDeviceDesc = ("Telvoric Audio " + id).c_str();
    d.csEnumFileName = inf.c_str();
    d.SetupStatus = DEVICE_INSTALLED_BY_RUN;
    return d;
}

// bEntry and bCopy are separate because an update package called by InstallShield still gets its
// copy and recorded uninstaller while the entry is left to the caller.
struct OwnRow {
    const char* pszName;
    DWORD dwMode;
    ULONGLONG ullConfig;
    const char* pszYORName;
    DWORD dwExtSvc;
    bool bIdIsFolderName;
    bool bEntry;             // the own entry is written
    bool bCopy;              // the program copy and the recorded uninstaller
    // Begins with a blank because it is appended directly to the closing quote of the copy's path;
    // the stored form below has none.
    std::string switches;    // after the quoted copy path; "<id>" stands for the device ID
    std::string stored;      // "UninstallCmdline"
    std::string displayName; // "<desc>" for the device description
};

TEST(InstallAddRemoveEntries, OwnEntryTable)
{
    SKIP_OUTSIDE_SOLO_PREFIX();
    // The product name row shows where cleaning applies: the quote and the tab are dropped, giving
    // TelvoricSuite both as display name and in -YORNAME, yet the stored command line does not
    // carry the name at all. In the update package rows -MUP stands where -G does otherwise, with
    // -NRU before it when no restart is wanted.
    const OwnRow rows[] = {
        {"a device install", 0, 0, "", 0, true, true, true, " -U -G -1 -I<id>", "-U -G -1 -I<id>", "<desc>"},
        {"\"NRU\" in an update package", NO_REBOOT_UNINSTALL | MUP_MODE, 0, "", 0, true, true, true,
         " -U -NRU -MUP -1 -I<id>", "-U -NRU -MUP -1 -I<id>", "<desc>"},
        {"a product name with a quote and a tab", 0, 0, "Tel\"voric\tSuite", 0, true, true, true,
         " -U -G -1 -I<id> -YORNAME=\"TelvoricSuite\"", "-U -G -1 -I<id>", "TelvoricSuite"},
        {"the extension service's setting", 0, 0, "", 5, true, true, true, " -U -G -1 -I<id>", "-U -G -1 -I<id>",
         "<desc>"},
        {"no Add/Remove entry (\"DUNINSTALLER\")", 0, DUNINSTALLER, "", 0, true, false, false, "", "", ""},
        {"an InstallShield caller keeps its own entry", 0, CALLED_BY_INSTALLSHIELD, "", 0, true, false, false, "", "", ""},
        {"an InstallShield caller's update package: the copy only", MUP_MODE, CALLED_BY_INSTALLSHIELD, "", 0, true, false,
         true, "", "-U -MUP -1 -I<id>", ""},
        {"a device ID that leads out of the maker's folder", 0, 0, "", 0, false, false, false, "", "", ""},
    };
    for (const OwnRow& row : rows) {
        testbed::ScopedRunLog log;
        recordstest::RecordsProgramFiles programFiles;
        recordstest::EntryKeys entries;
        // With "..\" in front the ID would place the copy one level above the maker's folder. Such
        // a device must get neither copy nor entry, and the log must say why.
        const std::string id = entries.Add((row.bIdIsFolderName ? "" : "..\\") + testbed::UniqueName("FUNC_01&VEN_7E2D&DEV_"));
        installtest::EngineFixture f;
        f.sp.dwMode = row.dwMode;
        f.sp.dwSetupConfig = row.ullConfig;
        f.sp.csYORName = row.pszYORName;
        f.sp.dwZbYORExtSvc = row.dwExtSvc;
        const _DEVICE_DATA d = RecordsInstalledDevice(id);
        f.install.m_kDeviceDataList.AddTail(d);
        f.install.m_kAllPosDeviceDataList.AddTail(d);
        _DEVICE_DATA other = RecordsInstalledDevice("FUNC_01&VEN_7E2D&DEV_OTHER");
        // This device is only in the list of all possible devices. It gets no entry of its own,
        // but its ID must appear in the list that the installed device's entry carries.
        f.install.m_kAllPosDeviceDataList.AddTail(other);

        // FALSE means that no entry written by an INF was found. It is the answer in every row
        // here, also where no own entry is made, so it does not tell whether one was written.
        EXPECT_FALSE(f.install.CheckIfUninstallerInfoSet()) << row.pszName;

        const std::string copy = programFiles.Maker(id + "\\" + RecordsOwnFileName());
        EXPECT_EQ(testbed::FileExists(copy), row.bCopy) << row.pszName;
        EXPECT_EQ(StoredText(f.Key(), SAVED_UNINSTALL_PATH_VALUE), row.bCopy ? copy : kNoEntryValue) << row.pszName;
        // The own entry lies in the records' view only.
        EXPECT_EQ(EntryText(id, ENTRY_UNINSTALL_STRING, GetSystemKeyView()) != kNoEntryValue,
                  row.bEntry && GetSystemKeyView() == GetAddRemoveEntriesView())
            << row.pszName;
        // The guard is needed for the replacement too: rows without a copy have an empty text,
        // find would return npos and replace would throw.
        if (row.bCopy) {
            std::string args = row.stored;
            args.replace(args.find("<id>"), 4, id);
            EXPECT_EQ(StoredText(f.Key(), SAVED_UNINSTALL_CMDLINE_VALUE), args) << row.pszName;
        }
        if (!row.bEntry) {
            EXPECT_EQ(EntryText(id, ENTRY_UNINSTALL_STRING), kNoEntryValue) << row.pszName;
            EXPECT_EQ(EntryText(id, ENTRY_DISPLAY_NAME), kNoEntryValue) << row.pszName;
            if (!row.bIdIsFolderName) {
                EXPECT_TRUE(log.Contains("is no plain folder name: no program copy")) << row.pszName;
            }
            // Leaves before the switches are expanded, which are empty in these rows and hold no
            // "<id>" to replace.
            continue;
        }
        std::string switches = row.switches;
        switches.replace(switches.find("<id>"), 4, id);
        // For the plain device install this is the quoted copy path followed by -U -G -1 -I and
        // the bare device ID. The quotes keep a path with blanks in one piece.
        EXPECT_EQ(EntryText(id, ENTRY_UNINSTALL_STRING), "\"" + copy + "\"" + switches) << row.pszName;
        EXPECT_EQ(EntryText(id, ENTRY_DISPLAY_NAME), row.displayName == "<desc>" ? "Telvoric Audio " + id : row.displayName)
            << row.pszName;
        EXPECT_EQ(EntryText(id, ENTRY_DISPLAY_ICON), copy) << row.pszName;
        EXPECT_EQ(EntryText(id, ENTRY_PUBLISHER), ENTRY_PUBLISHER_NAME) << row.pszName;
        EXPECT_EQ(EntryText(id, ENTRY_VERSION_MAJOR), "1") << row.pszName;
        EXPECT_EQ(EntryText(id, ENTRY_VERSION_MINOR), "0") << row.pszName;
        // Each ID is followed by a comma, the last one included, in the order of the list of all
        // possible devices.
        EXPECT_EQ(EntryText(id, ENTRY_INSTALL_DEVICE_ID), "HDAUDIO\\" + id + ",HDAUDIO\\FUNC_01&VEN_7E2D&DEV_OTHER,")
            << row.pszName;
        // Starts at 0 so that the comparison after the read also holds where the value is missing:
        // a setting of 0 is not written at all, a setting of 5 is read back as 5.
        DWORD dwExtSvc = 0;
        EXPECT_EQ(testbed::RawGetDword(HKEY_LOCAL_MACHINE, recordstest::EntryKey(id), GetAddRemoveEntriesView(),
                                       ENTRY_EXT_SVC_CONFIG, dwExtSvc),
                  row.dwExtSvc != 0)
            << row.pszName;
        EXPECT_EQ(dwExtSvc, row.dwExtSvc) << row.pszName;
    }
}

// Every installed device gets its entry and copy; the recorded uninstaller is the last one's. With
// devices from the package's enumerating INFs, only the reference device's INF counts, and the
// entries carry the reference device's package version.
TEST(InstallAddRemoveEntries, SeveralDevicesAndTheReferenceDevice)
{
    SKIP_OUTSIDE_SOLO_PREFIX();
    for (const bool bReference : {false, true}) {
        testbed::ScopedRunLog log;
        recordstest::RecordsProgramFiles programFiles;
        recordstest::EntryKeys entries;
        installtest::EngineFixture f;
        std::vector<std::string> ids;
        // Devices 0, 2 and 3 name the same INF, device 2 in capitals; device 1 comes from another
        // one.
        const char* apszInf[] = {"C:\\Pkg\\tlvr.inf", "C:\\Pkg\\other.inf", "C:\\PKG\\TLVR.INF", "C:\\Pkg\\tlvr.inf"};
        // Device 3 shares the INF of device 0 but was not installed by the run, so its status
        // alone must keep it from getting an entry.
        const DWORD adwStatus[] = {DEVICE_INSTALLED_BY_RUN, DEVICE_NEW_INSTALLED, DEVICE_NEW_INSTALLED, DEVICE_NEW_INSTALL};
        for (int n = 0; n < 4; ++n) {
            ids.push_back(entries.Add(testbed::UniqueName("FUNC_01&VEN_7E2D&DEV_")));
            _DEVICE_DATA d = RecordsInstalledDevice(ids.back(), apszInf[n]);
            d.SetupStatus = adwStatus[n];
            f.install.m_kDeviceDataList.AddTail(d);
        }
        if (bReference) {
            // Spelled in lower case, so devices 0 and 2 match only if paths are compared without
            // regard to case.
            _DEVICE_DATA reference = RecordsInstalledDevice("FUNC_01&VEN_7E2D&DEV_REF", "c:\\pkg\\tlvr.inf");
            const DWORD adwVersion[4] = {6, 0, 9, 4242};
            for (int i = 0; i < 4; ++i)
                reference.DriverVer.dwVersion[i] = adwVersion[i];
            f.install.m_kEnumINFDeviceDataList.AddTail(reference);
        }
        EXPECT_FALSE(f.install.CheckIfUninstallerInfoSet()) << bReference;
        // Without a reference devices 0, 1 and 2 get entries; with one, device 1 drops out because
        // of its INF. That makes three and two "Create Setup Uninstall String" lines in the log.
        const bool abEntry[] = {true, !bReference, true, false};
        for (int n = 0; n < 4; ++n) {
            EXPECT_EQ(EntryText(ids[n], ENTRY_UNINSTALL_STRING) != kNoEntryValue, abEntry[n]) << bReference << " device " << n;
            EXPECT_EQ(testbed::FileExists(programFiles.Maker(ids[n] + "\\" + RecordsOwnFileName())), abEntry[n])
                << bReference << " device " << n;
        }
        // The fixture's devices are not present: without a reference the version reads as zeros.
        EXPECT_EQ(EntryText(ids[0], ENTRY_DISPLAY_VERSION), bReference ? "6.0.9.4242" : "0.0.0.0");
        // Device 2 is the last to get an entry in both passes, so path and command line must both
        // be its own, although device 3 follows it in the list.
        EXPECT_EQ(StoredText(f.Key(), SAVED_UNINSTALL_PATH_VALUE), programFiles.Maker(ids[2] + "\\" + RecordsOwnFileName()));
        EXPECT_EQ(StoredText(f.Key(), SAVED_UNINSTALL_CMDLINE_VALUE), "-U -G -1 -I" + ids[2]);
        EXPECT_EQ(log.CountContaining("Create Setup Uninstall String"), bReference ? 2 : 3);
    }
}

} // namespace

namespace {

std::string UpperText(std::string text)
{
    // toupper is undefined for negative values, and char may be signed, hence the cast before the
    // call.
    for (char& c : text)
        c = static_cast<char>(toupper(static_cast<unsigned char>(c)));
    return text;
}

// The search goes on behind the inserted text, so a replacement that contains the searched text is
// not expanded again. The searched text must not be empty: it would match at each position and the
// loop would not end.
std::string ReplaceEvery(std::string text, const std::string& from, const std::string& to)
{
    for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
    return text;
}

// The shape of the uninstall command the INF writes; the switch in the test turns it into a
// program path and a command line.
enum InfCommand { QUOTED_WITH_BLANKS, SEVERAL_EXE, MISSING_PROGRAM, OUTSIDE_PROGRAM_FILES };

// command is what the visible entry must hold afterwards, while storedPath and storedArgs are what
// the parameter key records. They differ on purpose: a row may leave the entry alone and still
// record an extended command line.
struct InfEntryRow {
    const char* pszName;
    InfCommand eCommand;
    ULONGLONG ullConfig;
    const char* pszYORName;
    const char* pszOI;
    const char* pszFName;
    // Expected, "<P>" for the upper-cased program path, "<ID>" for the upper-cased hardware ID,
    // "<absent>" where the value must be missing; an empty command: the INF's own stays.
    std::string command;
    std::string displayName;
    std::string forcedName;
    // "<DUZOR>" also tells the test to expect a copy of this program beside the uninstaller; with
    // "<P>" there must be none.
    std::string storedPath;
    std::string storedArgs;
};

TEST(InstallAddRemoveEntries, InfEntryTable)
{
    SKIP_OUTSIDE_SOLO_PREFIX();
    // The three blanks are those between the switches of the quoted command. They must survive,
    // while the blanks between the closing quote and -U are dropped. The unquoted commands have
    // single blanks, so their rows spell the switches out.
    const std::string plainArgs = "-U   -I<ID>";
    // -NAPP_MODE closes each recorded command line and never enters the visible entry.
    // -EREINSTALLUI and -YORNAME go the other way, into the entry only, and -OI goes into both.
    // The list " oem7.inf, tlvr-a.inf " loses its blanks and becomes -OI=oem7.inf,tlvr-a.inf.
    // "FNAME" takes effect only beside an accepted "OI": where the list is refused or empty, no
    // forced name is written.
    const InfEntryRow rows[] = {
        {"a quoted path with blanks, blanks between switches", QUOTED_WITH_BLANKS, 0, "", "", "", "", "Telvoric INF Audio",
         kNoEntryValue, "<P>", plainArgs + " -NAPP_MODE"},
        {"a folder named like a program before the program", SEVERAL_EXE, 0, "", "", "", "", "Telvoric INF Audio", kNoEntryValue,
         "<P>", "-U -I<ID> -NAPP_MODE"},
        {"no candidate exists: the last one, no arguments", MISSING_PROGRAM, 0, "", "", "", "", "Telvoric INF Audio",
         kNoEntryValue, "<P>", "-NAPP_MODE"},
        {"\"EREINSTALLUI\"", QUOTED_WITH_BLANKS, ENABLE_REINSTALL_UI, "", "", "", "\"<P>\" " + plainArgs + " -EREINSTALLUI",
         "Telvoric INF Audio", kNoEntryValue, "<P>", plainArgs + " -NAPP_MODE"},
        {"\"EREINSTALLUI\" with a product name", QUOTED_WITH_BLANKS, ENABLE_REINSTALL_UI, "Suite \"X\"\r", "", "",
         "\"<P>\" " + plainArgs + " -EREINSTALLUI -YORNAME=\"Suite X\"", "Suite X", kNoEntryValue, "<P>",
         plainArgs + " -NAPP_MODE"},
        {"\"OI\" replaces \"EREINSTALLUI\"", QUOTED_WITH_BLANKS, ENABLE_REINSTALL_UI, "", " oem7.inf, tlvr-a.inf ", "Dock",
         "\"<P>\" " + plainArgs + " -OI=oem7.inf,tlvr-a.inf", "Telvoric INF Audio", "Dock", "<P>",
         plainArgs + " -OI=oem7.inf,tlvr-a.inf -NAPP_MODE"},
        {"\"OI\" with a path is left out", QUOTED_WITH_BLANKS, 0, "", "oem7.inf,..\\..\\evil.inf", "Dock", "",
         "Telvoric INF Audio", kNoEntryValue, "<P>", plainArgs + " -NAPP_MODE"},
        {"\"OI\" with a quote is left out", QUOTED_WITH_BLANKS, 0, "", "oem7.inf\" -X", "Dock", "", "Telvoric INF Audio",
         kNoEntryValue, "<P>", plainArgs + " -NAPP_MODE"},
        {"\"FNAME\" without \"OI\"", QUOTED_WITH_BLANKS, 0, "", "", "Dock", "", "Telvoric INF Audio", kNoEntryValue, "<P>",
         plainArgs + " -NAPP_MODE"},
        {"hidden from the list", QUOTED_WITH_BLANKS, HIDE_UNINSTALLER, "Suite", "", "", "", kNoEntryValue, kNoEntryValue, "<P>",
         plainArgs + " -NAPP_MODE"},
        {"InstallShield mode: this program beside the uninstaller", QUOTED_WITH_BLANKS, CALLED_BY_INSTALLSHIELD, "", "", "",
         "", "Telvoric INF Audio", kNoEntryValue, "<DUZOR>", plainArgs + " -NAPP_MODE"},
        {"InstallShield mode, an uninstaller outside Program Files", OUTSIDE_PROGRAM_FILES, CALLED_BY_INSTALLSHIELD, "", "",
         "", "", "Telvoric INF Audio", kNoEntryValue, "<P>", "-U -I<ID> -NAPP_MODE"},
    };
    for (const InfEntryRow& row : rows) {
        testbed::ScopedRunLog log;
        recordstest::RecordsProgramFiles programFiles;
        testbed::ScratchFolder outside("arout");
        recordstest::EntryKeys entries;
        const std::string id = testbed::UniqueName("FUNC_01&VEN_7E2D&DEV_");
        const std::string hardwareId = "HDAUDIO\\" + id;
        const std::string entryName = entries.Add(testbed::UniqueName("TlvrInfAudio"));
        // The key an own entry would have. It is looked up at the end to show that none was
        // written beside the INF's entry.
        const std::string ownEntry = entries.Add(id);
        std::string program;
        std::string command;
        switch (row.eCommand) {
        case QUOTED_WITH_BLANKS:
            program = programFiles.Maker("Drv X\\UNINST.EXE");
            command = "\"" + program + "\"  -U   -I" + hardwareId;
            break;
        case SEVERAL_EXE:
            // Cutting at the first ".EXE" would give the folder Kit.EXE. Only the second candidate
            // is an existing program, and the switches begin after it.
            program = programFiles.Maker("Kit.EXE\\UNINST.EXE");
            command = program + " -U -I" + hardwareId;
            break;
        case MISSING_PROGRAM:
            // The program is not created for this shape. The path is still recorded, but the
            // switches behind it are not: only -NAPP_MODE is left.
            program = programFiles.Maker("Gone\\UNINST.EXE");
            command = program + " -U -I" + hardwareId;
            break;
        case OUTSIDE_PROGRAM_FILES:
            // Lies in a scratch folder outside the Program Files folder of the bed, so in
            // InstallShield mode the uninstaller itself stays recorded and no copy is put beside
            // it.
            program = outside / "UNINST.EXE";
            command = program + " -U -I" + hardwareId;
            break;
        }
        if (row.eCommand != MISSING_PROGRAM) {
            ASSERT_TRUE(testbed::CopyTestProgram("Victim.exe", program));
        }
        testbed::ScratchFolder package("arpkg");
        // The INF names the same key, command and display name that are then put into the
        // registry, because no driver install runs here to carry the INF's lines over.
        const std::string inf = recordstest::WriteEntryInf(package / "tlvr.inf", hardwareId, recordstest::EntryKey(entryName),
                                                           {{ENTRY_UNINSTALL_STRING, command},
                                                            {ENTRY_DISPLAY_NAME, "Telvoric INF Audio"}});
        ASSERT_FALSE(inf.empty());
        // What the driver install's INF installer wrote.
        ASSERT_TRUE(testbed::RawSetValue(HKEY_LOCAL_MACHINE, recordstest::EntryKey(entryName), GetSetupFileLinesView(),
                                         ENTRY_UNINSTALL_STRING, REG_SZ, command));
        ASSERT_TRUE(testbed::RawSetValue(HKEY_LOCAL_MACHINE, recordstest::EntryKey(entryName), GetSetupFileLinesView(),
                                         ENTRY_DISPLAY_NAME, REG_SZ, "Telvoric INF Audio"));
        installtest::EngineFixture f;
        f.sp.dwSetupConfig = row.ullConfig;
        f.sp.csYORName = row.pszYORName;
        f.sp.csOEMInfList = row.pszOI;
        f.sp.csFriendlyName = row.pszFName;
        _DEVICE_DATA d = RecordsInstalledDevice(id, inf);
        d.csBusTypeAndDeviceID = hardwareId.c_str();
        f.install.m_kDeviceDataList.AddTail(d);
        f.install.m_kAllPosDeviceDataList.AddTail(d);

        // TRUE, unlike in the tests above: the device's INF brings an entry, which is completed
        // instead of an own one being written.
        EXPECT_TRUE(f.install.CheckIfUninstallerInfoSet()) << row.pszName;

        // The copy is expected in the uninstaller's own folder: for ...\Drv X\UNINST.EXE the file
        // name is cut off at the last backslash and the copy's name put in its place.
        const std::string duzor = program.substr(0, program.rfind('\\')) + "\\" IS_UNINSTALLER_COPY_NAME;
        // Only the path and the hardware ID are expected in capitals. They are put in after the
        // row's text is fixed, so that switches and values such as tlvr-a.inf or Suite X keep
        // their case.
        const auto expand = [&](std::string text) {
            text = ReplaceEvery(text, "<DUZOR>", UpperText(duzor));
            text = ReplaceEvery(text, "<P>", UpperText(program));
            return ReplaceEvery(text, "<ID>", UpperText(hardwareId));
        };
        // Reads the view the INF's lines were written to, which need not be the view of the
        // program's own entries.
        auto entryText = [&](const char* pszValue) { return EntryText(entryName, pszValue, GetSetupFileLinesView()); };
        // An empty command means that the INF's text must stand exactly as written, in its
        // original case, so it is compared without expanding.
        EXPECT_EQ(entryText(ENTRY_UNINSTALL_STRING), row.command.empty() ? command : expand(row.command)) << row.pszName;
        EXPECT_EQ(entryText(ENTRY_DISPLAY_NAME), row.displayName) << row.pszName;
        EXPECT_EQ(entryText(ENTRY_FORCED_FRIENDLY_NAME), row.forcedName) << row.pszName;
        EXPECT_EQ(entryText(ENTRY_INSTALL_DEVICE_ID), hardwareId + ",") << row.pszName;
        EXPECT_EQ(StoredText(f.Key(), SAVED_UNINSTALL_PATH_VALUE), expand(row.storedPath)) << row.pszName;
        EXPECT_EQ(StoredText(f.Key(), SAVED_UNINSTALL_CMDLINE_VALUE), expand(row.storedArgs)) << row.pszName;
        EXPECT_EQ(testbed::FileExists(duzor), row.storedPath == "<DUZOR>") << row.pszName;
        // Picks the two rows with a refused list, the one with a path and the one with a quote.
        // Accepted and empty lists contain neither character.
        if (std::string(row.pszOI).find_first_of("\\\"") != std::string::npos) {
            EXPECT_TRUE(log.Contains("which is no plain INF file name: the value is left out")) << row.pszName;
        }
        // No own entry and no program copy beside an INF entry.
        EXPECT_EQ(EntryText(ownEntry, ENTRY_UNINSTALL_STRING), kNoEntryValue) << row.pszName;
        EXPECT_FALSE(testbed::FolderExists(programFiles.Maker(id))) << row.pszName;
    }
}

} // namespace
