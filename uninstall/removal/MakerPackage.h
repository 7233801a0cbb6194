// Whether a driver package is the maker's own: the roads that force a package out of the store
// with its device keys (the driver-only pass, the unplugged-device uninstall) find their INFs by
// partial device IDs, which can also name another vendor's package; those go only when the INF
// shows it is the maker's, by its provider, its manufacturer on no other vendor's board, or the
// devices it serves.
#pragma once

#include <windows.h>

// The upper-case maker's name, a whole word of an INF's provider or manufacturer names.
#define MAKER_INF_NAME_MARK "TELVORIC"
// The maker's vendor ID as the bus hardware IDs carry it (PCI and HD Audio "VEN_", USB "VID_").
#define MAKER_VENDOR_ID "7E2D"
constexpr const char* MAKER_VENDOR_FIELDS[] = {"VEN_", "VID_"};

// TRUE when the INF's [Version] "Provider" (strings resolved) holds the maker's name as a whole
// word: the maker publishes it, whatever boards its models name. Otherwise TRUE when one of its
// [Manufacturer] names holds the maker's name and no model hardware ID shows another vendor's board
// (a board vendor's package for the maker's chip may carry the maker's name: the board decides; a
// subsystem vendor 0000 or FFFF names no board), or when every model ID that names a vendor is the
// maker's device on the maker's board or on none (a package for the maker's devices alone; a
// device class's ID names no vendor and is passed over, and at least one ID must be the maker's).
// FALSE also when the INF cannot be opened.
BOOL IsMakerPackageInf(LPCSTR pszInf);

// TRUE when the upper-case hardware ID's vendor field is the maker's ("VEN_7E2D&...", "VID_7E2D").
BOOL IsMakerHardwareId(const char* pszUpperId);
