// The normal pre-install: without the device, the package's INF goes into the INF folder, its
// folder into "Installation Sources", the pre-install entry is asked for (unless the run writes
// none) and the devices count as installed; a failed file pre-install changes no record.
#include "tests/install/engine/EngineFixture.h"

#include "foundation/registry/RegistryView.h"
#include "foundation/registry/RegistryViews.h"
#include "foundation/setup/UninstallerRecords.h"
#include "testbed/DeviceFixture.h"
#include "testbed/FakeClock.h"
#include "testbed/FakeDeviceApi.h"
#include "testbed/OwnViewProgramFiles.h"
#include "testbed/RawRegistry.h"
#include "testbed/RunLog.h"
#include "testbed/SharedStateLock.h"
#include "testbed/TestBed.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using installtest::EngineFixture;

// The pre-install's own Add/Remove entry for the device (both views) and the program folder its
// uninstaller copy lies in, removed when the object goes.
class PreInstallEntryLeftovers {
public:
    explicit PreInstallEntryLeftovers(const std::string& deviceId)
        : m_key(std::string(UNINSTALL_ENTRIES_ROOT "\\") + deviceId)
    {
    }
    ~PreInstallEntryLeftovers()
    {
        std::string copy;
        if (testbed::RawGetString(HKEY_LOCAL_MACHINE, m_key, GetAddRemoveEntriesView(), ENTRY_DISPLAY_ICON, copy)) {
            const std::string folder = copy.substr(0, copy.find_last_of('\\'));
            testbed::RemoveTree(folder);
            // The maker's folder goes only when nothing else is left in it.
            RemoveDirectoryA(folder.substr(0, folder.find_last_of('\\')).c_str());
        }
        testbed::RawDeleteTree(HKEY_LOCAL_MACHINE, m_key, GetAddRemoveEntriesView());
        testbed::RawDeleteTree(HKEY_LOCAL_MACHINE, m_key, GetSystemKeyView());
    }
    bool Exists() const { return testbed::RawKeyExists(HKEY_LOCAL_MACHINE, m_key, GetAddRemoveEntriesView()); }

private:
    std::string m_key;
};

struct NormalRow {
    const char* pszName;
    bool bInf;
    bool bNoEntry;
    BOOL bResult;
};

TEST(NormalPreInstall, TheFilesGoInWithoutTheDeviceAndTheRecordsFollow)
{
    const NormalRow rows[] = {
        {"the package's INF is there", true, false, TRUE},
        {"no Add/Remove entry asked for", true, true, TRUE},
        {"the INF is missing", false, false, FALSE},
    };
    testbed::SharedStateLock infFolder{"InfFolder"};
    // Where the pre-install puts the program's copy its entry runs; a prefix may lack the value.
    const testbed::OwnViewProgramFiles ownProgramFiles;
    for (const NormalRow& row : rows) {
        installtest::InstallationSourcesState sources;
        testbed::FakeDeviceApi api;
        testbed::FakeClock clock;
        testbed::ScratchFolder package("npre");
        const std::string infName = testbed::UniqueName("np").substr(0, 12) + ".inf";
        const std::string id = "TLVRBUS\\VEN_7E2D&DEV_" + testbed::UniqueName("N").substr(0, 10);
        const std::string inf = package / infName;
        if (row.bInf)
            ASSERT_FALSE(testbed::WriteDriverInf(inf, {id}, {}).empty());
        EngineFixture f;
        f.sp.ePreInstallMode = PREINSTALL_NORMAL_CONTINUED;
        if (row.bNoEntry)
            f.sp.dwSetupConfig |= DUNINSTALLER;
        _DEVICE_DATA fresh = installtest::SampleDevice("N1");
        fresh.csBusTypeAndDeviceID = id.c_str();
        // The device ID names the entry and the program folder: the run's own.
        const std::string deviceId = id.substr(id.find('\\') + 1);
        fresh.csDeviceID = deviceId.c_str();
        PreInstallEntryLeftovers entry(deviceId);
        fresh.csEnumFileName = inf.c_str();
        fresh.csInstallPath = package.Path().c_str();
        fresh.csWaveFileName.Empty();
        fresh.SetupStatus = DEVICE_FRESH_PREINSTALL;
        _DEVICE_DATA unplugged = fresh;
        unplugged.SetupStatus = DEVICE_UNPLUGGED_UPGRADE;
        f.install.m_kDeviceDataList.AddTail(fresh);
        f.install.m_kDeviceDataList.AddTail(unplugged);

        testbed::ScopedRunLog log;
        EXPECT_EQ(f.install.InstallNormalPreInstall(&f.sp), row.bResult) << row.pszName;
        const std::string copied = testbed::WindowsFolder() + "\\inf\\" + infName;
        EXPECT_EQ(testbed::FileExists(copied), row.bInf) << row.pszName;
        EXPECT_EQ(log.Contains("CInstall::SetupPreInstallUninstallString"), row.bResult && !row.bNoEntry) << row.pszName;
        EXPECT_EQ(entry.Exists(), row.bResult && !row.bNoEntry) << row.pszName;
        for (POSITION pos = f.install.m_kDeviceDataList.GetHeadPosition(); pos != nullptr;) {
            const DWORD dwStatus = f.install.m_kDeviceDataList.GetNext(pos).SetupStatus;
            if (row.bResult)
                EXPECT_EQ(dwStatus, DEVICE_NEW_INSTALLED) << row.pszName;
            else
                EXPECT_NE(dwStatus, DEVICE_NEW_INSTALLED) << row.pszName;
        }
        std::string sourcesValue;
        DWORD dwType = 0;
        testbed::RawGetValue(HKEY_LOCAL_MACHINE, WINDOWS_SETUP_KEY, installtest::InstallationSourcesState::View(),
                             INSTALLATION_SOURCES_VALUE, dwType, sourcesValue);
        std::string upperPackage = package.Path();
        for (char& c : sourcesValue)
            c = (char)toupper((unsigned char)c);
        for (char& c : upperPackage)
            c = (char)toupper((unsigned char)c);
        EXPECT_NE(sourcesValue.find(upperPackage), std::string::npos) << row.pszName;
        DeleteFileA(copied.c_str());
        DeleteFileA((copied.substr(0, copied.size() - 4) + ".pnf").c_str());
    }
}

} // namespace
