// The comma-separated values of the switches "I" (device IDs or one identifier) and "OI" (OEM INF
// names) as both engines take them: each element trimmed, empty ones skipped, and only elements
// that can be what they stand for handed on. An empty device ID would match every hardware ID, an
// INF name is joined into paths inside every driver-store folder, and the install embeds "OI" in
// the uninstall command it stores.
#pragma once

#include "framework/CString.h"

#include <windows.h>

#include <vector>

// Bounds of one list: its elements, and the characters of one element (a device instance ID's
// limit).
constexpr int UNINSTALL_MAX_LIST_ELEMENTS = 1500;
constexpr int UNINSTALL_MAX_ELEMENT_CHARS = 200;

// The elements in the order written, trimmed; empty elements and those past
// UNINSTALL_MAX_LIST_ELEMENTS are logged and left out.
std::vector<CString> SplitUninstallList(const CString& csValue, LPCSTR pszSwitch);

// A device ID or identifier: 1 to UNINSTALL_MAX_ELEMENT_CHARS printable characters, no blanks.
BOOL IsUninstallDeviceIDElement(const CString& csElement);
// A plain INF file name: letters, digits, "_", "." and "-", ending in ".INF" (any case), no "..".
BOOL IsOEMInfNameElement(const CString& csElement);

// TRUE when the text holds the switch text (for example " -I") followed by the identifier as one
// whole element: it ends at a blank, a comma or the end of the text, so "APP1" is not found in
// "-IAPP10". Compared without regard to case; an empty identifier is never found.
BOOL HasIdentifierAfterSwitch(const CString& csText, LPCSTR pszSwitch, const CString& csID);
