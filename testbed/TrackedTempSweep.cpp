// The sweep of tracked temporary folders that a test made.
#include "testbed/TrackedTempSweep.h"

#include "foundation/files/TrackedTempFolders.h"
#include "testbed/RawRegistry.h"
#include "testbed/TestBed.h"

#include <windows.h>

#include <algorithm>

namespace testbed {

// Reads the recorded folder paths from the registry and compares a snapshot taken at construction
// with a later reading. The destructor deletes what was added, first the folder tree and then its
// record.
std::vector<std::string> RecordedTempFolders()
{
    std::vector<std::string> folders;
    HKEY hKey = NULL;
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, CREATED_TEMP_FOLDERS_KEY, 0, KEY_READ | KEY_WOW64_64KEY, &hKey) !=
        ERROR_SUCCESS)
        return folders;
    for (DWORD i = 0;; ++i) {
        char szName[1024];
        DWORD cchName = sizeof(szName);
        // The call overwrites cchName with the length it read, so each round sets it anew.
        if (RegEnumValueA(hKey, i, szName, &cchName, NULL, NULL, NULL, NULL) != ERROR_SUCCESS)
            break;
        folders.push_back(szName);
    }
    RegCloseKey(hKey);
    return folders;
}

// m_lock is declared before m_before, so the lock is taken before the snapshot and kept until the
// destructor's sweep is over.
TrackedTempSweep::TrackedTempSweep() : m_before(RecordedTempFolders()) {}

std::vector<std::string> TrackedTempSweep::NewFolders() const
{
    std::vector<std::string> added;
    for (const std::string& folder : RecordedTempFolders())
        if (std::find(m_before.begin(), m_before.end(), folder) == m_before.end())
            added.push_back(folder);
    return added;
}

TrackedTempSweep::~TrackedTempSweep()
{
    for (const std::string& folder : NewFolders()) {
        RemoveTree(folder);
        RawDeleteValue(HKEY_LOCAL_MACHINE, CREATED_TEMP_FOLDERS_KEY, KEY_WOW64_64KEY, folder);
    }
}

} // namespace testbed
