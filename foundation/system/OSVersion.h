// Which Windows the program runs on: its bitness (PlatformBitness.h), and its version corrected for
// the compatibility layer that reports Windows 8.1 and 10 as 8.0 to programs without a matching
// manifest.
#pragma once

#include "foundation/system/PlatformBitness.h"

#include <windows.h>

// TRUE on an NT-family Windows with a major version above 5.
BOOL IsVistaOrGreater();

// TRUE on Windows 8.1 and, where the system's registry reports version 6.3, on Windows 10.
BOOL IsWindows81OrGreater();

// TRUE on Windows 10 and later.
BOOL IsWindows10();

// GetVersionExW into *pVersion (its size set by the caller; retried with the plain record's size),
// then raised to 6.3 on Windows 8.1 and to 6.4 on Windows 10 when the reported version is lower.
// A higher reported version is kept. FALSE when the version cannot be read.
BOOL GetVersionExFixed(OSVERSIONINFOEXW* pVersion);

// The registry rule behind IsWindows81OrGreater when the system offers no version test: the
// product name contains "8.1", or the "CurrentVersion" text reads as 6.3.
BOOL IsWindows81ByRegistryTexts(LPCSTR pszProductName, LPCSTR pszCurrentVersion);

// The registry rule behind IsWindows10 when the system offers no version test.
BOOL IsWindows10ByProductName(LPCSTR pszProductName);

// Replaces major and minor version by the target when the version is below it.
void RaiseVersionToTarget(OSVERSIONINFOEXW& version, DWORD dwTargetMajor, DWORD dwTargetMinor);
