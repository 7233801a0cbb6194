// The application uninstall ("-UA" with an identifier) and the removal of the InstallInf record's
// packages: which branch runs, the application's recorded install section and its key, the result
// bits the INI pass hands over, and the record that stays until its packages are really gone
// (pnputil's answer and the OEM INF's absence both count). The runs delete the saved install
// record and look for the maker's installed device machine-wide: they run in a prefix of their own.
#include "foundation/regops/RegOpsPathsRecord.h"
#include "foundation/registry/RegistryViews.h"
#include "foundation/setup/RetValBits.h"
#include "foundation/setup/SetupBits.h"
#include "foundation/setup/UninstallerRecords.h"
#include "setupfile/directives/DirectiveCodes.h"
#include "testbed/FakeProcessBitness.h"
#include "testbed/IniFolder.h"
#include "testbed/ProgramFilesStandIn.h"
#include "testbed/OemInfRecords.h"
#include "testbed/RawRegistry.h"
#include "testbed/RunLog.h"
#include "testbed/SharedStateLock.h"
#include "testbed/TestBed.h"
#include "testbed/TestPrograms.h"
#include "testbed/ToolStandIns.h"
#include "testbed/TrackedTempSweep.h"
#include "tests/uninstall/devicelist/UninstallBed.h"
#include "uninstall/run/CUninstall.h"
#include "uninstall/run/InstallInfEntries.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

const REGSAM kRecordView = GetInstallInfRecordView();

std::string AppIniParmsKey(const std::string& id)
{
    return "Software\\YOR\\" + id + "\\IniParms";
}

// An application engine on parameters of its own: "-UA -I<id>" from an empty setup folder.
struct AppRun {
    explicit AppRun(const std::string& id)
    {
        sp.dwMode = UNINSTALL_MODE | UNINSTALL_APP_MODE;
        sp.csUninstallDeviceID = id.c_str();
        lstrcpyA(sp.szSetupSrcDir, (folder.PathWithBackslash()).c_str());
        uninstall.Initialize(&sp);
        sp.pUninstall = &uninstall;
    }
    testbed::TrackedTempSweep sweep;
    testbed::IniFolder folder;
    SETUP_PARMS sp;
    CUninstall uninstall;
};

struct BranchRow {
    const char* pszName;
    std::string id;
    DWORD dwMSI;
    bool bRecordSection;      // an "InstallSection" under the identifier's IniParms key
    BOOL nRetVal;
    bool bPassRuns;           // the application's own pass (registry phases and INI pass)
    const char* pszSection;   // the section the pass runs
    bool bKeyGone;
    // The view the record lies in: the program's own, or where the package's setup-file lines
    // land (a setup INI file's AddReg line writes it), in this program or in the 64-bit installer
    // the install was handed over to.
    enum class RecordIn { OwnView, LinesView, HandOverView } recordIn = RecordIn::OwnView;
};

TEST(UninstallApp, TheBranchTakenAndTheRecordedInstallSection)
{
    if (!testbed::RunsInPrefix(testbed::APPS_PREFIX))
        GTEST_SKIP() << "machine-wide: runs in " << testbed::APPS_PREFIX << " only";
    // As the 32-bit program on 64-bit Windows, whose own reach is the 32-bit view.
    testbed::FakeProcessBitness as32BitOn64Bit(true);
    testbed::SharedStateLock records("InstallInfRecords");
    testbed::SharedStateLock makerDevices("TlvrHDAudioDevices");
    const std::string pid = std::to_string(GetCurrentProcessId());
    const BranchRow rows[] = {
        {"a recorded install section", "TLVAPPA" + pid, 0, true, 1, true, "SECTION.TLVAPP", true},
        {"no record: TASKS", "TLVAPPB" + pid, 0, false, 1, true, "TASKS", true},
        {"an identifier with a backslash reads no key", "TLVAPPC" + pid + "\\IniParmsX", 0, true, 1, true, "TASKS", false},
        {"the MSI switch bypasses every step", "TLVAPPD" + pid, FOR_MSI_APP_MODE_UNINSTALL, true, 1, false, nullptr, false},
        {"only the other MSI switch changes nothing", "TLVAPPE" + pid, MSI_APP_MODE_UNINSTALL, true, 1, true,
         "SECTION.TLVAPP", true},
        {"a comma list nobody uninstalls", "TLVAPPF" + pid + ",TLVAPPG" + pid, 0, true, 0, false, nullptr, false},
        {"IINF without the maker's device", "IINF", 0, false, 0, false, nullptr, false},
        {"a section the package's setup INI file recorded", "TLVAPPH" + pid, 0, true, 1, true, "SECTION.TLVAPP", true,
         BranchRow::RecordIn::LinesView},
        {"a section recorded by the 64-bit installer's lines, after a hand-over", "TLVAPPI" + pid, 0, true, 1, true,
         "SECTION.TLVAPP", true, BranchRow::RecordIn::HandOverView},
    };
    testbed::ScratchRegKey scratch;
    const std::string appKey = scratch.SubKey() + "\\App";
    for (const BranchRow& row : rows) {
        testbed::ScopedRunLog log;
        testbed::RawDeleteTree(HKEY_LOCAL_MACHINE, INSTALL_INF_RECORD_KEY, kRecordView);
        ASSERT_TRUE(testbed::RawSetValue(HKEY_LOCAL_MACHINE, INSTALL_INF_RECORD_KEY, kRecordView, "TlvNone.inf", REG_SZ,
                                         std::string("1")));
        const std::string keyId = row.id.substr(0, row.id.find(','));
        const std::string key = AppIniParmsKey(keyId);
        const REGSAM recordView = row.recordIn == BranchRow::RecordIn::LinesView      ? GetSetupFileLinesView()
                                  : row.recordIn == BranchRow::RecordIn::HandOverView ? GetHandOverLinesView()
                                                                                      : kRecordView;
        if (row.bRecordSection)
            ASSERT_TRUE(testbed::RawSetValue(HKEY_LOCAL_MACHINE, key, recordView, "InstallSection", REG_SZ,
                                             std::string("SECTION.TLVAPP")));
        AppRun run(row.id);
        run.sp.dwMSIAppModeUninstall = row.dwMSI;
        // The application's setup INI file, in a folder below Program Files as an installed one
        // is: each section takes back a value of its own, so the value gone shows the section
        // that really ran.
        testbed::ScratchProgramFiles programFiles(run.folder.Path().substr(0, run.folder.Path().rfind('\\')));
        for (const char* pszValue : {"ByTasks", "BySection"})
            ASSERT_TRUE(testbed::RawSetValue(HKEY_LOCAL_MACHINE, appKey, 0, pszValue, REG_SZ, std::string("x")));
        run.folder.Add("app.ini", {{"Version", {"INI_ORDER = 1"}},
                                   {"TASKS", {"DelReg = Tasks.Del"}},
                                   {"Tasks.Del", {"HKLM,\"" + appKey + "\",ByTasks"}},
                                   {"SECTION.TLVAPP", {"DelReg = Section.Del"}},
                                   {"Section.Del", {"HKLM,\"" + appKey + "\",BySection"}}});
        const BOOL nRetVal = run.uninstall.UninstallApp(&run.sp);
        EXPECT_EQ(nRetVal, row.nRetVal) << row.pszName;
        EXPECT_EQ(log.Contains("ENTRY: CUninstall :: UninstallAppSections"), row.bPassRuns) << row.pszName;
        EXPECT_EQ(log.Contains("ENTRY: CUninstallRegOps::ProcessRegOpsDefinedParms : dwPhase = 80000004"),
                  row.bPassRuns && row.id.find('\\') == std::string::npos)
            << row.pszName;
        EXPECT_EQ(log.Contains("ENTRY: CUninstall :: DeleteSavedInstallInfo"), row.bPassRuns) << row.pszName;
        if (row.pszSection != nullptr)
            EXPECT_TRUE(log.Contains(std::string("the install section : ") + row.pszSection)) << row.pszName;
        const std::string section = row.pszSection != nullptr ? row.pszSection : "";
        std::string left;
        EXPECT_EQ(!testbed::RawGetString(HKEY_LOCAL_MACHINE, appKey, 0, "BySection", left), section == "SECTION.TLVAPP")
            << row.pszName << ": the recorded section's DelReg line";
        EXPECT_EQ(!testbed::RawGetString(HKEY_LOCAL_MACHINE, appKey, 0, "ByTasks", left), section == "TASKS")
            << row.pszName << ": the TASKS section's DelReg line";
        if (row.bRecordSection)
            EXPECT_EQ(!testbed::RawKeyExists(HKEY_LOCAL_MACHINE, key, recordView), row.bKeyGone) << row.pszName;
        if (row.id.find('\\') != std::string::npos)
            EXPECT_TRUE(log.Contains("is no key name")) << row.pszName;
        // Only "IINF" reads the InstallInf record, and without the device nothing of it goes.
        EXPECT_TRUE(testbed::RawKeyExists(HKEY_LOCAL_MACHINE, INSTALL_INF_RECORD_KEY, kRecordView)) << row.pszName;
        for (const REGSAM view : {KEY_WOW64_32KEY, KEY_WOW64_64KEY})
            testbed::RawDeleteTree(HKEY_LOCAL_MACHINE, "Software\\YOR\\" + keyId.substr(0, keyId.find('\\')), view);
    }
    testbed::RawDeleteTree(HKEY_LOCAL_MACHINE, INSTALL_INF_RECORD_KEY, kRecordView);
}

// A setup INI file of the application whose install section runs on uninstall, with the flag
// words that the run takes over as its own bits.
TEST(UninstallApp, TheINIPassResultBitsBecomeTheRunsBits)
{
    if (!testbed::RunsInPrefix(testbed::APPS_PREFIX))
        GTEST_SKIP() << "machine-wide: runs in " << testbed::APPS_PREFIX << " only";
    const struct {
        const char* pszName;
        std::vector<std::string> flags;
        BOOL nRetVal;
        ULONGLONG ullSet;
        ULONGLONG ullNotSet;
    } rows[] = {
        {"a section ran", {}, 1, 0, REFRESH_CONTROL_PANEL | ENGINE_FLAG_16 | CFG_DRH | REBOOT_REQUIRED},
        {"REFRESH_CPANEL", {"REFRESH_CPANEL = 1"}, 1, REFRESH_CONTROL_PANEL, ENGINE_FLAG_16 | REBOOT_REQUIRED},
        {"REFRESH_DESKTOP", {"REFRESH_DESKTOP = 1"}, 1, ENGINE_FLAG_16, REFRESH_CONTROL_PANEL | REBOOT_REQUIRED},
    };
    const std::string pid = std::to_string(GetCurrentProcessId());
    testbed::ScratchRegKey scratch;
    for (const auto& row : rows) {
        testbed::ScopedRunLog log;
        AppRun run("TLVAPPR" + pid);
        // The application's folder lies below Program Files, as an installed one does: only there
        // are its setup INI files replayed.
        testbed::ScratchProgramFiles programFiles(run.folder.Path().substr(0, run.folder.Path().rfind('\\')));
        ASSERT_TRUE(testbed::RawSetValue(HKEY_LOCAL_MACHINE, scratch.SubKey() + "\\App", 0, "Left", REG_SZ, std::string("x")));
        std::vector<testbed::IniSection> sections = {{"Version", {"INI_ORDER = 1"}},
                                                     {"TASKS", {"DelReg = Tasks.Del"}},
                                                     {"Tasks.Del", {"HKLM,\"" + scratch.SubKey() + "\\App\",Left"}}};
        if (!row.flags.empty())
            sections.push_back({"FLAGS", row.flags});
        run.folder.Add("app.ini", sections);
        EXPECT_EQ(run.uninstall.UninstallApp(&run.sp), row.nRetVal) << row.pszName;
        EXPECT_EQ(run.sp.dwSetupConfig & row.ullSet, row.ullSet) << row.pszName;
        EXPECT_EQ(run.sp.dwSetupConfig & row.ullNotSet, 0u) << row.pszName;
        std::string left;
        EXPECT_FALSE(testbed::RawGetString(HKEY_LOCAL_MACHINE, scratch.SubKey() + "\\App", 0, "Left", left))
            << row.pszName << ": the section's DelReg line ran";
    }
}

// The pass's device ID: the co-installer's device (what "PNPID_FROM_RQI" named after its first
// backslash) when given, else the "I" value; the "INI" value's application identifier is never
// it, and the identifier that names the application's keys stays the "I" value.
TEST(UninstallApp, ThePassesDeviceIDIsTheCoInstallersDeviceElseI)
{
    if (!testbed::RunsInPrefix(testbed::APPS_PREFIX))
        GTEST_SKIP() << "machine-wide: runs in " << testbed::APPS_PREFIX << " only";
    const std::string pid = std::to_string(GetCurrentProcessId());
    const std::string device = "FUNC_01&VEN_7E2D&DEV_0B55&SUBSYS_7E2D00C1\4&" + pid + "&0&0001";
    const struct {
        const char* pszName;
        std::string coInstallers;
        std::string ini;
        std::string expected;
    } rows[] = {
        {"the co-installer's device before the INI identifier", device, "TLVAPPINI" + pid, device},
        {"the co-installer's device", device, "", device},
        {"the I value before the INI identifier", "", "TLVAPPINI" + pid, "TLVAPPI" + pid},
        {"a blank co-installer's device", "  ", "TLVAPPINI" + pid, "TLVAPPI" + pid},
        {"the I value", "", "", "TLVAPPI" + pid},
    };
    for (const auto& row : rows) {
        testbed::ScopedRunLog log;
        AppRun run("TLVAPPI" + pid);
        testbed::ScratchProgramFiles programFiles(run.folder.Path().substr(0, run.folder.Path().rfind('\\')));
        run.folder.Add("app.ini", {{"Version", {"INI_ORDER = 1"}}, {"TASKS", {}}});
        run.sp.csPNPIDFromRQITail = row.coInstallers.c_str();
        run.sp.sINIFileParms.csAltUninstallerCmdLine = row.ini.c_str();
        run.uninstall.UninstallApp(&run.sp);
        EXPECT_TRUE(log.Contains("CINIFile::UninstallINIFiles : pszDeviceID= " + row.expected)) << row.pszName;
        EXPECT_EQ(1, log.CountContaining("ENTRY: CINIFile::UninstallINIFiles : pszDeviceID=")) << row.pszName;
        EXPECT_TRUE(log.Contains("ENTRY: CUninstall :: UninstallAppSections : TLVAPPI" + pid)) << row.pszName;
    }
}

// "-UA" in the program's copy that stands in for one in a folder a user can write: the copy's own
// folder holds no setup INI file, so the application's pass would replay nothing; it keeps the
// install section, the list root with its record and the saved record for the installed
// program's uninstall, and the run fails unless a branch of it (the comma list's uninstallers, the
// InstallInf packages) took something back. In place, or with a setup INI file, the pass runs.
TEST(UninstallApp, InAStandInCopyNothingGoesWithoutTheINIFiles)
{
    if (!testbed::RunsInPrefix(testbed::APPS_PREFIX))
        GTEST_SKIP() << "machine-wide: runs in " << testbed::APPS_PREFIX << " only";
    testbed::SharedStateLock records("InstallInfRecords");
    testbed::SharedStateLock makerDevices("TlvrHDAudioDevices");
    const std::string pid = std::to_string(GetCurrentProcessId());
    const struct {
        const char* pszName;
        std::string id;
        bool bStandIn;
        bool bSetupFile;   // the run's folder holds the application's setup INI file
        bool bKept;        // the install section, the list root, its record and the saved record
        BOOL nRetVal;
        bool bFailed;      // the run's result has RETVAL_FAILURE
    } rows[] = {
        {"a stand-in copy", "TLVSTANDA" + pid, true, false, true, 0, true},
        {"a stand-in copy, a comma list nobody uninstalls", "TLVSTANDB" + pid + ",TLVSTANDC" + pid, true, false, true,
         0, true},
        {"a stand-in copy, IINF without the maker's device", "IINF", true, false, true, 0, true},
        {"a stand-in copy whose folder holds the setup INI file", "TLVSTANDD" + pid, true, true, false, 1, false},
        {"in place", "TLVSTANDE" + pid, false, false, false, 0, false},
    };
    // The program the copy stands in for, in a folder a user can write.
    testbed::ScratchFolder typedFolder("untyped");
    const std::string typed = typedFolder / "Setup.exe";
    for (const auto& row : rows) {
        testbed::ScopedRunLog log;
        const std::string keyId = row.id.substr(0, row.id.find(','));
        const std::string key = AppIniParmsKey(keyId);
        ASSERT_TRUE(testbed::RawSetValue(HKEY_LOCAL_MACHINE, key, kRecordView, "InstallSection", REG_SZ,
                                         std::string("SECTION.TLVAPP")));
        testbed::ScratchRegKey root(GetSetupFileLinesView());
        ASSERT_TRUE(testbed::RawSetValue(HKEY_LOCAL_MACHINE, root.SubKey(), root.View(), "Kept", REG_SZ, std::string("x")));
        ASSERT_TRUE(WriteRegOpsPathsRecord(keyId.c_str(), root.SubKey().c_str()));
        const std::string listRecord = RegOpsPathsRecordKey(keyId.c_str()).GetString();
        const std::string parmsKey = "Software\\" + testbed::UniqueName("TlvrStandIn");
        ASSERT_TRUE(testbed::RawSetValue(HKEY_LOCAL_MACHINE, parmsKey, GetSavedInstallRecordView(),
                                         SAVED_ORIGINAL_CMDLINE_VALUE, REG_SZ, std::string("-S")));
        AppRun run(row.id);
        testbed::ScratchProgramFiles programFiles(run.folder.Path().substr(0, run.folder.Path().rfind('\\')));
        testbed::ScratchRegKey appKey;
        if (row.bSetupFile)
            run.folder.Add("app.ini", {{"Version", {"INI_ORDER = 1"}},
                                       {"SECTION.TLVAPP", {"DelReg = Section.Del"}},
                                       {"Section.Del", {"HKLM,\"" + appKey.SubKey() + "\",Gone"}}});
        if (row.bStandIn)
            run.sp.csStandInFor = typed.c_str();
        run.sp.hRootMutex = GetCurrentProcess();
        lstrcpyA(run.sp.szParmsRegKey, parmsKey.c_str());

        EXPECT_EQ(run.uninstall.UninstallApp(&run.sp), row.nRetVal) << row.pszName;

        std::string left;
        EXPECT_EQ(row.bKept, testbed::RawGetString(HKEY_LOCAL_MACHINE, key, kRecordView, "InstallSection", left))
            << row.pszName << ": the install section";
        EXPECT_EQ(row.bKept, testbed::RawKeyExists(HKEY_LOCAL_MACHINE, root.SubKey(), root.View()))
            << row.pszName << ": the list root";
        EXPECT_EQ(row.bKept, testbed::RawKeyExists(HKEY_LOCAL_MACHINE, listRecord, GetRegOpsPathsRecordView()))
            << row.pszName << ": the list root's record";
        EXPECT_EQ(row.bKept, testbed::RawGetString(HKEY_LOCAL_MACHINE, parmsKey, GetSavedInstallRecordView(),
                                                   SAVED_ORIGINAL_CMDLINE_VALUE, left))
            << row.pszName << ": the saved record";
        EXPECT_EQ(row.bFailed, (run.sp.nRetVal & RETVAL_FAILURE) != 0) << row.pszName;
        const bool bRefused = row.bStandIn && !row.bSetupFile && row.id != "IINF" && row.id.find(',') == std::string::npos;
        EXPECT_EQ(bRefused, log.Contains("this run stands in for " + typed + ", in a folder a user can write"))
            << row.pszName;
        for (const REGSAM view : {KEY_WOW64_32KEY, KEY_WOW64_64KEY})
            testbed::RawDeleteTree(HKEY_LOCAL_MACHINE, "Software\\YOR\\" + keyId, view);
        testbed::RawDeleteTree(HKEY_LOCAL_MACHINE, parmsKey, GetSavedInstallRecordView());
    }
}

// ---- The InstallInf record's packages ----

const char* const kMakerDevice = "HDAUDIO\\FUNC_01&VEN_7E2D&DEV_0B55&SUBSYS_7E2D00C1";

// The record, the maker's HD Audio device, an Extension INF of this bed in the store with its OEM
// copy in the INF folder, pnputil's stand-in and the "IINF" Add/Remove entry.
class DirectiveBed {
public:
    DirectiveBed()
    {
        testbed::RawDeleteTree(HKEY_LOCAL_MACHINE, INSTALL_INF_RECORD_KEY, kRecordView);
        testbed::RawDeleteTree(HKEY_LOCAL_MACHINE, INSTALL_INF_OEM_PARENT_KEY, kRecordView);
        testbed::RawDeleteTree(HKEY_LOCAL_MACHINE, INSTALL_INF_ADD_REMOVE_KEY, kRecordView);
        EXPECT_TRUE(testbed::InstallToolStandIn("pnputil.exe"));
        testbed::RawSetValue(HKEY_LOCAL_MACHINE, INSTALL_INF_ADD_REMOVE_KEY, kRecordView, "DisplayName", REG_SZ,
                             std::string("Telvoric INF packages"));
    }
    ~DirectiveBed()
    {
        testbed::RawDeleteTree(HKEY_LOCAL_MACHINE, INSTALL_INF_RECORD_KEY, kRecordView);
        testbed::RawDeleteTree(HKEY_LOCAL_MACHINE, INSTALL_INF_OEM_PARENT_KEY, kRecordView);
        testbed::RawDeleteTree(HKEY_LOCAL_MACHINE, INSTALL_INF_ADD_REMOVE_KEY, kRecordView);
        for (const std::string& path : m_numbered)
            DeleteFileA(path.c_str());
    }
    void Record(const std::string& name, const std::string& number)
    {
        ASSERT_TRUE(testbed::RawSetValue(HKEY_LOCAL_MACHINE, INSTALL_INF_RECORD_KEY, kRecordView, name, REG_SZ, number));
    }
    bool Recorded(const std::string& name)
    {
        std::string data;
        return testbed::RawGetString(HKEY_LOCAL_MACHINE, INSTALL_INF_RECORD_KEY, kRecordView, name, data);
    }
    // The install's record of the OEM INF it made: named by the OEM INF's path, with its identity
    // (a missing file's value holds the path alone).
    void RecordOem(const std::string& oemInf)
    {
        ASSERT_TRUE(testbed::RecordOemInfWithIdentity(oemInf, "") || testbed::RecordOemInfWithoutIdentity(oemInf));
    }
    bool OemRecorded(const std::string& oemInf) { return testbed::OemInfRecorded(oemInf); }
    bool RecordKeyThere() { return testbed::RawKeyExists(HKEY_LOCAL_MACHINE, INSTALL_INF_RECORD_KEY, kRecordView); }
    bool EntryThere() { return testbed::RawKeyExists(HKEY_LOCAL_MACHINE, INSTALL_INF_ADD_REMOVE_KEY, kRecordView); }
    // An Extension INF of the bed: its store copy and its OEM copy; the OEM copy's path.
    std::string Package(const std::string& infName)
    {
        const std::string text = StoredPackageText(infName);
        return bed.OemInf(infName, text);
    }

    // The same, its OEM copy under the name Windows gives one, "OEM<n>.INF" (the number free in
    // the INF folder), as the install's record of the OEM INFs names only such files.
    std::string NumberedPackage(const std::string& infName) { return NumberedOem(StoredPackageText(infName)); }

    // An OEM copy of the text under a free "OEM<n>.INF" name; its path, upper case.
    std::string NumberedOem(const std::string& text)
    {
        for (unsigned n = 9000 + GetCurrentProcessId() % 500;; ++n) {
            const std::string path = testbed::WindowsFolder() + "\\INF\\OEM" + std::to_string(n) + ".INF";
            if (testbed::FileExists(path))
                continue;
            testbed::WriteTextFile(path, text);
            m_numbered.push_back(path);
            std::string upper = path;
            for (char& c : upper)
                c = static_cast<char>(toupper(static_cast<unsigned char>(c)));
            return upper;
        }
    }

    testbed::SharedStateLock records{"InstallInfRecords"};
    testbed::SharedStateLock makerDevices{"TlvrHDAudioDevices"};
    uninstalltest::UninstallBed bed;

private:
    // The package's store copy; its text, which is its own: the OEM INF is found by that text.
    std::string StoredPackageText(const std::string& infName)
    {
        const std::string text = bed.Text(uninstalltest::InfSpec("Extension", {{"Telvoric extension", kMakerDevice}},
                                                                 "\r\n; " + infName + "\r\n"));
        bed.StoreInf(infName, infName, text);
        return text;
    }

    std::vector<std::string> m_numbered;
};

std::vector<std::string> PnPUtilDeletions(const testbed::ToolRecord& record)
{
    std::vector<std::string> names;
    for (const std::string& line : record.Lines()) {
        const size_t at = line.find("-f -d ");
        names.push_back(at == std::string::npos ? "?" + line : line.substr(at + 6));
    }
    return names;
}

TEST(UninstallInstallInf, WithoutTheMakersDeviceNothingIsTouched)
{
    if (!testbed::RunsInPrefix(testbed::APPS_PREFIX))
        GTEST_SKIP() << "machine-wide: runs in " << testbed::APPS_PREFIX << " only";
    DirectiveBed d;
    const std::string oem = d.Package(d.bed.InfName("EXT"));
    d.Record("HDAUDIO," + d.bed.InfName("EXT"), "101");
    testbed::ScratchFolder scratch("iinf");
    testbed::ToolRecord record(scratch / "pnputil.txt");
    AppRun run(INSTALL_INF_APP_ID);
    EXPECT_EQ(run.uninstall.UninstallApp(&run.sp), 0);
    EXPECT_TRUE(record.Lines().empty());
    EXPECT_TRUE(testbed::FileExists(oem));
    EXPECT_TRUE(d.Recorded("HDAUDIO," + d.bed.InfName("EXT")));
    EXPECT_TRUE(d.EntryThere());
}

struct PackageRow {
    const char* pszName;
    const char* pszExit;      // pnputil's exit code
    bool bNoEffect;           // pnputil answers without removing the OEM INF
    BOOL nRetVal;
    bool bGone;               // OEM INF, record and "IINF" entry gone
    bool bReboot;
};

TEST(UninstallInstallInf, PnPUtilsAnswerAndTheOEMINFsAbsenceDecide)
{
    if (!testbed::RunsInPrefix(testbed::APPS_PREFIX))
        GTEST_SKIP() << "machine-wide: runs in " << testbed::APPS_PREFIX << " only";
    const PackageRow rows[] = {
        {"removed", "0", false, 1, true, false},
        {"removed, restart to come", "3010", false, 1, true, true},
        {"pnputil failed", "5", true, 0, false, false},
        {"pnputil answered 0 but left the package", "0", true, 0, false, false},
    };
    for (const PackageRow& row : rows) {
        DirectiveBed d;
        ASSERT_FALSE(d.bed.devices.Add({std::string(kMakerDevice) + "&REV_1001", kMakerDevice}).empty());
        const std::string name = d.bed.InfName("EXT");
        const std::string oem = d.Package(name);
        d.Record("HDAUDIO," + name, "102");
        testbed::ScratchFolder scratch("iinf");
        testbed::ToolRecord record(scratch / "pnputil.txt");
        testbed::ScopedToolExit exit(row.pszExit);
        std::unique_ptr<testbed::ScopedToolNoEffect> noEffect(row.bNoEffect ? new testbed::ScopedToolNoEffect : nullptr);
        testbed::ScopedRunLog log;
        AppRun run(INSTALL_INF_APP_ID);
        run.sp.csUninstallClassType = "KEEP";
        const BOOL nRetVal = run.uninstall.UninstallApp(&run.sp);
        const std::string oemName = oem.substr(oem.rfind('\\') + 1);
        EXPECT_EQ(PnPUtilDeletions(record), std::vector<std::string>{oemName}) << row.pszName;
        EXPECT_EQ(record.Lines().empty() ? std::string() : record.Lines()[0].substr(0, 1), "\"")
            << row.pszName << ": pnputil by its quoted full path";
        // No section of the application ran: the packages' removal is the result.
        EXPECT_EQ(nRetVal, row.nRetVal) << row.pszName;
        EXPECT_EQ(!testbed::FileExists(oem), row.bGone) << row.pszName;
        EXPECT_EQ(!d.Recorded("HDAUDIO," + name), row.bGone) << row.pszName;
        EXPECT_EQ(!d.RecordKeyThere(), row.bGone) << row.pszName;
        EXPECT_EQ(!d.EntryThere(), row.bGone) << row.pszName;
        EXPECT_EQ((run.sp.dwSetupConfig & REBOOT_REQUIRED) != 0, row.bReboot) << row.pszName;
        // The fields the entries were described with are the run's again; the identifier too.
        EXPECT_STREQ(run.sp.csUninstallClassType.GetString(), "KEEP") << row.pszName;
        EXPECT_STREQ(run.sp.csUninstallDeviceID.GetString(), INSTALL_INF_APP_ID) << row.pszName;
        EXPECT_FALSE(run.sp.dwMode & INSTALL_INF_DIRECTIVE_MODE) << row.pszName;
        EXPECT_EQ(log.Contains("the install section : TASKS"), row.bGone) << row.pszName;
    }
}

struct OemRecordRow {
    const char* pszName;
    bool bOtherPackage;  // the record also names the OEM INF of a package the InstallInf record lacks
    bool bNoEffect;      // pnputil answers without removing the OEM INF
    bool bForeign;       // the record also names a missing "oem<n>.inf" outside the INF folder
};

TEST(UninstallInstallInf, TheRecordOfEachRemovedOEMINFGoesWithIt)
{
    if (!testbed::RunsInPrefix(testbed::APPS_PREFIX))
        GTEST_SKIP() << "machine-wide: runs in " << testbed::APPS_PREFIX << " only";
    const OemRecordRow rows[] = {
        {"the only package: its value and the record's keys go", false, false, false},
        {"another package's value and the keys stay", true, false, false},
        {"pnputil left the package: its value stays", false, true, false},
        {"a path outside the INF folder is left alone", false, false, true},
    };
    for (const OemRecordRow& row : rows) {
        DirectiveBed d;
        ASSERT_FALSE(d.bed.devices.Add({std::string(kMakerDevice) + "&REV_1001", kMakerDevice}).empty());
        const std::string name = d.bed.InfName("EXT");
        const std::string oem = d.NumberedPackage(name);
        d.Record("HDAUDIO," + name, "102");
        d.RecordOem(oem);
        const std::string other = row.bOtherPackage ? d.NumberedPackage(d.bed.InfName("OTHER")) : std::string();
        if (row.bOtherPackage)
            d.RecordOem(other);
        const std::string foreign = testbed::WindowsFolder() + "\\Temp\\OEM9" + std::to_string(GetCurrentProcessId()) + ".INF";
        if (row.bForeign)
            d.RecordOem(foreign);
        testbed::ScratchFolder scratch("iinf");
        testbed::ToolRecord record(scratch / "pnputil.txt");
        std::unique_ptr<testbed::ScopedToolNoEffect> noEffect(row.bNoEffect ? new testbed::ScopedToolNoEffect : nullptr);
        AppRun run(INSTALL_INF_APP_ID);
        run.uninstall.UninstallInstallInfDirective();
        ASSERT_EQ(!testbed::FileExists(oem), !row.bNoEffect) << row.pszName;
        EXPECT_EQ(d.OemRecorded(oem), row.bNoEffect) << row.pszName;
        if (row.bOtherPackage) {
            EXPECT_TRUE(d.OemRecorded(other)) << row.pszName;
        }
        if (row.bForeign) {
            EXPECT_TRUE(d.OemRecorded(foreign)) << row.pszName;
        }
        EXPECT_EQ(testbed::RawKeyExists(HKEY_LOCAL_MACHINE, INSTALL_INF_OEM_PARENT_KEY, kRecordView),
                  row.bOtherPackage || row.bNoEffect || row.bForeign)
            << row.pszName;
    }
}

// An upgrade to another text of the INF leaves the earlier version's copy beside ours, its value
// the path alone: it goes with ours when it is the one published copy of its text; published twice
// it is kept, and so is the entry that names the INF, with the "IINF" entry, for a later run.
TEST(UninstallInstallInf, AKeptEarlierCopyKeepsTheEntry)
{
    if (!testbed::RunsInPrefix(testbed::APPS_PREFIX))
        GTEST_SKIP() << "machine-wide: runs in " << testbed::APPS_PREFIX << " only";
    for (const bool bTwice : {false, true}) {
        DirectiveBed d;
        ASSERT_FALSE(d.bed.devices.Add({std::string(kMakerDevice) + "&REV_1001", kMakerDevice}).empty());
        const std::string name = d.bed.InfName("EXT");
        const std::string ours = d.NumberedPackage(name);
        d.RecordOem(ours);
        d.Record("HDAUDIO," + name, "102");
        const std::string earlierText = d.bed.Text(
            uninstalltest::InfSpec("Extension", {{"Telvoric extension", kMakerDevice}}, "\r\n; earlier " + name + "\r\n"));
        d.bed.StoreInf(name + "_earlier", name, earlierText);
        const std::string earlier = d.NumberedOem(earlierText);
        ASSERT_TRUE(testbed::RecordOemInfWithoutIdentity(earlier));
        const std::string second = bTwice ? d.NumberedOem(earlierText) : std::string();
        testbed::ScratchFolder scratch("iinf");
        testbed::ToolRecord record(scratch / "pnputil.txt");
        AppRun run(INSTALL_INF_APP_ID);
        const char* const pszRow = bTwice ? "the earlier copy published twice" : "the earlier copy published once";
        EXPECT_EQ(run.uninstall.UninstallInstallInfDirective(), bTwice ? 0 : 1) << pszRow;
        EXPECT_FALSE(testbed::FileExists(ours)) << pszRow;
        EXPECT_EQ(testbed::FileExists(earlier), bTwice) << pszRow;
        EXPECT_EQ(d.OemRecorded(earlier), bTwice) << pszRow;
        EXPECT_EQ(d.Recorded("HDAUDIO," + name), bTwice) << pszRow;
        EXPECT_EQ(d.EntryThere(), bTwice) << pszRow;
        if (bTwice) {
            EXPECT_TRUE(testbed::FileExists(second)) << pszRow;
        }
    }
}

// The package's own registry lines write the "IINF" entry: in the x86_64 build they land in the
// 64-bit view, apart from the record's; after an install handed over to the 64-bit installer, the
// 32-bit program finds it in the 64-bit view. The entry goes from the view it lies in, also for a
// program whose platform query says "32-bit on 64-bit Windows", whose own reach is the 32-bit view.
TEST(UninstallInstallInf, TheEntryGoesFromTheViewThePackagesLinesWroteItIn)
{
    if (!testbed::RunsInPrefix(testbed::APPS_PREFIX))
        GTEST_SKIP() << "machine-wide: runs in " << testbed::APPS_PREFIX << " only";
    testbed::FakeProcessBitness as32BitOn64Bit(true);
    const struct {
        const char* pszName;
        REGSAM view;
    } rows[] = {
        {"the record's view", kRecordView},
        {"the view the package's lines land in", GetSetupFileLinesView()},
        {"the 64-bit installer's lines, after a hand-over", GetHandOverLinesView()},
    };
    for (const auto& row : rows) {
        DirectiveBed d;
        testbed::RawDeleteTree(HKEY_LOCAL_MACHINE, INSTALL_INF_ADD_REMOVE_KEY, kRecordView);
        ASSERT_TRUE(testbed::RawSetValue(HKEY_LOCAL_MACHINE, INSTALL_INF_ADD_REMOVE_KEY, row.view, "DisplayName", REG_SZ,
                                         std::string("Telvoric INF packages")));
        ASSERT_FALSE(d.bed.devices.Add({std::string(kMakerDevice) + "&REV_1001", kMakerDevice}).empty());
        const std::string name = d.bed.InfName("EXT");
        d.Package(name);
        d.Record("HDAUDIO," + name, "102");
        testbed::ScratchFolder scratch("iinf");
        testbed::ToolRecord record(scratch / "pnputil.txt");
        AppRun run(INSTALL_INF_APP_ID);
        EXPECT_EQ(run.uninstall.UninstallInstallInfDirective(), 1) << row.pszName;
        EXPECT_FALSE(testbed::RawKeyExists(HKEY_LOCAL_MACHINE, INSTALL_INF_ADD_REMOVE_KEY, row.view)) << row.pszName;
        EXPECT_TRUE(testbed::RawKeyExists(HKEY_LOCAL_MACHINE, "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall",
                                          row.view))
            << row.pszName << ": the Add/Remove key stays";
        testbed::RawDeleteTree(HKEY_LOCAL_MACHINE, INSTALL_INF_ADD_REMOVE_KEY, row.view);
    }
}

TEST(UninstallInstallInf, PassesInNumberOrderAndForeignEntriesStay)
{
    if (!testbed::RunsInPrefix(testbed::APPS_PREFIX))
        GTEST_SKIP() << "machine-wide: runs in " << testbed::APPS_PREFIX << " only";
    DirectiveBed d;
    ASSERT_FALSE(d.bed.devices.Add({std::string(kMakerDevice) + "&REV_1001", kMakerDevice}).empty());
    const std::string media1 = d.bed.InfName("M1");
    const std::string media3 = d.bed.InfName("M3");
    const std::string ext100 = d.bed.InfName("E100");
    const std::string ext105 = d.bed.InfName("E105");
    std::vector<std::string> oems;
    for (const std::string& name : {media1, media3, ext100, ext105})
        oems.push_back(d.Package(name));
    d.Record(media1, "1");
    d.Record(media3, "3");
    d.Record("HDAUDIO," + ext100, "100");
    d.Record(ext105, "105");
    // Entries the install never writes: each stays, with a log line, and nothing runs for it.
    const std::string foreign[] = {"..\\" + d.bed.InfName("UP"), d.bed.InfName("TEXT")};
    d.Record(foreign[0], "2");
    d.Record(foreign[1], "abc");
    d.Record(d.bed.InfName("HUGE"), "99999");
    testbed::ScratchFolder scratch("iinf");
    testbed::ToolRecord record(scratch / "pnputil.txt");
    testbed::ScopedRunLog log;
    AppRun run(INSTALL_INF_APP_ID);
    EXPECT_EQ(run.uninstall.UninstallInstallInfDirective(), 1);
    auto nameOf = [](const std::string& path) { return path.substr(path.rfind('\\') + 1); };
    // The Media pass (3, then 1, each after its device run found nothing), then the Extension pass
    // (105, then 100: exactly 100 is no longer lost).
    EXPECT_EQ(PnPUtilDeletions(record),
              (std::vector<std::string>{nameOf(oems[1]), nameOf(oems[0]), nameOf(oems[3]), nameOf(oems[2])}));
    for (const std::string& oem : oems)
        EXPECT_FALSE(testbed::FileExists(oem)) << oem;
    int nDeviceRuns = 0;
    for (const std::string& text : log.Texts())
        nDeviceRuns += text.find("ENTRY: CUninstall :: Uninstall") != std::string::npos &&
                       text.find("ENTRY: CUninstall :: Uninstall") + 30 == text.size();
    EXPECT_EQ(nDeviceRuns, 2) << "the Media entries' device runs";
    for (const std::string& name : {foreign[0], foreign[1], d.bed.InfName("HUGE")})
        EXPECT_TRUE(d.Recorded(name)) << name;
    EXPECT_EQ(log.CountContaining("entry left in place"), 3);
    EXPECT_TRUE(d.RecordKeyThere()) << "entries are left: the record and its entry stay";
    EXPECT_TRUE(d.EntryThere());
}

} // namespace
