// The SFS images the image and plan tests share, each drawn out block by block so the expected
// scan results and plans can be worked out from the drawing.
#pragma once

#include "testbed/codecsim/S37Fixture.h"
#include "testbed/codecsim/SfsImageFixture.h"

#include <utility>
#include <vector>

namespace sfsimages {

using codecsim::SfsHeaderSpec;
using codecsim::SfsImageBuilder;

// The headers of two partitions of partitionSize blocks from block first: block 0's spans both,
// block 1's its own partition.
inline std::pair<SfsHeaderSpec, SfsHeaderSpec> PartitionHeaders(bool ferlo, DWORD version, WORD sfsSize, WORD first,
                                                                WORD partitionSize, std::vector<WORD> positions0,
                                                                std::vector<WORD> positions1)
{
    SfsHeaderSpec header0;
    header0.ferlo = ferlo;
    header0.version = version;
    header0.sfsSize = sfsSize;
    header0.twoPartitions = true;
    header0.rangeFirst = first;
    header0.rangeLast = (WORD)(first + 2 * partitionSize - 1);
    header0.positions = std::move(positions0);
    SfsHeaderSpec header1 = header0;
    header1.rangeFirst = (WORD)(first + partitionSize);
    header1.positions = std::move(positions1);
    return {header0, header1};
}

// Old format (version 2.5), Tolmer, one header, 10 blocks of an SFS of 30: complete.
//   0 header | 1 - | 2 boot x2 (ROM) | 4 file | 5 file | 6 padding x2 | 8 file | 9 end
inline SfsImageBuilder OldImage(WORD sfsSize = 30)
{
    SfsHeaderSpec header;
    header.version = 0x20005;
    header.sfsSize = sfsSize;
    header.positions = {4, 2, 20, 21};
    SfsImageBuilder image(10);
    image.Header(0, header).Region(2, 'L', 2).Region(4, 'F', 1, 0x11).Region(5, 'F', 1, 0x12);
    image.Region(6, 'K', 2).Region(8, 'F', 1, 0x13).Region(9, 'O', 1);
    return image;
}

// Version 3.0, Tolmer, one header (block 1 is none), partition range 2-9, 12 blocks, full.
//   0 header | 1 - | 2 encapsulation x8 | 3 file | 4 image x5 | 9 padding | 10 file | 11 end
inline SfsImageBuilder SingleHeaderImage()
{
    SfsHeaderSpec header;
    header.sfsSize = 12;
    header.rangeFirst = 2;
    header.rangeLast = 9;
    header.positions = {4, 2, 30, 31};
    SfsImageBuilder image(12);
    image.Header(0, header).Region(2, 'M', 8).Region(3, 'F', 1, 0x21).Region(4, 'J', 5).Region(9, 'K', 1);
    image.Region(10, 'F', 1, 0x22).Region(11, 'O', 1);
    return image;
}

// Version 3.1.2, Tolmer, two headers, partitions of 8 blocks at 2 and 10, 22 blocks, full.
//   0 header (range 2-17) | 1 header (range 10-17)
//   2 encapsulation x7 | 3 file | 4 image x2 | 6 chunk | 7 boot (UART) | 8 file | 9 padding
//   10 encapsulation x7 | 11 file | 12 image x2 | 14 chunk | 15 boot (ROM) | 16 file | 17 padding
//   18 file x2 | 20 file | 21 end
inline SfsImageBuilder TwoPartitionImage()
{
    const auto headers = PartitionHeaders(false, 0x30102, 22, 2, 8, {4, 2, 7, 30}, {12, 10, 7, 30});
    SfsImageBuilder image(22);
    image.Header(0, headers.first).Header(1, headers.second);
    for (DWORD at : {2u, 10u}) {
        image.Region(at, 'M', 7).Region(at + 1, 'F', 1, 0x31).Region(at + 2, 'J', 2).Region(at + 4, 'H', 1);
        image.Region(at + 5, 'L', 1).Region(at + 6, 'F', 1, 0x32).Region(at + 7, 'K', 1);
    }
    image.Region(18, 'F', 2, 0x33).Region(20, 'F', 1, 0x34).Region(21, 'O', 1);
    return image;
}

// Version 3.0, Ferlo, two headers over partitions of 10 blocks (range 2-21), one partition's
// data in 14 blocks of an SFS of 40: partial. The padding's first block stands for all three.
//   0 header | 1 header | 2 encapsulation x8 | 3 file | 4 image | 5 boot (UART) | 6 boot (I2C)
//   7 boot (other) | 8 chunk | 9 padding x3 | 10 file x2 | 12 new file | 13 end
inline SfsImageBuilder PartialImage()
{
    const std::vector<WORD> positions = {3, 4, 5, 6, 0, 0xFFFF, 0xFFFF, 0xFFFF};
    const auto headers = PartitionHeaders(true, 0x30000, 40, 2, 10, positions, positions);
    SfsImageBuilder image(14);
    image.Header(0, headers.first).Header(1, headers.second);
    image.Region(2, 'M', 8).Region(3, 'F', 1, 0x41).Region(4, 'J', 1).Region(5, 'L', 1).Region(6, 'L', 1);
    image.Region(7, 'L', 1).Region(8, 'H', 1).Region(9, 'K', 3).Region(10, 'F', 2, 0x42).Region(12, 'N', 1);
    image.Region(13, 'O', 1);
    return image;
}

// The image as a file in the temporary folder.
inline codecsim::TempTextFile SaveImage(const wchar_t* name, const SfsImageBuilder& image)
{
    return codecsim::TempTextFile(name, image.Text());
}

} // namespace sfsimages
