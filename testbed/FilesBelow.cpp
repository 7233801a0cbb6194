/*
 * Walks a folder tree depth first, each level of the recursion appending to the caller's one list;
 * folders themselves are not listed, so an empty or unreadable folder adds nothing.
 */
#include "testbed/FilesBelow.h"

#include <windows.h>

namespace testbed {

namespace {

void AddFilesBelow(const std::string& folder, const std::string& relative, std::vector<std::string>& files)
{
    WIN32_FIND_DATAA found = {};
    HANDLE hFind = FindFirstFileA((folder + "\\*").c_str(), &found);
    if (hFind == INVALID_HANDLE_VALUE)
        return;
    do {
        const std::string name = found.cFileName;
        if (name == "." || name == "..")
            continue;
        // Inside "Sub", relative is "Sub\", so b.txt is listed as "Sub\b.txt".
        if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
            AddFilesBelow(folder + "\\" + name, relative + name + "\\", files);
        else
            files.push_back(relative + name);
    } while (FindNextFileA(hFind, &found));
    FindClose(hFind);
}

} // namespace

std::vector<std::string> FilesBelow(const std::string& folder)
{
    std::vector<std::string> files;
    AddFilesBelow(folder, "", files);
    return files;
}

} // namespace testbed
