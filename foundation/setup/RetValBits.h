// The bits of a run's result word nRetVal (SETUP_PARMS) and of the exit code a root instance
// reports. Engines set them, the application turns them into the process exit code. A value,
// once shipped, never changes meaning.
#pragma once

#include <windows.h>

constexpr DWORD RETVAL_SUCCESS                = 0x00000000;
constexpr DWORD RETVAL_FAILURE                = 0x00000001; // no run mode, no rights, a refused folder, a failed step
constexpr DWORD RETVAL_NO_DEVICE              = 0x00000002; // no device of the package found
constexpr DWORD RETVAL_DOTNET_CHECK_FAILED    = 0x00000004; // the .NET version the package needs is missing
constexpr DWORD RETVAL_SPAWNAPP_SUCCESS       = 0x00000008; // a child instance was started; never reported
constexpr DWORD RETVAL_SETUP_FOR_RUNONCE      = 0x00000010; // a child scheduled its continuation
constexpr DWORD RETVAL_STOPPED                = 0x00000020; // an application line stopped the run
constexpr DWORD RETVAL_MUP_DOWNGRADE_REFUSED  = 0x00000100; // update-package mode: older driver
constexpr DWORD RETVAL_REBOOT_REQUIRED        = 0x00000400; // a restart is needed
constexpr DWORD RETVAL_MUP_NO_DEVICE          = 0x00000800; // update-package mode: no device
constexpr DWORD RETVAL_DOWNGRADE_REFUSED      = 0x00004000; // older driver, downgrades not allowed
constexpr DWORD RETVAL_CMDLINE_LEFTOVER       = 0x00020000; // unrecognised command-line text
constexpr DWORD RETVAL_NOT_NEWER              = 0x00040000; // the package's driver is not newer

// The bits that do not make a run a failure: a pending restart, a driver that was not newer and a
// run an application line stopped. Any other bit in a root's result word is a failure.
constexpr DWORD RETVAL_NON_FAILURE_BITS = RETVAL_REBOOT_REQUIRED | RETVAL_NOT_NEWER | RETVAL_STOPPED;
