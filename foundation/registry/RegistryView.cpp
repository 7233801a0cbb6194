// The registry view of the keys that the system and 64-bit programs share, and the one place that
// knows 32-bit Windows has a single view.
#include "foundation/registry/RegistryView.h"

#include "foundation/system/PlatformBitness.h"

REGSAM ViewOnThisWindows(REGSAM samOn64BitWindows)
{
    // 32-bit Windows has one view, and not every version there takes the view flags.
    return IsOS64Bit() ? samOn64BitWindows : 0;
}

REGSAM GetSystemKeyView() { return ViewOnThisWindows(KEY_WOW64_64KEY); }

REGSAM Get32BitKeyView() { return ViewOnThisWindows(KEY_WOW64_32KEY); }
