// System libraries replaced by the test bed's stand-ins, for each bitness that may load them.
#include "testbed/SystemLibraryStandIn.h"

#include "testbed/FileStandIn.h"
#include "testbed/SystemFolders.h"
#include "testbed/TestPrograms.h"

#include <windows.h>

#include <cstdio>

namespace testbed {

namespace {

bool IsWow64Process()
{
    BOOL bWow64 = FALSE;
    // The leading :: reaches the Win32 call, which this function's own name hides here. A failed
    // call counts as not running under WOW64.
    return ::IsWow64Process(GetCurrentProcess(), &bWow64) && bWow64;
}

bool FileThere(const std::string& path) { return GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

} // namespace

std::string OwnBitnessLibraryPath(const std::string& libraryName)
{
    return OwnBitnessSystemFolder() + "\\" + libraryName;
}

bool X86_64StandInBuilt(const std::string& standInFile) { return FileThere(X86_64TestProgramPath(standInFile)); }

void PlaceSystemLibraryStandIn(const std::string& standInFile, const std::string& libraryName)
{
    PutFileInPlaceOf(TestProgramPath(standInFile), OwnBitnessLibraryPath(libraryName));
    if (!IsWow64Process())
        return;
    const std::string sixtyFour = X86_64TestProgramPath(standInFile);
    if (!FileThere(sixtyFour)) {
        std::fprintf(stderr,
                     "testbed: %s is not built (scripts/build.sh x86_64 handover): the 64-bit programs this test "
                     "starts load the prefix's own %s\n",
                     sixtyFour.c_str(), libraryName.c_str());
        return;
    }
    PutFileInPlaceOf(sixtyFour, NativeSystemFolder() + "\\" + libraryName);
}

} // namespace testbed
