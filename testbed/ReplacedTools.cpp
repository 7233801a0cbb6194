// Putting the recorder in place of system tools and the tools back afterwards.
#include "testbed/ReplacedTools.h"

#include "testbed/TestBed.h"
#include "testbed/TestPrograms.h"
#include "testbed/ToolStandIns.h"

#include <windows.h>

namespace testbed {

namespace {

std::string SavedCopy(const std::string& path)
{
    return path + ".testbed-saved";
}

} // namespace

ScopedToolReplacement::ScopedToolReplacement(const std::vector<std::string>& tools) : m_tools(tools)
{
    for (const std::string& tool : m_tools) {
        const std::string path = NativeSystemFolder() + "\\" + tool;
        if (FileExists(path) && !FileExists(SavedCopy(path)))
            MoveFileA(path.c_str(), SavedCopy(path).c_str());
        m_bReady = CopyFileA(TestProgramPath("ToolRecorder.exe").c_str(), path.c_str(), FALSE) && m_bReady;
    }
}

ScopedToolReplacement::~ScopedToolReplacement()
{
    for (const std::string& tool : m_tools) {
        const std::string path = NativeSystemFolder() + "\\" + tool;
        DeleteFileA(path.c_str());
        if (FileExists(SavedCopy(path)))
            MoveFileA(SavedCopy(path).c_str(), path.c_str());
    }
}

} // namespace testbed
