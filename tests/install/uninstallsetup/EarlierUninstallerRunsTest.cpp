// Earlier uninstallers an install starts: after a failed device install the one its INFs
// registered, in the SKL-to-KBL case the ones the co-installer recorded. Only copies of this
// program run; the recorder (a copy of this program by its version block) writes down each start.
#include "tests/install/engine/EngineFixture.h"

#include "foundation/registry/RegistryViews.h"
#include "foundation/setup/UninstallerRecords.h"
#include "setupfile/apps/AppLaunchCodes.h"
#include "testbed/DeviceFixture.h"
#include "testbed/RawRegistry.h"
#include "testbed/TestBed.h"
#include "testbed/TestPrograms.h"
#include "testbed/ToolStandIns.h"

#include <gtest/gtest.h>

namespace {

using installtest::EngineFixture;
using installtest::InstallationSourcesState;
using installtest::MultiSz;
using installtest::SampleDevice;

// The trailing backslash lets a test append its unique entry name directly to get a full key path.
const std::string kEntries = std::string(UNINSTALL_ENTRIES_ROOT) + "\\";
const std::string kCoInstallerKey = "SOFTWARE\\RQIParms\\intelaudio";

// The recorder's line is expected with the program path in upper case, so the tests convert only
// that path and leave the arguments as they are.
std::string UpperPath(std::string text)
{
    // Passing a negative char to toupper is undefined, so each character goes through unsigned
    // char first; a path with accented letters needs this.
    for (char& c : text)
        c = static_cast<char>(toupper(static_cast<unsigned char>(c)));
    return text;
}

// A present device of the maker's HD Audio ID, with a driver installed unless told otherwise.
struct InstalledDevice {
    // The initializers run in declaration order, so deviceId must stay declared before hardwareId,
    // which is built from it. The unique name in the DEV part keeps the device apart from those of
    // other tests and rows.
    explicit InstalledDevice(const std::string& folder, bool bWithDriver = true)
        : deviceId("FUNC_01&VEN_7E2D&DEV_" + testbed::UniqueName("E")), hardwareId("HDAUDIO\\" + deviceId)
    {
        instanceId = devices.Add({hardwareId});
        // With bWithDriver false this only says that the device was added; no INF is written and
        // no driver is installed. The empty instanceId of a failed add ends the condition before a
        // driver install is tried.
        bInstalled = !instanceId.empty() && (!bWithDriver || testbed::InstallDriver(
                                                 hardwareId, testbed::WriteDriverInf(folder + "\\drv.inf", {hardwareId}, {})));
    }
    // Held as a member so that the fixture, through which the device was added, lasts as long as
    // the object that describes the device.
    testbed::DeviceFixture devices;
    std::string deviceId;
    std::string hardwareId;
    std::string instanceId;
    bool bInstalled = false;
};

// An INF whose install section registers an HKLM Add/Remove entry's "UninstallString".
std::string RegisteringInf(const std::string& entryKey, const std::string& command)
{
    // The command sits between the INF's own quotes, so callers pass it without quotes: a quote
    // inside would have to be doubled in INF syntax. The model line names DEV_0001, not the test's
    // device, so the INF is found by the key it registers and not by its hardware ID.
    return "[Version]\r\nSignature=\"$WINDOWS NT$\"\r\nClass=MEDIA\r\n\r\n[Manufacturer]\r\n%Mfg%=Models\r\n\r\n"
           "[Models]\r\n%Dev%=Inst,HDAUDIO\\FUNC_01&VEN_7E2D&DEV_0001\r\n\r\n[Inst]\r\nAddReg=Inst.AddReg\r\n\r\n"
           "[Inst.AddReg]\r\nHKLM,\"" + entryKey + "\",UninstallString,,\"" + command + "\"\r\n\r\n"
           "[Strings]\r\nMfg=\"Telvoric\"\r\nDev=\"Telvoric Audio\"\r\n";
}

TEST(SetupYORCleanUp, TheFailedDevicesRegisteredUninstallerRunsSilentlyWhenItIsACopyOfThisProgram)
{
    testbed::ScratchFolder scratch("ycu");
    InstalledDevice device(scratch.Path());
    ASSERT_TRUE(device.bInstalled);
    // The data is written raw, so the terminating null of the REG_SZ is added by hand.
    ASSERT_TRUE(testbed::DeviceFixture::SetDriverValue(device.instanceId, "MatchingDeviceId", REG_SZ,
                                                       std::string(device.hardwareId) + '\0'));
    // The folder name contains a blank, so the program's path has to be taken whole from an
    // unquoted INF command and quoted again when it is started.
    const std::string own = scratch / "Old Setup\\Setup.exe";
    const std::string foreign = scratch / "Other\\Setup.exe";
    ASSERT_TRUE(testbed::CopyTestProgram("OwnRecorder7.exe", own));
    ASSERT_TRUE(testbed::CopyTestProgram("RecorderForeign.exe", foreign));
    const std::string sources = scratch / "Sources";
    CreateDirectoryA(sources.c_str(), NULL);
    const std::string ownEntry = kEntries + testbed::UniqueName("YCUOWN");
    const std::string foreignEntry = kEntries + testbed::UniqueName("YCUFOR");
    // Whichever INF the walk meets first, only the copy of this program is started.
    testbed::WriteTextFile(sources + "\\a.inf", RegisteringInf(foreignEntry, foreign + " -U -IX"));
    testbed::WriteTextFile(sources + "\\b.inf", RegisteringInf(ownEntry, own + " -U -IX"));
    // The INFs only name the entries; here both really exist in the registry, with the program
    // quoted, as if each earlier install had completed. The view must be the one the deletions
    // below use.
    for (const std::string& entry : {ownEntry, foreignEntry}) {
        const std::string program = entry == ownEntry ? own : foreign;
        testbed::RawSetValue(HKEY_LOCAL_MACHINE, entry, GetAddRemoveEntriesView(), ENTRY_UNINSTALL_STRING, REG_SZ,
                             "\"" + program + "\" -U -IX");
    }
    InstallationSourcesState sourcesState;
    // The list holds the one folder with both INFs, which is how the walk comes to meet them.
    testbed::RawSetValue(HKEY_LOCAL_MACHINE, WINDOWS_SETUP_KEY, InstallationSourcesState::View(),
                         INSTALLATION_SOURCES_VALUE, REG_MULTI_SZ, MultiSz({sources}));
    testbed::ToolRecord record(scratch / "record.txt");
    EngineFixture f;
    _DEVICE_DATA failed = SampleDevice("F1");
    // The sample's ID is replaced by the ID of the device that is really present, without its bus
    // prefix, so the failed record leads to the installed driver.
    failed.csDeviceID = device.deviceId.c_str();
    failed.SetupStatus = DEVICE_INSTALL_FAILED;
    f.install.m_kDeviceDataList.AddTail(failed);

    f.install.SetupYORCleanUp();
    // Both entries go before the first check, because a failing ASSERT returns from the test at
    // once and would leave them behind.
    testbed::RawDeleteTree(HKEY_LOCAL_MACHINE, ownEntry, GetAddRemoveEntriesView());
    testbed::RawDeleteTree(HKEY_LOCAL_MACHINE, foreignEntry, GetAddRemoveEntriesView());

    const std::vector<std::string> lines = record.Lines();
    // Exactly one line proves two things: the foreign program was not started, and the own one was
    // not started twice. It also guards the access to the first element.
    ASSERT_EQ(lines.size(), 1u);
    // The registered arguments stay in their order and the two switches follow them: "-U -IX"
    // becomes "-U -IX -S -FROM_COINST_UNINST".
    EXPECT_EQ(lines[0], "\"" + UpperPath(own) + "\" -U -IX -S -FROM_COINST_UNINST");
}

struct SklRow {
    const char* pszCase;
    bool bDeviceInstalled;   // the recorded device is present with a driver
    const char* pszCommand;  // the entry's command; {OWN} and {FOREIGN} stand for the programs
    const char* pszRun;      // the arguments it runs with; NULL: nothing runs
};

// Each row records the own program for the device, adds one entry with the row's command and
// compares what ran. A start needs all of these: a device with a driver, an entry whose program is
// the recorded one, and arguments in its command.
TEST(DoInstallCaseSKLtoKBL, TheRecordedUninstallerRunsSilentlyWithTheBusINFsThenTheSectionsRunAgain)
{
    // In the first row "-G" goes, "-S" comes first and the bus INFs are appended. In the second
    // "-S" is not doubled, and the INF list already there is kept, in upper case, instead of
    // getting the bus INFs. The fourth row shows that the recorded path has to be the program of
    // the command, not just part of its text.
    const SklRow rows[] = {
        {"interface mode", true, "\"{OWN}\" -G -U -IHDAUDIO\\X", "-S -U -IHDAUDIO\\X -OI=IntcAudioBus.inf,IntcOED.inf"},
        {"INFs named", true, "{OWN} -S -OI=Old.inf -U", "-S -OI=OLD.INF -U"},
        {"another program", true, "\"{FOREIGN}\" -G -U", NULL},
        {"the recorded path as an argument only", true, "\"{FOREIGN}\" -U {OWN}", NULL},
        {"no arguments", true, "\"{OWN}\"", NULL},
        {"device without a driver", false, "\"{OWN}\" -G -U", NULL},
    };
    for (const SklRow& row : rows) {
        testbed::ScratchFolder scratch("skl");
        InstalledDevice device(scratch.Path(), row.bDeviceInstalled);
        // This holds for the row without a driver too, where it only confirms that the device was
        // added.
        ASSERT_TRUE(device.bInstalled) << row.pszCase;
        const std::string own = scratch / "Old Setup\\Setup.exe";
        const std::string foreign = scratch / "Other\\Setup.exe";
        ASSERT_TRUE(testbed::CopyTestProgram("OwnRecorder7.exe", own));
        ASSERT_TRUE(testbed::CopyTestProgram("RecorderForeign.exe", foreign));
        const std::string recorded = kCoInstallerKey + "\\" + device.deviceId;
        // The co-installer's record is a key named by the device ID without "HDAUDIO\", holding
        // the full path of the earlier program.
        testbed::RawSetValue(HKEY_LOCAL_MACHINE, recorded, GetSystemSettingsView(), "YORUninstallerFilePath", REG_SZ, own);
        std::string command = row.pszCommand;
        for (const auto& token : {std::make_pair(std::string("{OWN}"), own), std::make_pair(std::string("{FOREIGN}"), foreign)}) {
            // Each search starts again from the front, and the loop ends because the path put in
            // does not contain the token it replaces.
            for (size_t at; (at = command.find(token.first)) != std::string::npos;)
                command.replace(at, token.first.size(), token.second);
        }
        const std::string entry = kEntries + testbed::UniqueName("SKL");
        testbed::RawSetValue(HKEY_LOCAL_MACHINE, entry, GetSystemSettingsView(), ENTRY_UNINSTALL_STRING, REG_SZ, command);
        testbed::ToolRecord record(scratch / "record.txt");
        EngineFixture f;
        // Starting from the abort state makes the result visible: it turns to the pre-install
        // state only when an uninstaller was run, and otherwise must stay untouched.
        f.sp.dwAppInstallState = APP_INSTALL_STATE_ABORT;

        f.install.DoInstallCaseSKLtoKBL(f.install, CStringList());
        testbed::RawDeleteTree(HKEY_LOCAL_MACHINE, entry, GetSystemSettingsView());
        // The whole tree goes, not just this device's key, so that no row finds the record of the
        // one before. As above, this comes ahead of the checks that can return.
        testbed::RawDeleteTree(HKEY_LOCAL_MACHINE, "SOFTWARE\\RQIParms", GetSystemSettingsView());

        const std::vector<std::string> lines = record.Lines();
        if (row.pszRun == NULL) {
            EXPECT_TRUE(lines.empty()) << row.pszCase;
            EXPECT_EQ(f.sp.dwAppInstallState, APP_INSTALL_STATE_ABORT) << row.pszCase;
            continue;
        }
        // A failure here ends the whole test, so the rows after it are not tried.
        ASSERT_EQ(lines.size(), 1u) << row.pszCase;
        EXPECT_EQ(lines[0], "\"" + UpperPath(own) + "\" " + row.pszRun) << row.pszCase;
        EXPECT_EQ(f.sp.dwAppInstallState, APP_INSTALL_STATE_PREINSTALL) << row.pszCase;
    }
}

} // namespace
