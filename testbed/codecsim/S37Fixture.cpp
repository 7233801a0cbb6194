// Patch-file fixtures.
#include "testbed/codecsim/S37Fixture.h"

#include <stdio.h>

namespace codecsim {

namespace {

// Builds S37 text from address and byte chunks and keeps it in a temporary file for the life of an
// object. S37Image cuts each chunk into records, S37DataLine formats one with its count and
// checksum, and Hex appends every byte as two upper-case digits.
void Hex(std::string& text, BYTE value)
{
    static const char digits[] = "0123456789ABCDEF";
    text += digits[value >> 4];
    text += digits[value & 15];
}

} // namespace

std::string S37DataLine(DWORD address, const std::vector<BYTE>& data)
{
    std::string text = "S3";
    // The count covers four address bytes, the data and the checksum, so a record holds at most
    // 250 data bytes.
    const BYTE count = (BYTE)(data.size() + 5);
    BYTE sum = count;
    Hex(text, count);
    for (int shift = 24; shift >= 0; shift -= 8) {
        BYTE b = (BYTE)(address >> shift);
        sum = (BYTE)(sum + b);
        Hex(text, b);
    }
    for (BYTE b : data) {
        sum = (BYTE)(sum + b);
        Hex(text, b);
    }
    // The checksum inverts the low byte of the sum: "QV1" at address 0 adds 08, 51, 56 and 31 to
    // E0, giving 1F.
    Hex(text, (BYTE)~sum);
    return text;
}

std::string S37End()
{
    return "S70500000000FA";
}

std::string S37Image(const std::vector<S37Chunk>& chunks, DWORD perRecord)
{
    std::string text;
    for (const S37Chunk& chunk : chunks) {
        // 70 bytes at 32 per record give 32, 32 and 6. An empty chunk gives no record; perRecord
        // must not be 0.
        for (size_t at = 0; at < chunk.data.size(); at += perRecord) {
            size_t n = chunk.data.size() - at < perRecord ? chunk.data.size() - at : perRecord;
            std::vector<BYTE> part(chunk.data.begin() + at, chunk.data.begin() + at + n);
            text += S37DataLine(chunk.address + (DWORD)at, part) + "\n";
        }
    }
    return text + S37End() + "\n";
}

S37Chunk SignatureChunk(DWORD address, char character)
{
    return {address, {'Q', 'V', (BYTE)character}};
}

TempTextFile::TempTextFile(const wchar_t* name, const std::string& text)
{
    wchar_t folder[MAX_PATH];
    GetTempPathW(MAX_PATH, folder);
    m_path = std::wstring(folder) + std::to_wstring(GetCurrentProcessId()) + L"_" + name;
    FILE* file = _wfopen(m_path.c_str(), L"wb");
    if (file) {
        fwrite(text.data(), 1, text.size(), file);
        fclose(file);
    }
}

TempTextFile::~TempTextFile()
{
    DeleteFileW(m_path.c_str());
}

} // namespace codecsim
