// Cabinet files for tests, packed by the system's cabarc.exe (Debian's gcab is not on every test
// machine), with member names kept as given below the source folder, and hostile member names
// made by patching a packed name: names are plain text that no checksum covers.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

namespace testbed {

// A file to pack: its name below the source folder (sub-folders allowed), its content and the
// last-write time (UTC) it is packed with, which the cabinet holds as local time, as the cabinet
// makers of Windows store it; a zero time keeps the time of writing.
struct CabMember {
    std::string name;
    std::string content;
    FILETIME lastWrite = {0, 0};
};

// Writes the members below sourceFolder and packs them into cabPath; true when the cabinet exists.
bool MakeCabinet(const std::string& cabPath, const std::string& sourceFolder, const std::vector<CabMember>& members);

// Replaces the first occurrence of a member name in the cabinet by another of the same length.
bool PatchCabinetName(const std::string& cabPath, const std::string& from, const std::string& to);

// A UTC file time from its parts.
FILETIME UtcFileTime(WORD year, WORD month, WORD day, WORD hour, WORD minute, WORD second);
// The file time moved by a number of seconds (negative: earlier).
FILETIME AddSeconds(const FILETIME& ft, LONGLONG seconds);

} // namespace testbed
