// The package copies below the Windows folder, listed by their name pattern.
#include "testbed/PackageCopies.h"

#include "foundation/files/TempInstallCopy.h"
#include "testbed/TestBed.h"

#include <windows.h>

namespace testbed {

// Lists the package-copy folders by name pattern as full paths, so that a set taken before a run
// can be subtracted from one taken after it. No match gives an empty set.
std::set<std::string> PackageCopies()
{
    std::set<std::string> copies;
    const std::string folder = WindowsFolder() + TEMP_INSTALL_COPY_FOLDER;
    WIN32_FIND_DATAA data;
    HANDLE hFind = FindFirstFileA((folder + TEMP_INSTALL_COPY_PREFIX "*" TEMP_INSTALL_COPY_SUFFIX).c_str(), &data);
    if (hFind == INVALID_HANDLE_VALUE)
        return copies;
    do {
        // The pattern can match plain files too; only folders count as copies.
        if (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
            copies.insert(folder + data.cFileName);
    } while (FindNextFileA(hFind, &data));
    FindClose(hFind);
    return copies;
}

// Copies that went away in between do not show up, as only the later set is walked.
std::set<std::string> NewPackageCopies(const std::set<std::string>& before, const std::set<std::string>& after)
{
    std::set<std::string> added;
    for (const std::string& copy : after)
        if (before.count(copy) == 0)
            added.insert(copy);
    return added;
}

} // namespace testbed
