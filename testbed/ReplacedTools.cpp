// Putting the recorder in place of system tools and the tools back afterwards.
#include "testbed/ReplacedTools.h"

#include "testbed/RawRegistry.h"
#include "testbed/TestBed.h"
#include "testbed/TestPrograms.h"
#include "testbed/ToolStandIns.h"

#include <windows.h>

namespace testbed {

namespace {

// Swaps system tools for the recorder program and sets Wine's override for each, then reverses
// both. The constructor notes each tool's path, module name and earlier override in m_replaced,
// and the destructor works from that list. Outside the private prefix the list stays empty, so
// nothing is touched on either side.
const char* const kOverridesKey = "Software\\Wine\\DllOverrides";

std::string SavedCopy(const std::string& path)
{
    return path + ".testbed-saved";
}

void MakeFolders(const std::string& folder)
{
    // The search starts at index 3 to step over a root such as "C:\". Each parent is made before
    // its child, and folders that already exist just make the call fail.
    for (size_t at = folder.find('\\', 3); at != std::string::npos; at = folder.find('\\', at + 1))
        CreateDirectoryA(folder.substr(0, at).c_str(), NULL);
    CreateDirectoryA(folder.c_str(), NULL);
}

} // namespace

ScopedToolReplacement::ScopedToolReplacement(const std::vector<std::string>& tools)
{
    if (!RunsInPrefix(TOOLS_PREFIX))
        return;
    m_bReady = true;
    for (const std::string& tool : tools) {
        Replaced replaced;
        replaced.path = NativeSystemFolder() + "\\" + tool;
        const size_t slash = replaced.path.rfind('\\');
        MakeFolders(replaced.path.substr(0, slash));
        replaced.module = replaced.path.substr(slash + 1);
        // The folder is cut off first, so the dot in "v1.0" does not matter: "powershell.exe"
        // gives "powershell".
        replaced.module = replaced.module.substr(0, replaced.module.rfind('.'));
        // Wine starts its own build of a tool it has one of, whatever file lies there, unless the
        // prefix's overrides name the file's own ("native") first.
        replaced.bHadOverride = RawGetString(HKEY_CURRENT_USER, kOverridesKey, 0, replaced.module, replaced.override);
        RawSetValue(HKEY_CURRENT_USER, kOverridesKey, 0, replaced.module, REG_SZ, std::string("native"));
        // An existing saved copy is kept, because the file at the path may then be a recorder left
        // in place and would overwrite the real tool.
        if (FileExists(replaced.path) && !FileExists(SavedCopy(replaced.path)))
            MoveFileA(replaced.path.c_str(), SavedCopy(replaced.path).c_str());
        // The copy comes before m_bReady in the condition, so one failure does not keep later
        // tools from being replaced.
        m_bReady = CopyFileA(TestProgramPath("ToolRecorder.exe").c_str(), replaced.path.c_str(), FALSE) && m_bReady;
        m_replaced.push_back(replaced);
    }
}

ScopedToolReplacement::~ScopedToolReplacement()
{
    for (const Replaced& replaced : m_replaced) {
        // The recorder must go first, as MoveFileA does not replace an existing file.
        DeleteFileA(replaced.path.c_str());
        if (FileExists(SavedCopy(replaced.path)))
            MoveFileA(SavedCopy(replaced.path).c_str(), replaced.path.c_str());
        if (replaced.bHadOverride)
            RawSetValue(HKEY_CURRENT_USER, kOverridesKey, 0, replaced.module, REG_SZ, replaced.override);
        else
            RawDeleteValue(HKEY_CURRENT_USER, kOverridesKey, 0, replaced.module);
    }
}

} // namespace testbed
