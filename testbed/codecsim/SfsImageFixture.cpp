// Building SFS images for tests.
#include "testbed/codecsim/SfsImageFixture.h"

namespace codecsim {

namespace {

// Fills an image with a block pattern and then overwrites chosen blocks with headers, regions or
// single values. Header and Region write through Magic, Word and Dword, which store the low byte
// first and return the builder for chaining. Later calls overwrite earlier ones, so damage is
// applied last. Offsets are not checked against the image size.
const DWORD HEADER_FIELDS_BYTES = 64;
// Indexed like SfsHeaderSpec::positions: the second value lies before the first, and the last two
// follow the version fields.
const DWORD TOLMER_POSITION_OFFSETS[] = {12, 10, 24, 26};

} // namespace

SfsImageBuilder::SfsImageBuilder(DWORD blocks) : m_bytes((size_t)blocks * BLOCK_BYTES)
{
    // Bytes i and i + 1 of a block differ by one, so no block opens with "SF".
    for (DWORD block = 0; block < blocks; ++block)
        for (DWORD i = 0; i < BLOCK_BYTES; ++i)
            m_bytes[(size_t)block * BLOCK_BYTES + i] = (BYTE)(block * 7 + i);
}

SfsImageBuilder& SfsImageBuilder::Header(DWORD block, const SfsHeaderSpec& spec)
{
    const DWORD at = block * BLOCK_BYTES;
    // Positions the spec leaves out therefore read as 0xFFFF; the block past these 64 bytes keeps
    // its pattern.
    for (DWORD i = 0; i < HEADER_FIELDS_BYTES; ++i)
        m_bytes[at + i] = 0xFF;
    Magic(block, 0x45534653);
    Word(at + 4, 1);
    Word(at + 6, spec.sfsSize);
    Dword(at + 8, spec.twoPartitions ? 1 : 0);
    if (spec.ferlo) {
        for (size_t i = 0; i < spec.positions.size() && i < 8; ++i)
            Word(at + 12 + 2 * (DWORD)i, spec.positions[i]);
        Dword(at + 28, spec.version);
        Dword(at + 32, 0);
    } else {
        for (size_t i = 0; i < spec.positions.size() && i < 4; ++i)
            Word(at + TOLMER_POSITION_OFFSETS[i], spec.positions[i]);
        Dword(at + 16, spec.version);
        Dword(at + 20, 0);
    }
    Word(at + 44, spec.rangeFirst);
    Word(at + 46, spec.rangeLast);
    return *this;
}

SfsImageBuilder& SfsImageBuilder::Region(DWORD block, char letter, WORD length, DWORD fileId)
{
    // The letter is the top byte and so comes last in memory: 'F' gives 0x46534653, stored as 53
    // 46 53 46.
    Magic(block, ((DWORD)(BYTE)letter << 24) | 0x534653);
    Word(block * BLOCK_BYTES + 4, length);
    if (letter == 'F')
        Dword(block * BLOCK_BYTES + 8, fileId);
    return *this;
}

SfsImageBuilder& SfsImageBuilder::Magic(DWORD block, DWORD magic)
{
    return Dword(block * BLOCK_BYTES, magic);
}

SfsImageBuilder& SfsImageBuilder::Word(DWORD offset, WORD value)
{
    m_bytes[offset] = (BYTE)value;
    m_bytes[offset + 1] = (BYTE)(value >> 8);
    return *this;
}

SfsImageBuilder& SfsImageBuilder::Dword(DWORD offset, DWORD value)
{
    for (DWORD i = 0; i < 4; ++i)
        m_bytes[offset + i] = (BYTE)(value >> (8 * i));
    return *this;
}

} // namespace codecsim
