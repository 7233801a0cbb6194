// .NET Framework version folders for tests, made under the prefix's Windows folder
// ("Microsoft.NET\Framework" or "Framework64") with the tool files a test names, and removed again
// with the object. The folders are the prefix's own: the object holds a shared-state lock.
#pragma once

#include "testbed/SharedStateLock.h"

#include <string>
#include <vector>

namespace testbed {

class FrameworkFolders {
public:
    FrameworkFolders() = default;
    ~FrameworkFolders();
    FrameworkFolders(const FrameworkFolders&) = delete;
    FrameworkFolders& operator=(const FrameworkFolders&) = delete;

    // Makes "<Windows>\Microsoft.NET\<root>\<version>" with empty files of the tools' names;
    // returns the folder's path.
    std::string Add(const std::string& root, const std::string& version, const std::vector<std::string>& tools);
    // Deletes one tool file made by Add.
    static void RemoveTool(const std::string& file);

private:
    SharedStateLock m_lock{"FrameworkFolders"};
    std::vector<std::string> m_folders;
    std::vector<std::string> m_files;
};

} // namespace testbed
