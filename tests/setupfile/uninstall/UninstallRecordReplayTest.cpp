// The replay of the uninstall records: what an installed setup INI file added is gone again
// (registry values and their emptied keys, copied files), files run newest first with every
// application line before any file is undone, the result carries the files' flag words, and a
// record stays unless the installed program itself replays it.
#include "setupfile/facade/CINIFile.h"

#include "device/inf/InfInstallCodes.h"
#include "foundation/registry/RegistryView.h"
#include "foundation/setup/SetupBits.h"
#include "testbed/AppPackage.h"
#include "testbed/IniFolder.h"
#include "testbed/ProgramFilesStandIn.h"
#include "testbed/RawRegistry.h"
#include "testbed/RunLog.h"
#include "testbed/TestBed.h"
#include "testbed/ToolStandIns.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

// The scratch folders' root, taken for Program Files where records must lie below it.
#define SCRATCH_ROOT "C:\\TestScratch"

// How the install lays a setup INI file's registry lines and files down: by the program itself.
constexpr DWORD INSTALL_OPTIONS = INF_INSTALL_OWN_REGISTRY | 0x100;

// A setup INI file that adds two values under its key and copies one file into the target folder.
std::vector<testbed::IniSection> AddingFile(const std::string& order, const std::string& key,
                                            const std::string& source, const std::string& target,
                                            const std::string& fileName, const std::string& flag)
{
    // The order string doubles as the data of the Name value, so order "5" writes Name = "5" below
    // the key. The two registry lines lie on two levels, Added and Added\Deeper, so an undo has to
    // empty and remove nested keys before the key itself can go. The destination -1 takes the rest
    // of the entry as an absolute path, which lets the file land in a scratch folder.
    return {{"Version", {"INI_ORDER = " + order}},
            {"SourceDisksNames", {"1 = \"Disk\",,,"}},
            {"SourceDisksFiles", {fileName + " = 1"}},
            {"DestinationDirs", {"DefaultDestDir = -1," + target}},
            {"TASKS", {"AddReg = Tasks.Reg", "CopyFiles = Tasks.Files"}},
            {"Tasks.Reg", {"HKLM,\"" + key + "\\Added\",Name,,\"" + order + "\"",
                           "HKLM,\"" + key + "\\Added\\Deeper\",Count,0x10001,5"}},
            {"Tasks.Files", {fileName}},
            {"FLAGS", {flag + " = 1"}}};
}

// Installs the file as the pipeline does and writes its record into the folder.
void InstallAndRecord(const std::string& ini, const std::string& source, const std::string& records)
{
    // A failed ASSERT in this helper ends the helper only. The calling test goes on, and its own
    // checks that the values, files and records exist have to stop it.
    KINIFile engine;
    engine.Initialize(NULL, "UNINSTTEST", INI_INIT_ANY_DEVICE, NULL);
    // The qualified call loads the setup file itself; the engine's own Initialize above starts it
    // for a device. It has to come first, because ProcessINIFile is given only a section name and
    // works on the file loaded here.
    ASSERT_TRUE(engine.CInf::Initialize(ini.c_str(), TRUE));
    // Only the INI_PROCESS_DONE bits are compared, so other bits in the result do not fail the
    // install.
    ASSERT_EQ(engine.ProcessINIFile("TASKS", INSTALL_OPTIONS) & INI_PROCESS_DONE, INI_PROCESS_DONE) << ini;
    // Setting the folder directly skips the search for the package's uninstaller.
    // SetupForUninstall writes its record there, so this has to happen before that call.
    lstrcpynA(engine.m_szUninstallerPath, records.c_str(), INI_TEXT_SIZE);
    engine.SetupForUninstall(ini.c_str(), "TASKS");
    (void)source;
}

std::string Upper(std::string text)
{
    // The cast to unsigned char matters for characters above 127: toupper is undefined for the
    // negative values a signed char would give.
    for (char& c : text)
        c = static_cast<char>(toupper(static_cast<unsigned char>(c)));
    return text;
}

// Index of the first log text containing the needle, letter case aside; -1 when none does.
int IndexOf(const std::vector<std::string>& texts, const std::string& needle)
{
    // Both sides are upper-cased, so callers may spell file names in capitals, as in SECOND.INI
    // for Second.ini. Only the first match counts, which is enough to compare when two steps
    // began.
    for (size_t i = 0; i < texts.size(); ++i)
        if (Upper(texts[i]).find(Upper(needle)) != std::string::npos)
            return static_cast<int>(i);
    return -1;
}

UNINSTALL_INI_DATA RecordFor(const std::string& folder)
{
    // The fields not set here stay zero. lstrcpynA cuts an overlong text to the field and still
    // ends it with a null.
    UNINSTALL_INI_DATA data = {};
    lstrcpynA(data.szSectionTag, "TASKS", sizeof data.szSectionTag);
    lstrcpynA(data.szUninstallINIFolder, folder.c_str(), sizeof data.szUninstallINIFolder);
    return data;
}

} // namespace

// Two setup files are installed in the order 1, 5 and replayed together. Their keys, files and
// flags differ, so each check can tell which file's undo failed.
TEST(UninstallRecordReplay, WhatTheInstallAddedIsGoneNewestFileFirstAndTheResultCarriesTheFlagWords)
{
    // This has to be in place before the replay: records outside Program Files are refused, and
    // the records folder is a scratch folder.
    testbed::ScratchProgramFiles programFiles(SCRATCH_ROOT);
    testbed::ScratchRegKey scratch(GetSystemKeyView());
    testbed::ScratchFolder package("pkg");
    testbed::ScratchFolder records("rec");
    testbed::ScratchFolder target("dst");
    // Something of the machine's own in the target folder: the replay leaves it and its folder.
    ASSERT_TRUE(testbed::WriteTextFile(target / "Own.txt", "the machine's own"));
    // This value belongs to neither setup file. It gives the parent of A and B content of its own,
    // so a key removal that climbs one level too far shows in the check further down.
    ASSERT_TRUE(testbed::RawSetDword(HKEY_LOCAL_MACHINE, scratch.SubKey(), GetSystemKeyView(), "Own", 1));
    ASSERT_TRUE(testbed::WriteTextFile(package / "a.dat", "file of the first setup file"));
    ASSERT_TRUE(testbed::WriteTextFile(package / "b.dat", "file of the second setup file"));
    const std::string keyA = scratch.SubKey() + "\\A";
    const std::string keyB = scratch.SubKey() + "\\B";
    const std::string iniA = package / "First.ini";
    const std::string iniB = package / "Second.ini";
    // Each file sets a different flag, REFRESH_CPANEL here and REFRESH_DESKTOP in the second, so
    // the result can hold both only if the words of both files are combined.
    ASSERT_TRUE(testbed::WriteTextFile(
        iniA, testbed::IniFolder::Text(AddingFile("1", keyA, package.Path(), target.Path(), "a.dat", "REFRESH_CPANEL"), true)));
    ASSERT_TRUE(testbed::WriteTextFile(
        iniB, testbed::IniFolder::Text(AddingFile("5", keyB, package.Path(), target.Path(), "b.dat", "REFRESH_DESKTOP"), true)));
    // Both records go into one folder, and the replay is given only that folder. It has to take
    // the order from INI_ORDER.
    InstallAndRecord(iniA, package.Path(), records.Path());
    InstallAndRecord(iniB, package.Path(), records.Path());
    DWORD dwCount = 0;
    // These checks keep the test honest: without proof that the deepest value, a copied file and
    // both records exist, their absence after the replay would mean nothing.
    ASSERT_TRUE(testbed::RawGetDword(HKEY_LOCAL_MACHINE, keyB + "\\Added\\Deeper", GetSystemKeyView(), "Count", dwCount));
    ASSERT_TRUE(testbed::FileExists(target / "a.dat"));
    ASSERT_TRUE(testbed::FileExists(records / "First.ini") && testbed::FileExists(records / "Second.ini"));

    SETUP_PARMS parms;
    parms.dwMode = UNINSTALL_MODE;
    CINIFile engine(&parms);
    engine.Initialize(&parms, "UNINSTTEST", INI_INIT_ANY_DEVICE, NULL);
    UNINSTALL_INI_DATA data = RecordFor(records.Path());
    // The log has to be open before the replay, because the positions of its texts are the only
    // evidence for the order of the work.
    testbed::ScopedRunLog log;

    // Despite its name, this flag does not keep the application lines from running:
    // TheApplicationLinesOfTheReplayedSectionRun passes it too and expects the uninstall lines to
    // run.
    const DWORD dwResult = engine.UninstallINIFiles(UNINSTALL_REPLAY_SKIP_APPS, &data);

    // The comparison is exact, so an unexpected extra bit fails as well. INI_FLAG_DEVTYPE is
    // expected although neither FLAGS section names it.
    EXPECT_EQ(dwResult, UNINSTALL_RESULT_SECTION_RAN | INI_FLAG_DEVTYPE | INI_FLAG_REFRESH_DESKTOP | INI_FLAG_REFRESH_CPANEL);
    // The install made Added and Added\Deeper below each key. The key itself is gone only if the
    // removal went up from Deeper through Added as each became empty.
    for (const std::string& key : {keyA, keyB}) {
        SCOPED_TRACE(key);
        EXPECT_FALSE(testbed::RawKeyExists(HKEY_LOCAL_MACHINE, key, GetSystemKeyView())) << "emptied keys go too";
    }
    EXPECT_TRUE(testbed::RawGetDword(HKEY_LOCAL_MACHINE, scratch.SubKey(), GetSystemKeyView(), "Own", dwCount))
        << "the key's own value, there before, stays";
    EXPECT_FALSE(testbed::FileExists(target / "a.dat"));
    EXPECT_FALSE(testbed::FileExists(target / "b.dat"));
    EXPECT_TRUE(testbed::FileExists(target / "Own.txt"));
    // This test program does not run from the installed folder: the records stay for the
    // installed program's own uninstall.
    EXPECT_TRUE(testbed::FileExists(records / "First.ini"));
    EXPECT_TRUE(testbed::FileExists(records / "Second.ini"));

    const std::vector<std::string> texts = log.Texts();
    // The two passes leave different texts: DoInstallAppSectionOnly for the application lines,
    // ReplayUninstallINIFile for undoing a file. The expected sequence is applications of Second,
    // applications of First, undo of Second, undo of First.
    const int nAppsSecond = IndexOf(texts, "DoInstallAppSectionOnly : pszINIFileName = " + records.Path() + "\\SECOND.INI");
    const int nAppsFirst = IndexOf(texts, "DoInstallAppSectionOnly : pszINIFileName = " + records.Path() + "\\FIRST.INI");
    const int nUndoSecond = IndexOf(texts, "ENTRY: KINIFile::ReplayUninstallINIFile : " + records.Path() + "\\SECOND.INI");
    const int nUndoFirst = IndexOf(texts, "ENTRY: KINIFile::ReplayUninstallINIFile : " + records.Path() + "\\FIRST.INI");
    // One check against -1 is enough. From a first index of 0 or more, each following index has to
    // be larger, so a missing text with index -1 breaks the chain and fails too.
    EXPECT_GE(nAppsSecond, 0);
    EXPECT_LT(nAppsSecond, nAppsFirst) << "INI_ORDER 5 before 1";
    EXPECT_LT(nAppsFirst, nUndoSecond) << "every application line before any file is undone";
    EXPECT_LT(nUndoSecond, nUndoFirst) << "INI_ORDER 5 before 1";
}

// The three rows differ only in the content of R.ini, and the test asks a single question of each:
// is the file still there after the replay?
TEST(UninstallRecordReplay, OnlyARegistryOperationsRecordIsDeletedByAReplayOutsideTheInstalledFolder)
{
    struct Row {
        const char* pszRow;
        // The third row gives its length of 10 explicitly: three control bytes and the seven
        // characters of " binary".
        std::string text;
        bool bKept;
    } rows[] = {
        {"a record", testbed::IniFolder::Text({{"TASKS", {"DelReg = R"}}, {"R", {"HKLM,\"SOFTWARE\\TelvoricTest\\None\",X"}}}, true),
         true},
        {"a registry-operations file", testbed::IniFolder::Text({{"Version", {"REG_OPS_PATH = Ops"}}}, true), false},
        {"no INF syntax", std::string("\x01\x02\x03 binary", 10), true},
    };
    testbed::ScratchProgramFiles programFiles(SCRATCH_ROOT);
    for (const Row& row : rows) {
        SCOPED_TRACE(row.pszRow);
        // Each row gets a fresh folder, since the replay takes whatever records the folder holds
        // and a kept R.ini would otherwise run again with the next row.
        testbed::ScratchFolder records("rec");
        ASSERT_TRUE(testbed::WriteTextFile(records / "R.ini", row.text));
        SETUP_PARMS parms;
        parms.dwMode = UNINSTALL_MODE;
        CINIFile engine(&parms);
        engine.Initialize(&parms, "UNINSTTEST", INI_INIT_ANY_DEVICE, NULL);
        UNINSTALL_INI_DATA data = RecordFor(records.Path());

        // The result is not looked at; this test is about the fate of the record file alone.
        engine.UninstallINIFiles(UNINSTALL_REPLAY_SKIP_APPS, &data);

        EXPECT_EQ(testbed::FileExists(records / "R.ini"), row.bKept);
    }
}

// The two halves each break one condition and keep the other: first a good folder with an engine
// not started, then a started engine with a folder that does not qualify.
TEST(UninstallRecordReplay, AnEngineNotStartedForADeviceOrRecordsOutsideProgramFilesReplayNothing)
{
    testbed::ScratchFolder records("rec");
    // A registry-operations file is chosen on purpose. A replay deletes that kind even outside the
    // installed folder, so its survival proves that nothing was replayed.
    ASSERT_TRUE(testbed::WriteTextFile(records / "R.ini", testbed::IniFolder::Text({{"Version", {"REG_OPS_PATH = Ops"}}}, true)));
    UNINSTALL_INI_DATA data = RecordFor(records.Path());
    {
        testbed::ScratchProgramFiles programFiles(SCRATCH_ROOT);
        KINIFile engine;
        EXPECT_EQ(engine.UninstallINIFiles(0, &data), 0u);
        EXPECT_TRUE(testbed::FileExists(records / "R.ini")) << "an engine not started";
    }
    // Records where not only administrators write are never replayed.
    SETUP_PARMS parms;
    parms.dwMode = UNINSTALL_MODE;
    CINIFile engine(&parms);
    engine.Initialize(&parms, "UNINSTTEST", INI_INIT_ANY_DEVICE, NULL);
    testbed::ScopedRunLog log;
    EXPECT_EQ(engine.UninstallINIFiles(UNINSTALL_REPLAY_SKIP_APPS, &data), 0u);
    EXPECT_TRUE(testbed::FileExists(records / "R.ini")) << "records outside Program Files";
    // A result of 0 alone could also mean a folder without work. The log text shows that the
    // refusal was the reason.
    EXPECT_TRUE(log.Contains("is not below Program Files: no record replayed"));
}

// The replay runs the application lines of the section it is given, as it undoes that section's
// files: an application installed from its own section has that section's uninstall lines run.
TEST(UninstallRecordReplay, TheApplicationLinesOfTheReplayedSectionRun)
{
    testbed::AppPackage package;
    testbed::ScratchFolder scratch("replayapps");
    const struct {
        const char* pszName;
        const char* pszTag;
        std::vector<std::string> runs;
    } rows[] = {
        {"TASKS", "TASKS", {"un-tasks"}},
        {"the application's own section", "TLVAPP.OWN", {"un-own"}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.pszName);
        testbed::ScratchFolder records("rec");
        // Both sections stand in the same record, each with its own argument, so the argument that
        // arrives shows which section was read.
        ASSERT_TRUE(testbed::WriteTextFile(
            records / "A.ini",
            testbed::IniFolder::Text({{"Version", {"INI_ORDER = 1"}},
                                      {"TASKS", {"InstallApp = Tasks.Apps"}},
                                      {"Tasks.Apps", {"UninstallApp = " + package.foreign + ",un-tasks"}},
                                      {"TLVAPP.OWN", {"InstallApp = Own.Apps"}},
                                      {"Own.Apps", {"UninstallApp = " + package.foreign + ",un-own"}}},
                                     true)));
        testbed::ScratchProgramFiles programFiles(SCRATCH_ROOT);
        UNINSTALL_INI_DATA data = RecordFor(records.Path());
        // This replaces the TASKS tag that RecordFor has put in.
        lstrcpynA(data.szSectionTag, row.pszTag, sizeof data.szSectionTag);
        SETUP_PARMS parms;
        parms.dwMode = UNINSTALL_MODE;
        CINIFile engine(&parms);
        engine.Initialize(&parms, "UNINSTTEST", INI_INIT_ANY_DEVICE, NULL);
        // The recorder has to exist before the replay starts the program, and each row writes to a
        // file of its own, so runs of one row cannot count for the next.
        testbed::ToolRecord record(scratch / (std::string(row.pszTag) + ".txt"));
        engine.UninstallINIFiles(UNINSTALL_REPLAY_SKIP_APPS, &data);
        std::vector<std::string> runs;
        // A recorded line is the quoted program, one blank and the arguments. Cutting the length
        // of the quoted path plus 1 leaves "un-tasks" or "un-own"; a line shorter than that makes
        // substr throw, which fails the test.
        for (const std::string& line : record.Lines())
            runs.push_back(line.substr(testbed::Quoted(package.foreign).size() + 1));
        // Comparing whole lists also rejects a second run and a run from the other section.
        EXPECT_EQ(runs, row.runs);
    }
}

// The setup file names a value by a path in the system profile, and the install then moves it to
// the user's profile. The replay has to find it under its new name, though the setup line still
// gives the old one.
TEST(UninstallRecordReplay, AValueMovedToTheInstallingUsersProfileGoesWithItsLine)
{
    testbed::ScratchProgramFiles programFiles(SCRATCH_ROOT);
    char szWindows[MAX_PATH] = {};
    GetWindowsDirectoryA(szWindows, MAX_PATH);
    const std::string systemName = std::string(szWindows) + "\\System32\\config\\systemprofile\\AppData\\Tray.exe";  // text, no folder
    const std::string userName = "C:\\USERS\\OPERATOR\\AppData\\Tray.exe";
    testbed::ScratchRegKey parmsKey(KEY_WOW64_64KEY);
    testbed::ScratchRegKey values;
    // The engine learns the user's profile folder from this UserName value, through the key that
    // parms.szParmsRegKey names.
    ASSERT_TRUE(testbed::RawSetValue(HKEY_LOCAL_MACHINE, parmsKey.SubKey(), KEY_WOW64_64KEY, "UserName", REG_SZ,
                                     "C:\\USERS\\OPERATOR\\"));
    ASSERT_TRUE(testbed::RawSetValue(HKEY_LOCAL_MACHINE, values.SubKey(), 0, "Own", REG_SZ, std::string("kept") + '\0'));
    testbed::ScratchFolder package("pkg");
    testbed::ScratchFolder records("rec");
    const std::string ini = package / "Tray.ini";
    // The path is the name of the value, the third field of the line; its data is just "1".
    ASSERT_TRUE(testbed::WriteTextFile(
        ini, testbed::IniFolder::Text({{"TASKS", {"AddReg = Tray.Reg"}},
                                       {"Tray.Reg", {"HKLM,\"" + values.SubKey() + "\",\"" + systemName + "\",,\"1\""}}},
                                      true)));
    SETUP_PARMS parms;
    lstrcpynA(parms.szParmsRegKey, parmsKey.SubKey().c_str(), sizeof parms.szParmsRegKey);
    {
        KINIFile engine;
        engine.Initialize(&parms, "UNINSTTEST", INI_INIT_ANY_DEVICE, NULL);
        ASSERT_TRUE(engine.CInf::Initialize(ini.c_str(), TRUE));
        ASSERT_EQ(engine.ProcessINIFile("TASKS", 0x100) & INI_PROCESS_DONE, INI_PROCESS_DONE);
        // The move works on values already written, so it follows ProcessINIFile. The record is
        // then made from the setup file, not from the registry.
        engine.ReplaceSystemRegWithUserReg("TASKS");
        lstrcpynA(engine.m_szUninstallerPath, records.Path().c_str(), INI_TEXT_SIZE);
        engine.SetupForUninstall(ini.c_str(), "TASKS");
    }
    std::string text;
    // Proves that the move took place; without it the checks after the replay would pass for a
    // value that never existed.
    ASSERT_TRUE(testbed::RawGetString(HKEY_LOCAL_MACHINE, values.SubKey(), 0, userName, text));

    // The same parms are used again, so the uninstalling engine still has the key with the user's
    // profile folder and can work out the moved name.
    parms.dwMode = UNINSTALL_MODE;
    CINIFile engine(&parms);
    engine.Initialize(&parms, "UNINSTTEST", INI_INIT_ANY_DEVICE, NULL);
    UNINSTALL_INI_DATA data = RecordFor(records.Path());
    engine.UninstallINIFiles(UNINSTALL_REPLAY_SKIP_APPS, &data);

    // Both names are checked, since removing only one would leave a value behind if the move had
    // copied instead of renamed. Own shows that the key was not simply cleared.
    EXPECT_FALSE(testbed::RawGetString(HKEY_LOCAL_MACHINE, values.SubKey(), 0, userName, text));
    EXPECT_FALSE(testbed::RawGetString(HKEY_LOCAL_MACHINE, values.SubKey(), 0, systemName, text));
    EXPECT_TRUE(testbed::RawGetString(HKEY_LOCAL_MACHINE, values.SubKey(), 0, "Own", text));
    // The scratch key was made for the 64-bit view, so the 32-bit view is cleared by hand.
    testbed::RawDeleteTree(HKEY_LOCAL_MACHINE, parmsKey.SubKey(), KEY_WOW64_32KEY);
}
