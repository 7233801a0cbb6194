// Patch files for tests: S37 records made from (address, bytes) with their checksums computed,
// images and ".xptc" partition files from them, and text files that go when the test ends.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

namespace codecsim {

struct S37Chunk {
    DWORD address;
    std::vector<BYTE> data;
};

// "S3" record of the bytes at address (no line end).
std::string S37DataLine(DWORD address, const std::vector<BYTE>& data);
// The end record.
std::string S37End();
// Records of at most perRecord bytes for each chunk, then the end record; lines end with "\n".
std::string S37Image(const std::vector<S37Chunk>& chunks, DWORD perRecord = 32);
// A device signature record ("QV" and the character) at address.
S37Chunk SignatureChunk(DWORD address, char character);

// A text file in the temporary folder, removed when the object goes.
class TempTextFile {
public:
    TempTextFile(const wchar_t* name, const std::string& text);
    ~TempTextFile();
    TempTextFile(const TempTextFile&) = delete;
    TempTextFile& operator=(const TempTextFile&) = delete;
    const wchar_t* Path() const { return m_path.c_str(); }

private:
    std::wstring m_path;
};

} // namespace codecsim
