// Test helpers for the self-extracting archive: a tiny executable to stand for the program, an
// independent builder of package bytes (so that hostile directories can be written at will),
// and file and folder helpers on raw Win32.
#pragma once

#include <windows.h>

#include <map>
#include <string>
#include <vector>

namespace sfxtest {

// A small but well-formed executable image (one section), whose data holds the magic text the
// way a real program's constant data does.
std::string MakeProgramImage();

struct RawEntry {
    std::string name;
    std::string folder;
    std::string content;
};

// A package written field by field, independently of the product's writer. The directory's
// pieces are kept apart so that tests can change any of them and write the bytes again.
struct RawPackage {
    std::string program;
    std::vector<RawEntry> entries;
    std::vector<std::string> streams;    // zlib streams at level 6
    // Directory overrides, used in place of the computed values when set.
    std::map<size_t, DWORD> offsetOverride, fileSizeOverride, storedSizeOverride,
        nameLengthOverride, folderLengthOverride;
    bool countOverridden = false;
    DWORD count = 0;
    std::string version = "1.10";
    std::string magic = "!TLVR_SFX!";
    std::string appended;                // bytes after the magic

    // Where each stream starts and where the directory starts, in Bytes().
    size_t StreamOffset(size_t index) const;
    size_t DirectoryStart() const;
    std::string Bytes() const;
};

RawPackage MakeRawPackage(const std::string& program, const std::vector<RawEntry>& entries);

// Deterministic test data: nBytes of text-like (compressible) or random (incompressible) bytes.
std::string CompressibleData(size_t nBytes, unsigned seed);
std::string RandomData(size_t nBytes, unsigned seed);

bool WriteBinaryFile(const std::string& path, const std::string& bytes);
bool ReadBinaryFile(const std::string& path, std::string& bytes);
// Creates every missing folder of a path ending in a backslash, or of a file's folder.
void MakeFolders(const std::string& pathWithBackslash);
// Every file below a folder: relative path (backslashes) -> content.
std::map<std::string, std::string> ReadTree(const std::string& folder);
// Every file and folder below a folder, as relative paths ("sub\" for folders).
std::vector<std::string> ListTree(const std::string& folder);

} // namespace sfxtest
