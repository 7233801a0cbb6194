// The per-INI install pipeline and the folder pass: the steps of one file run in their order and
// leave their marks where they land (the stand-in device's driver key, HKLM, copied files, Wine's
// service manager, shortcut files), the abort word and the skip rules of the folder pass, the
// reboot answer of the facade, the device's disable and re-enable through the fake device API, and
// registry-operations files.
#include "setupfile/facade/CINIFile.h"

#include "foundation/core/OwnedHandles.h"
#include "foundation/setup/SetupBits.h"
#include "testbed/DeviceFixture.h"
#include "testbed/FakeClock.h"
#include "testbed/FakeDeviceApi.h"
#include "testbed/IniFolder.h"
#include "testbed/OwnMutex.h"
#include "testbed/RawRegistry.h"
#include "testbed/RunLog.h"
#include "testbed/SharedStateLock.h"
#include "testbed/SquattedName.h"
#include "testbed/TestBed.h"
#include "testbed/TestServices.h"
#include "testbed/TrackedTempSweep.h"

#include "tests/setupfile/engine/PipelineTestParts.h"

#include <gtest/gtest.h>

#include <memory>

#include <ctype.h>

#include <functional>

#include <string>
#include <vector>

namespace {

using pipeline_test::HasValue;
using pipeline_test::kNoDevice;
using pipeline_test::Parms;
using pipeline_test::StandInDevice;

// Takes the text by value so the caller's string stays as it is. EntryIndex folds both sides of
// its comparison through this, which is what makes a step name match whatever case the log writes
// it in.
std::string Upper(std::string text)
{
    // The cast to unsigned char is needed because toupper is undefined for a negative char, which
    // a byte above 0x7F in a logged path would be where char is signed.
    for (char& c : text)
        c = static_cast<char>(toupper(static_cast<unsigned char>(c)));
    return text;
}

// The index of the first log text that enters a function with the needle, or of a line that a
// function writes first and starts with it (case aside); -1 when none.
int EntryIndex(const std::vector<std::string>& texts, const std::string& needle)
{
    // The needle is folded once here and each log text in the loop. The literal "ENTRY: " prefix
    // below must therefore stay in capitals, or it would never match.
    const std::string wanted = Upper(needle);
    for (size_t i = 0; i < texts.size(); ++i) {
        std::string text = Upper(texts[i]);
        // Leading blanks are dropped so that an indented entry still matches at position 0. For a
        // text of blanks alone find_first_not_of gives npos, and the erase then empties the text.
        text.erase(0, text.find_first_not_of(' '));
        // rfind with position 0 is a starts-with test, so a needle may stop anywhere:
        // "KINIFile::InstallDefinedApps : pszInstallSection = TASKS, pszInstallTag = InstallApp"
        // finds that call and not the earlier one whose tag is PreInstallApp. The first match
        // wins, so a step entered twice is placed by its first entry.
        if (text.rfind("ENTRY: " + wanted, 0) == 0 || text.rfind(wanted, 0) == 0)
            return static_cast<int>(i);
    }
    // The callers rely on -1 lying below every real index: a missing step then fails a "greater
    // than the last index" check.
    return -1;
}

// A typed setup INI file whose TASKS section writes one HKLM value named after it.
std::vector<testbed::IniSection> ValueFile(const testbed::ScratchRegKey& key, const std::string& name,
                                           const std::string& order, const std::vector<std::string>& flags = {})
{
    // The order of the sections matters to callers: Version must stay at index 0, because some
    // tests append further lines to sections[0]. TASKS reaches the value through AddReg, which
    // names Tasks.Reg, so finding the value in the registry proves that TASKS ran.
    std::vector<testbed::IniSection> sections = {
        {"Version", {"INI_ORDER = " + order}},
        {"TASKS", {"AddReg = Tasks.Reg"}},
        {"Tasks.Reg", {"HKLM, \"" + key.SubKey() + "\", " + name + ",, \"1\""}}};
    // Without flags the file gets no FLAGS section at all, rather than an empty one.
    if (!flags.empty())
        sections.push_back({"FLAGS", flags});
    return sections;
}

} // namespace

// Runs the same file twice, once with a clear abort word and once with it set beforehand. The run
// log gives the order of the steps, and the registry, the files and the service manager show
// whether each part took effect.
TEST(INIFilePipeline, OneFileRunsItsStepsInOrderAndAnAbortSkipsTheRest)
{
    // Supplies the hardware ID the engine is started for and the driver key where the file's HKR
    // line must land. Without the device the checks below would mean nothing, hence the ASSERT.
    StandInDevice device;
    ASSERT_TRUE(device.ok);
    testbed::TrackedTempSweep sweep;  // the custom step's work folders
    // The service runs from its own copy of the test program. The folder is declared outside the
    // loop so that it outlives the service object of each row.
    testbed::ScratchFolder program("svcbin");
    const std::string exe = program / "TestService.exe";
    ASSERT_TRUE(CopyFileA(testbed::TestServiceProgram().c_str(), exe.c_str(), FALSE));

    // The steps that run before the abort test, then those after it.
    const std::vector<std::string> before = {
        "KINIFile::EnableDisableDevice : bEnableFlag = 0",
        "CINICustomFile::SetupInstallINIFile",
        "CYORTask::AddHKCURegItems",
        "KINIFile::InstallPreCopyFiles",
        "KINIFile::InstallDefinedApps : pszInstallSection = TASKS, pszInstallTag = PreInstallApp",
        "KINIFile::ProcessServicesPreInstall",
        "KINIFile::UninstallSetSearchIndex",
        "KINIFile::ProcessINIFile",
        "KINIFile::InstallIniDefinedCabs",
        "KINIFile::InstallDirectiveInstallInf",
        "KINIFile::InstallDefinedApps : pszInstallSection = TASKS, pszInstallTag = InstallApp"};
    // These continue the sequence of the first list when there is no abort, and none of them may
    // be entered when the abort word is set.
    const std::vector<std::string> after = {
        "CShortCut::CreateShortcut",
        "KINIFile::WriteHardwareIDValue",
        "KINIFile::ProcessServicesInstall",
        "KINIFile::InstallINFRegisterDLLsSection",
        "KINIFile::ReplaceSystemRegWithUserReg",
        "KINIFile::InstallAudioEndpointCfg",
        "KINIFile::SetupForUninstall",
        "KINIFile::DoMicPerchVerification",
        "KINIFile::DeleteRollbackFiles"};

    // The word is set before the file starts, yet the steps up to InstallApp are still expected to
    // run. The abort test therefore lies after the application lines and not at the start of the
    // file.
    struct Row {
        const char* what;
        DWORD dwAbortWord;
    } rows[] = {{"no abort", 0}, {"abort word set", 2}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        testbed::ScratchRegKey key;
        testbed::ScratchFolder files("pipe");
        testbed::ScratchService service;
        // Both rows write to the same driver key, so each uses a fresh value name and cannot
        // mistake a value left by the other for its own.
        const std::string hkrName = testbed::UniqueName("TlvrHKR");
        testbed::WriteTextFile(files / "source.txt", "copied");
        testbed::IniFolder folder;
        testbed::WriteTextFile(folder / "payload.txt", "payload");
        // One file gives the steps something to do: TASKS names the sections for registry lines,
        // copies, pre-copies, shortcuts and applications, while Service and FLAGS stand on their
        // own. The test creates no program at ..\Apps\Setup.exe, so the InstallApp step is judged
        // by its log entry alone.
        const std::string ini = folder.Add(
            "setup.ini",
            {{"TASKS", {"AddReg = Tasks.Reg", "CopyFiles = Tasks.Files", "PreCopyFiles = Pre", "CreateShortCut = Links",
                        "InstallApp = Apps"}},
             {"SourceDisksNames", {"1 = \"Disk\",,,"}},
             {"SourceDisksFiles", {"payload.txt = 1"}},
             {"DestinationDirs", {"DefaultDestDir = -1," + files / "dest"}},
             {"Tasks.Files", {"payload.txt"}},
             {"FLAGS", {"REBOOT = 1"}},
             {"Tasks.Reg", {"HKR,, " + hkrName + ",, \"from the setup file\"",
                            "HKLM, \"" + key.SubKey() + "\", Plain,, \"yes\""}},
             {"Pre", {files / "source.txt, " + files / "copy\\source.txt"}},
             {"Links", {"CreateShortCut = Tool, \"" + files.Path() + "\", , C:\\windows\\notepad.exe"}},
             {"Apps", {"..\\Apps\\Setup.exe, -s"}},
             {"Service", {"Service = " + service.Name() + ", \"" + service.Name() + " d\", \"" + exe + "\", , 3"}}});
        DWORD dwSubKeys = 0, dwValuesBefore = 0, dwValuesAfter = 0;
        // The driver key may already hold values of its own, so the count is taken before the run
        // and compared with the one after it.
        ASSERT_TRUE(testbed::RawCountEntries(HKEY_LOCAL_MACHINE, device.driverKey, 0, dwSubKeys, dwValuesBefore));

        Parms parms;
        // The file is installed directly here, without the folder pass that sets this bit in other
        // tests, so the test sets it by hand. KINIFile::SetupForUninstall is among the steps
        // expected below.
        parms.parms.dwSetupConfig |= RECORD_FOR_UNINSTALL;
        parms.parms.dwAppInstallState = row.dwAbortWord;
        CINIFile engine(&parms.parms);
        engine.Initialize(&parms.parms, device.hardwareId.c_str(), 0, NULL);
        testbed::ScopedRunLog log;
        DWORD dwReboot = 0;
        // The answer is "installed" in both rows: an abort cuts the remaining steps short but does
        // not turn the file into one that was not installed.
        EXPECT_EQ(engine.InstallSingleINIFile(ini.c_str(), "TASKS", &dwReboot, TRUE, TRUE, 0), INI_PIPELINE_INSTALLED);
        const std::vector<std::string> texts = log.Texts();

        // Starts at -1, the value EntryIndex gives for a missing step, so even the first step
        // fails the strict comparison if it was never entered.
        int nLast = -1;
        for (const std::string& step : before) {
            const int n = EntryIndex(texts, step);
            EXPECT_GT(n, nLast) << step;
            nLast = n;
        }
        const bool bTail = row.dwAbortWord == 0;
        // nLast is carried over from the first list, so the first step here must also come after
        // the last step before the abort test.
        for (const std::string& step : after) {
            const int n = EntryIndex(texts, step);
            if (bTail) {
                EXPECT_GT(n, nLast) << step;
                nLast = n;
            } else {
                EXPECT_EQ(n, -1) << step << " runs after an abort";
            }
        }
        // The install section's lines and the pre-copy ran in both rows.
        std::string text;
        EXPECT_TRUE(testbed::RawGetString(HKEY_LOCAL_MACHINE, device.driverKey, 0, hkrName, text));
        EXPECT_EQ(text, "from the setup file");
        EXPECT_TRUE(HasValue(key.SubKey(), "Plain"));
        EXPECT_TRUE(testbed::ReadTextFile(files / "copy\\source.txt", text) && text == "copied");
        EXPECT_TRUE(testbed::ReadTextFile(files / "dest\\payload.txt", text) && text == "payload");
        // Nothing else lands in the driver key or the HKLM key.
        ASSERT_TRUE(testbed::RawCountEntries(HKEY_LOCAL_MACHINE, device.driverKey, 0, dwSubKeys, dwValuesAfter));
        // The one additional value is the HKR line's.
        EXPECT_EQ(dwValuesAfter, dwValuesBefore + 1);
        DWORD dwKeySubKeys = 0, dwKeyValues = 0;
        ASSERT_TRUE(testbed::RawCountEntries(HKEY_LOCAL_MACHINE, key.SubKey(), 0, dwKeySubKeys, dwKeyValues));
        // Subkeys and values are added together: with Plain already found above, a sum of 1 leaves
        // no room for a second value or for a subkey.
        EXPECT_EQ(dwKeySubKeys + dwKeyValues, 1u);
        // The later steps only without the abort; so is the file's restart request.
        EXPECT_EQ(testbed::FileExists(files / "Tool.lnk"), bTail);
        EXPECT_EQ(testbed::RawServiceExists(service.Name()), bTail);
        // The service must not just exist but have been started. The wait is needed because a
        // service reaches the running state some time after it is asked to start.
        if (bTail) {
            EXPECT_TRUE(testbed::WaitForServiceState(service.Name(), SERVICE_RUNNING));
        }
        // The file says REBOOT = 1 in both rows. After an abort dwReboot keeps the 0 it was given
        // above, so the request is dropped together with the later steps.
        EXPECT_EQ(dwReboot, bTail ? 1u : 0u);
        // Leaves the driver key as it was found, for the next row's count and for later users of
        // the device.
        testbed::RawDeleteValue(HKEY_LOCAL_MACHINE, device.driverKey, 0, hkrName);
    }
}

// Covers the two gates in front of the steps: the type key, which a pre-device-install mark does
// not replace, and the match between PINI_FILE and the run's bPINI. A file stopped by either must
// write nothing and leave the restart answer untouched.
TEST(INIFilePipeline, FilesFailingTheTypeOrValidityTestAreNotInstalled)
{
    testbed::TrackedTempSweep sweep;  // the custom step's work folders
    testbed::ScratchRegKey key;
    struct Row {
        const char* what;
        std::vector<std::string> flags;
        unsigned options;
        bool bPreDevice;  // PRE_DEVICE_INSTALL_INI in [Version]
        bool bPINIRun;
        DWORD dwResult;
    } rows[] = {
        {"typed", {}, 0, false, false, INI_PIPELINE_INSTALLED},
        {"untyped", {}, testbed::INI_FILE_UNTYPED, false, false, INI_PIPELINE_NOT_INSTALLED},
        {"pre-device-install file without the type key", {}, testbed::INI_FILE_UNTYPED, true, false,
         INI_PIPELINE_NOT_INSTALLED},
        {"PINI file outside a PINI run", {"PINI_FILE = 1"}, 0, false, false, INI_PIPELINE_NOT_INSTALLED},
        {"PINI file in a PINI run", {"PINI_FILE = 1"}, 0, false, true, INI_PIPELINE_INSTALLED},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        // The rows share one registry key, so a fresh name keeps a value written by an installed
        // row from making a rejected row look installed.
        const std::string name = testbed::UniqueName("V");
        std::vector<testbed::IniSection> sections = ValueFile(key, name, "1", row.flags);
        if (row.bPreDevice)
            sections[0].lines.push_back("PRE_DEVICE_INSTALL_INI = 1");
        testbed::IniFolder folder;
        const std::string ini = folder.Add("setup.ini", sections, row.options);
        Parms parms;
        parms.parms.b64BitOS = 0;  // HKLM lines through the system's registry pass, in this program's view
        parms.parms.bPINI = row.bPINIRun ? 1 : 0;
        CINIFile engine(&parms.parms);
        engine.Initialize(&parms.parms, kNoDevice, 0, NULL);
        // 7 is neither of the answers the pipeline gives (0 or 1), so any write to the variable
        // shows.
        DWORD dwReboot = 7;
        EXPECT_EQ(engine.InstallSingleINIFile(ini.c_str(), "TASKS", &dwReboot, TRUE, TRUE, 0), row.dwResult);
        EXPECT_EQ(HasValue(key.SubKey(), name), row.dwResult == INI_PIPELINE_INSTALLED);
        if (row.dwResult == INI_PIPELINE_NOT_INSTALLED) {
            EXPECT_EQ(dwReboot, 7u) << "a file that is not installed leaves the answer alone";
        }
    }
}

// The file names are chosen against the INI_ORDER values: A_C.INI sorts first by name but has
// order 3, so the expected sequence B, QVAUDIOSVC, C can only come from INI_ORDER. The abort word,
// the audio service's mutex and the check for already processed files then each take something out
// of that sequence.
TEST(INIFilePipeline, FolderPassRunsTheFilesInOrderWithItsSkipsAndStopsOnAbort)
{
    testbed::SharedStateLock lock("QvAudioSvcMutex");
    testbed::TrackedTempSweep sweep;  // the custom step's work folders
    struct Row {
        const char* what;
        DWORD dwAbortWord;
        bool bMutex;
        bool bVerify;
        std::vector<std::string> installed;  // in order
        // The default lets the other rows leave this member out; only the row about another
        // account sets it.
        bool bSquatted = false;  // the mutex made first by another account
    } rows[] = {
        {"every file in INI_ORDER", 0, false, false, {"B", "QVAUDIOSVC", "C"}},
        {"abort word 1 stops after the first file", 1, false, false, {"B"}},
        {"the audio service's file while its mutex is held", 0, true, false, {"B", "C"}},
        {"the audio service's mutex of another account leaves its file to us", 0, false, false,
         {"B", "QVAUDIOSVC", "C"}, true},
        {"a file of the same text is installed once", 0, false, true, {"B", "QVAUDIOSVC", "C"}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        testbed::ScratchRegKey key;
        testbed::IniFolder folder;
        folder.Add("A_C.INI", ValueFile(key, "C", "3"));
        folder.Add("B.INI", ValueFile(key, "B", "1"));
        folder.Add("QVAUDIOSVC.INI", ValueFile(key, "QVAUDIOSVC", "2"));
        folder.Add("Z_C.INI", ValueFile(key, "C", "3"));  // the same text as A_C.INI
        // Both holders are locals of the row, so the mutex exists throughout the pass below and is
        // released before the next row. At most one of them is real in any row.
        CKernelHandle hMutex(row.bMutex ? testbed::CreateOwnMutex(INI_QVAUDIOSVC_MUTEX) : NULL);
        std::unique_ptr<testbed::SquattedName> squatter(row.bSquatted ? new testbed::SquattedName(INI_QVAUDIOSVC_MUTEX)
                                                                       : nullptr);

        Parms parms;
        parms.parms.dwAppInstallState = row.dwAbortWord;
        CINIFile engine(&parms.parms);
        engine.Initialize(&parms.parms, kNoDevice, 0, NULL);
        // Set after Initialize, directly on the engine. With it the pass leaves out Z_C.INI, whose
        // text equals that of A_C.INI; without it both files are installed.
        engine.m_bVerifyIfProcessed = row.bVerify;
        testbed::ScopedRunLog log;
        DWORD dwReboot = 7;
        EXPECT_TRUE(engine.InstallINIFiles(folder.Path().c_str(), &dwReboot, NULL, 0));
        // The pass had files to install and none asks for a restart, so the 7 must have been
        // replaced by 0. A pass with nothing to do leaves the variable alone, as a later test
        // shows.
        EXPECT_EQ(dwReboot, 0u);

        const std::vector<std::string> texts = log.Texts();
        int nLast = -1;
        for (const std::string& name : row.installed) {
            EXPECT_TRUE(HasValue(key.SubKey(), name)) << name;
            // The value name C stands for two files, and A_C.INI is the one expected in sequence.
            // The needle stops before the extension, which works because EntryIndex compares
            // prefixes.
            const int n = EntryIndex(texts, "KINIFile::InstallSingleINIFile : pszINIFileName = " +
                                                folder.PathWithBackslash() + (name == "C" ? "A_C" : name));
            EXPECT_GT(n, nLast) << name;
            nLast = n;
        }
        // The list names values, not files, so the second C file has to be added where it runs.
        // With a clear abort word and no verification that gives 3 + 1 = 4 entries, or 2 + 1 = 3
        // with the mutex held. Verification gives 3, and the abort gives 1 because the pass never
        // gets to it.
        EXPECT_EQ(log.CountContaining("ENTRY: KINIFile::InstallSingleINIFile"),
                  static_cast<int>(row.installed.size()) + (row.bVerify || row.dwAbortWord != 0 ? 0 : 1));
        // The file is left out only when the mutex is held by our own account or the pass ended
        // before it. A mutex made by another account is logged as untrusted and does not hold the
        // file back.
        EXPECT_EQ(HasValue(key.SubKey(), "QVAUDIOSVC"), !row.bMutex && row.dwAbortWord == 0);
        EXPECT_EQ(log.Contains("Found (QVAUDIOSVC.INI): Global\\YOR_DQVAUDIOSVC"), row.bMutex);
        EXPECT_EQ(log.Contains("Untrusted Mutex - Global\\YOR_DQVAUDIOSVC : it is owned by another account"),
                  row.bSquatted);
    }
}

// Installs the same one-value file under different run parameters and reads from the log, and from
// the configuration bits, which records follow the steps. Its only registry line writes R, so no
// row has an UninstallString and application mode leaves the record bit clear.
TEST(INIFilePipeline, RecordsAfterTheStepsFollowTheRunsParameters)
{
    StandInDevice device;  // the device the run's PNPID_FROM_RQI names
    ASSERT_TRUE(device.ok);
    testbed::TrackedTempSweep sweep;  // the custom step's work folders
    testbed::ScratchRegKey key;
    struct Row {
        const char* what;
        bool bParms;
        DWORD dwMode;
        ULONGLONG ullConfig;
        DWORD dwMSIWord;
        const char* pszAppName;  // -3INSTAPPFN
        bool bRqiDevice;         // PNPID_FROM_RQI names the stand-in device, else an absent one
        bool bRecordBit;
        bool bUninstallFile, bMSIMarks, bEntrySize;
        // An application bound to a device is entered under two uninstall roots, the plain one and
        // the Wow6432Node one, so a binding counts as 2 and never as 1.
        int nBindings;
    } rows[] = {
        {"outside the application mode", true, 0, 0, 0, "", true, true, true, false, false, 0},
        {"application mode without an UninstallString line", true, APP_MODE, 0, 0, "", true, false, false, false,
         false, 0},
        {"DISABLE_INI_SETUP_UNINSTALL", true, 0, DISABLE_INI_SETUP_UNINSTALL, 0, "", true, true, false, false, false,
         0},
        {"no run parameters", false, 0, 0, 0, "", true, false, false, false, false, 0},
        {"MSI application-mode uninstall", true, APP_MODE, 0, MSI_APP_MODE_UNINSTALL, "", true, false, false, true,
         false, 0},
        {"application-install run", true, APP_MODE | INSTALL_INI_FILE_MODE, 0, 0, "", true, false, false, false, true,
         0},
        {"an application bound to the device", true, APP_MODE, 0, 0, "Telvoric Tool", true, false, false, false,
         false, 2},
        {"an application, the device absent", true, APP_MODE, 0, 0, "Telvoric Tool", false, false, false, false, false,
         0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        testbed::IniFolder folder;
        folder.Add("setup.ini", ValueFile(key, "R", "1"));
        Parms parms;
        parms.parms.dwMode = row.dwMode;
        parms.parms.dwSetupConfig = row.ullConfig;
        parms.parms.dwMSIAppModeUninstall = row.dwMSIWord;
        parms.parms.cs3InstAppFileName = row.pszAppName;
        // The engine itself is started for kNoDevice in every row, so a binding can only come from
        // the device named here. With an absent device the application name alone gives none.
        parms.parms.csPNPIDFromRQI = row.bRqiDevice ? device.hardwareId.c_str() : kNoDevice;
        // In the row without parameters the engine gets NULL and never sees parms, so the record
        // bit read back below stays clear.
        SETUP_PARMS* pParms = row.bParms ? &parms.parms : NULL;
        CINIFile engine(pParms);
        engine.Initialize(pParms, kNoDevice, 0, NULL);
        testbed::ScopedRunLog log;
        DWORD dwReboot = 0;
        EXPECT_TRUE(engine.InstallINIFiles(folder.Path().c_str(), &dwReboot, NULL, 0));
        // The pass writes its decision back into the caller's parameters. With
        // DISABLE_INI_SETUP_UNINSTALL the bit is still set, although the uninstall step is not
        // entered.
        EXPECT_EQ((parms.parms.dwSetupConfig & RECORD_FOR_UNINSTALL) != 0, row.bRecordBit);
        EXPECT_EQ(log.Contains("ENTRY: KINIFile::SetupForUninstall"), row.bUninstallFile);
        EXPECT_EQ(log.Contains("ENTRY: KINIFile::SetupMSIAppModeUnInstall : pszInstallSection = TASKS"), row.bMSIMarks);
        EXPECT_EQ(log.Contains("ENTRY: KINIFile::SetAddRemoveEntrySize : pszInstallSection = TASKS"), row.bEntrySize);
        EXPECT_EQ(log.CountContaining("ENTRY: KINIFile::SetupUninstallAppWithDevice"), row.nBindings);
        if (row.nBindings != 0) {
            for (const char* root : {"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall",
                                     "SOFTWARE\\Wow6432Node\\Microsoft\\Windows\\CurrentVersion\\Uninstall"}) {
                EXPECT_TRUE(log.Contains(std::string("pszUninstallRoot = ") + root + ", pszDisplayName = Telvoric Tool"))
                    << root;
            }
        }
    }
}

// An application's files are recorded for its uninstall when the section the run's tag names
// writes an Add/Remove "UninstallString": that section, not always TASKS.
TEST(INIFilePipeline, AnApplicationIsRecordedByTheSectionItsTagRuns)
{
    testbed::TrackedTempSweep sweep;  // the custom step's work folders
    // The entry lies in the real uninstall list, so its name is unique to this run and the tree is
    // deleted after each row.
    const std::string entry = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\" +
                              testbed::UniqueName("TlvrRec");
    // This line and the next write to the same entry; only the value name differs. The bit must
    // follow UninstallString, and a DisplayName alone must not set it.
    const std::string line = "HKLM, \"" + entry + "\", UninstallString,, \"C:\\Tlvr\\Setup.exe -UA -ITLVREC\"";
    const std::string plain = "HKLM, \"" + entry + "\", DisplayName,, \"Telvoric Record\"";
    // The bit is expected when the section that runs holds the command. In the last row the tag
    // selects TLVAPP.OWN while the command stands in TASKS, so a check that looked at TASKS
    // regardless of the tag would set the bit wrongly.
    struct Row {
        const char* what;
        const char* pszTag;        // the run's section tag; NULL: TASKS
        std::string tasksLine;     // the line the TASKS section writes
        std::string ownLine;       // the line the application's own section writes
        bool bRecordBit;
    } rows[] = {
        {"TASKS writes the command", nullptr, line, plain, true},
        {"the tagged section writes the command", "TLVAPP.OWN", plain, line, true},
        {"only TASKS, which does not run, writes it", "TLVAPP.OWN", line, plain, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        testbed::IniFolder folder;
        folder.Add("app.ini", {{"Version", {"INI_ORDER = 1"}},
                               {"TASKS", {"AddReg = Tasks.Reg"}},
                               {"Tasks.Reg", {row.tasksLine}},
                               {"TLVAPP.OWN", {"AddReg = Own.Reg"}},
                               {"Own.Reg", {row.ownLine}}});
        Parms parms;
        parms.parms.dwMode = APP_MODE;
        // Names an absent device, so no device binding plays a part here.
        parms.parms.csPNPIDFromRQI = kNoDevice;
        CINIFile engine(&parms.parms);
        engine.Initialize(&parms.parms, kNoDevice, 0, NULL);
        DWORD dwReboot = 0;
        EXPECT_TRUE(engine.InstallINIFiles(folder.Path().c_str(), &dwReboot, row.pszTag, 0));
        EXPECT_EQ((parms.parms.dwSetupConfig & RECORD_FOR_UNINSTALL) != 0, row.bRecordBit);
        // The value may lie in the 32-bit or the 64-bit view, so both are cleared. The rows share
        // the entry, and a command left behind would still be there when the next row runs.
        for (const REGSAM view : {KEY_WOW64_32KEY, KEY_WOW64_64KEY})
            testbed::RawDeleteTree(HKEY_LOCAL_MACHINE, entry, view);
    }
}

// The facade folds the whole pass into one set of bits. A restart asked for by one installed file
// survives later files that do not ask, a rejected file adds nothing even with REBOOT = 1, and the
// result is 0 when no file was installed.
TEST(INIFilePipeline, FacadeAnswersInstalledAndRestart)
{
    testbed::TrackedTempSweep sweep;  // the custom step's work folders
    testbed::ScratchRegKey key;
    struct Row {
        const char* what;
        std::vector<std::vector<std::string>> files;  // the flag lines of each file, in INI_ORDER
        DWORD dwResult;
    } rows[] = {
        {"REBOOT = 1 in the only file", {{"REBOOT = 1"}}, INI_FILES_INSTALLED | INI_FILES_REBOOT},
        {"a file after a rebooting one", {{"REBOOT = 1"}, {}}, INI_FILES_INSTALLED | INI_FILES_REBOOT},
        {"a rebooting file after another", {{}, {"REBOOT = 1"}}, INI_FILES_INSTALLED | INI_FILES_REBOOT},
        {"no file asks", {{}, {}}, INI_FILES_INSTALLED},
        {"a rebooting file that is invalid", {{"REBOOT = 1", "PINI_FILE = 1"}, {}}, INI_FILES_INSTALLED},
        {"every file invalid", {{"PINI_FILE = 1", "REBOOT = 1"}, {"PINI_FILE = 1"}}, 0},
        {"no INI file", {}, 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        testbed::IniFolder folder;
        for (size_t i = 0; i < row.files.size(); ++i) {
            // One number serves as file name, value name and order: the first entry becomes
            // f1.ini, writes F1 and has INI_ORDER 1, so the rows run in the order they are
            // written.
            const std::string n = std::to_string(i + 1);
            folder.Add("f" + n + ".ini", ValueFile(key, "F" + n, n, row.files[i]));
        }
        Parms parms;
        CINIFile engine(&parms.parms);
        testbed::ScopedRunLog log;
        // This overload takes the device ID and starts the engine itself, so the test does not
        // call Initialize.
        EXPECT_EQ(engine.InstallINIFiles(kNoDevice, folder.Path().c_str(), NULL, NULL, 0), row.dwResult);
        EXPECT_TRUE(log.Contains("CINIFile::InstallINIFiles : dwRetVal = " + std::to_string(row.dwResult)));
    }
}

TEST(INIFilePipeline, FolderPassLeavesTheRebootAnswerAloneWhenItHasNothingToDo)
{
    testbed::ScratchRegKey key;
    testbed::IniFolder folder;
    // The file asks for a restart, so a run that wrongly went ahead would change dwReboot as well
    // as write V.
    folder.Add("setup.ini", ValueFile(key, "V", "1", {"REBOOT = 1"}));
    testbed::IniFolder empty;

    // An engine that was never initialised must refuse the folder before it touches the registry
    // or the answer, although the folder holds a valid file.
    CINIFile uninitialised;
    DWORD dwReboot = 7;
    EXPECT_FALSE(uninitialised.InstallINIFiles(folder.Path().c_str(), &dwReboot, NULL, 0));
    EXPECT_EQ(dwReboot, 7u);
    EXPECT_FALSE(HasValue(key.SubKey(), "V"));

    // This time the engine is started, without run parameters, and it is the folder that offers
    // nothing. dwReboot still holds the 7 from above.
    CINIFile engine;
    engine.Initialize(NULL, kNoDevice, 0, NULL);
    EXPECT_FALSE(engine.InstallINIFiles(empty.Path().c_str(), &dwReboot, NULL, 0));
    EXPECT_EQ(dwReboot, 7u);
}

// The steps run on one engine, and each depends on the state the earlier ones left. A flagless
// call gives FALSE at first but TRUE once the device has been re-enabled, so the engine remembers
// the re-enable and then answers without another change or wait.
TEST(INIFilePipeline, DeviceIsDisabledAndReEnabledOnlyWithTheFlag)
{
    StandInDevice device;
    ASSERT_TRUE(device.ok);
    testbed::FakeDeviceApi fake;
    testbed::FakeClock clock;
    CINIFile engine;
    engine.Initialize(NULL, device.hardwareId.c_str(), 0, NULL);
    const DEVINST dn = engine.GetDevInfoData().DevInst;
    ASSERT_NE(dn, 0u);
    struct Step {
        const char* what;
        DWORD dwFlags;
        BOOL bEnable;
        DWORD dwChangeError;
        BOOL bResult;
        // Being totals, these show a step that did nothing by repeating the previous row. The
        // failed change adds no sleep, while the disable and the re-enable add two each: 0, 2, 4,
        // 4.
        int nDisables, nEnables, nSleeps;  // totals after the step
    } steps[] = {
        {"without the flag", 0, FALSE, 0, FALSE, 0, 0, 0},
        {"the change fails", INI_FLAG_DISABLE_DEVICE, FALSE, ERROR_ACCESS_DENIED, FALSE, 0, 0, 0},
        {"disable", INI_FLAG_DISABLE_DEVICE, FALSE, 0, TRUE, 1, 0, 2},
        {"re-enable", INI_FLAG_DISABLE_DEVICE, TRUE, 0, TRUE, 1, 1, 4},
        {"after a re-enable: at once", 0, FALSE, 0, TRUE, 1, 1, 4},
        {"after a re-enable, with the flag: at once", INI_FLAG_DISABLE_DEVICE, FALSE, 0, TRUE, 1, 1, 4},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        // Set anew for each step, so the refusal of the second step does not carry over into the
        // disable that follows it.
        fake.dwChangeStateError = step.dwChangeError;
        EXPECT_EQ(engine.EnableDisableDevice(step.dwFlags, step.bEnable), step.bResult);
        EXPECT_EQ(fake.DeviceAt(dn).nDisables, step.nDisables);
        EXPECT_EQ(fake.DeviceAt(dn).nEnables, step.nEnables);
        EXPECT_EQ(clock.Sleeps(), step.nSleeps);
    }
}

// A file with REG_OPS_PATH in its Version section takes another way through the facade. The type
// test still applies, but PINI_FILE = 1 outside a PINI run, which stops an ordinary file, does not
// stop this one.
TEST(INIFilePipeline, RegistryOperationsFilesAreInstalledWithoutTheValidityTest)
{
    testbed::ScratchRegKey key;
    struct Row {
        const char* what;
        std::vector<std::string> flags;
        unsigned options;
        BOOL bResult;
    } rows[] = {
        {"valid", {}, 0, TRUE},
        {"failing the validity test", {"PINI_FILE = 1"}, 0, TRUE},
        {"failing the type test", {}, testbed::INI_FILE_UNTYPED, FALSE},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        const std::string name = testbed::UniqueName("Ops");
        std::vector<testbed::IniSection> sections = ValueFile(key, name, "1", row.flags);
        // Index 0 is the Version section that ValueFile puts first.
        sections[0].lines.push_back("REG_OPS_PATH = ops");
        testbed::IniFolder folder;
        const std::string ini = folder.Add("regops.ini", sections, row.options);
        Parms parms;
        CINIFile engine(&parms.parms);
        testbed::ScopedRunLog log;
        // This overload takes a device ID and answers with a BOOL, not with the INI_PIPELINE_
        // values of the overload used for ordinary files.
        EXPECT_EQ(engine.InstallSingleINIFile(kNoDevice, ini.c_str()), row.bResult);
        EXPECT_EQ(HasValue(key.SubKey(), name), row.bResult != FALSE);
        EXPECT_TRUE(log.Contains("CINIFile::InstallRegOpsINIFile : bRetVal = " + std::to_string(row.bResult)));
        // Shows that the validity test is not run at all, rather than run and its result ignored.
        EXPECT_FALSE(log.Contains("ENTRY: KINIFile::IsValidINIFile"));
    }
}

// Each row calls one facade method on a fresh engine and checks in the log that the engine was
// started once, for the right device, before the operation was entered. What the operations
// achieve is mostly left to other tests; the folder here has no INI files.
TEST(INIFilePipeline, FacadeMethodsStartTheEngineForTheirDeviceThenRunOneOperation)
{
    testbed::IniFolder folder;
    const std::string path = folder.Path();
    Parms parms;
    const std::string device = kNoDevice;
    const std::string init = "KINIFile::Initialize : pszDeviceID = ";
    // The calls capture the locals above by reference, so path, device and parms must be declared
    // before the rows and outlive the loop. The flags of the uninstall replay appear in the log in
    // decimal: 33554432 is 0x02000000.
    struct Row {
        const char* what;
        std::function<void(CINIFile&)> call;
        std::string initialised;              // the device ID the engine starts with
        std::vector<std::string> operations;  // ENTRY texts after the start, in order
    } rows[] = {
        {"firmware directives",
         [&](CINIFile& e) { EXPECT_FALSE(e.InstallDirectiveUpgradeFW(device.c_str(), path.c_str(), NULL, "TASKS")); },
         device, {"KINIFile::InstallDirectiveUpgradeFW : pszINIPath = " + path}},
        {"uninstall replay, the device need not be present",
         [&](CINIFile& e) { e.UninstallINIFiles(device.c_str(), INI_INIT_ANY_DEVICE, NULL); },
         device, {"KINIFile::UninstallINIFiles : dwFlags = 33554432"}},
        {"progress icons", [&](CINIFile& e) { e.SetupProgBarIcons(device.c_str(), NULL); }, device,
         {"KINIFile::SetupProgBarIcons"}},
        {"MSI application-mode uninstall, both roots", [&](CINIFile& e) { EXPECT_TRUE(e.UninstallMSIApps()); },
         INI_DEVICE_ID_MSI_APP_UNINSTALL,
         {"KINIFile::UninstallMSIAppMode : pszUninstallRoot = SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall",
          "KINIFile::UninstallMSIAppMode : pszUninstallRoot = "
          "SOFTWARE\\Wow6432Node\\Microsoft\\Windows\\CurrentVersion\\Uninstall"}},
        {"application lines for the device",
         [&](CINIFile& e) {
             // The list is needed for the call but not examined; the row is about the device ID
             // and folder handed on.
             CList<INSTALL_APP_INFO> list;
             e.GetAllInstallAppSectionInfo(CString(device.c_str()), CString(path.c_str()), &list);
         },
         device, {"KINIFile::GetAllInstallAppSectionInfo : csINIFolder = " + path}},
        {"application lines of a folder: no device",
         [&](CINIFile& e) {
             // The overload without a device ID must still start the engine, with
             // INI_DEVICE_ID_NONE in its place.
             CList<INSTALL_APP_INFO> list;
             e.GetAllInstallAppSectionInfo(CString(path.c_str()), &list);
         },
         INI_DEVICE_ID_NONE, {"KINIFile::GetAllInstallAppSectionInfo : csINIFolder = " + path}},
        {"install criteria with the given parameters",
         [&](CINIFile& e) { e.IsInstallCriteriaMet(&parms.parms, CString(device.c_str()), CString(path.c_str())); },
         device, {"KINIFile::IsAbortDeviceInstallIfFailureCase : csInstallPath = " + path}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        CINIFile engine;
        testbed::ScopedRunLog log;
        row.call(engine);
        const std::vector<std::string> texts = log.Texts();
        // The start must be found first, because its index is the lower bound for the operations
        // that follow.
        int nLast = EntryIndex(texts, init + row.initialised);
        EXPECT_GE(nLast, 0) << "the engine starts for " << row.initialised;
        for (const std::string& operation : row.operations) {
            const int n = EntryIndex(texts, operation);
            EXPECT_GT(n, nLast) << operation;
            nLast = n;
        }
        // Counts starts for any device, so a second start inside the same call fails even if it
        // names another one. The MSI row enters two operations on its single start.
        EXPECT_EQ(log.CountContaining("ENTRY: " + init), 1);
    }
}

// The fake clock records the wait, so the one-second pause can be checked exactly. No Initialize
// entry may appear, since the refresh needs neither a device nor run parameters.
TEST(INIFilePipeline, AddRemoveRefreshWaitsThroughTheClockAndStartsNoEngine)
{
    testbed::FakeClock clock;
    CINIFile engine;
    testbed::ScopedRunLog log;
    engine.RefreshAddRemovePrograms();
    EXPECT_EQ(clock.Sleeps(), 1);
    EXPECT_EQ(clock.SleptMs(), 1000u);
    EXPECT_FALSE(log.Contains("ENTRY: KINIFile::Initialize"));
}
