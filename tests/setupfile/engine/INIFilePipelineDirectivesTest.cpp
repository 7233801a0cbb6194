// The per-INI pipeline together with the directives it calls: "InstallApp" lines starting the tool
// recorder and a product program's abort request ending the file and the pass, the tail (the
// bit-field edits left for after the install, the restart answer) after a failing install section
// and its skip after an abort, the INF-directive installer and the firmware upgrader reached through
// their recording stand-ins (and failing cleanly without one), and the folder-only query of the
// application lines. Effects are checked where they land: recorded command lines, HKLM and the
// driver key, shortcut files, the stand-ins' records, the run log.
#include "setupfile/facade/CINIFile.h"

#include "foundation/setup/SetupBits.h"
#include "testbed/AppPackage.h"
#include "testbed/FakeClock.h"
#include "testbed/FakeDeviceApi.h"
#include "testbed/FakeInfDirectiveInstaller.h"
#include "testbed/IniFolder.h"
#include "testbed/RawRegistry.h"
#include "testbed/RecordingEngineServices.h"
#include "testbed/RunLog.h"
#include "testbed/SharedStateLock.h"
#include "testbed/TestBed.h"
#include "testbed/ToolStandIns.h"
#include "testbed/TrackedTempSweep.h"

#include "tests/setupfile/engine/PipelineTestParts.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

using pipeline_test::HasValue;
using pipeline_test::kNoDevice;
using pipeline_test::Parms;
using pipeline_test::StandInDevice;

std::string Dword(DWORD value)
{
    return std::string(reinterpret_cast<const char*>(&value), sizeof value);
}

// The INF opener of a test that makes copies of a package file unreadable.
struct RefusedCopies {
    decltype(&::SetupOpenInfFileA) pfnReal;
    std::string name;     // a file of this name ...
    std::string package;  // ... is opened only at this path
} g_refusedCopies;

HINF WINAPI OpenRefusingCopies(PCSTR pszFile, PCSTR pszClass, DWORD dwStyle, PUINT puError)
{
    const std::string file = pszFile != NULL ? pszFile : "";
    if (file.find(g_refusedCopies.name) != std::string::npos &&
        _stricmp(file.c_str(), g_refusedCopies.package.c_str()) != 0) {
        SetLastError(ERROR_FILE_NOT_FOUND);
        return INVALID_HANDLE_VALUE;
    }
    return g_refusedCopies.pfnReal(pszFile, pszClass, dwStyle, puError);
}

} // namespace

TEST(INIFilePipelineDirectives, InstallAppLinesStartTheirProgramsAndAProductsAbortEndsFileAndPass)
{
    testbed::AppPackage package;
    testbed::ScratchFolder scratch{"pipeapps"};
    testbed::TrackedTempSweep sweep;  // the custom step's work folders
    struct Row {
        const char* pszRow;
        const std::string* pProgram;
        const char* pszExit;
        bool bAborted;
    } rows[] = {
        {"a foreign program", &package.foreign, "0", false},
        {"a foreign program exiting with 0x20", &package.foreign, "32", false},
        {"a product program exiting with 5", &package.own6, "5", false},
        {"a product program exiting with 0x20", &package.own6, "32", true},
        {"a product program exiting with 0x25", &package.own7, "37", true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.pszRow);
        const size_t nRow = &row - rows;
        testbed::ScratchRegKey key;
        testbed::ScratchFolder links{"pipelinks"};
        const std::string name = row.pProgram->substr(row.pProgram->rfind('\\') + 1);
        // The first file asks for a restart and makes a shortcut after its application lines; the
        // second has lines of its own.
        testbed::IniFolder folder{"pipefiles"};
        for (const char* pszFile : {"first", "second"}) {
            const bool bFirst = pszFile[0] == 'f';
            std::vector<testbed::IniSection> sections = {
                {"Version", {std::string("INI_ORDER = ") + (bFirst ? "1" : "2")}},
                {"TASKS", {"AddReg = Tasks.Reg", "InstallApp = Apps"}},
                {"Tasks.Reg", {"HKLM, \"" + key.SubKey() + "\", " + pszFile + ",, \"1\""}},
                {"Apps", {"InstallApp = " + package.folder.Path() + "\\" + name + "," + pszFile}}};
            if (bFirst) {
                sections[1].lines.push_back("CreateShortCut = Links");
                sections.push_back(
                    {"Links", {"CreateShortCut = Tool, \"" + links.Path() + "\", , C:\\windows\\notepad.exe"}});
                sections.push_back({"FLAGS", {"REBOOT = 1"}});
            }
            folder.Add(std::string(pszFile) + ".ini", sections);
        }
        testbed::ToolRecord record(scratch / ("rec" + std::to_string(nRow) + ".txt"));
        testbed::ScopedToolExit exitCode(row.pszExit);
        Parms parms;
        CINIFile engine(&parms.parms);
        testbed::ScopedRunLog log;
        const DWORD dwResult = engine.InstallINIFiles(kNoDevice, folder.Path().c_str(), NULL, NULL, 0);

        std::vector<std::string> expected = {testbed::Quoted(*row.pProgram) + " first"};
        if (!row.bAborted) {
            expected.push_back(testbed::Quoted(*row.pProgram) + " second");
        }
        EXPECT_EQ(record.Lines(), expected);
        EXPECT_EQ(parms.parms.dwAppInstallState, row.bAborted ? 1u : 0u);
        // The first file's lines before its applications ran; its later steps and the next file only
        // without the abort, and so does the restart its flags ask for.
        EXPECT_TRUE(HasValue(key.SubKey(), "first"));
        EXPECT_EQ(testbed::FileExists(links / "Tool.lnk"), !row.bAborted);
        EXPECT_EQ(HasValue(key.SubKey(), "second"), !row.bAborted);
        EXPECT_EQ(dwResult, row.bAborted ? INI_FILES_INSTALLED : INI_FILES_INSTALLED | INI_FILES_REBOOT);
        EXPECT_EQ(log.CountContaining("ENTRY: KINIFile::InstallSingleINIFile"), row.bAborted ? 1 : 2);
    }
}

TEST(INIFilePipelineDirectives, TheTailRunsAfterAFailingInstallSectionButNotAfterAnAbort)
{
    StandInDevice device;
    ASSERT_TRUE(device.ok);
    const std::string& hardwareId = device.hardwareId;
    const std::string& driverKey = device.driverKey;
    testbed::FakeClock clock;
    testbed::TrackedTempSweep sweep;  // the custom step's work folders

    // The file's bit-field line is applied by the tail, after the install section; its plain line
    // by the install section; REBOOT = 1 is answered by the tail.
    struct Row {
        const char* pszRow;
        DWORD dwAbortWord;
        bool bCopyUnreadable;  // the rewritten copy cannot be opened: the install section fails
        DWORD dwResult;
        bool bPlain;
        DWORD dwMask;  // afterwards
        DWORD dwReboot;
    } rows[] = {
        {"section and tail", 0, false, INI_PIPELINE_INSTALLED, true, 0xF0AF, 1},
        {"an abort word set before the file skips the tail", 2, false, INI_PIPELINE_INSTALLED, true, 0xF00F, 0},
        {"a failing install section still runs the tail", 0, true, INI_PIPELINE_NOT_INSTALLED, false, 0xF0AF, 1},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.pszRow);
        ASSERT_TRUE(testbed::RawSetValue(HKEY_LOCAL_MACHINE, driverKey, 0, "Mask", REG_DWORD, Dword(0xF00F)));
        testbed::IniFolder folder{"pipebits"};
        const std::string ini = folder.Add(
            "tailtest.ini", {{"TASKS", {"AddReg = Tasks.Reg"}},
                             {"Tasks.Reg", {"HKR,,Mask,0x40010001,0,4,7,A", "HKR,,Plain,,\"p\""}},
                             {"FLAGS", {"REBOOT = 1"}}});
        // Wine opens every copy the custom step writes: the failure is brought about by refusing to
        // open any file of that name but the package's own.
        std::unique_ptr<testbed::FakeDeviceApi> api;
        if (row.bCopyUnreadable) {
            api.reset(new testbed::FakeDeviceApi);
            g_refusedCopies = {api->Table().pfnSetupOpenInfFile, "tailtest.ini", ini};
            api->Table().pfnSetupOpenInfFile = OpenRefusingCopies;
        }
        Parms parms;
        parms.parms.dwAppInstallState = row.dwAbortWord;
        CINIFile engine(&parms.parms);
        engine.Initialize(&parms.parms, hardwareId.c_str(), 0, NULL);
        testbed::ScopedRunLog log;
        DWORD dwReboot = 0;
        EXPECT_EQ(engine.InstallSingleINIFile(ini.c_str(), "TASKS", &dwReboot, TRUE, TRUE, 0), row.dwResult);
        EXPECT_EQ(dwReboot, row.dwReboot);
        DWORD dwType = 0;
        std::string data;
        EXPECT_TRUE(testbed::RawGetValue(HKEY_LOCAL_MACHINE, driverKey, 0, "Mask", dwType, data));
        EXPECT_EQ(dwType, static_cast<DWORD>(REG_DWORD));
        EXPECT_EQ(data, Dword(row.dwMask));
        EXPECT_EQ(testbed::RawGetString(HKEY_LOCAL_MACHINE, driverKey, 0, "Plain", data), row.bPlain);
        // Without the install section none of the directives that follow it run.
        EXPECT_EQ(log.Contains("ENTRY: KINIFile::InstallDirectiveInstallInf"), !row.bCopyUnreadable);
        EXPECT_EQ(log.Contains("ENTRY: KINIFile::DeleteRollbackFiles"), row.dwAbortWord == 0);
        testbed::RawDeleteValue(HKEY_LOCAL_MACHINE, driverKey, 0, "Mask");
        testbed::RawDeleteValue(HKEY_LOCAL_MACHINE, driverKey, 0, "Plain");
    }
}

TEST(INIFilePipelineDirectives, TheINFDirectiveGoesToTheRegisteredInstallerAndFailsCleanlyWithoutOne)
{
    // The directive's records and the INF folder are machine-wide; the pending-install wait and the
    // machine's devices answer through the fakes, as for the directive itself.
    testbed::SharedStateLock records{"InstallInfRecords"};
    testbed::SharedStateLock hdAudio{"TlvrHDAudioDevices"};
    testbed::SharedStateLock infFolder{"InfFolder"};
    testbed::TrackedTempSweep sweep;  // the custom step's work folders, taken before the device API's lock
    testbed::FakeDeviceApi api;
    testbed::FakeClock clock;
    auto clearRecords = []() {
        testbed::RawDeleteTree(HKEY_LOCAL_MACHINE, INSTALL_INF_RECORD_KEY, KEY_WOW64_32KEY);
        testbed::RawDeleteTree(HKEY_LOCAL_MACHINE, INSTALL_INF_OEM_PARENT_KEY, KEY_WOW64_32KEY);
    };
    struct Row {
        const char* pszRow;
        bool bInstaller;
        BOOL bAnswer;
    } rows[] = {
        {"an installer that succeeds", true, TRUE},
        {"an installer that fails", true, FALSE},
        {"no installer", false, FALSE},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.pszRow);
        clearRecords();
        testbed::ScratchRegKey key;
        testbed::IniFolder folder{"pipeinf"};
        folder.Add("Drivers\\a.inf", {{"Version", {"Class = Media"}}}, testbed::INI_FILE_UNTYPED);
        const std::string ini =
            folder.Add("setup.ini", {{"TASKS", {"InstallInf = Infs", "AddReg = Tasks.Reg"}},
                                     {"Infs", {"InstallInf = Drivers\\a.inf"}},
                                     {"Tasks.Reg", {"HKLM, \"" + key.SubKey() + "\", Plain,, \"1\""}}});
        std::unique_ptr<testbed::FakeInfDirectiveInstaller> installer;
        if (row.bInstaller) {
            installer.reset(new testbed::FakeInfDirectiveInstaller(row.bAnswer));
        }
        Parms parms(folder.PathWithBackslash());  // the directive's INFs lie below the setup folder
        CINIFile engine(&parms.parms);
        engine.Initialize(&parms.parms, kNoDevice, 0, NULL);
        testbed::ScopedRunLog log;
        DWORD dwReboot = 0;
        EXPECT_EQ(engine.InstallSingleINIFile(ini.c_str(), "TASKS", &dwReboot, TRUE, TRUE, 0), INI_PIPELINE_INSTALLED);
        if (installer) {
            ASSERT_EQ(installer->calls.size(), 1u);
            EXPECT_EQ(installer->calls[0].infPath, folder / "Drivers\\a.inf");
            EXPECT_EQ(installer->calls[0].infName, "a.inf");
        }
        EXPECT_EQ(log.Contains("no INF-directive installer is registered, nothing done"), !row.bInstaller);
        EXPECT_TRUE(log.Contains("KINIFile::InstallDirectiveInstallInf : bRetVal = " + std::to_string(row.bAnswer)));
        // The steps after the directive still ran.
        EXPECT_TRUE(HasValue(key.SubKey(), "Plain"));
        EXPECT_TRUE(log.Contains("ENTRY: KINIFile::InstallAudioEndpointCfg"));
    }
    clearRecords();
}

TEST(INIFilePipelineDirectives, TheFirmwareDirectiveGoesToTheRegisteredUpgraderAndFailsCleanlyWithoutOne)
{
    struct Row {
        const char* pszRow;
        bool bUpgrader;
        BOOL bAnswer;
    } rows[] = {
        {"an upgrader that verifies", true, TRUE},
        {"an upgrader that fails", true, FALSE},
        {"no upgrader", false, FALSE},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.pszRow);
        testbed::IniFolder folder{"pipefw"};
        ASSERT_TRUE(CreateDirectoryA((folder / "fw").c_str(), NULL));
        ASSERT_TRUE(testbed::WriteTextFile(folder / "fw\\codec.ptc", "firmware"));
        folder.Add("setup.ini", {{"TASKS", {"UpgradeFW = Fw"}}, {"Fw", {"UpgradeFW = \\fw\\codec.ptc"}}});
        std::unique_ptr<testbed::RecordingFirmwareUpgrader> upgrader;
        if (row.bUpgrader) {
            upgrader.reset(new testbed::RecordingFirmwareUpgrader(row.bAnswer));
        }
        Parms parms;
        CINIFile engine(&parms.parms);
        testbed::ScopedRunLog log;
        EXPECT_EQ(engine.InstallDirectiveUpgradeFW(kNoDevice, folder.Path().c_str(), NULL, "TASKS"), row.bAnswer);
        if (upgrader) {
            EXPECT_EQ(upgrader->m_files, std::vector<std::string>{folder / "fw\\codec.ptc"});
        }
        // Without one the engine's own upgrader, the firmware front end, answers (no codec here).
        EXPECT_EQ(log.Contains("CUpgradeFW::UpgradeFW: pszFWFilePath = " + folder / "fw\\codec.ptc"), !row.bUpgrader);
    }
}

TEST(INIFilePipelineDirectives, FolderQueryOfApplicationLinesRunsForNoDeviceWithTheTasksRule)
{
    struct Row {
        const char* pszRow;
        std::vector<testbed::IniSection> sections;
        unsigned options;
        DWORD dwMode;
        std::vector<std::string> found;  // "section: command", in order
    } rows[] = {
        {"TASKS without a key line: InstallApp, never TASKS.InstallApp",
         {{"TASKS", {"CopyFiles = x"}},
          {"TASKS.InstallApp", {"InstallApp = own.exe"}},
          {"InstallApp", {"InstallApp = plain.exe,-a", "InstallApp = Apps\\second.exe"}}},
         0, 0, {"InstallApp: plain.exe", "InstallApp: Apps\\second.exe"}},
        {"TASKS with key lines: the sections they name",
         {{"TASKS", {"InstallApp = A, B"}},
          {"A", {"InstallApp = a.exe"}},
          {"B", {"InstallApp = b.exe"}},
          {"InstallApp", {"InstallApp = plain.exe"}}},
         0, 0, {"A: a.exe", "B: b.exe"}},
        {"TASKS without a key line and no InstallApp section", {{"TASKS", {"CopyFiles = x"}}}, 0, 0, {}},
        {"a file without the type key is not read",
         {{"TASKS", {"CopyFiles = x"}}, {"InstallApp", {"InstallApp = u.exe"}}},
         testbed::INI_FILE_UNTYPED, 0, {}},
        {"a file without the type key in update-package mode",
         {{"TASKS", {"CopyFiles = x"}}, {"InstallApp", {"InstallApp = u.exe"}}}, testbed::INI_FILE_UNTYPED, MUP_MODE,
         {"InstallApp: u.exe"}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.pszRow);
        testbed::IniFolder folder{"pipequery"};
        folder.Add("setup.ini", row.sections, row.options);
        Parms parms;
        parms.parms.dwMode = row.dwMode;
        CINIFile engine(&parms.parms);
        testbed::ScopedRunLog log;
        CList<INSTALL_APP_INFO> list;
        EXPECT_EQ(engine.GetAllInstallAppSectionInfo(CString(folder.Path().c_str()), &list), !row.found.empty());
        std::vector<std::string> found;
        for (POSITION pos = list.GetHeadPosition(); pos != NULL;) {
            const INSTALL_APP_INFO& info = list.GetNext(pos);
            found.push_back(std::string(info.csText[INSTALL_APP_INFO_SECTION].GetString()) + ": " +
                            info.csText[INSTALL_APP_INFO_COMMAND].GetString());
        }
        EXPECT_EQ(found, row.found);
        EXPECT_TRUE(log.Contains("ENTRY: KINIFile::Initialize : pszDeviceID = NULL"));
    }
}
