// The comma-separated values of the switches "I" (device IDs or one identifier) and "OI" (OEM INF
// names) as the uninstall takes them: each element trimmed, empty ones skipped, and only elements
// that can be what they stand for handed on. An empty device ID would match every hardware ID, and
// an INF name is joined into paths inside every driver-store folder.
#pragma once

#include "framework/CString.h"

#include <windows.h>

#include <vector>

// The elements in the order written, trimmed; empty elements and those past
// UNINSTALL_MAX_LIST_ELEMENTS are logged and left out.
std::vector<CString> SplitUninstallList(const CString& csValue, LPCSTR pszSwitch);

// A device ID or identifier: 1 to UNINSTALL_MAX_ELEMENT_CHARS printable characters, no blanks.
BOOL IsUninstallDeviceIDElement(const CString& csElement);
// A plain INF file name: letters, digits, "_", "." and "-", ending in ".INF" (any case), no "..".
BOOL IsOEMInfNameElement(const CString& csElement);
