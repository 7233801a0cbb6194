// A test's own folder where the program's copies are made.
#include "testbed/ScratchCopyFolder.h"

#include "foundation/system/SystemFolders.h"
#include "testbed/TestBed.h"

#include <windows.h>

namespace testbed {

ScratchCopyFolder::ScratchCopyFolder(const std::string& hint)
{
    char szTemp[MAX_PATH] = {};
    GetWindowsTempFolder(szTemp, MAX_PATH, TRUE);
    m_path = szTemp + UniqueName(hint);
    CreateDirectoryA(m_path.c_str(), nullptr);
}

ScratchCopyFolder::~ScratchCopyFolder() { RemoveTreeWhenFree(m_path); }

} // namespace testbed
