// The registry view of the keys that the system and 64-bit programs share.
#include "foundation/registry/RegistryView.h"

#include "foundation/system/OSVersion.h"

REGSAM GetSystemKeyView() { return IsOS64Bit() ? KEY_WOW64_64KEY : 0; }
