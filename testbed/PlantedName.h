// A name that a standard user created first in a folder everyone may create names in (the Windows
// temporary folder, the folder the program was started from): a file, a folder, or a link to a
// folder of the user's (a Unix link that Wine shows as a reparse point: Wine makes no junctions).
// Tests of a step that writes work files plant one under each name the step used to take, and
// check afterwards that the step neither used it nor changed it.
#pragma once

#include "testbed/RunLog.h"
#include "testbed/TestBed.h"

#include <memory>
#include <string>
#include <vector>

namespace testbed {

enum class PlantKind { File, Folder, FolderLink };
// Every kind, for the rows of a table.
inline constexpr PlantKind kPlantKinds[] = {PlantKind::File, PlantKind::Folder, PlantKind::FolderLink};
const char* PlantKindName(PlantKind kind);

// Plants the name when it is free and removes what it planted when it goes (a link as itself).
class PlantedName {
public:
    PlantedName(const std::string& path, PlantKind kind);
    ~PlantedName();
    PlantedName(const PlantedName&) = delete;
    PlantedName& operator=(const PlantedName&) = delete;

    const std::string& Path() const { return m_path; }
    // FALSE when the name was taken already or could not be planted.
    bool IsPlanted() const { return m_bPlanted; }
    // The name is still what was planted, with the planted content and nothing more: a file with
    // its text; a folder, or the folder a link leads to, holding the one planted file alone; a link
    // still a link.
    bool IsUntouched() const;

private:
    std::string m_path;
    PlantKind m_kind;
    std::unique_ptr<ScratchFolder> m_pTarget;  // what a link leads to
    bool m_bPlanted = false;
};

// TRUE when the path is a folder directly in the Windows temporary folder named by the prefix and
// 16 hex digits: the form of a run's own fresh work folder, whose name no one can make first.
bool IsRandomWorkFolder(const std::string& path, const std::string& prefix);

// The run's own work folders (CRunWorkFolder) the log says were made, in order.
std::vector<std::string> RunWorkFoldersInLog(ScopedRunLog& log);

} // namespace testbed
