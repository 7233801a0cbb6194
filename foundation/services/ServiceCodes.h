// Waits, limits and selectors of the service control (CService), named once.
#pragma once

#include <windows.h>

// A stop or a start is polled in steps of this length, up to the limit.
constexpr DWORD SERVICE_POLL_MS = 100;
constexpr DWORD SERVICE_WAIT_LIMIT_MS = 5000;

// Display-name and image-path values are read into buffers of this size (bytes, terminator
// included); a longer value counts as unreadable.
constexpr DWORD SERVICE_VALUE_BUFFER = 260;

// dwLocateServiceType of CService::LocateAService.
constexpr DWORD LOCATE_SERVICE_BY_NAME = 1;
constexpr DWORD LOCATE_SERVICE_BY_DISPLAY_NAME = 2;
constexpr DWORD LOCATE_SERVICE_BY_IMAGE_PATH = 3;

// A device-interface class text names Data1, Data2, Data3 and the eight bytes of Data4.
constexpr int SERVICE_GUID_TEXT_FIELDS = 11;

// Where the service control manager keeps the services' configuration.
#define SERVICES_REGISTRY_KEY "SYSTEM\\CurrentControlSet\\Services"
// The library whose service functions are looked up at run time.
#define SERVICE_API_LIBRARY "Advapi32.dll"
// The system's tool for the plain Windows-service stop and start.
#define SERVICE_NET_TOOL "net.exe"
