// The uninstall run's step order as a table of runs: what the list holds and the switches given
// decide which steps run, in which order, and the bits and result the run leaves. The run ends
// programs, services, the scheduled task and the log folders machine-wide, so these tests run in
// the solo prefix only (tests/CMakeLists.txt).
#include "foundation/log/Logger.h"
#include "foundation/registry/RegistryViews.h"
#include "foundation/setup/SetupBits.h"
#include "foundation/setup/UninstallerRecords.h"
#include "foundation/system/SystemFolders.h"
#include "testbed/FakeDeviceApi.h"
#include "testbed/RawRegistry.h"
#include "testbed/RunLog.h"
#include "testbed/TestBed.h"
#include "testbed/TestPrograms.h"
#include "testbed/TrackedTempSweep.h"
#include "uninstall/run/CUninstall.h"
#include "uninstall/run/NestedUninstaller.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// The steps a run's log shows, by the text that marks each.
const std::pair<const char*, const char*> kMarkers[] = {
    {"ENTRY: KUninstall :: DeleteINFRegisteredUninstallers", "inf-uninstallers"},
    {"ENTRY: CUninstallRegOps::ProcessRegOpsDefinedParms : dwPhase = 4,", "regops-before"},
    {"ENTRY: CUninstall :: UninstallDriverOnly", "driver-only"},
    {"ENTRY: CUninstall :: StopAppsOfParentPaths", "stop-apps"},
    {"ENTRY: CUninstall :: UninstallDevice", "device"},
    {"Post Uninstall Processing..", "post"},
    {"ENTRY: CUninstall :: TestIfThisIsASelfDeleteCase", "self-delete-test"},
    {"ENTRY: CUninstallRegOps::ProcessRegOpsDefinedParms : dwPhase = 8,", "regops-after"},
    {"a forced pre-install without a device: its launcher", "forced-pre-install"},
    {"ENTRY: CUninstall :: DeleteSavedInstallInfo", "record"},
    {"ENTRY: CUninstall :: TestIfUninstalledSuccessfull", "test"},
    {"EXIT:  CSetupApp::ExitInstance()", "log-end"},
    {"EXIT:  CUninstall :: Uninstall : bRetVal", "result"},
};

std::vector<std::string> Steps(const std::vector<std::string>& texts)
{
    std::vector<std::string> steps;
    for (const std::string& text : texts) {
        for (const auto& marker : kMarkers) {
            if (text.find(marker.first) != std::string::npos)
                steps.push_back(marker.second);
        }
    }
    return steps;
}

// The log's lines on the pre-install, for a failure's message.
std::string PreInstallLines(const std::vector<std::string>& texts)
{
    std::string lines;
    for (const std::string& text : texts)
        if (text.find("pre-install") != std::string::npos)
            lines += text + "\n";
    return lines;
}

struct RunRow {
    const char* pszName;
    std::vector<DWORD> statuses;   // one absent device per status
    bool bOwnUninstaller;          // the devices name the running program as their uninstaller
    ULONGLONG ullConfig;
    DWORD dwMode;
    DWORD dwRQIFlags;
    DWORD bDeleteLogFiles;
    bool bApplicationEngine;
    std::vector<std::string> steps;
    BOOL bRetVal;
    bool bRebootRequired;
    bool bSelfDelete;
    bool bOnePackage = false; // every device from the same INF (else one INF each)
    const char* pszProvider = "Telvoric"; // the INFs' provider and manufacturer
    const char* pszFirstProvider = nullptr; // the first INF's, when it is another
    std::vector<std::string> modelIds = {}; // the hardware IDs the INFs' models list
};

TEST(UninstallRun, StepOrderTable)
{
    if (!testbed::RunsInPrefix(testbed::SOLO_PREFIX))
        GTEST_SKIP() << "machine-wide: runs in " << testbed::SOLO_PREFIX << " only";
    const RunRow rows[] = {
        {"empty list", {}, false, 0, 0, 0, 0, true, {"inf-uninstallers", "regops-before", "record", "result"}, FALSE, false, false},
        {"one device", {UNINSTALL_STATUS_INSTALLED}, false, 0, 0, 0, 0, true,
         {"inf-uninstallers", "regops-before", "stop-apps", "device", "post", "self-delete-test", "regops-after", "record", "test", "result"}, TRUE, false, false},
        {"two devices", {UNINSTALL_STATUS_INSTALLED, UNINSTALL_STATUS_UNKNOWN_DEVICE}, false, 0, 0, 0, 0, true,
         {"inf-uninstallers", "regops-before", "stop-apps", "device", "device", "post", "self-delete-test", "regops-after", "record", "test", "test", "result"},
         TRUE, false, false},
        {"driver only", {UNINSTALL_STATUS_INSTALLED, UNINSTALL_STATUS_UNPLUGGED}, false, 0, 0, 0, 0, true,
         {"inf-uninstallers", "regops-before", "driver-only", "record", "test", "test", "result"}, TRUE, false, true},
        // The unplugged device's package is the plugged-in one's: both go through the devices' pass.
        {"one package, one device plugged in", {UNINSTALL_STATUS_INSTALLED, UNINSTALL_STATUS_UNPLUGGED}, false, 0, 0, 0, 0,
         true, {"inf-uninstallers", "regops-before", "stop-apps", "device", "device", "post", "self-delete-test", "regops-after",
                "record", "test", "test", "result"},
         TRUE, false, false, true},
        {"driver only, \"2\"", {UNINSTALL_STATUS_PACKAGE_ONLY}, false, DISABLE_SELF_DELETE, 0, 0, 0, true,
         {"inf-uninstallers", "regops-before", "driver-only", "record", "test", "result"}, TRUE, false, false},
        {"driver only, nested", {UNINSTALL_STATUS_PACKAGE_ONLY}, false, 0, 0, 0, 0, false,
         {"inf-uninstallers", "regops-before", "driver-only", "record", "test", "result"}, TRUE, false, false},
        // Another vendor's package that a partial device ID found: the pass leaves it whole.
        {"driver only, another vendor's package", {UNINSTALL_STATUS_PACKAGE_ONLY}, false, 0, 0, 0, 0, true,
         {"inf-uninstallers", "regops-before", "record", "result"}, FALSE, false, false, false, "Quorvane"},
        // Another vendor's unplugged package is no driver-only entry of this run: the maker's
        // plugged-in device still goes, and the other vendor's entry is not touched.
        {"another vendor's unplugged package beside the maker's plugged-in device",
         {UNINSTALL_STATUS_UNPLUGGED, UNINSTALL_STATUS_INSTALLED}, false, 0, 0, 0, 0, true,
         {"inf-uninstallers", "regops-before", "stop-apps", "device", "post", "self-delete-test", "regops-after", "record",
          "test", "result"},
         TRUE, false, false, false, "Telvoric", "Quorvane"},
        // A package whose names are not the maker's but whose models serve the maker's devices
        // alone is the maker's; one that also serves another vendor's device, or names the
        // maker's ID outside its vendor field, is not.
        {"driver only, the maker's devices under another name", {UNINSTALL_STATUS_PACKAGE_ONLY}, false, 0, 0, 0, 0, true,
         {"inf-uninstallers", "regops-before", "driver-only", "record", "test", "result"}, TRUE, false, true, false,
         "Quorvane", nullptr, {"HDAUDIO\\FUNC_01&VEN_7E2D&DEV_3311&SUBSYS_7E2D0001", "USB\\VID_7E2D&PID_0101"}},
        {"driver only, the maker's and another vendor's devices", {UNINSTALL_STATUS_PACKAGE_ONLY}, false, 0, 0, 0, 0, true,
         {"inf-uninstallers", "regops-before", "record", "result"}, FALSE, false, false, false, "Quorvane", nullptr,
         {"HDAUDIO\\FUNC_01&VEN_7E2D&DEV_3311", "HDAUDIO\\FUNC_01&VEN_XXXX&DEV_3311"}},
        {"driver only, the maker's ID in the subsystem only", {UNINSTALL_STATUS_PACKAGE_ONLY}, false, 0, 0, 0, 0, true,
         {"inf-uninstallers", "regops-before", "record", "result"}, FALSE, false, false, false, "Quorvane", nullptr,
         {"HDAUDIO\\FUNC_01&VEN_XXXX&DEV_3311&SUBSYS_7E2D0001", "PCI\\VEN_7E2D0&DEV_0001"}},
        // The maker's device on another vendor's board (that vendor's subsystem): the board
        // maker's package, whichever way round the subsystem's vendor stands.
        {"driver only, the maker's device on another vendor's board", {UNINSTALL_STATUS_PACKAGE_ONLY}, false, 0, 0, 0, 0,
         true, {"inf-uninstallers", "regops-before", "record", "result"}, FALSE, false, false, false, "Quorvane", nullptr,
         {"HDAUDIO\\FUNC_01&VEN_7E2D&DEV_3311&SUBSYS_XXXX0001", "PCI\\VEN_7E2D&DEV_0001&SUBSYS_0001XXXX"}},
        {"pre-install identifiers", {UNINSTALL_STATUS_INSTALLED}, false, NORMAL_PREINSTALL_UNINSTALL, 0, 0, 0, true,
         {"inf-uninstallers", "regops-before", "stop-apps", "device", "post", "self-delete-test", "regops-after", "record", "test", "result"}, TRUE, false, true},
        // A forced pre-install whose device never came: no device, yet its launcher and Run
        // value go, and the program's copy with them.
        {"forced pre-install, no device", {}, false, FORCE_PREINSTALL_UNINSTALL, 0, 0, 0, true,
         {"inf-uninstallers", "regops-before", "forced-pre-install", "record", "result"}, FALSE, false, true},
        {"forced pre-install, nested, no device", {}, false, FORCE_PREINSTALL_UNINSTALL, 0, 0, 0, false,
         {"inf-uninstallers", "regops-before", "forced-pre-install", "record", "result"}, FALSE, false, false},
        {"\"R\"", {UNINSTALL_STATUS_INSTALLED}, false, CFG_FR, 0, 0, 0, true,
         {"inf-uninstallers", "regops-before", "stop-apps", "device", "post", "self-delete-test", "regops-after", "record", "test", "result"}, TRUE, true, false},
        {"\"R\" with \"NRU\"", {UNINSTALL_STATUS_INSTALLED}, false, CFG_FR, NO_REBOOT_UNINSTALL, 0, 0, true,
         {"inf-uninstallers", "regops-before", "stop-apps", "device", "post", "self-delete-test", "regops-after", "record", "test", "result"}, TRUE, false, false},
        {"\"R\" with co-installer flag 0x400", {UNINSTALL_STATUS_INSTALLED}, false, CFG_FR, 0, 0x400, 0, true,
         {"inf-uninstallers", "regops-before", "stop-apps", "device", "post", "self-delete-test", "regops-after", "record", "test", "result"}, TRUE, false, false},
        {"this program is the device's uninstaller", {UNINSTALL_STATUS_INSTALLED}, true, 0, 0, 0, 0, true,
         {"inf-uninstallers", "regops-before", "stop-apps", "device", "post", "self-delete-test", "regops-after", "record",
          "test", "result"},
         TRUE, false, true},
        {"delete-log-files", {}, false, 0, 0, 0, TRUE, true, {"inf-uninstallers", "regops-before", "record", "log-end", "result"}, FALSE, false,
         false},
        {"delete-log-files, nested", {}, false, 0, 0, 0, TRUE, false, {"inf-uninstallers", "regops-before", "record", "result"}, FALSE, false, false},
    };
    testbed::FakeDeviceApi fake;
    for (const RunRow& row : rows) {
        testbed::ScopedRunLog log;
        testbed::TrackedTempSweep sweep;
        testbed::ScratchFolder setupFolder("unrun");
        SETUP_PARMS sp;
        sp.dwMode = UNINSTALL_MODE | row.dwMode;
        sp.csUninstallDeviceID = ("TLVRNONE" + std::to_string(GetCurrentProcessId())).c_str();
        lstrcpyA(sp.szSetupSrcDir, (setupFolder.Path() + "\\").c_str());
        CUninstall uninstall(&sp);
        if (row.bApplicationEngine)
            sp.pUninstall = &uninstall;
        uninstall.SetupUninstallEnviroment(&sp);
        ASSERT_TRUE(uninstall.DeviceList().IsEmpty()) << row.pszName;
        int n = 0;
        for (DWORD dwStatus : row.statuses) {
            _DEVICE_DATA d;
            d.csBusType = "ROOT";
            d.csDeviceID = ("TLVRRUN" + std::to_string(GetCurrentProcessId()) + "_" + std::to_string(++n)).c_str();
            d.csBusTypeAndDeviceID = "ROOT\\" + d.csDeviceID;
            d.csDeviceDesc = "Telvoric run device";
            d.csEnumFileName = (setupFolder / (row.bOnePackage ? "absent.inf" : "absent" + std::to_string(n) + ".inf")).c_str();
            const std::string provider = n == 1 && row.pszFirstProvider != nullptr ? row.pszFirstProvider : row.pszProvider;
            std::string models;
            for (const std::string& id : row.modelIds)
                models += "\"Run device\"=Inst," + id + "\r\n";
            testbed::WriteTextFile(d.csEnumFileName.GetString(),
                                   "[Version]\r\nSignature=\"$Windows NT$\"\r\nProvider=" + provider +
                                       "\r\n[Manufacturer]\r\n" + provider + "=Models\r\n[Models]\r\n" + models);
            d.csUninstallerFileName = row.bOwnUninstaller ? GetModulePath() : CString(DEVICE_DATA_NO_FILE);
            d.SetupStatus = dwStatus;
            uninstall.DeviceList().AddTail(d);
        }
        sp.dwSetupConfig |= row.ullConfig;
        sp.dwUninstRQIFlags = row.dwRQIFlags;
        sp.dwUninstDeviceFound = row.bDeleteLogFiles;
        const BOOL bRetVal = uninstall.Uninstall(&sp);
        // The log ends (and is switched off) only in the application's engine: the scopes still open
        // write their last lines after it.
        EXPECT_EQ(IsLoggingEnabled() == FALSE, row.bDeleteLogFiles && row.bApplicationEngine) << row.pszName;
        EXPECT_EQ(Steps(log.Texts()), row.steps) << row.pszName;
        EXPECT_EQ(bRetVal, row.bRetVal) << row.pszName;
        EXPECT_EQ(sp.bDeviceUninstalled != 0, row.bRetVal != FALSE) << row.pszName;
        EXPECT_EQ((sp.dwSetupConfig & REBOOT_REQUIRED) != 0, row.bRebootRequired) << row.pszName;
        EXPECT_EQ((sp.dwSetupConfig & SELF_DELETE_AT_EXIT) != 0, row.bSelfDelete) << row.pszName;
        if (row.ullConfig & CFG_FR) {
            EXPECT_TRUE(log.Contains("[***REBOOT***]: Setting for Reboot")) << row.pszName;
        }
    }
}

// The run as the program's copy standing in for one in a folder a user can write: a pre-install's
// uninstall reads none of the pre-install's packages there, so it takes nothing back - the Run
// value of a forced pre-install, its Add/Remove entry, the saved record stay, no self-delete is
// asked for - and its log says why and names the entry's command, which takes the uninstall over.
// The same runs outside a stand-in, and a device uninstall in one, take what is theirs.
TEST(UninstallRun, APreInstallsUninstallInAStandInCopyRemovesNothing)
{
    if (!testbed::RunsInPrefix(testbed::SOLO_PREFIX))
        GTEST_SKIP() << "machine-wide: runs in " << testbed::SOLO_PREFIX << " only";
    const HKEY HKLM = HKEY_LOCAL_MACHINE;
    const std::string runValue = "PreInstallDURIRIVID32";
    const char* const kRunKey = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Run";
    const struct {
        const char* pszName;
        ULONGLONG ullConfig;
        const char* pszEntryID;   // the "-I" of the pre-install's entry
        bool bStandIn;
        bool bRunValueStays;
        bool bEntryStays;
        bool bRecordStays;
        bool bSelfDelete;
    } rows[] = {
        {"a forced pre-install's, in a stand-in copy", FORCE_PREINSTALL_UNINSTALL, "FORCEPREINSTALL", true, true, true,
         true, false},
        {"a normal pre-install's, in a stand-in copy", NORMAL_PREINSTALL_UNINSTALL, "NORMALPREINSTALL", true, true, true,
         true, false},
        {"a forced pre-install's, in place", FORCE_PREINSTALL_UNINSTALL, "FORCEPREINSTALL", false, false, false, false,
         true},
        {"a normal pre-install's, in place", NORMAL_PREINSTALL_UNINSTALL, "NORMALPREINSTALL", false, true, true, false,
         false},
        {"a device's, in a stand-in copy", 0, "FORCEPREINSTALL", true, true, true, false, false},
    };
    testbed::FakeDeviceApi fake;
    for (const auto& row : rows) {
        testbed::ScopedRunLog log;
        testbed::TrackedTempSweep sweep;
        testbed::ScratchFolder setupFolder("unstand");
        testbed::ScratchFolder typedFolder("untyped");
        const std::string typed = typedFolder / "Setup.exe";
        const std::string parmsKey = "Software\\" + testbed::UniqueName("TlvrStandIn");
        // Upper case, as the entries' walk names it.
        const std::string entryKey =
            "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\" + testbed::UniqueName("TLVRSTANDIN");
        const std::string command = "\"" + std::string(GetModulePath().GetString()) + "\" -U -I" + row.pszEntryID;
        testbed::RawSetValue(HKLM, kRunKey, GetProgramOwnView(), runValue, REG_SZ, std::string("\"C:\\x\\y.exe\""));
        testbed::RawSetValue(HKLM, entryKey, GetAddRemoveEntriesView(), "UninstallString", REG_SZ, command);
        testbed::RawSetValue(HKLM, parmsKey, GetSavedInstallRecordView(), SAVED_ORIGINAL_CMDLINE_VALUE, REG_SZ,
                             std::string("-S"));
        SETUP_PARMS sp;
        sp.dwMode = UNINSTALL_MODE;
        sp.csUninstallDeviceID = row.ullConfig != 0 ? row.pszEntryID : ("TLVRNONE" + std::to_string(GetCurrentProcessId())).c_str();
        sp.dwSetupConfig |= row.ullConfig;
        sp.hRootMutex = GetCurrentProcess();
        lstrcpyA(sp.szParmsRegKey, parmsKey.c_str());
        lstrcpyA(sp.szSetupSrcDir, (setupFolder.Path() + "\\").c_str());
        if (row.bStandIn)
            sp.csStandInFor = typed.c_str();
        CUninstall uninstall(&sp);
        sp.pUninstall = &uninstall;
        uninstall.SetupUninstallEnviroment(&sp);
        ASSERT_TRUE(uninstall.DeviceList().IsEmpty()) << row.pszName;

        const BOOL bRetVal = uninstall.Uninstall(&sp);

        std::string text;
        EXPECT_FALSE(bRetVal) << row.pszName;
        EXPECT_EQ(row.bRunValueStays, testbed::RawGetString(HKLM, kRunKey, GetProgramOwnView(), runValue, text))
            << row.pszName << ": the Run value";
        EXPECT_EQ(row.bEntryStays, testbed::RawKeyExists(HKLM, entryKey, GetAddRemoveEntriesView()))
            << row.pszName << ": the Add/Remove entry";
        EXPECT_EQ(row.bRecordStays,
                  testbed::RawGetString(HKLM, parmsKey, GetSavedInstallRecordView(), SAVED_ORIGINAL_CMDLINE_VALUE, text))
            << row.pszName << ": the saved record";
        EXPECT_EQ(row.bSelfDelete, (sp.dwSetupConfig & SELF_DELETE_AT_EXIT) != 0) << row.pszName;
        const bool bRefused = row.bStandIn && row.ullConfig != 0;
        EXPECT_EQ(bRefused, log.Contains("this run stands in for " + typed + ", in a folder a user can write"))
            << row.pszName;
        EXPECT_EQ(bRefused, log.Contains("to take the pre-install back, run the command of its Add/Remove entry " +
                                         entryKey + ": " + command))
            << row.pszName << "\n" << PreInstallLines(log.Texts());
        // Nothing of the run's steps ran: not even the registry operations or the INF's uninstallers.
        if (bRefused)
            EXPECT_TRUE(Steps(log.Texts()) == std::vector<std::string>({"result"})) << row.pszName;
        testbed::RawDeleteValue(HKLM, kRunKey, GetProgramOwnView(), runValue);
        testbed::RawDeleteTree(HKLM, entryKey, GetAddRemoveEntriesView());
        testbed::RawDeleteTree(HKLM, parmsKey, GetSavedInstallRecordView());
    }
}

} // namespace

namespace {

// The install engine's nested uninstalls reach an engine of their own through the interface the
// application registers: it runs the whole sequence on the outer run's parameters and leaves the
// outer run's program in place.
TEST(UninstallRun, NestedUninstallThroughTheRegisteredInterface)
{
    if (!testbed::RunsInPrefix(testbed::SOLO_PREFIX))
        GTEST_SKIP() << "machine-wide: runs in " << testbed::SOLO_PREFIX << " only";
    testbed::FakeDeviceApi fake;
    testbed::ScopedRunLog log;
    testbed::TrackedTempSweep sweep;
    testbed::ScratchFolder setupFolder("unnest");
    ASSERT_EQ(GetNestedUninstaller(), nullptr);
    RegisterUninstallEngineServices(TRUE);
    INestedUninstaller* pNested = GetNestedUninstaller();
    ASSERT_NE(pNested, nullptr);
    SETUP_PARMS sp;
    sp.dwMode = INSTALL_MODE;
    sp.csUninstallDeviceID = ("TLVRNEST" + std::to_string(GetCurrentProcessId())).c_str();
    lstrcpyA(sp.szSetupSrcDir, (setupFolder.Path() + "\\").c_str());
    EXPECT_FALSE(pNested->UninstallForOuterRun(&sp));
    RegisterUninstallEngineServices(FALSE);
    EXPECT_EQ(GetNestedUninstaller(), nullptr);
    EXPECT_EQ(Steps(log.Texts()), (std::vector<std::string>{"inf-uninstallers", "regops-before", "record", "result"}));
    EXPECT_FALSE(sp.dwSetupConfig & SELF_DELETE_AT_EXIT);
    EXPECT_TRUE(IsLoggingEnabled());
}

} // namespace
