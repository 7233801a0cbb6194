// CInstallHDAudioBus: the HD Audio bus driver of Windows XP and XP 64-bit comes as a Windows hotfix
// that the package carries; while the install environment is set up, the hotfix is run when no
// working bus device is present. A reboot-pending outcome on XP 64-bit ends that set-up.
#pragma once

#include "device/CYORDLL.h"
#include "foundation/setup/SetupParms.h"
#include "install/workarounds/CInstall2KWA5.h"
#include "install/workarounds/CInstallWA2.h"

#define HDAUDIO_QFE_DEFAULT_PATTERN "K*.EXE"
#define HDAUDIO_BUS_DRIVER_DEFAULT "HDAUDBUS.SYS"
#define HDAUDIO_QFE_ARGUMENTS "/quiet /norestart"
// The bus device's setup class, and the service key its driver file is read from.
#define HDAUDIO_BUS_CLASS_NAME "SYSTEM"
#define SERVICES_KEY "SYSTEM\\CurrentControlSet\\Services\\"
constexpr DWORD HDAUDIO_SERVICE_NAME_BUFFER = 260;
constexpr DWORD HDAUDIO_IMAGE_PATH_BUFFER = 1000;
// After the hotfix on XP: Plug and Play counts as quiet after this many quiet checks in a row, one
// a step, and the wait gives up after the limit.
constexpr DWORD HDAUDIO_QUIET_STEP_MS = 1000;
constexpr int HDAUDIO_QUIET_CHECKS = 4;
constexpr DWORD HDAUDIO_QUIET_WAIT_LIMIT_MS = 60000;

class CInstallHDAudioBus {
public:
    explicit CInstallHDAudioBus(SETUP_PARMS* pSetupParms);

    // On Windows XP and XP 64-bit: runs the package's hotfix when it is there and no working bus
    // device is. TRUE when the hotfix ran and (on XP) a working bus device is present afterwards,
    // or (on XP 64-bit) a restart was asked for. FALSE elsewhere.
    BOOL InstallHDAudioController();
    // The first file of the setup folder that the hotfix pattern names becomes the QFE file.
    BOOL IsHDAudioQFEExist();
    BOOL CheckForHDAudioControllerHW() { return TRUE; }
    // TRUE when a present SYSTEM-class device whose service runs the bus driver file has no
    // problem; such a device with a problem is removed.
    BOOL IsHDAudioBusRunning();
    BOOL InstallHDAudioBusQFE();
    // TRUE when the service's "ImagePath" contains the file name (any case).
    BOOL ValidateService(LPCSTR szServiceName, LPCSTR szServiceFileName);

    CYORDLL m_YORDLL;
    CInstallWA2 m_InstallWA2;
    SETUP_PARMS* m_pSetupParms;
    CString m_csQFEFile;
    CString m_csBusDriverFileName;

private:
    void WaitForQuietPlugAndPlay();
};
