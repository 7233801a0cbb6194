// Shared pieces of the archive tests.
#include "tests/app/archive/SfxTestTree.h"

#include <gtest/gtest.h>

#include <memory>

namespace sfxtest {

// The payload of most tests: files in the base folder, in sub-folders, an empty one and a binary.
std::map<std::string, std::string> SmallTree()
{
    // The map sorts by path, so the entries run empty.txt, setup.ini, sub\dir\driver.inf,
    // sub\tool.bin, whatever the order here.
    return {
        {"setup.ini", CompressibleData(3000, 1)},
        {"empty.txt", ""},
        {"sub\\tool.bin", RandomData(2048, 2)},
        {"sub\\dir\\driver.inf", CompressibleData(5000, 3)},
    };
}

// The folders must come first, as creating a file doesn't create its folder. A failed ASSERT_TRUE
// leaves only this function; the calling test goes on unless it checks for it.
void WriteTree(const std::string& root, const std::map<std::string, std::string>& tree)
{
    for (const auto& file : tree) {
        MakeFolders(root + "\\" + file.first);
        ASSERT_TRUE(WriteBinaryFile(root + "\\" + file.first, file.second)) << file.first;
    }
}

// Packs every file of the tree (in the map's order) with the product's writer.
DWORD Pack(const std::string& program, const std::string& source, const std::map<std::string, std::string>& tree,
           const std::string& output, PFN_SFX_PROGRESS pfnProgress, DWORD_PTR dwUser)
{
    auto writer = std::make_unique<CSelfExtractor>(program.c_str());
    // EXPECT_TRUE and not ASSERT_TRUE, which can't be used in a function that returns a value;
    // after a failed AddFile the package is still created from the rest.
    for (const auto& file : tree)
        EXPECT_TRUE(writer->AddFile((source + "\\" + file.first).c_str(), (source + "\\").c_str()))
            << file.first;
    return writer->Create(program.c_str(), output.c_str(), pfnProgress, dwUser);
}

// The same entries as the tree, for the independent builder.
std::vector<RawEntry> RawEntries(const std::map<std::string, std::string>& tree)
{
    // Splits at the last backslash: "sub\dir\driver.inf" becomes name "driver.inf" in folder
    // "sub\dir", while a file without a folder gets the "++EMPTY--" marker. The order is the
    // map's, the same as in Pack, so both packages can be compared byte for byte.
    std::vector<RawEntry> entries;
    for (const auto& file : tree) {
        size_t slash = file.first.rfind('\\');
        RawEntry entry;
        entry.name = slash == std::string::npos ? file.first : file.first.substr(slash + 1);
        entry.folder = slash == std::string::npos ? "++EMPTY--" : file.first.substr(0, slash);
        entry.content = file.second;
        entries.push_back(entry);
    }
    return entries;
}

DWORD ExtractPackage(const std::string& package, const std::string& target, DWORD dwDistance,
                     PFN_SFX_PROGRESS pfnProgress, DWORD_PTR dwUser)
{
    auto reader = std::make_unique<CSelfExtractor>(package.c_str());
    return reader->Extract(target.c_str(), dwDistance, pfnProgress, dwUser);
}

// Removing the root takes the target with it, so the target is made again; its trailing backslash
// makes MakeFolders create the last level too.
void Jail::Clear()
{
    testbed::RemoveTree(root);
    MakeFolders(target + "\\");
}

std::vector<std::string> Jail::Outside() const
{
    std::vector<std::string> outside;
    for (const std::string& path : ListTree(root)) {
        // rfind from position 0 tests for a prefix. The backslash at its end matters:
        // "out\target2\x" is reported as outside.
        if (path != "out\\" && path != "out\\target\\" && path.rfind("out\\target\\", 0) != 0)
            outside.push_back(path);
    }
    return outside;
}

// The event code decides what pData points to: a DWORD for the percentage, otherwise a CSEFile.
// Values are copied out, so the list doesn't depend on pData afterwards. dwUser must be the
// address of a living vector.
void RecordEvent(DWORD dwEvent, void* pData, DWORD_PTR dwUser)
{
    auto* events = reinterpret_cast<std::vector<Event>*>(dwUser);
    Event event{dwEvent, "", "", 0};
    if (dwEvent == SFX_EVENT_PERCENT) {
        event.dwPercent = *static_cast<DWORD*>(pData);
    } else {
        const CSEFile* entry = static_cast<const CSEFile*>(pData);
        event.name = entry->m_csName.GetString();
        event.folder = entry->m_csFolder.GetString();
    }
    events->push_back(event);
}

// The files of a tree by name and size, for failure messages.
std::string Describe(const std::map<std::string, std::string>& tree)
{
    std::string text;
    for (const auto& file : tree)
        text += " " + file.first + " (" + std::to_string(file.second.size()) + ")";
    return text.empty() ? " nothing" : text;
}

// Where an entry lands under the target.
std::string RelativePath(const std::string& folder, const std::string& name)
{
    // The reverse of the split in RawEntries, marker included.
    return folder == "++EMPTY--" ? name : folder + "\\" + name;
}

std::string Mutated(std::string bytes, size_t at, char value)
{
    bytes[at] = value;
    return bytes;
}

// Same byte order as PutDword, so it can replace a directory number in place. All four bytes from
// at must lie inside bytes; the caller's own string is unchanged, as the parameter is a copy.
std::string WithDword(std::string bytes, size_t at, DWORD value)
{
    for (int i = 0; i < 4; i++)
        bytes[at + i] = (char)(value >> (8 * i));
    return bytes;
}

} // namespace sfxtest
