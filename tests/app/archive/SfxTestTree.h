// Shared pieces of the archive tests: a small tree of files, packing and extracting it with the
// product's code, a jail that shows escapes, and the progress events as a list.
#pragma once

#include "app/archive/SelfExtractor.h"
#include "testbed/TestBed.h"
#include "tests/app/archive/SfxTestPackage.h"

#include <map>
#include <string>
#include <vector>

namespace sfxtest {

// The payload of most tests: files in the base folder, in sub-folders, an empty one and a binary.
std::map<std::string, std::string> SmallTree();
void WriteTree(const std::string& root, const std::map<std::string, std::string>& tree);
// Packs every file of the tree (in the map's order) with the product's writer.
DWORD Pack(const std::string& program, const std::string& source, const std::map<std::string, std::string>& tree,
           const std::string& output, PFN_SFX_PROGRESS pfnProgress = nullptr, DWORD_PTR dwUser = 0);
// The same entries as the tree, for the independent builder.
std::vector<RawEntry> RawEntries(const std::map<std::string, std::string>& tree);
DWORD ExtractPackage(const std::string& package, const std::string& target, DWORD dwDistance = 0,
                     PFN_SFX_PROGRESS pfnProgress = nullptr, DWORD_PTR dwUser = 0);

// A jail folder with the target two levels down, so that an escape by ".." lands in the jail.
struct Jail {
    testbed::ScratchFolder scratch{"sfx"};
    std::string root = scratch / "jail";
    std::string target = root + "\\out\\target";
    Jail() { MakeFolders(target + "\\"); }
    // Empties the jail again for the next run.
    void Clear();
    // Everything in the jail that is not the target or inside it.
    std::vector<std::string> Outside() const;
};

struct Event {
    DWORD dwEvent;
    std::string name;
    std::string folder;
    DWORD dwPercent;
};

// A progress callback that appends to the std::vector<Event> passed as dwUser.
void RecordEvent(DWORD dwEvent, void* pData, DWORD_PTR dwUser);

// The files of a tree by name and size, for failure messages.
std::string Describe(const std::map<std::string, std::string>& tree);
// Where an entry lands under the target.
std::string RelativePath(const std::string& folder, const std::string& name);
std::string Mutated(std::string bytes, size_t at, char value);
std::string WithDword(std::string bytes, size_t at, DWORD value);

} // namespace sfxtest
