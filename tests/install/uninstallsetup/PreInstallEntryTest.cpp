// The Add/Remove entry of a pre-install: the uninstaller its device's INF names, copied from the
// setup folder, or a copy of this program below the maker's folder, with the pre-install's INF
// copies beside it. "ProgramFilesDir" is machine-wide: the tests run in the solo prefix.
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

#include <string>
#include <utility>
#include <vector>

using recordstest::EntryText;
using recordstest::StoredText;

namespace {

// The text EntryText and StoredText are expected to give for a missing value; an empty string in
// the table means a value that is present but empty.
const char kNoValue[] = "<absent>";
// It begins with a blank because it is appended directly to the uninstaller's command.
const char kNormalCmd[] = " -U -G -INORMALPREINSTALL";

// Says what the INF registers: a quoted program with arguments, a program path alone, a command
// without a program, or no entry at all. The switch in the test turns it into the expected paths.
enum PreInstallInf { INF_WITH_EXE, INF_EXE_ALONE, INF_WITHOUT_EXE_BLANK, INF_WITHOUT_ENTRY };

struct PreRow {
    const char* pszName;
    PreInstallInf eInf;
    ULONGLONG ullConfig;
    DWORD dwMode;
    const char* pszYORName;
    const char* pszFriendlyName;  // INI "PreInstallFriendlyName"
    // Expected; "<P>" the uninstaller's path, "<KEY>" the entry key.
    std::string command;          // "<absent>": no entry
    // "<desc>" stands for the description of the device, which is used when the INF supplies no
    // name.
    std::string displayName;
    std::string storedPath;
    std::string storedArgs;
    bool bCopies;                 // the uninstaller and the INF copies are in its folder
};

TEST(InstallPreInstallEntry, EntryTable)
{
    if (!testbed::RunsInPrefix(testbed::SOLO_PREFIX))
        GTEST_SKIP() << "machine-wide ProgramFilesDir: runs in " << testbed::SOLO_PREFIX << " only";
    // In the first row the INF's arguments are saved apart and the entry gets the path with the
    // pre-install's arguments. In the second the product name wins over the friendly name, and its
    // quote and tab are dropped: Suite"<tab> becomes Suite. Without a program in the command, the
    // text is kept, the arguments are appended, and the saved path is empty but present. An
    // InstallShield caller gets saved values and no entry.
    const PreRow rows[] = {
        {"the INF's uninstaller, quoted with blanks", INF_WITH_EXE, 0, 0, "", "", std::string("\"<P>\"") + kNormalCmd,
         "Telvoric Staged Audio", "<P>", "-U -IFORCED_TOO", true},
        {"a display name and the product name, \"NRU\"", INF_WITH_EXE, 0, NO_REBOOT_UNINSTALL, "Suite\"\t", "Staged",
         std::string("\"<P>\"") + kNormalCmd + " -NRU -YORNAME=\"Suite\"", "Suite", "<P>", "-U -IFORCED_TOO", true},
        {"the INF's uninstaller alone, unquoted with blanks", INF_EXE_ALONE, 0, 0, "", "",
         std::string("\"<P>\"") + kNormalCmd, "Telvoric Staged Audio", "<P>", "", true},
        {"the INF's command names no program", INF_WITHOUT_EXE_BLANK, 0, 0, "", "", std::string("TLVRUNST -U -IX") + kNormalCmd,
         "Telvoric Staged Audio", "", "", false},
        {"the program's own entry", INF_WITHOUT_ENTRY, 0, 0, "", "", std::string("\"<P>\"") + kNormalCmd, "<desc>", "<P>", "",
         true},
        {"an InstallShield caller", INF_WITHOUT_ENTRY, CALLED_BY_INSTALLSHIELD, 0, "", "", kNoValue, kNoValue, "<P>", "",
         false},
    };
    for (const PreRow& row : rows) {
        testbed::ScopedRunLog log;
        recordstest::RecordsProgramFiles programFiles;
        recordstest::EntryKeys entries;
        testbed::ScratchFolder setupFolder("prsrc");
        testbed::ScratchFolder infFolder("prinf");
        // The unique ID serves both as the device's ID and as the name of the entry the program
        // makes by itself, so it is listed among the entry keys from the start.
        const std::string id = entries.Add(testbed::UniqueName("FUNC_01&VEN_7E2D&DEV_"));
        const std::string hardwareId = "HDAUDIO\\" + id;
        const std::string infEntry = entries.Add(testbed::UniqueName("TlvrStaged"));
        std::string uninstaller;
        std::string infCommand;
        std::string entryName = infEntry;
        switch (row.eInf) {
        case INF_WITH_EXE:
            // The INF names a path below the maker's folder, where nothing exists yet; a file of
            // the same name waits in the setup folder and has to be copied there.
            uninstaller = programFiles.Maker("Staged Kit\\TLVRUN.exe");
            infCommand = "\"" + uninstaller + "\" -U -IFORCED_TOO";
            ASSERT_TRUE(testbed::CopyTestProgram("Victim.exe", setupFolder / "TLVRUN.exe"));
            break;
        case INF_EXE_ALONE:
            uninstaller = programFiles.Maker("Staged Kit\\TLVRUN.exe");
            // The path has a blank in "Staged Kit" and no quotes, so it must be taken whole and
            // quoted in the entry.
            infCommand = uninstaller;
            ASSERT_TRUE(testbed::CopyTestProgram("Victim.exe", setupFolder / "TLVRUN.exe"));
            break;
        case INF_WITHOUT_EXE_BLANK:
            infCommand = "TLVRUNST -U -IX";
            break;
        case INF_WITHOUT_ENTRY: {
            char szName[MAX_PATH] = {};
            GetModuleFileNameOnly(szName);
            // Without an INF entry the uninstaller is this program under its own file name, in a
            // folder named by the device ID.
            uninstaller = programFiles.Maker(id + "\\" + szName);
            entryName = id;
            break;
        }
        }
        std::vector<std::pair<std::string, std::string>> entryValues;
        // Left empty, the list produces an INF that registers no entry, which is the case the
        // program's own entry is for.
        if (!infCommand.empty())
            entryValues = {{ENTRY_UNINSTALL_STRING, infCommand},
                           {ENTRY_DISPLAY_NAME, "Telvoric Staged Audio"},
                           {ENTRY_DISPLAY_VERSION, "6.0.9"},
                           {ENTRY_PUBLISHER, "Telvoric"}};
        const std::string inf =
            recordstest::WriteEntryInf(setupFolder / "tlvr.inf", hardwareId, recordstest::EntryKey(infEntry), entryValues);
        ASSERT_FALSE(inf.empty());
        // Two files, because all copies must be placed beside the uninstaller while only the last
        // one is saved as the pre-install's INF.
        std::vector<std::string> oemInfs = {infFolder / "oem41.inf", infFolder / "oem42.inf"};
        for (const std::string& oem : oemInfs)
            ASSERT_TRUE(testbed::WriteTextFile(oem, "[Version]\r\nSignature=\"$Windows NT$\"\r\n"));

        installtest::EngineFixture f;
        f.sp.dwSetupConfig = row.ullConfig;
        f.sp.dwMode = row.dwMode;
        f.sp.csYORName = row.pszYORName;
        f.sp.csPreInstallFriendlyName = row.pszFriendlyName;
        lstrcpyA(f.sp.szSetupSrcDir, (setupFolder.Path() + "\\").c_str());
        _DEVICE_DATA d = installtest::SampleDevice("PRE");
        d.csDeviceID = id.c_str();
        d.csBusTypeAndDeviceID = hardwareId.c_str();
        d.csDeviceDesc = "Telvoric Audio Device";
        d.csEnumFileName = inf.c_str();
        d.SetupStatus = DEVICE_FRESH_PREINSTALL;
        f.install.m_kDeviceDataList.AddTail(d);
        for (const std::string& oem : oemInfs)
            f.install.m_cslOEMINFFiles.AddTail(oem.c_str());
        f.install.m_csOEMINFFileName = oemInfs.back().c_str();

        // Success is expected in every row, even where the command names no program or the entry
        // is left to InstallShield.
        EXPECT_TRUE(f.install.SetupPreInstallUninstallString(kNormalCmd)) << row.pszName;

        // Only the first "<P>" is replaced, which is enough as no text in the table has two. The 3
        // is the length of the marker; texts without it, such as "<absent>", come back unchanged.
        const auto expand = [&](std::string text) {
            const size_t at = text.find("<P>");
            return at == std::string::npos ? text : text.replace(at, 3, uninstaller);
        };
        EXPECT_EQ(EntryText(entryName, ENTRY_UNINSTALL_STRING), expand(row.command)) << row.pszName;
        EXPECT_EQ(EntryText(entryName, ENTRY_DISPLAY_NAME),
                  row.displayName == "<desc>" ? "Telvoric Audio Device" : row.displayName)
            << row.pszName;
        // Where no entry is expected there are no further values to compare. The version and
        // publisher tell the source of an entry: "6.0.9" comes from the INF, "6.0.9.4242" from the
        // entry the program writes itself.
        if (row.command != kNoValue) {
            EXPECT_EQ(EntryText(entryName, ENTRY_PREINSTALL_DEVICE_ID), hardwareId + ",") << row.pszName;
            EXPECT_EQ(EntryText(entryName, ENTRY_DISPLAY_VERSION), row.eInf == INF_WITHOUT_ENTRY ? "6.0.9.4242" : "6.0.9")
                << row.pszName;
            EXPECT_EQ(EntryText(entryName, ENTRY_PUBLISHER),
                      row.eInf == INF_WITHOUT_ENTRY ? ENTRY_PUBLISHER_NAME : "Telvoric")
                << row.pszName;
        }
        EXPECT_EQ(StoredText(f.Key(), SAVED_UNINSTALL_PATH_VALUE), expand(row.storedPath)) << row.pszName;
        EXPECT_EQ(StoredText(f.Key(), SAVED_UNINSTALL_CMDLINE_VALUE), row.storedArgs) << row.pszName;
        EXPECT_EQ(StoredText(f.Key(), SAVED_OEM_FILE_VALUE), oemInfs.back()) << row.pszName;
        // The flag and the entry's key path are saved for an InstallShield caller only; the other
        // rows must not have them.
        const bool bIS = (row.ullConfig & CALLED_BY_INSTALLSHIELD) != 0;
        EXPECT_EQ(StoredText(f.Key(), SAVED_IS_FLAG_VALUE), bIS ? "1" : kNoValue) << row.pszName;
        EXPECT_EQ(StoredText(f.Key(), SAVED_REG_PATH_UNINSTALLER_VALUE), bIS ? recordstest::EntryKey(entryName) : kNoValue)
            << row.pszName;
        // The InstallShield row expects the program to be copied although bCopies is false: only
        // the INF copies and the entry are left out there.
        if (!uninstaller.empty()) {
            EXPECT_EQ(testbed::FileExists(uninstaller), row.bCopies || bIS) << row.pszName;
        }
        // With no uninstaller, rfind gives npos and adding 1 wraps to 0, so the folder is empty.
        const std::string folder = uninstaller.substr(0, uninstaller.rfind('\\') + 1);
        // The test for an empty path comes first because a bare "oem41.inf" would otherwise be
        // looked up in the current folder.
        for (const char* pszOem : {"oem41.inf", "oem42.inf"})
            EXPECT_EQ(!uninstaller.empty() && testbed::FileExists(folder + pszOem), row.bCopies) << row.pszName;
    }
}

// Nothing is listed: nothing is written.
TEST(InstallPreInstallEntry, NoDeviceWritesNothing)
{
    testbed::ScopedRunLog log;
    installtest::EngineFixture f;
    // With an empty device list the call reports failure, and neither the path nor the INF name
    // may be saved.
    EXPECT_FALSE(f.install.SetupPreInstallUninstallString(kNormalCmd));
    EXPECT_EQ(StoredText(f.Key(), SAVED_UNINSTALL_PATH_VALUE), kNoValue);
    EXPECT_EQ(StoredText(f.Key(), SAVED_OEM_FILE_VALUE), kNoValue);
}

} // namespace
