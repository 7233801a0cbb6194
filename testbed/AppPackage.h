// A package folder for the application-line tests: the tool recorder as a foreign program and the
// recorders that the program takes for its own copies (generation 7 and 6), and setup INI files
// written into it and opened in an engine.
#pragma once

#include "setupfile/engine/KINIFile.h"
#include "testbed/IniFolder.h"

#include <string>
#include <vector>

namespace testbed {

struct AppPackage {
    IniFolder folder{"launch"};
    std::string foreign = folder / "Foreign.exe";
    std::string own7 = folder / "Own7.exe";
    std::string own6 = folder / "Own6.exe";

    AppPackage();
    // Writes a file with the sections and opens it in the engine's INF reader.
    bool Open(KINIFile& engine, const std::string& name, const std::vector<IniSection>& sections);
};

// The path in double quotes, as a recorded command line starts.
std::string Quoted(const std::string& path);

} // namespace testbed
