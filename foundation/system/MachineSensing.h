// What the run senses about the machine: Device Guard, network reachability, and the Windows
// driver-test environment (where a speed installation skips detail logging and reboot reports).
#pragma once

#include <windows.h>

// ---- Device Guard (DeviceGuard.cpp) ----

#define DEVICE_GUARD_KEY "SYSTEM\\CurrentControlSet\\Control\\DeviceGuard"
#define DEVICE_GUARD_VBS_VALUE "EnableVirtualizationBasedSecurity"
#define DEVICE_GUARD_HVCI_VALUE "HypervisorEnforcedCodeIntegrity"
// A test machine can force the Device Guard answer to TRUE (never to FALSE) here.
#define DEVICE_GUARD_OVERRIDE_KEY "SOFTWARE\\YORTest"
#define DEVICE_GUARD_OVERRIDE_VALUE "DeviceGuard"

// TRUE when virtualisation-based security and hypervisor-enforced code integrity are both on, or
// the override value is non-zero.
BOOL IsDeviceGuardCase();

// ---- Network probe (NetworkProbe.cpp) ----

constexpr DWORD NETWORK_STATUS_NO_CONNECTION = 1;
constexpr DWORD NETWORK_STATUS_INTRANET_ONLY = 2;   // connected, but the maker's host does not resolve
constexpr DWORD NETWORK_STATUS_INTERNET = 4;

// The maker's public web host, whose name the probe resolves.
#define NETWORK_PROBE_DEFAULT_HOST "www.telvoric.com"
constexpr DWORD NETWORK_PROBE_HOST_MAX = 255;

// One of the NETWORK_STATUS_ values.
DWORD GetNetworkConnectStatus();
// The host name the probe resolves; NULL or an over-long name restores the default.
void SetNetworkProbeHostName(LPCSTR pszHostName);
LPCSTR GetNetworkProbeHostName();

// The system's answers the probe asks for: is there a connection, does a name resolve. Tests put
// their own answers in, since a name look-up reaches whatever network the machine has.
struct NETWORK_PROBE_TABLE {
    BOOL (*pfnIsConnected)();
    BOOL (*pfnHostResolves)(LPCSTR pszHost);
};
NETWORK_PROBE_TABLE& GetNetworkProbeTable();

// ---- Driver-test environment (TestEnvironment.cpp) ----

// The account that runs the driver tests, and the programs of a test run, in the order looked for.
#define DTM_USER_NAME "DTMLLUAdminUser"
inline constexpr const char* const DTM_PROGRAMS[] = {
    "CONHOST.EXE", "TE.EXE", "TE.MANAGEHOST.EXE", "TE.PROCESSHOST.EXE", "UAATEST.EXE",
};
// Both occur in the path of a module of a test job's process.
#define DTM_JOB_PATH_MARK "JOBSWORKINGDIR"
#define DTM_TASK_PATH_MARK "TASKS"

// OverrideSpeedInstall: the run's override of the speed-installation test.
constexpr DWORD SPEED_INSTALL_FORCED = 1;
constexpr DWORD SPEED_INSTALL_DETECT = 2;

// TRUE for SPEED_INSTALL_FORCED; for SPEED_INSTALL_DETECT the answer of the process test below;
// FALSE for any other value.
BOOL IsSpeedInstallation(DWORD OverrideSpeedInstall);
// TRUE when a process of the test account runs and a test-environment program or a test job runs.
BOOL IsSpeedInstallationByDTMUserByRunningProcess();
// TRUE when a module of the process lies in a test job's folder.
BOOL IsDTMAppPath(DWORD dwProcessId);
