// A lock across the test processes of a run, for state that exists once per prefix (a fixed
// registry key, a file in the system folder): every test that writes or checks such state holds
// the lock of the same name, so parallel tests do not see each other's work.
#pragma once

#include <windows.h>
#include <string>

namespace testbed {

// Names in use: "ISDel" (HKLM Software\ISDel and the maker's folder in Program Files),
// "TrackedTemp" (HKLM Software\Telvoric\CreatedTempFolders, CopiedFilesToTempFolder),
// "CoinstLogSwitch" (the co-installer's LOGL2*_COINST.DAT files), "ProgramDataLogs" (the log
// folders under ProgramData), "SetupRun" (a run of the program: its root mutex, its extraction folder
// under the Windows folder and its records under HKLM), "ProgBar" (HKLM Software\TlvrGYORProgBar),
// "MUPCleanUp" (the update framework's log folder on the Windows drive and the maker's folders in
// Program Files), "YORTask" (HKLM SOFTWARE\YORTask, the Windows folder's YORTask folder and the
// scheduled task), "TlvrHDAudioDevices" (present devices whose hardware ID names the maker's HD
// Audio vendor ID on the HDAUDIO or INTELAUDIO bus), "InfFolder" (INF files written into the Windows
// folder's INF and INF\OTHER folders), "Devices" (making and removing devices: held by every
// DeviceFixture), "PanelWindows" (top-level windows titled as the Add/Remove Programs and Control
// Panel windows), "Modem" (the modem keys under HKLM: Unimodem, TAPI devices, Enum\PCI and
// Enum\MODEMWAVE, and the dosdevices COM port links), "TaskDefinitions" (names planted in the
// Windows folder's TEMP where the task workaround's definitions once lay, named by the clock's
// seconds), "SetupLogFallback" (the InstallShield result file's fallback C:\Setup.log), "DeferStartAnApp"
// (HKLM Software\Telvoric\DeferStartAnApp), "QvYORSvc" (the services QvYORSvc, QvAudioSvc and
// ZuVedeVar, HKLM SOFTWARE\QvYORSvc in both views and the "UninstallFriendlyNameDCHU" value),
// "WindowsApps" (the native Program Files folder's WindowsApps), "AsyncInstallApp"
// (HKLM Software\RQIParms\AsyncInstallApp), "InstallInfRecords" (HKLM SOFTWARE\Telvoric\InstallInf
// and SOFTWARE\Telvoric\VRDQ in the 32-bit view), "RQIByPass" (HKLM Software\RQIByPass),
// "RunOnceRecord" (HKLM SOFTWARE\YORRO), "QvAudioSvcMutex" (the audio service's marker mutex
// "Global\YOR_DQVAUDIOSVC"), "ISInstalledVersion" (the DisplayVersion of the Add/Remove entry
// {1CAB4BF9-BDFF-4FDA-9633-F22EEB518488}), "AddRemoveEntries" (the applications' entries under both
// HKLM Uninstall roots that name a device, HKCR Installer\Products and HKLM RunOnce),
// "InstallationSources" (the "Installation Sources" value of HKLM ...\CurrentVersion\Setup),
// "TrustedPublisher" (the local machine's "trustedpublisher" certificate store).
class SharedStateLock {
public:
    explicit SharedStateLock(const std::string& name);
    ~SharedStateLock();
    SharedStateLock(const SharedStateLock&) = delete;
    SharedStateLock& operator=(const SharedStateLock&) = delete;

private:
    HANDLE m_hMutex;
};

} // namespace testbed
