// A command-line front end of the test bed's machine-state snapshot, for jobs outside the tests:
//   MachineStateTool.exe take <file> [left-out prefix ...]
//   MachineStateTool.exe compare <file> [left-out prefix ...]
// Such a job runs the program whole, so the snapshot covers what a whole run writes, its
// bookkeeping included (SnapshotScope::WholeRun).
// "take" writes the snapshot to the file; "compare" takes one now and prints
// "machine state: as before" (exit code 0) or every differing entry (exit code 1). A left-out
// prefix is an item path such as "FILE C:\ProgramData\YOR\InstallerLogs" (the run's log) or
// "REG HKLM64\SOFTWARE\X"; "compare" must be given the same ones as "take". Exit code 2: usage or
// file error.
#include "testbed/MachineSnapshot.h"

#include <stdio.h>
#include <string.h>

#include <string>
#include <vector>

namespace {

const testbed::SnapshotScope kScope = testbed::SnapshotScope::WholeRun;

} // namespace

int main(int argc, char** argv)
{
    if (argc < 3 || (strcmp(argv[1], "take") != 0 && strcmp(argv[1], "compare") != 0)) {
        fprintf(stderr, "usage: MachineStateTool take|compare <file> [left-out prefix ...]\n");
        return 2;
    }
    const std::string file = argv[2];
    const std::vector<std::string> exclusions(argv + 3, argv + argc);
    if (strcmp(argv[1], "take") == 0) {
        const testbed::MachineSnapshot now = testbed::MachineSnapshot::Take(exclusions, kScope);
        if (!now.Save(file)) {
            fprintf(stderr, "the snapshot could not be written to %s\n", file.c_str());
            return 2;
        }
        printf("machine state: %u entries taken\n", static_cast<unsigned>(now.Size()));
        return 0;
    }
    testbed::MachineSnapshot before;
    if (!testbed::MachineSnapshot::Load(file, before)) {
        fprintf(stderr, "%s holds no snapshot\n", file.c_str());
        return 2;
    }
    const std::vector<std::string> differences = testbed::MachineSnapshot::Take(exclusions, kScope).DifferencesFrom(before);
    if (differences.empty()) {
        printf("machine state: as before\n");
        return 0;
    }
    printf("machine state: %u entries differ\n", static_cast<unsigned>(differences.size()));
    for (const std::string& line : differences)
        printf("%s\n", line.c_str());
    return 1;
}
