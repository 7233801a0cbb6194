// A machine-state snapshot for the promise that an uninstall puts the machine back as it was: the
// registry areas the program writes (HKLM SOFTWARE in both views, the Services and device Class
// keys, HKCU Software) and the file trees it writes (both Program Files folders, ProgramData, the
// users, system and INF folders), each key, value, folder and file with its type, data, size and
// content, never its time. What Wine changes by itself and the test run's own bookkeeping are left
// out by a short list (MachineSnapshot.cpp); a test may leave out more of its own. A snapshot around
// a whole run of the program covers more (SnapshotScope).
#pragma once

#include <windows.h>

#include <map>
#include <string>
#include <vector>

namespace testbed {

// What a snapshot covers. EngineSteps: around engine calls made inside a test, which never reach a
// run's end: the bookkeeping that only the end of a whole run clears (the saved parameters, the
// tracked temporary records, the uninstallers' list) is left out. WholeRun: around runs of the
// program as a user starts them (a job outside the tests): that bookkeeping counts, and so do the
// further places a run writes: the device tree (Enum), Session Manager (its pending renames), the
// Windows folder's Temp and Tlvr folders.
enum class SnapshotScope { EngineSteps, WholeRun };

class MachineSnapshot {
public:
    // Takes the snapshot now. Paths (registry "HKLM64\...", files "C:\...") that start with one of
    // the extra prefixes, letter case aside, are left out besides the built-in list.
    static MachineSnapshot Take(const std::vector<std::string>& extraExclusions = {},
                                SnapshotScope scope = SnapshotScope::EngineSteps);

    // What differs from the earlier snapshot: "+ item" for what is new, "- item" for what is gone,
    // "~ item" for what changed; empty when the two are equal. Sorted by item.
    std::vector<std::string> DifferencesFrom(const MachineSnapshot& before) const;

    size_t Size() const { return m_items.size(); }

    // The snapshot as a file, for a script that takes it before a run and compares after it
    // (machinestatetool/): one item a line, its text escaped. False when the file cannot be
    // written, or read as such a file.
    bool Save(const std::string& path) const;
    static bool Load(const std::string& path, MachineSnapshot& snapshot);

private:
    // Item ("REG HKLM64\SOFTWARE\X" for a key, "... : name" for a value, "DIR C:\x", "FILE C:\x\y")
    // to what it holds (type and data, size and content digest).
    std::map<std::string, std::string> m_items;
    std::vector<std::string> m_exclusions;
    SnapshotScope m_scope = SnapshotScope::EngineSteps;
    // The files' read buffer, for the snapshot's taking only.
    std::vector<unsigned long long> m_readBuffer;

    bool IsExcluded(const std::string& path) const;
    void AddRegistryTree(HKEY root, const std::string& rootName, const std::string& subKey, REGSAM view);
    void AddFileTree(const std::string& folder);
};

// Lines for a test message: the differences, one per line.
std::string DescribeDifferences(const std::vector<std::string>& differences);

} // namespace testbed
