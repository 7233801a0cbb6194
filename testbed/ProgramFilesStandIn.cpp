// The stand-in Program Files folder, handed to the product's reader seam.
#include "testbed/ProgramFilesStandIn.h"

namespace testbed {

namespace {

std::string g_folder;

void ReadStandIn(CStringList& cslProgramFiles, CStringList& /*cslProtected*/)
{
    cslProgramFiles.AddTail(g_folder.c_str());
}

} // namespace

ScratchProgramFiles::ScratchProgramFiles(const std::string& folder) : m_pfnPrevious(SetProgramFilesReader(ReadStandIn))
{
    g_folder = folder;
}

ScratchProgramFiles::~ScratchProgramFiles() { SetProgramFilesReader(m_pfnPrevious); }

} // namespace testbed
