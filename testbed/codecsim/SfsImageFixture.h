// SFS images and flash contents for tests, made block by block: headers of either layout, regions
// of any kind, position and length, and the damage a corrupt image or an interrupted update
// leaves. Blocks not written carry a pattern of their own number and no "SFS" magic.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

namespace codecsim {

struct SfsHeaderSpec {
    bool ferlo = false;  // else the Tolmer layout
    DWORD version = 0x30000;
    WORD sfsSize = 0;
    bool twoPartitions = false;
    WORD rangeFirst = 0xFFFF;
    WORD rangeLast = 0xFFFF;
    // Ferlo: the eight values at 12 to 26; Tolmer: the four at 12, 10, 24 and 26.
    std::vector<WORD> positions;
};

class SfsImageBuilder {
public:
    explicit SfsImageBuilder(DWORD blocks);

    SfsImageBuilder& Header(DWORD block, const SfsHeaderSpec& spec);
    // A block opened by the magic ("SFS" and the letter) with the region's length; file blocks
    // carry an id after it.
    SfsImageBuilder& Region(DWORD block, char letter, WORD length, DWORD fileId = 0);
    SfsImageBuilder& Magic(DWORD block, DWORD magic);
    // Any byte of the image, for the damage a test wants.
    SfsImageBuilder& Word(DWORD offset, WORD value);
    SfsImageBuilder& Dword(DWORD offset, DWORD value);

    DWORD Blocks() const { return (DWORD)(m_bytes.size() / BLOCK_BYTES); }
    const std::vector<BYTE>& Bytes() const { return m_bytes; }
    std::string Text() const { return std::string(m_bytes.begin(), m_bytes.end()); }

    static const DWORD BLOCK_BYTES = 4096;

private:
    std::vector<BYTE> m_bytes;
};

} // namespace codecsim
