// A package folder for the application-line tests.
#include "testbed/AppPackage.h"

#include "testbed/TestPrograms.h"

namespace testbed {

// The header's initializers have already made the folder and the three paths, so only the copying
// is left.
AppPackage::AppPackage()
{
    CopyTestProgram("ToolRecorder.exe", foreign);
    CopyTestProgram("OwnRecorder7.exe", own7);
    CopyTestProgram("OwnRecorder6.exe", own6);
}

bool AppPackage::Open(KINIFile& engine, const std::string& name, const std::vector<IniSection>& sections)
{
    const std::string path = folder.Add(name, sections);
    // The qualified name runs CInf's own Initialize, whatever KINIFile declares under that name.
    return engine.CInf::Initialize(path.c_str(), TRUE) != FALSE;
}

std::string Quoted(const std::string& path)
{
    return "\"" + path + "\"";
}

} // namespace testbed
