// A stand-in answer to the question the system folders are chosen by (does this program run under
// WOW64?), so that tests see which folder a step takes under WOW64 on any prefix: the native
// system folder, or the one of the program's own bitness (SysWOW64). The previous answer comes
// back when the object goes.
#pragma once

#include "foundation/system/SystemTools.h"

namespace testbed {

class FakeWow64Folders {
public:
    explicit FakeWow64Folders(bool bWow64);
    ~FakeWow64Folders();
    FakeWow64Folders(const FakeWow64Folders&) = delete;
    FakeWow64Folders& operator=(const FakeWow64Folders&) = delete;

private:
    static BOOL Answer();
    SYSTEM_FOLDERS_WOW64_QUERY m_pfnSaved;
    static bool s_bAnswer;
};

} // namespace testbed
