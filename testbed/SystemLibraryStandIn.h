// A stand-in for a system library (testbed/newdev, testbed/difx) put where every program that may
// load it in this prefix looks: the system folder of the test's own bitness and, under WOW64, the
// native system folder as well, with the x86_64 build's stand-in, since every package install a
// 32-bit program makes on 64-bit Windows is handed over to the 64-bit build. The prefix's own files
// are renamed over, never written into (FileStandIn.h).
#pragma once

#include <string>

namespace testbed {

// Puts the test programs' stand-in (e.g. "StandInNewDev.dll") over libraryName ("NEWDEV.DLL") in
// each of those system folders. An x86_64 stand-in that is not built (a 32-bit test build alone)
// is said on the test's output and left out: a 64-bit program the test starts then loads Wine's
// own library (scripts/build.sh x86_64 handover builds it).
void PlaceSystemLibraryStandIn(const std::string& standInFile, const std::string& libraryName);

// Where this test process loads libraryName from.
std::string OwnBitnessLibraryPath(const std::string& libraryName);

// True when every program of the x86_64 build that a 32-bit test may start finds the x86_64
// stand-in built (always true in a 64-bit test build, whose own stand-ins are those).
bool X86_64StandInBuilt(const std::string& standInFile);

} // namespace testbed
