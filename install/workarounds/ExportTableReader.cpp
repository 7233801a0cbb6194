// Export names of a DLL file, read from its headers and export directory.
#include "install/workarounds/ExportTableReader.h"

#include "foundation/core/OwnedHandles.h"

#include <cstring>
#include <vector>

namespace {

// The file's bytes with bounds-checked reads.
class CImageBytes {
public:
    // Takes the whole file into memory or fails: an empty file, one over the size limit and a
    // short read each give FALSE. The limit also keeps the size within the DWORD that ReadFile
    // takes.
    BOOL Load(LPCSTR pszPath)
    {
        CKernelHandle hFile(CreateFileA(pszPath, GENERIC_READ, FILE_SHARE_READ, NULL, OPEN_EXISTING,
                                        FILE_ATTRIBUTE_NORMAL, NULL));
        LARGE_INTEGER size = {};
        if (!hFile.IsValid() || !GetFileSizeEx(hFile.Get(), &size) || size.QuadPart <= 0 ||
            size.QuadPart > EXPORT_TABLE_FILE_MAX_BYTES)
            return FALSE;
        m_data.resize(static_cast<size_t>(size.QuadPart));
        DWORD dwRead = 0;
        return ReadFile(hFile.Get(), m_data.data(), static_cast<DWORD>(m_data.size()), &dwRead, NULL) &&
               dwRead == m_data.size();
    }
    template <typename T>
    BOOL Read(DWORD dwOffset, T& value) const
    {
        // The offset is tested first so that the subtraction cannot wrap. With 100 bytes loaded, a
        // 4-byte read at 96 passes, while at 97 only 3 bytes are left and it fails.
        if (dwOffset > m_data.size() || m_data.size() - dwOffset < sizeof(T))
            return FALSE;
        // Copied rather than cast, as an offset taken from the file need not be aligned for T.
        memcpy(&value, m_data.data() + dwOffset, sizeof(T));
        return TRUE;
    }
    // TRUE when a zero-terminated text of at most dwMaxChars starts at the offset and equals pszText.
    BOOL TextEquals(DWORD dwOffset, LPCSTR pszText, DWORD dwMaxChars) const
    {
        const size_t cch = strlen(pszText);
        if (cch > dwMaxChars || dwOffset > m_data.size() || m_data.size() - dwOffset < cch + 1)
            return FALSE;
        // The terminator is compared too, so a longer name that merely begins with the text does
        // not match: "Open" differs from "OpenEx" at the fifth byte.
        return memcmp(m_data.data() + dwOffset, pszText, cch + 1) == 0;
    }

private:
    std::vector<BYTE> m_data;
};

struct SECTION_MAP {
    DWORD dwOffset; // of the first section header
    WORD wCount;
};

// The file offset of a relative virtual address, through the section that holds it.
BOOL RvaToOffset(const CImageBytes& image, const SECTION_MAP& sections, DWORD dwRva, DWORD& dwOffset)
{
    for (WORD i = 0; i < sections.wCount; ++i) {
        IMAGE_SECTION_HEADER section;
        if (!image.Read(sections.dwOffset + i * static_cast<DWORD>(sizeof section), section))
            return FALSE;
        // The smaller size is the bound, because an address beyond the raw data has no bytes in
        // the file.
        const DWORD dwSize = section.Misc.VirtualSize > section.SizeOfRawData ? section.SizeOfRawData
                                                                              : section.Misc.VirtualSize;
        if (dwRva >= section.VirtualAddress && dwRva - section.VirtualAddress < dwSize) {
            // A section at address 0x2000 with its raw data at 0x800 turns 0x2010 into 0x810.
            dwOffset = section.PointerToRawData + (dwRva - section.VirtualAddress);
            return TRUE;
        }
    }
    return FALSE;
}

} // namespace

WORD GetOwnMachineType()
{
#if defined(_WIN64)
    // Fixed when the program is built, so a 32-bit build gives the I386 type on 64-bit Windows
    // too.
    return IMAGE_FILE_MACHINE_AMD64;
#else
    return IMAGE_FILE_MACHINE_I386;
#endif
}

// Walks from the DOS header through the NT headers to the export directory and its name table,
// each step giving the place of the next. The first structure that fails its check ends the walk
// with FALSE.
BOOL DllFileExports(LPCSTR pszPath, WORD wMachine, LPCSTR pszFunction)
{
    CImageBytes image;
    if (pszFunction == NULL || !image.Load(pszPath))
        return FALSE;
    IMAGE_DOS_HEADER dos;
    DWORD dwSignature = 0;
    IMAGE_FILE_HEADER file;
    // e_lfanew is signed, so a negative value is refused before the cast would turn it into a huge
    // offset.
    if (!image.Read(0, dos) || dos.e_magic != IMAGE_DOS_SIGNATURE || dos.e_lfanew < 0 ||
        !image.Read(static_cast<DWORD>(dos.e_lfanew), dwSignature) || dwSignature != IMAGE_NT_SIGNATURE ||
        !image.Read(static_cast<DWORD>(dos.e_lfanew) + sizeof dwSignature, file) || file.Machine != wMachine ||
        !(file.Characteristics & IMAGE_FILE_DLL))
        return FALSE;
    const DWORD dwOptional = static_cast<DWORD>(dos.e_lfanew) + sizeof dwSignature + sizeof file;
    WORD wMagic = 0;
    if (!image.Read(dwOptional, wMagic))
        return FALSE;
    IMAGE_DATA_DIRECTORY exports = {};
    // The magic decides the layout, because the data directories start at different offsets in the
    // 32-bit and 64-bit headers.
    if (wMagic == IMAGE_NT_OPTIONAL_HDR32_MAGIC) {
        IMAGE_OPTIONAL_HEADER32 optional;
        if (!image.Read(dwOptional, optional) || optional.NumberOfRvaAndSizes <= IMAGE_DIRECTORY_ENTRY_EXPORT)
            return FALSE;
        exports = optional.DataDirectory[IMAGE_DIRECTORY_ENTRY_EXPORT];
    } else if (wMagic == IMAGE_NT_OPTIONAL_HDR64_MAGIC) {
        IMAGE_OPTIONAL_HEADER64 optional;
        if (!image.Read(dwOptional, optional) || optional.NumberOfRvaAndSizes <= IMAGE_DIRECTORY_ENTRY_EXPORT)
            return FALSE;
        exports = optional.DataDirectory[IMAGE_DIRECTORY_ENTRY_EXPORT];
    } else {
        return FALSE;
    }
    // The section headers follow the optional header at the size the file states, which need not
    // be the size of the structure read above.
    const SECTION_MAP sections = {dwOptional + file.SizeOfOptionalHeader, file.NumberOfSections};
    DWORD dwDirectory = 0;
    IMAGE_EXPORT_DIRECTORY directory;
    DWORD dwNames = 0;
    if (exports.VirtualAddress == 0 || !RvaToOffset(image, sections, exports.VirtualAddress, dwDirectory) ||
        !image.Read(dwDirectory, directory) || !RvaToOffset(image, sections, directory.AddressOfNames, dwNames))
        return FALSE;
    for (DWORD i = 0; i < directory.NumberOfNames; ++i) {
        DWORD dwNameRva = 0;
        DWORD dwName = 0;
        // The division keeps dwNames + i * 4 from wrapping past 32 bits, where a wrapped offset
        // could pass the check in Read.
        if (i > (0xFFFFFFFFu - dwNames) / sizeof(DWORD) || !image.Read(dwNames + i * sizeof(DWORD), dwNameRva))
            return FALSE;
        // A name whose address lies in no section is passed over, while a name table that runs out
        // of the file ends the search.
        if (RvaToOffset(image, sections, dwNameRva, dwName) &&
            image.TextEquals(dwName, pszFunction, EXPORT_NAME_MAX_CHARS))
            return TRUE;
    }
    return FALSE;
}
