// Whether a driver package is the maker's own: the roads that force a package out of the store
// with its device keys (the driver-only pass, the unplugged-device uninstall) find their INFs by
// partial device IDs, which can also name another vendor's package; those go only when the INF
// says it is the maker's, by its names or by the devices it serves.
#pragma once

#include <windows.h>

// The upper-case mark of the maker's name in an INF's provider or manufacturer names.
#define MAKER_INF_NAME_MARK "TELVORIC"
// The maker's vendor ID as the bus hardware IDs carry it (PCI and HD Audio "VEN_", USB "VID_").
#define MAKER_VENDOR_ID "7E2D"
constexpr const char* MAKER_VENDOR_FIELDS[] = {"VEN_", "VID_"};
// The subsystem field of PCI and HD Audio hardware IDs: four hex digits of the board's vendor and
// four of its device, in either order.
#define MAKER_SUBSYSTEM_FIELD "SUBSYS_"

// TRUE when the INF's [Version] "Provider" or one of its [Manufacturer] names (strings resolved)
// holds the maker's name, or when its models list hardware IDs and every one of them is of the
// maker's vendor ID with no other vendor's subsystem (a package for the maker's devices alone,
// whatever names it carries); FALSE
// also when the INF cannot be opened.
BOOL IsMakerPackageInf(LPCSTR pszInf);

// TRUE when the upper-case hardware ID's vendor field is the maker's ("VEN_7E2D&...", "VID_7E2D").
BOOL IsMakerHardwareId(const char* pszUpperId);
