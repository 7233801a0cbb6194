// SFS image scan benchmark: HandleImageFile on a 16 MB image (4096 blocks) against one plain
// sequential read of the same file, both with the file in the cache (best of several runs).
// Two images: every block a region of its own, so the scan visits all 4096 blocks (its worst
// case), and two partitions of long regions, as a real image is laid out. Prints the times and
// the ratio (aim: at most 2).
//   sfs_image_tool.exe [runs]
#include "bench/BenchTools.h"
#include "firmware/sfs/SfsImageFile.h"
#include "testbed/codecsim/S37Fixture.h"
#include "testbed/codecsim/SfsImageFixture.h"

#include <stdio.h>
#include <stdlib.h>

#include <algorithm>
#include <vector>

using bench::Now;
using namespace codecsim;

namespace {

const DWORD BLOCKS = 4096;

SfsImageBuilder EveryBlockARegion()
{
    SfsHeaderSpec header;
    header.version = 0x20000;
    header.sfsSize = BLOCKS;
    header.positions = {2, 3, 4, 5};
    SfsImageBuilder image(BLOCKS);
    image.Header(0, header);
    for (DWORD block = 2; block < BLOCKS - 1; ++block)
        image.Region(block, 'F', 1, block);
    image.Region(BLOCKS - 1, 'O', 1);
    return image;
}

// Partitions of 2040 blocks at 2 and 2042; 14 blocks of protected files behind them and the end.
SfsImageBuilder TwoLongPartitions()
{
    SfsHeaderSpec header;
    header.version = 0x30000;
    header.sfsSize = BLOCKS;
    header.twoPartitions = true;
    header.rangeFirst = 2;
    header.rangeLast = 4081;
    header.positions = {4, 2, 5, 6};
    SfsImageBuilder image(BLOCKS);
    image.Header(0, header).Header(1, header);
    for (DWORD at : {2u, 2042u}) {
        image.Region(at, 'M', 2039).Region(at + 1, 'F', 1).Region(at + 2, 'J', 1500).Region(at + 1502, 'H', 537);
        image.Region(at + 2039, 'K', 1);
    }
    image.Region(4082, 'F', 13).Region(4095, 'O', 1);
    return image;
}

double ReadSequentially(const wchar_t* path)
{
    std::vector<BYTE> block(SFS_BLOCK_BYTES);
    const double start = Now();
    FILE* file = _wfopen(path, L"rb");
    if (!file)
        return -1;
    while (fread(block.data(), 1, block.size(), file) == block.size()) {
    }
    fclose(file);
    return Now() - start;
}

double Scan(const wchar_t* path, SfsImageInfo* info, QvAudioHidDevStatus* status)
{
    const double start = Now();
    *status = HandleImageFile(path, info);
    return Now() - start;
}

void Row(const char* name, const wchar_t* fileName, const SfsImageBuilder& image, int runs)
{
    TempTextFile file(fileName, image.Text());
    double read = 1e9, scan = 1e9;
    SfsImageInfo info = {};
    QvAudioHidDevStatus status = QVS_OK;
    for (int i = 0; i < runs; ++i) {
        read = std::min(read, ReadSequentially(file.Path()));
        scan = std::min(scan, Scan(file.Path(), &info, &status));
    }
    printf("%-28s status %lu, flags 0x%02lX, files %lu+%lu, protected %lu: read %.2f ms, scan %.2f ms, ratio %.2f\n",
           name, status, info.flags, info.partitions[0].fileBlocks, info.partitions[1].fileBlocks, info.protectedCount,
           read * 1000, scan * 1000, scan / read);
}

} // namespace

int main(int argc, char** argv)
{
    const int runs = argc > 1 ? std::max(1, atoi(argv[1])) : 5;
    printf("HandleImageFile on a %lu-block image (%lu MB) against one sequential read, best of %d\n", BLOCKS,
           BLOCKS * SFS_BLOCK_BYTES >> 20, runs);
    Row("every block a region", L"bench_every_block.sfs", EveryBlockARegion(), runs);
    Row("two long partitions", L"bench_two_partitions.sfs", TwoLongPartitions(), runs);
    return 0;
}
