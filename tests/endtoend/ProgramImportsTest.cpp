// The libraries the built programs name in their import tables. Windows looks for a library that
// is not one of its known DLLs in the program's own folder first, and the program often runs
// elevated from a download folder: only known DLLs may be imported, anything else is loaded at run
// time from the system folder.
#include "tests/endtoend/EndToEnd.h"
#include "testbed/HelperPrograms.h"
#include "testbed/TestBed.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <vector>

namespace {

// Known DLLs on every Windows the program supports (the system's KnownDLLs list), and only those
// the programs need.
const std::set<std::string> kAllowedImports = {"ADVAPI32.DLL", "KERNEL32.DLL", "MSVCRT.DLL", "OLE32.DLL",
                                               "SHELL32.DLL",  "USER32.DLL",   "SHLWAPI.DLL", "GDI32.DLL",
                                               "WS2_32.DLL",   "OLEAUT32.DLL", "COMDLG32.DLL"};

// Where the load-configuration record keeps DependentLoadFlags, by image kind.
constexpr DWORD kDependentLoadFlagsAt32 = 0x34;
constexpr DWORD kDependentLoadFlagsAt64 = 0x4C;

// A program image of either kind: PE32 (the 32-bit build) or PE32+ (the x86_64 build). The two
// differ only in the optional header, which holds the data directories.
struct PeImage {
    std::vector<unsigned char> bytes;
    const IMAGE_NT_HEADERS32* pNt = nullptr;  // the signature and file header, the same in both kinds
    const IMAGE_DATA_DIRECTORY* pDirectories = nullptr;
    DWORD dwDirectories = 0;
    bool b64 = false;

    bool Load(const std::string& path)
    {
        std::ifstream file(path, std::ios::binary);
        bytes.assign(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
        if (bytes.size() < sizeof(IMAGE_DOS_HEADER))
            return false;
        auto pDos = reinterpret_cast<const IMAGE_DOS_HEADER*>(bytes.data());
        if (pDos->e_magic != IMAGE_DOS_SIGNATURE || pDos->e_lfanew <= 0 ||
            static_cast<size_t>(pDos->e_lfanew) + sizeof(IMAGE_NT_HEADERS64) > bytes.size())
            return false;
        pNt = reinterpret_cast<const IMAGE_NT_HEADERS32*>(bytes.data() + pDos->e_lfanew);
        if (pNt->Signature != IMAGE_NT_SIGNATURE)
            return false;
        if (pNt->OptionalHeader.Magic == IMAGE_NT_OPTIONAL_HDR32_MAGIC) {
            pDirectories = pNt->OptionalHeader.DataDirectory;
            dwDirectories = pNt->OptionalHeader.NumberOfRvaAndSizes;
        } else if (pNt->OptionalHeader.Magic == IMAGE_NT_OPTIONAL_HDR64_MAGIC) {
            auto pNt64 = reinterpret_cast<const IMAGE_NT_HEADERS64*>(pNt);
            b64 = true;
            pDirectories = pNt64->OptionalHeader.DataDirectory;
            dwDirectories = pNt64->OptionalHeader.NumberOfRvaAndSizes;
        } else {
            return false;
        }
        dwDirectories = std::min<DWORD>(dwDirectories, IMAGE_NUMBEROF_DIRECTORY_ENTRIES);
        return true;
    }

    // The machine the image is built for (IMAGE_FILE_MACHINE_I386 or _AMD64).
    WORD Machine() const { return pNt->FileHeader.Machine; }

    // A data directory; an empty one when the image has fewer.
    IMAGE_DATA_DIRECTORY Directory(DWORD dwIndex) const
    {
        return dwIndex < dwDirectories ? pDirectories[dwIndex] : IMAGE_DATA_DIRECTORY{};
    }

    // The file offset of a relative virtual address; 0 when no section holds it.
    size_t Offset(DWORD rva) const
    {
        const IMAGE_SECTION_HEADER* pSection = IMAGE_FIRST_SECTION(pNt);
        for (WORD i = 0; i < pNt->FileHeader.NumberOfSections; ++i, ++pSection) {
            DWORD size = std::max(pSection->Misc.VirtualSize, pSection->SizeOfRawData);
            if (rva >= pSection->VirtualAddress && rva < pSection->VirtualAddress + size) {
                size_t offset = rva - pSection->VirtualAddress + pSection->PointerToRawData;
                return offset < bytes.size() ? offset : 0;
            }
        }
        return 0;
    }

    std::string TextAt(DWORD rva) const
    {
        size_t offset = Offset(rva);
        if (offset == 0)
            return "<bad name>";
        std::string text;
        for (size_t i = offset; i < bytes.size() && bytes[i] != 0; ++i)
            text += static_cast<char>(toupper(bytes[i]));
        return text;
    }

    // The 16-bit or 32-bit value at a byte offset of the file; false when it lies beyond the end.
    template <typename T>
    bool ValueAt(size_t offset, T& value) const
    {
        if (offset == 0 || offset + sizeof(T) > bytes.size())
            return false;
        memcpy(&value, bytes.data() + offset, sizeof(T));
        return true;
    }

    // The library names of the ordinary and of the delay-load import tables, upper-cased.
    std::vector<std::string> Imports() const
    {
        std::vector<std::string> names;
        const IMAGE_DATA_DIRECTORY imports = Directory(IMAGE_DIRECTORY_ENTRY_IMPORT);
        for (size_t offset = Offset(imports.VirtualAddress);
             imports.VirtualAddress != 0 && offset != 0 && offset + sizeof(IMAGE_IMPORT_DESCRIPTOR) <= bytes.size();
             offset += sizeof(IMAGE_IMPORT_DESCRIPTOR)) {
            auto pEntry = reinterpret_cast<const IMAGE_IMPORT_DESCRIPTOR*>(bytes.data() + offset);
            if (pEntry->Name == 0)
                break;
            names.push_back(TextAt(pEntry->Name));
        }
        const IMAGE_DATA_DIRECTORY delayed = Directory(IMAGE_DIRECTORY_ENTRY_DELAY_IMPORT);
        for (size_t offset = Offset(delayed.VirtualAddress);
             delayed.VirtualAddress != 0 && offset != 0 && offset + sizeof(IMAGE_DELAYLOAD_DESCRIPTOR) <= bytes.size();
             offset += sizeof(IMAGE_DELAYLOAD_DESCRIPTOR)) {
            auto pEntry = reinterpret_cast<const IMAGE_DELAYLOAD_DESCRIPTOR*>(bytes.data() + offset);
            if (pEntry->DllNameRVA == 0)
                break;
            names.push_back(TextAt(pEntry->DllNameRVA));
        }
        return names;
    }
};

} // namespace

TEST(ProgramImports, TheProgramAndItsHelperProgramsImportOnlyKnownSystemLibraries)
{
    const std::string programs[] = {endtoend::BuiltSetupExe(),
                                    testbed::HelperProgramPath("YORSrv.exe"),
                                    testbed::HelperProgramPath("YORSrv2.exe"),
                                    testbed::HelperProgramPath("YORMPSrv.exe"),
                                    testbed::HelperProgramPath("RebootPrompt.exe")};
    // The programs of the build the tests run: the x86_64 build's where no 32-bit code runs.
    const WORD wOwnMachine = sizeof(void*) == 8 ? IMAGE_FILE_MACHINE_AMD64 : IMAGE_FILE_MACHINE_I386;
    for (const std::string& program : programs) {
        PeImage image;
        ASSERT_TRUE(image.Load(program)) << program << " is no Windows program";
        EXPECT_EQ(image.Machine(), wOwnMachine) << program << " is not of this build";
        std::vector<std::string> imports = image.Imports();
        EXPECT_NE(std::find(imports.begin(), imports.end(), "KERNEL32.DLL"), imports.end())
            << program << ": the import table was not read";
        for (const std::string& name : imports)
            EXPECT_TRUE(kAllowedImports.count(name)) << program << " imports " << name;
    }
}

// A program that runs elevated from a download folder finds a library it imports beside itself
// before the system folder's, unless Windows is told otherwise: every shipped program carries a
// load-configuration record whose DependentLoadFlags name the system folder alone, and its image's
// load-configuration directory points at it (the linker leaves that directory empty by itself).
TEST(ProgramImports, TheProgramsTakeTheLibrariesTheyImportFromTheSystemFolderAlone)
{
    const std::string programs[] = {endtoend::BuiltSetupExe(),
                                    testbed::HelperProgramPath("YORSrv.exe"),
                                    testbed::HelperProgramPath("YORSrv2.exe"),
                                    testbed::HelperProgramPath("YORMPSrv.exe"),
                                    testbed::HelperProgramPath("RebootPrompt.exe"),
                                    testbed::HelperProgramPath("YORTask.exe"),
                                    testbed::ProgramOfBitness(false),
                                    testbed::ProgramOfBitness(true)};
    for (const std::string& program : programs) {
        PeImage image;
        ASSERT_TRUE(image.Load(program)) << program << " is no Windows program";
        const IMAGE_DATA_DIRECTORY directory = image.Directory(IMAGE_DIRECTORY_ENTRY_LOAD_CONFIG);
        const DWORD dwFlagsAt = image.b64 ? kDependentLoadFlagsAt64 : kDependentLoadFlagsAt32;
        EXPECT_NE(directory.VirtualAddress, 0u) << program << " has no load-configuration directory";
        EXPECT_GE(directory.Size, dwFlagsAt + sizeof(WORD)) << program << ": the directory ends before the flags";
        const size_t offset = image.Offset(directory.VirtualAddress);
        DWORD dwRecordSize = 0;
        WORD wFlags = 0;
        if (!image.ValueAt(offset, dwRecordSize) || !image.ValueAt(offset + dwFlagsAt, wFlags)) {
            ADD_FAILURE() << program << ": the record lies in no section";
            continue;
        }
        EXPECT_GE(dwRecordSize, dwFlagsAt + sizeof(WORD)) << program << ": the record ends before the flags";
        EXPECT_EQ(wFlags, LOAD_LIBRARY_SEARCH_SYSTEM32) << program;
    }
}
