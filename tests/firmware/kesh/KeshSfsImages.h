// SFS images and the flashes they update, drawn for the Kesh's update tests. A flash is its image
// with other data in every block behind the headers (an older firmware of the same layout), so a
// block shows whether the update wrote it.
#pragma once

#include "firmware/sfs/SfsFormat.h"
#include "testbed/codecsim/SfsImageFixture.h"

namespace keshimages {

using codecsim::SfsHeaderSpec;
using codecsim::SfsImageBuilder;

inline SfsHeaderSpec TolmerHeader(DWORD version, WORD sfsSize, WORD first, WORD last, std::vector<WORD> positions)
{
    SfsHeaderSpec header;
    header.version = version;
    header.sfsSize = sfsSize;
    header.rangeFirst = first;
    header.rangeLast = last;
    header.positions = std::move(positions);
    return header;
}

// Version 3.0, two partitions of 6 blocks at 2 and 8, 16 blocks, full. (A Tolmer position at 10
// shares its bytes with the two-partition word: it is 0.)
//   0 header (range 2-13) | 1 header (range 8-13)
//   2 encapsulation x6 | 3 image x2 | 5 chunk | 6 boot (UART) | 7 padding
//   8 encapsulation x6 | 9 image x2 | 11 chunk | 12 boot (UART) | 13 padding | 14 file | 15 end
inline SfsImageBuilder AbImage()
{
    SfsHeaderSpec header0 = TolmerHeader(0x30000, 16, 2, 13, {3, 0, 6, 0xFFFF});
    header0.twoPartitions = true;
    SfsHeaderSpec header1 = TolmerHeader(0x30000, 16, 8, 13, {9, 0, 12, 0xFFFF});
    header1.twoPartitions = true;
    SfsImageBuilder image(16);
    image.Header(0, header0).Header(1, header1);
    for (DWORD at : {2u, 8u})
        image.Region(at, 'M', 6).Region(at + 1, 'J', 2).Region(at + 3, 'H', 1).Region(at + 4, 'L', 1).Region(at + 5, 'K', 1);
    image.Region(14, 'F', 1, 0x61).Region(15, 'O', 1);
    return image;
}

// Version 3.0, one header over one partition (2-7), 10 blocks, full.
//   0 header | 1 - | 2 encapsulation x6 | 3 image x2 | 5 chunk | 6 boot (UART) | 7 padding | 8 file | 9 end
inline SfsImageBuilder SingleImage()
{
    SfsImageBuilder image(10);
    image.Header(0, TolmerHeader(0x30000, 10, 2, 7, {3, 0, 6, 0xFFFF}));
    image.Region(2, 'M', 6).Region(3, 'J', 2).Region(5, 'H', 1).Region(6, 'L', 1).Region(7, 'K', 1);
    image.Region(8, 'F', 1, 0x62).Region(9, 'O', 1);
    return image;
}

// Version 2.0, one header, 10 blocks, complete: the old format.
//   0 header | 2 boot x2 | 4 file | 5 file | 6 padding x2 | 8 file | 9 end
inline SfsImageBuilder OldFormatImage()
{
    SfsImageBuilder image(10);
    image.Header(0, TolmerHeader(0x20000, 10, 0xFFFF, 0xFFFF, {4, 2, 6, 0xFFFF}));
    image.Region(2, 'L', 2).Region(4, 'F', 1, 0x63).Region(5, 'F', 1, 0x64).Region(6, 'K', 2).Region(8, 'F', 1, 0x65);
    image.Region(9, 'O', 1);
    return image;
}

// The image as an older firmware left it in a flash: other data behind every block's head.
inline SfsImageBuilder Older(SfsImageBuilder image)
{
    for (DWORD block = 2; block < image.Blocks(); ++block)
        image.Dword(block * SfsImageBuilder::BLOCK_BYTES + 100, 0xDEAD0000 | block);
    return image;
}

// An A/B flash of the A/B image's layout, the partition given active (the other header
// invalidated by the update that switched over).
inline SfsImageBuilder AbFlash(DWORD active)
{
    return Older(AbImage()).Magic(active ^ 1, SFS_MAGIC_TEMP_HEADER);
}

// An A/B flash of two 8-block partitions (2-9, 10-17) in an SFS of 20: an image of one
// partition (blocks 0 to 9) lies in partition 0.
inline SfsImageBuilder WideAbFlash(DWORD active)
{
    const DWORD block = SfsImageBuilder::BLOCK_BYTES;
    return AbFlash(active).Word(6, 20).Word(44, 2).Word(46, 17).Word(block + 6, 20).Word(block + 44, 10).Word(
        block + 46, 17);
}

// An A/B flash of two 5-block partitions (2-6, 7-11; the A/B image's are 6), the partition given
// active.
inline SfsImageBuilder ResizedAbFlash(DWORD active)
{
    const DWORD block = SfsImageBuilder::BLOCK_BYTES;
    return AbFlash(active).Word(44, 2).Word(46, 11).Word(block + 44, 7).Word(block + 46, 11);
}

// An A/B flash whose block 0 a power cut left erased: partition 1 is the one the chip boots.
inline SfsImageBuilder Block0ErasedFlash()
{
    SfsImageBuilder flash = Older(AbImage());
    for (DWORD at = 0; at < SfsImageBuilder::BLOCK_BYTES; at += 4)
        flash.Dword(at, 0xFFFFFFFF);
    return flash;
}

inline SfsImageBuilder SingleFlash()
{
    return Older(SingleImage());
}

} // namespace keshimages
