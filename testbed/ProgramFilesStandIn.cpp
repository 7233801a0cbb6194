// The stand-in Program Files folder, handed to the product's reader seam.
#include "testbed/ProgramFilesStandIn.h"

namespace testbed {

namespace {

std::vector<std::string> g_folders;

void ReadStandIn(CStringList& cslProgramFiles, CStringList& /*cslProtected*/)
{
    for (const std::string& folder : g_folders)
        cslProgramFiles.AddTail(folder.c_str());
}

} // namespace

ScratchProgramFiles::ScratchProgramFiles(const std::string& folder) : m_pfnPrevious(SetProgramFilesReader(ReadStandIn))
{
    g_folders = {folder};
}

ScratchProgramFiles::ScratchProgramFiles(const std::string& folder, const std::string& x86Folder)
    : m_pfnPrevious(SetProgramFilesReader(ReadStandIn))
{
    g_folders = {folder, x86Folder};
}

ScratchProgramFiles::~ScratchProgramFiles() { SetProgramFilesReader(m_pfnPrevious); }

} // namespace testbed
