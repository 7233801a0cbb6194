// The version-block texts by which the program tells apart its own copies and editions, the
// maker's co-installer and InstallShield setup programs, and the limits of reading them.
#pragma once

#include <windows.h>

#include <iterator>

// FileDescription texts of the program's own builds. The first OWN_COPY_DESCRIPTION_COUNT mark an
// own copy for every test; the others (sibling brands) count only as running instances.
inline constexpr const char* const OWN_APP_DESCRIPTIONS[] = {
    "Telvoric General Device Setup/Removal x86 Application",
    "Telvoric General Device Setup/Removal x64 Application",
    "Pellwin General Device Setup/Removal x86 Application",
    "Pellwin General Device Setup/Removal x64 Application",
    "Feyrun General Device Setup/Removal x86 Application",
    "Feyrun General Device Setup/Removal x64 Application",
    "Tlvr General Device Setup/Removal x86 Application",
    "Tlvr General Device Setup/Removal x64 Application",
};
inline constexpr int OWN_APP_DESCRIPTION_COUNT = static_cast<int>(std::size(OWN_APP_DESCRIPTIONS));
inline constexpr int OWN_COPY_DESCRIPTION_COUNT = 4;

// ProductName texts of the application edition; an own copy with any other name is the hardware
// edition.
inline constexpr const char* const APP_EDITION_PRODUCT_NAMES[] = {
    "GYOR App x86",
    "GYOR App x64",
    "YOR App x86",
    "YOR App x64",
};

// FileDescription texts of the maker's device co-installer.
inline constexpr const char* const COINSTALLER_DESCRIPTIONS[] = {
    "Telvoric Unified x64 Device CoInstaller",
    "Telvoric Unified x86 Device CoInstaller",
};

// Upper-cased CompanyName text of programs built with the InstallShield tools.
#define MACROVISION_COMPANY_MARK "MACROVISION"

// The version-block names this program reads.
#define VERSION_FILE_VERSION "FileVersion"
#define VERSION_FILE_DESCRIPTION "FileDescription"
#define VERSION_PRODUCT_NAME "ProductName"
#define VERSION_COMPANY_NAME "CompanyName"
// The one language and code-page block that the running-copy test looks in (US English, Unicode).
#define OWN_VERSION_LANGUAGE_BLOCK "040904b0"

// A version block of this many bytes or more is not read.
inline constexpr DWORD VERSION_BLOCK_MAX_SIZE = 32000;
// A string's length as the version block reports it (closing zero included) must stay below this.
inline constexpr UINT VERSION_STRING_LENGTH_LIMIT = 256;

// First character of the FileVersion of generation 7, and the lowest second version field of the
// builds that support the asynchronous install.
inline constexpr char OWN_GENERATION_7_MARK = '7';
inline constexpr unsigned long ASYNC_INSTALL_MIN_SECOND_FIELD = 160;
