// Console tool for the archive benchmark: packs a folder tree, extracts a package, and times the
// recognition of a package in a program file, all through CSelfExtractor.
//   sefx_tool pack <source folder> <output>       (the tool's own file stands for the program)
//   sefx_tool extract <package> <target folder>
//   sefx_tool recognise <package>                  (the start-up check: a bounded tail)
//   sefx_tool recognise-whole <package>            (reference: the whole file read into memory)
//   sefx_tool read <source folder>                 (reference: the files read on the program's
//                                                   thread count, nothing compressed)
// Each prints "key=value" lines for the script.
#include "app/archive/SelfExtractor.h"

#include <windows.h>
#include <psapi.h>

#include <stdio.h>
#include <string.h>

#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

double Now()
{
    LARGE_INTEGER frequency, counter;
    QueryPerformanceFrequency(&frequency);
    QueryPerformanceCounter(&counter);
    return (double)counter.QuadPart * 1000.0 / (double)frequency.QuadPart;
}

void PrintPeakMemory()
{
    PROCESS_MEMORY_COUNTERS counters = {};
    counters.cb = sizeof(counters);
    if (GetProcessMemoryInfo(GetCurrentProcess(), &counters, sizeof(counters)))
        printf("peak_working_set_kb=%lu\n", (unsigned long)(counters.PeakWorkingSetSize / 1024));
}

// Every file below folder (relative part appended to prefix), in the order the file system lists them.
void ListFiles(const std::string& folder, std::vector<std::string>& files)
{
    WIN32_FIND_DATAA fd;
    HANDLE h = FindFirstFileA((folder + "\\*").c_str(), &fd);
    if (h == INVALID_HANDLE_VALUE)
        return;
    std::vector<std::string> subfolders;
    do {
        if (!strcmp(fd.cFileName, ".") || !strcmp(fd.cFileName, ".."))
            continue;
        std::string path = folder + "\\" + fd.cFileName;
        if (fd.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
            subfolders.push_back(path);
        else
            files.push_back(path);
    } while (FindNextFileA(h, &fd));
    FindClose(h);
    for (const std::string& subfolder : subfolders)
        ListFiles(subfolder, files);
}

int Pack(const char* pszSource, const char* pszOutput)
{
    std::string base = std::string(pszSource) + "\\";
    double start = Now();
    auto writer = std::make_unique<CSelfExtractor>();
    std::vector<std::string> files;
    ListFiles(pszSource, files);
    double listed_at = Now() - start;
    size_t added = 0;
    for (const std::string& file : files)
        added += writer->AddFile(file.c_str(), base.c_str()) ? 1 : 0;
    double added_at = Now() - start;
    DWORD dwResult = writer->Create(writer->GetProgramPath().GetString(), pszOutput, NULL, 0);
    double elapsed = Now() - start;
    // Where the time goes: listing the tree (the tool's own walk), adding the entries (each file
    // opened once to learn its size), and writing the package.
    printf("files=%u\nadded=%u\nresult=%lu\nms=%.0f\nlist_ms=%.0f\nadd_ms=%.0f\ncreate_ms=%.0f\n",
           (unsigned)files.size(), (unsigned)added, (unsigned long)dwResult, elapsed, listed_at,
           added_at - listed_at, elapsed - added_at);
    return dwResult == SFX_SUCCESS ? 0 : 1;
}

// Every file opened, read in 64 KB blocks and closed, on as many threads as the writer compresses
// with: the floor that file access under this system sets for packing.
int ReadAll(const char* pszSource)
{
    std::vector<std::string> files;
    ListFiles(pszSource, files);
    double start = Now();
    volatile LONG next = 0;
    auto work = [&]() {
        std::vector<char> buffer(SFX_FILE_BUFFER_SIZE);
        for (LONG i; (i = InterlockedIncrement(&next) - 1) < (LONG)files.size();) {
            HANDLE h = CreateFileA(files[i].c_str(), GENERIC_READ, FILE_SHARE_READ, NULL, OPEN_EXISTING, 0, NULL);
            DWORD got = 0;
            while (h != INVALID_HANDLE_VALUE && ReadFile(h, buffer.data(), (DWORD)buffer.size(), &got, NULL) && got)
                ;
            if (h != INVALID_HANDLE_VALUE)
                CloseHandle(h);
        }
    };
    std::vector<std::thread> threads;
    for (DWORD i = 1; i < SfxWorkerCount((DWORD)files.size()); i++)
        threads.emplace_back(work);
    work();
    for (std::thread& t : threads)
        t.join();
    double read_ms = Now() - start;
    // The same files compressed from memory on those threads: the floor that zlib itself sets.
    std::vector<std::vector<char>> contents(files.size());
    for (size_t i = 0; i < files.size(); i++) {
        HANDLE h = CreateFileA(files[i].c_str(), GENERIC_READ, FILE_SHARE_READ, NULL, OPEN_EXISTING, 0, NULL);
        DWORD size = GetFileSize(h, NULL), got = 0;
        contents[i].resize(size);
        if (size)
            ReadFile(h, contents[i].data(), size, &got, NULL);
        CloseHandle(h);
    }
    start = Now();
    next = 0;
    auto squeeze = [&]() {
        for (LONG i; (i = InterlockedIncrement(&next) - 1) < (LONG)files.size();) {
            uLongf out = compressBound((uLong)contents[i].size());
            std::vector<Bytef> packed(out);
            compress2(packed.data(), &out, (const Bytef*)contents[i].data(), (uLong)contents[i].size(),
                      SFX_COMPRESSION_LEVEL);
        }
    };
    threads.clear();
    for (DWORD i = 1; i < SfxWorkerCount((DWORD)files.size()); i++)
        threads.emplace_back(squeeze);
    squeeze();
    for (std::thread& t : threads)
        t.join();
    printf("files=%u\nread_ms=%.0f\ndeflate_ms=%.0f\n", (unsigned)files.size(), read_ms, Now() - start);
    return 0;
}

int Extract(const char* pszPackage, const char* pszTarget)
{
    double start = Now();
    auto reader = std::make_unique<CSelfExtractor>(pszPackage);
    BOOL bHas = reader->HasArchive();
    DWORD dwResult = reader->Extract(pszTarget, reader->GetTrailerDistance(), NULL, 0);
    double elapsed = Now() - start;
    printf("has_archive=%d\nentries=%lu\nresult=%lu\nms=%.0f\n", bHas,
           (unsigned long)reader->GetCount(), (unsigned long)dwResult, elapsed);
    return dwResult == SFX_SUCCESS ? 0 : 1;
}

int Recognise(const char* pszPackage)
{
    auto reader = std::make_unique<CSelfExtractor>(pszPackage);
    double start = Now();
    BOOL bHas = reader->HasArchive();
    double elapsed = Now() - start;
    printf("has_archive=%d\ntrailer_distance=%lu\nms=%.2f\n", bHas,
           (unsigned long)reader->GetTrailerDistance(), elapsed);
    PrintPeakMemory();
    return 0;
}

// The way a program without a bound would do it: read the whole file, find the last magic.
int RecogniseWhole(const char* pszPackage)
{
    double start = Now();
    HANDLE h = CreateFileA(pszPackage, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, NULL,
                           OPEN_EXISTING, 0, NULL);
    if (h == INVALID_HANDLE_VALUE)
        return 1;
    LARGE_INTEGER size;
    GetFileSizeEx(h, &size);
    std::vector<char> data((size_t)size.QuadPart);
    size_t done = 0;
    while (done < data.size()) {
        DWORD chunk = data.size() - done > (1u << 24) ? (1u << 24) : (DWORD)(data.size() - done);
        DWORD read = 0;
        if (!ReadFile(h, &data[done], chunk, &read, NULL) || read == 0)
            break;
        done += read;
    }
    CloseHandle(h);
    BOOL bHas = FALSE;
    unsigned long distance = 0;
    for (size_t at = data.size() >= SFX_MAGIC_SIZE ? data.size() - SFX_MAGIC_SIZE + 1 : 0; at-- > 0;) {
        if (memcmp(&data[at], SFX_MAGIC, SFX_MAGIC_SIZE) == 0) {
            distance = (unsigned long)(data.size() - at - SFX_MAGIC_SIZE);
            bHas = at >= SFX_VERSION_SIZE && memcmp(&data[at - SFX_VERSION_SIZE], SFX_VERSION,
                                                    SFX_VERSION_SIZE) == 0;
            break;
        }
    }
    double elapsed = Now() - start;
    printf("has_archive=%d\ntrailer_distance=%lu\nms=%.2f\n", bHas, distance, elapsed);
    PrintPeakMemory();
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc == 4 && !strcmp(argv[1], "pack"))
        return Pack(argv[2], argv[3]);
    if (argc == 3 && !strcmp(argv[1], "read"))
        return ReadAll(argv[2]);
    if (argc == 4 && !strcmp(argv[1], "extract"))
        return Extract(argv[2], argv[3]);
    if (argc == 3 && !strcmp(argv[1], "recognise"))
        return Recognise(argv[2]);
    if (argc == 3 && !strcmp(argv[1], "recognise-whole"))
        return RecogniseWhole(argv[2]);
    fprintf(stderr, "usage: sefx_tool pack <folder> <output> | extract <package> <folder> | "
                    "recognise <package> | recognise-whole <package>\n");
    return 2;
}
