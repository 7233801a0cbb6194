// One service that a setup INI file's [Service] section names: what to start or stop, and when.
// Filled by the setup-file engine, carried out by the service control.
#pragma once

#include "framework/CString.h"

#include <windows.h>

// dwServiceFlags: what a "Service" line asks for and at which moment.
constexpr DWORD SERVICE_INI_STOP                   = 0x01; // "stop"
constexpr DWORD SERVICE_INI_START                  = 0x02; // "start"
constexpr DWORD SERVICE_INI_WINDOWSSERVICE         = 0x04; // act through "net.exe"
constexpr DWORD SERVICE_INI_BEFOREINSTALLATION     = 0x08;
constexpr DWORD SERVICE_INI_AFTERINSTALLATION      = 0x10;
constexpr DWORD SERVICE_INI_BEFOREUNINSTALLATION   = 0x20;
constexpr DWORD SERVICE_INI_AFTERUNINSTALLATION    = 0x40;

struct _SERVICE_INI_DATA {
    CString csServiceFileName;     // executable path
    CString csServiceDisplayName;
    CString csServiceDescription;  // empty: none
    CString csServiceName;         // the service's key name
    DWORD dwServiceStartType = 0;  // the service control manager's start type
    DWORD dwServiceFlags = 0;      // SERVICE_INI_* bits
    CString szHWID;                // device the start trigger waits for; empty: no trigger
    CString szGuidClass;           // interface class of the trigger, eleven hex fields
};
