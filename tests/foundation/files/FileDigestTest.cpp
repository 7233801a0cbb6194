// The SHA-256 digest of bytes and of files, against the standard's published examples; a file is
// read as bytes (no line ends translated), whole, across its read buffer.
#include "foundation/files/FileDigest.h"

#include "testbed/TestBed.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

namespace {

// The input is a std::string because its length is passed on separately. The digest is written as
// 64 lowercase hex digits, and the comparison is sensitive to case.
struct DigestRow {
    const char* pszRow;
    std::string bytes;
    const char* pszDigest;
};

// The third input has 56 bytes. Padding adds at least one byte and an eight-byte length, 65 in
// all, so it no longer fits one 64-byte block.
std::vector<DigestRow> DigestRows()
{
    return {
        {"no bytes", "", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
        {"one block", "abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
        {"the length spills into a second block", "abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
         "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
        {"a million bytes, many reads", std::string(1000000, 'a'),
         "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"},
        {"line ends are bytes like any other", "\r\n", "7eb70257593da06f682a3ddda54a9d260d4fc514f645237f5ca74b08f8da61a6"},
    };
}

TEST(FileDigest, BytesAndFilesDigestAsTheStandardsExamples)
{
    testbed::ScratchFolder folder("digest");
    for (const DigestRow& row : DigestRows()) {
        EXPECT_STREQ(DigestOfBytes(row.bytes.data(), row.bytes.size()).GetString(), row.pszDigest) << row.pszRow;
        const std::string file = folder / "file.bin";
        {
            // Binary mode keeps CR LF as two bytes; text mode on Windows would write three. The
            // inner scope closes the stream, so the bytes are on disk before FileDigest opens the
            // file.
            std::ofstream out(file, std::ios::binary | std::ios::trunc);
            out << row.bytes;
        }
        CString csDigest;
        EXPECT_TRUE(FileDigest(file.c_str(), csDigest)) << row.pszRow;
        EXPECT_STREQ(csDigest.GetString(), row.pszDigest) << row.pszRow;
    }
}

TEST(FileDigest, AFileThatDoesNotOpenHasNone)
{
    testbed::ScratchFolder folder("digest");
    // The cases are a missing file, a folder and, for the empty path, a null pointer.
    for (const std::string& path : {folder / "missing.inf", folder.Path(), std::string()}) {
        // Filled beforehand to show that a failure clears the result, so no old digest can be
        // mistaken for this file's.
        CString csDigest = "left over";
        EXPECT_FALSE(FileDigest(path.empty() ? nullptr : path.c_str(), csDigest)) << path;
        EXPECT_TRUE(csDigest.IsEmpty()) << path;
    }
}

} // namespace
