// Driver-store look-up benchmark: builds a store of 1,000 package folders whose INFs differ only
// near their end, the match last in listing order, and times the look-up by content against
// reading every store INF once (open, read whole, close), best of seven rounds each. Prints both,
// the ratio, and the time the store's listing alone takes (part of the look-up, not of the read).
//   difx_store_tool.exe <folder>
#include "device/difx/DriverStoreSearch.h"

#include <windows.h>

#include <stdio.h>

#include <string>
#include <vector>

namespace {

// Packages are numbered from 0, so the one to be found is number 999.
const int kPackages = 1000;

// Builds a text that depends on n only in its last line, so a comparison has to go almost to the
// end to tell two packages apart. Numbers 100 to 999 also give texts of equal length, so size
// alone does not single out the match among them.
std::string InfText(int n)
{
    std::string text = "[Version]\r\nSignature=\"$Windows NT$\"\r\nClass=MEDIA\r\nProvider=Telvoric\r\n"
                       "DriverVer=01/01/2026,6.0.1.5\r\n\r\n[Manufacturer]\r\nTelvoric=Models\r\n\r\n[Models]\r\n";
    for (int i = 0; i < 60; ++i) {
        char line[128];
        snprintf(line, sizeof line, "\"Telvoric Audio %d\"=Inst,HDAUDIO\\FUNC_01&VEN_7E2D&DEV_%04X\r\n", i, i);
        text += line;
    }
    char last[64];
    snprintf(last, sizeof last, "\r\n[Strings]\r\nPackage=%d\r\n", n);
    return text + last;
}

// Replaces an existing file, so the tool can run again in the same folder. True means that every
// byte was written, not just that the file was created.
bool WriteFileText(const std::string& path, const std::string& text)
{
    HANDLE h = CreateFileA(path.c_str(), GENERIC_WRITE, 0, NULL, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, NULL);
    if (h == INVALID_HANDLE_VALUE)
        return false;
    DWORD dw = 0;
    bool ok = WriteFile(h, text.data(), static_cast<DWORD>(text.size()), &dw, NULL) && dw == text.size();
    CloseHandle(h);
    return ok;
}

// Subtracts the ticks as integers before dividing, which keeps short intervals exact. With f at
// 10,000,000 ticks per second, a difference of 25,000 gives 0.0025 s.
double Seconds(LARGE_INTEGER a, LARGE_INTEGER b, LARGE_INTEGER f)
{
    return static_cast<double>(b.QuadPart - a.QuadPart) / static_cast<double>(f.QuadPart);
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 2) {
        fprintf(stderr, "usage: difx_store_tool <folder>\n");
        return 2;
    }
    std::string root = argv[1];
    std::string store = root + "\\FileRepository";
    CreateDirectoryA(root.c_str(), NULL);
    CreateDirectoryA(store.c_str(), NULL);
    std::vector<std::string> infs;
    // Zero-padded numbers make name order equal to creation order. Package 999 gets the folder
    // tlvr0999.inf_000013e7, since 0x1000 + 999 is 0x13e7.
    for (int n = 0; n < kPackages; ++n) {
        char name[64];
        // The match (package kPackages - 1) sorts last.
        snprintf(name, sizeof name, "\\tlvr%04d.inf_%08x", n, 0x1000 + n);
        std::string folder = store + name;
        CreateDirectoryA(folder.c_str(), NULL);
        std::string inf = folder + "\\tlvr.inf";
        if (!WriteFileText(inf, InfText(n)))
            return 1;
        infs.push_back(inf);
    }
    // Lies beside the store folder, not in it, so the only stored copy of this text is the last
    // package's.
    std::string wanted = root + "\\wanted.inf";
    WriteFileText(wanted, InfText(kPackages - 1));

    LARGE_INTEGER f, t0, t1, t2;
    QueryPerformanceFrequency(&f);
    // Starts far above a real round's time, so the first round replaces each value. Keeping the
    // smallest of seven rounds drops those slowed by other activity on the machine.
    double best[3] = {1e9, 1e9, 1e9};
    for (int round = 0; round < 7; ++round) {
        QueryPerformanceCounter(&t0);
        size_t total = 0;
        std::vector<char> buffer(1 << 16);
        for (const std::string& inf : infs) {
            HANDLE h = CreateFileA(inf.c_str(), GENERIC_READ, FILE_SHARE_READ, NULL, OPEN_EXISTING, 0, NULL);
            DWORD dw = 0;
            if (h != INVALID_HANDLE_VALUE) {
                // A successful read of zero bytes marks the end of the file, so both tests are
                // needed. These INFs fit in the 64 KB buffer: one read brings the data and a
                // second one ends the loop.
                while (ReadFile(h, buffer.data(), static_cast<DWORD>(buffer.size()), &dw, NULL) && dw != 0)
                    total += dw;
                CloseHandle(h);
            }
        }
        QueryPerformanceCounter(&t1);
        // The store's listing alone (package folders and their INFs), which the look-up does too.
        double dListing = 0;
        {
            LARGE_INTEGER a, b;
            QueryPerformanceCounter(&a);
            WIN32_FIND_DATAA fd;
            HANDLE h = FindFirstFileA((store + "\\*.*").c_str(), &fd);
            if (h != INVALID_HANDLE_VALUE) {
                // The pattern also returns the "." and ".." entries, which are probed like package
                // folders. Each probe stops at its first match and opens no file.
                do {
                    WIN32_FIND_DATAA fi;
                    HANDLE hi = FindFirstFileA((store + "\\" + fd.cFileName + "\\*.INF").c_str(), &fi);
                    if (hi != INVALID_HANDLE_VALUE)
                        FindClose(hi);
                } while (FindNextFileA(h, &fd));
                FindClose(h);
            }
            QueryPerformanceCounter(&b);
            dListing = Seconds(a, b, f);
        }
        if (dListing < best[2])
            best[2] = dListing;
        QueryPerformanceCounter(&t1);
        // A new list each round keeps matches of earlier rounds out of the check below.
        CStringList cslFound;
        const int nFound = FindStoreInfsByContent(store.c_str(), wanted.c_str(), cslFound);
        QueryPerformanceCounter(&t2);
        // A time counts only if the look-up found exactly one INF and it is the last package's.
        // The count is tested first, so the head is read only when one match was reported.
        if (nFound != 1 || cslFound.GetHead() != infs.back().c_str()) {
            fprintf(stderr, "look-up missed the last package\n");
            return 1;
        }
        if (Seconds(t0, t1, f) < best[0])
            best[0] = Seconds(t0, t1, f);
        if (Seconds(t1, t2, f) < best[1])
            best[1] = Seconds(t1, t2, f);
        (void)total;
    }
    printf("read every store INF once: %.1f ms\n", best[0] * 1000);
    printf("store look-up by content:  %.1f ms\n", best[1] * 1000);
    printf("(listing the store alone:  %.1f ms)\n", best[2] * 1000);
    printf("ratio: %.2f (aim: 1.5 or less)\n", best[1] / best[0]);
    return 0;
}
