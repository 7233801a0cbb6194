// An install engine on run parameters of its own: the saved-info key is a scratch key in the view
// the engine's instances share, so tests of the saved state run side by side.
#pragma once

#include "foundation/registry/RegistryViews.h"
#include "foundation/setup/SetupParms.h"
#include "install/engine/CInstall.h"
#include "testbed/RawRegistry.h"
#include "testbed/SharedStateLock.h"
#include "testbed/TestBed.h"

#include <string>
#include <vector>

namespace installtest {

struct EngineFixture {
    EngineFixture()
    {
        lstrcpynA(sp.szParmsRegKey, parmsKey.SubKey().c_str(), SETUP_PARMS_PATH_SIZE);
        install.Initialize(&sp);
    }
    ~EngineFixture()
    {
        // What the install keeps for an uninstall lies under the same key in the records' view.
        if (GetSavedInstallRecordView() != GetParmsHandOverView())
            testbed::RawDeleteTree(HKEY_LOCAL_MACHINE, parmsKey.SubKey(), GetSavedInstallRecordView());
    }
    EngineFixture(const EngineFixture&) = delete;
    EngineFixture& operator=(const EngineFixture&) = delete;
    std::string Key(const std::string& sub = std::string()) const
    {
        return sub.empty() ? parmsKey.SubKey() : parmsKey.SubKey() + "\\" + sub;
    }

    testbed::ScratchRegKey parmsKey{GetParmsHandOverView()};
    SETUP_PARMS sp;
    CInstall install;
};

// A device record with every saved field set from a tag.
inline _DEVICE_DATA SampleDevice(const std::string& tag)
{
    _DEVICE_DATA d;
    d.csInstallPath = ("C:\\Pkg\\" + tag).c_str();
    d.csInstallPathExe = DEVICE_DATA_NO_FILE;
    d.csClassType = "MEDIA";
    d.csEnumFileName = ("C:\\Pkg\\" + tag + "\\tlvr.inf").c_str();
    d.csBusTypeAndDeviceID = ("HDAUDIO\\FUNC_01&VEN_7E2D&DEV_" + tag).c_str();
    d.csBusType = "HDAUDIO";
    d.csDeviceID = ("FUNC_01&VEN_7E2D&DEV_" + tag).c_str();
    d.csDeviceDesc = ("Telvoric Audio " + tag).c_str();
    d.csWaveFileName = "wave.inf";
    d.csWaveBusTypeAndDeviceID = "TLVRBUS\\WAVE_7E2D";
    d.csUninstallerFileName = "UNINST.EXE";
    for (int i = 0; i < 4; ++i) {
        d.DriverVer.dwVersion[i] = 6 + i;
        d.CurrentDriverVer.dwVersion[i] = 8855 + i;
    }
    d.SetupStatus = 4;
    d.dwDeviceSetupMode = DEVICE_SETUP_MODE_NOT_FROM_ENUM_INF;
    return d;
}

// The record of a present test device (the fixture's description, no wave device) that the package
// INF given drives with its version 6.0.2.100, as the collection gives it for an upgrade.
inline _DEVICE_DATA PackageDevice(const std::string& tag, const std::string& hardwareId, const std::string& packageInf)
{
    _DEVICE_DATA d = SampleDevice(tag);
    d.csBusTypeAndDeviceID = hardwareId.c_str();
    d.csEnumFileName = packageInf.c_str();
    d.csDeviceDesc = "Telvoric test device";
    d.csWaveBusTypeAndDeviceID.Empty();
    const DWORD adwVersion[4] = {6, 0, 2, 100};
    for (int i = 0; i < 4; ++i)
        d.DriverVer.dwVersion[i] = adwVersion[i];
    d.SetupStatus = DEVICE_INSTALLED_UPGRADE;
    return d;
}

// "Installation Sources" as it was before the test, put back afterwards; the lock keeps other tests
// of the value away meanwhile.
class InstallationSourcesState {
public:
    InstallationSourcesState()
    {
        m_bHad = testbed::RawGetValue(HKEY_LOCAL_MACHINE, WINDOWS_SETUP_KEY, View(), INSTALLATION_SOURCES_VALUE, m_dwType,
                                      m_data);
    }
    ~InstallationSourcesState()
    {
        if (m_bHad)
            testbed::RawSetValue(HKEY_LOCAL_MACHINE, WINDOWS_SETUP_KEY, View(), INSTALLATION_SOURCES_VALUE, m_dwType, m_data);
        else
            testbed::RawDeleteValue(HKEY_LOCAL_MACHINE, WINDOWS_SETUP_KEY, View(), INSTALLATION_SOURCES_VALUE);
    }
    static REGSAM View() { return GetSystemSettingsView(); }

private:
    testbed::SharedStateLock m_lock{"InstallationSources"};
    bool m_bHad = false;
    DWORD m_dwType = 0;
    std::string m_data;
};

inline std::string MultiSz(const std::vector<std::string>& items, bool bTerminated = true)
{
    std::string data;
    for (const std::string& item : items)
        data += item + '\0';
    if (bTerminated)
        data += '\0';
    return data;
}

} // namespace installtest
