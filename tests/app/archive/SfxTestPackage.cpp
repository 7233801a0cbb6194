// Test helpers for the self-extracting archive; raw Win32 and zlib, no product code.
#include "tests/app/archive/SfxTestPackage.h"

#include <zlib.h>

#include <random>

namespace sfxtest {

namespace {

// Lowest byte first, whatever the machine's own byte order: 0x0400 is appended as 00 04 00 00.
void PutDword(std::string& bytes, DWORD value)
{
    for (int i = 0; i < 4; i++)
        bytes.push_back((char)(value >> (8 * i)));
}

// compressBound gives the worst-case size, so the buffer holds even content that doesn't shrink.
// compress2 takes that capacity in size and puts the real stream length back there, hence the
// resize. Empty content still gives a stream of a few bytes, since zlib writes its header and
// checksum anyway.
std::string Deflate6(const std::string& content)
{
    uLongf size = compressBound((uLong)content.size());
    std::string out(size, '\0');
    compress2((Bytef*)&out[0], &size, (const Bytef*)content.data(), (uLong)content.size(), 6);
    out.resize(size);
    return out;
}

// The map is keyed by entry index, and an index without an override keeps the computed value, cut
// to 32 bits.
template <typename T>
DWORD Pick(const std::map<size_t, DWORD>& overrides, size_t index, T computed)
{
    auto it = overrides.find(index);
    return it == overrides.end() ? (DWORD)computed : it->second;
}

// relative is either empty or ends in a backslash, so it can be put straight before a name. A
// folder is listed before its contents, and a folder that can't be opened adds nothing.
void ListInto(const std::string& root, const std::string& relative, std::vector<std::string>& out)
{
    WIN32_FIND_DATAA fd;
    HANDLE h = FindFirstFileA((root + "\\" + relative + "*").c_str(), &fd);
    if (h == INVALID_HANDLE_VALUE)
        return;
    do {
        std::string name = fd.cFileName;
        // Without this skip the recursion would enter the same folder again through ".".
        if (name == "." || name == "..")
            continue;
        if (fd.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
            out.push_back(relative + name + "\\");
            ListInto(root, relative + name + "\\", out);
        } else {
            out.push_back(relative + name);
        }
    } while (FindNextFileA(h, &fd));
    FindClose(h);
}

} // namespace

// The headers take 64 + 4 + 20 + 40 = 128 bytes, well below the section's start at 0x200. The
// section ends exactly at the image's end, 0x400, so whatever a package appends lies outside every
// section.
std::string MakeProgramImage()
{
    const DWORD kSectionStart = 0x200, kSectionSize = 0x200;
    std::string image(kSectionStart + kSectionSize, '\0');
    IMAGE_DOS_HEADER dos = {};
    dos.e_magic = IMAGE_DOS_SIGNATURE;
    dos.e_lfanew = sizeof(dos);
    memcpy(&image[0], &dos, sizeof(dos));
    size_t at = sizeof(dos);
    DWORD signature = IMAGE_NT_SIGNATURE;
    memcpy(&image[at], &signature, 4);
    at += 4;
    IMAGE_FILE_HEADER header = {};
    header.Machine = IMAGE_FILE_MACHINE_I386;
    header.NumberOfSections = 1;
    // With no optional header, the section table comes directly after the file header, which is
    // where it is written below.
    header.SizeOfOptionalHeader = 0;
    memcpy(&image[at], &header, sizeof(header));
    at += sizeof(header);
    IMAGE_SECTION_HEADER section = {};
    memcpy(section.Name, ".rdata", 6);
    section.PointerToRawData = kSectionStart;
    section.SizeOfRawData = kSectionSize;
    memcpy(&image[at], &section, sizeof(section));
    // Constant data as a program has it: texts side by side, the magic among them.
    const char data[] = "setup.ini\0!TLVR_SFX!\0" "1.10\0++EMPTY--";
    // sizeof rather than a string length, as the text has zero bytes inside it. The literal is
    // split before "1.10" because "\01" would be read as one octal escape.
    memcpy(&image[kSectionStart + 16], data, sizeof(data));
    return image;
}

// streams runs parallel to entries, index for index, and Bytes() relies on that. The count stored
// here is written only once a test sets countOverridden.
RawPackage MakeRawPackage(const std::string& program, const std::vector<RawEntry>& entries)
{
    RawPackage package;
    package.program = program;
    package.entries = entries;
    for (const RawEntry& entry : entries)
        package.streams.push_back(Deflate6(entry.content));
    package.count = (DWORD)entries.size();
    return package;
}

// With a program of 1024 bytes and streams of 20 and 30, index 1 gives 1044 and index 2 gives
// 1074. An index equal to the number of streams is valid and gives the end of the last one.
size_t RawPackage::StreamOffset(size_t index) const
{
    size_t offset = program.size();
    for (size_t i = 0; i < index; i++)
        offset += streams[i].size();
    return offset;
}

size_t RawPackage::DirectoryStart() const
{
    return StreamOffset(streams.size());
}

// Order of the parts: program, all streams, one directory record per entry, count, version, magic,
// appended bytes. In a record each text comes before its length. An override changes only the
// number written; the streams and texts keep their real size, so later positions don't move.
std::string RawPackage::Bytes() const
{
    std::string bytes = program;
    for (const std::string& stream : streams)
        bytes += stream;
    for (size_t i = 0; i < entries.size(); i++) {
        const RawEntry& entry = entries[i];
        PutDword(bytes, Pick(offsetOverride, i, StreamOffset(i)));
        PutDword(bytes, Pick(fileSizeOverride, i, entry.content.size()));
        PutDword(bytes, Pick(storedSizeOverride, i, streams[i].size()));
        bytes += entry.name;
        PutDword(bytes, Pick(nameLengthOverride, i, entry.name.size()));
        bytes += entry.folder;
        PutDword(bytes, Pick(folderLengthOverride, i, entry.folder.size()));
    }
    PutDword(bytes, countOverridden ? count : (DWORD)entries.size());
    bytes += version;
    bytes += magic;
    bytes += appended;
    return bytes;
}

std::string CompressibleData(size_t nBytes, unsigned seed)
{
    static const char* const words[] = {"driver ", "codec ", "HDAUDIO\\FUNC_01&VEN_7E2D ", "install ",
                                        "[Version]\r\n", "Signature=\"$Windows NT$\"\r\n", "0x0001 ",
                                        "audio ", "modem ", "; comment\r\n"};
    // The standard fixes the mt19937 sequence for a seed, so taking its output directly, without a
    // library distribution, gives the same bytes on each run.
    std::mt19937 random(seed);
    std::string data;
    data.reserve(nBytes + 32);
    while (data.size() < nBytes)
        data += words[random() % (sizeof(words) / sizeof(words[0]))];
    // The last word may run past nBytes, by 25 bytes at most as the longest has 26; the reserve
    // above leaves room for that.
    data.resize(nBytes);
    return data;
}

std::string RandomData(size_t nBytes, unsigned seed)
{
    std::mt19937 random(seed);
    std::string data(nBytes, '\0');
    for (char& ch : data)
        ch = (char)(random() & 0xFF);
    return data;
}

bool WriteBinaryFile(const std::string& path, const std::string& bytes)
{
    HANDLE h = CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE)
        return false;
    DWORD written = 0;
    // Empty content skips the write, and written stays 0, which equals the size, so an empty file
    // counts as success. A short write fails the comparison below.
    BOOL ok = bytes.empty() || WriteFile(h, bytes.data(), (DWORD)bytes.size(), &written, nullptr);
    CloseHandle(h);
    return ok && written == bytes.size();
}

// bytes is cleared first, so a file that can't be opened leaves it empty and not with the caller's
// old content.
bool ReadBinaryFile(const std::string& path, std::string& bytes)
{
    bytes.clear();
    HANDLE h = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                           OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE)
        return false;
    LARGE_INTEGER size;
    GetFileSizeEx(h, &size);
    bytes.resize((size_t)size.QuadPart);
    DWORD read = 0;
    BOOL ok = bytes.empty() || ReadFile(h, &bytes[0], (DWORD)bytes.size(), &read, nullptr);
    CloseHandle(h);
    return ok && read == bytes.size();
}

// The search starts at position 3 to pass the root of "C:\". For "C:\a\b\f.txt" it makes "C:\a"
// and then "C:\a\b"; text after the last backslash is not made. Folders that already exist just
// make the call fail, which is ignored.
void MakeFolders(const std::string& path)
{
    for (size_t at = path.find('\\', 3); at != std::string::npos; at = path.find('\\', at + 1))
        CreateDirectoryA(path.substr(0, at).c_str(), nullptr);
}

std::map<std::string, std::string> ReadTree(const std::string& folder)
{
    std::map<std::string, std::string> tree;
    for (const std::string& relative : ListTree(folder)) {
        // Folders are known by the trailing backslash from ListInto, so an empty folder doesn't
        // show in the result.
        if (relative.back() == '\\')
            continue;
        std::string content;
        ReadBinaryFile(folder + "\\" + relative, content);
        tree[relative] = content;
    }
    return tree;
}

std::vector<std::string> ListTree(const std::string& folder)
{
    std::vector<std::string> out;
    ListInto(folder, "", out);
    return out;
}

} // namespace sfxtest
