// The stand-in device-install library (testbed/newdev/) for runs that remove a device: copied
// over the NEWDEV.DLL of each system folder a program may load it from (SystemLibraryStandIn.h:
// under WOW64 also the x86_64 one over the native folder's). It is loaded only when
// WINEDLLOVERRIDES holds "newdev=n" (Available() tells), which the runs that remove a device get;
// everywhere else Wine's own library stays in use.
#pragma once

#include <string>

namespace testbed {

class NewDevStandIn {
public:
    // Puts the stand-in in place; Loaded() then tells whether this process really takes it.
    NewDevStandIn();
    NewDevStandIn(const NewDevStandIn&) = delete;
    NewDevStandIn& operator=(const NewDevStandIn&) = delete;

    // True when this process loads the stand-in instead of Wine's own library.
    static bool Available();
    // The system folder's copy as this process sees it.
    static std::string SystemLibraryPath();
    // True when "newdev.dll" loads as the stand-in (its marker export is there): never call
    // DiUninstallDevice otherwise, as Wine's ends the process.
    static bool Loaded();
};

} // namespace testbed
