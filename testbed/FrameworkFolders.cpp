// Framework version folders made and removed for a test.
#include "testbed/FrameworkFolders.h"

#include <windows.h>

namespace testbed {

FrameworkFolders::~FrameworkFolders()
{
    // Files go before folders, and folders in reverse order of making, because RemoveDirectory
    // takes only an empty folder: the version folder has to go before its root.
    for (auto it = m_files.rbegin(); it != m_files.rend(); ++it)
        DeleteFileA(it->c_str());
    for (auto it = m_folders.rbegin(); it != m_folders.rend(); ++it)
        RemoveDirectoryA(it->c_str());
}

std::string FrameworkFolders::Add(const std::string& root, const std::string& version,
                                  const std::vector<std::string>& tools)
{
    char szWindows[MAX_PATH] = "";
    GetWindowsDirectoryA(szWindows, MAX_PATH);
    std::string path = szWindows;
    for (const std::string& part : {std::string("Microsoft.NET"), root, version}) {
        path += "\\" + part;
        // Only a folder made here is recorded, so one that was already there outlives the object.
        if (CreateDirectoryA(path.c_str(), NULL))
            m_folders.push_back(path);
    }
    for (const std::string& tool : tools) {
        const std::string file = path + "\\" + tool;
        // CREATE_NEW fails on an existing file, which is then neither emptied nor recorded for
        // deletion.
        HANDLE h = CreateFileA(file.c_str(), GENERIC_WRITE, 0, NULL, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, NULL);
        if (h != INVALID_HANDLE_VALUE) {
            CloseHandle(h);
            m_files.push_back(file);
        }
    }
    return path;
}

void FrameworkFolders::RemoveTool(const std::string& file)
{
    DeleteFileA(file.c_str());
}

} // namespace testbed
