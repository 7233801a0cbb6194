// The system folders' WOW64 stand-in: a static entry that answers what the current object says.
#include "testbed/FakeWow64Folders.h"

namespace testbed {

bool FakeWow64Folders::s_bAnswer = false;

FakeWow64Folders::FakeWow64Folders(bool bWow64)
{
    s_bAnswer = bWow64;
    m_pfnSaved = SetSystemFoldersWow64Query(Answer);
}

FakeWow64Folders::~FakeWow64Folders()
{
    SetSystemFoldersWow64Query(m_pfnSaved);
}

BOOL FakeWow64Folders::Answer()
{
    return s_bAnswer ? TRUE : FALSE;
}

} // namespace testbed
