// Planting names in shared folders, and the check that they stayed as planted.
#include "testbed/PlantedName.h"

#include "testbed/FileLinks.h"

#include "testbed/SystemFolders.h"

#include <windows.h>

namespace testbed {

namespace {

// Occupies a chosen path with a known file, folder or link and later compares it with what was
// planted. The constructor plants one kind, IsUntouched reads it back against the same fixed text
// and file name, and the destructor removes it. A flag set only by a successful planting ties them
// together. Two separate helpers check a work folder's name and pick such folders out of the run
// log.
const char kPlantedText[] = "planted by another user";
const char kPlantedFile[] = "planted.txt";

bool HoldsThePlantedFileAlone(const std::string& folder)
{
    std::string text;
    return FilesIn(folder) == std::set<std::string>{kPlantedFile} && ReadTextFile(folder + "\\" + kPlantedFile, text) &&
           text == kPlantedText;
}

bool IsReparsePoint(const std::string& path)
{
    // The attributes are those of the link itself, not of the folder it leads to, so a link
    // swapped for a plain folder shows up.
    const DWORD dwAttributes = GetFileAttributesA(path.c_str());
    return dwAttributes != INVALID_FILE_ATTRIBUTES && (dwAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
}

} // namespace

const char* PlantKindName(PlantKind kind)
{
    switch (kind) {
    case PlantKind::File:
        return "a planted file";
    case PlantKind::Folder:
        return "a planted folder";
    case PlantKind::FolderLink:
        return "a planted link to a folder";
    }
    return "?";
}

PlantedName::PlantedName(const std::string& path, PlantKind kind) : m_path(path), m_kind(kind)
{
    // A name already taken leaves m_bPlanted false, so the destructor never deletes something that
    // was there before.
    if (GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES)
        return;
    switch (kind) {
    case PlantKind::File:
        m_bPlanted = WriteTextFile(path, kPlantedText);
        break;
    case PlantKind::Folder:
        m_bPlanted = CreateDirectoryA(path.c_str(), nullptr) && WriteTextFile(path + "\\" + kPlantedFile, kPlantedText);
        break;
    case PlantKind::FolderLink:
        m_pTarget.reset(new ScratchFolder("planted"));
        m_bPlanted = WriteTextFile(*m_pTarget / kPlantedFile, kPlantedText) && MakeLink(path, m_pTarget->Path());
        break;
    }
}

PlantedName::~PlantedName()
{
    if (!m_bPlanted)
        return;
    // m_pTarget is released only after this body, so the link goes while its folder is still held.
    if (m_kind == PlantKind::FolderLink)
        RemoveLink(m_path);
    else if (m_kind == PlantKind::Folder)
        RemoveTree(m_path);
    else
        DeleteFileA(m_path.c_str());
}

bool PlantedName::IsUntouched() const
{
    std::string text;
    switch (m_kind) {
    case PlantKind::File:
        return !IsReparsePoint(m_path) && ReadTextFile(m_path, text) && text == kPlantedText;
    case PlantKind::Folder:
        return FolderExists(m_path) && !IsReparsePoint(m_path) && HoldsThePlantedFileAlone(m_path);
    case PlantKind::FolderLink:
        // The content is read through the target's own path, which exists only when the
        // constructor found the name free; check IsPlanted() first.
        return IsReparsePoint(m_path) && HoldsThePlantedFileAlone(m_pTarget->Path());
    }
    return false;
}

bool IsRandomWorkFolder(const std::string& path, const std::string& prefix)
{
    const std::string start = WindowsFolder() + "\\Temp\\" + prefix;
    // The length must be exact: with a 20-character start only a 36-character path passes.
    if (path.size() != start.size() + 16 || lstrcmpiA(path.substr(0, start.size()).c_str(), start.c_str()) != 0)
        return false;
    // A backslash or a capital letter among the last 16 characters fails here, so no deeper path
    // passes.
    return path.find_first_not_of("0123456789abcdef", start.size()) == std::string::npos;
}

std::vector<std::string> RunWorkFoldersInLog(ScopedRunLog& log)
{
    const std::string made = "CRunWorkFolder::CRunWorkFolder : m_csFolder = ";
    std::vector<std::string> folders;
    for (const std::string& text : log.Texts()) {
        const size_t at = text.find(made);
        if (at != std::string::npos && at + made.size() < text.size())
            folders.push_back(text.substr(at + made.size()));
    }
    return folders;
}

} // namespace testbed
