// The program's own view of the views table (RegistryViews.h), in a file of its own: it is the one
// answer the helper programs ask for, and they link it with the system-key views and the platform
// query beneath it alone, not the rest of the table.
#include "foundation/registry/RegistryViews.h"

#include "foundation/registry/RegistryView.h"

REGSAM GetProgramOwnView()
{
    // Named explicitly, so that the 32-bit program and its 64-bit child (and both builds) reach one
    // key.
    return Get32BitKeyView();
}
