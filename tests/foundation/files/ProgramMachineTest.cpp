// The machine of a program file read through an open handle: 64-bit and 32-bit builds, files that
// are no program, files cut short inside their headers, and no file at all.
#include "foundation/files/ProgramMachine.h"

#include "foundation/core/OwnedHandles.h"
#include "testbed/HelperPrograms.h"
#include "testbed/TestBed.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// The offset of the PE signature that the DOS header of the program names.
size_t PeHeaderOffset(const std::string& program)
{
    return program.size() < 0x40 ? 0 : *reinterpret_cast<const DWORD*>(program.data() + 0x3C);
}

TEST(ProgramMachine, EachFileIsReadForWhatItIs)
{
    std::string program64, program32;
    ASSERT_TRUE(testbed::ReadTextFile(testbed::ProgramOfBitness(true), program64));
    ASSERT_TRUE(testbed::ReadTextFile(testbed::ProgramOfBitness(false), program32));
    const size_t pe = PeHeaderOffset(program64);
    ASSERT_GT(pe, 0x40u);
    ASSERT_LT(pe + 26, program64.size());
    std::string notPE = program64;
    notPE[pe] = 'X';
    std::string arm64 = program64;
    arm64[pe + 4] = '\x64';
    arm64[pe + 5] = '\xAA';

    testbed::ScratchFolder folder("machine");
    struct Row {
        const char* pszRow;
        std::string content; // nothing is written for the missing file
        bool bWrite;
        WORD wMachine;
        BOOL b64Bit;
    } rows[] = {
        {"a 64-bit program", program64, true, IMAGE_FILE_MACHINE_AMD64, TRUE},
        {"a 32-bit program", program32, true, IMAGE_FILE_MACHINE_I386, FALSE},
        {"a 64-bit program for ARM", arm64, true, 0xAA64, TRUE},
        {"a text file", "[Version]\r\nSignature=\"$Windows NT$\"\r\n", true, IMAGE_FILE_MACHINE_UNKNOWN, FALSE},
        {"an MZ header whose PE signature is missing", notPE, true, IMAGE_FILE_MACHINE_UNKNOWN, FALSE},
        {"cut short after the DOS header", program64.substr(0, 0x40), true, IMAGE_FILE_MACHINE_UNKNOWN, FALSE},
        // The machine field is there, the optional header that makes it an image is not.
        {"cut short after the file header", program64.substr(0, pe + 24), true, IMAGE_FILE_MACHINE_UNKNOWN, FALSE},
        {"an empty file", "", true, IMAGE_FILE_MACHINE_UNKNOWN, FALSE},
        {"no file", "", false, IMAGE_FILE_MACHINE_UNKNOWN, FALSE},
    };
    int n = 0;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.pszRow);
        const std::string path = folder.Path() + "\\file" + std::to_string(n++) + ".exe";
        if (row.bWrite)
            ASSERT_TRUE(testbed::WriteTextFile(path, row.content));
        CKernelHandle hFile(
            CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ, NULL, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, NULL));
        EXPECT_EQ(row.bWrite, hFile.IsValid());
        // The headers are read from the start of the file, wherever the handle stands.
        if (hFile.IsValid())
            SetFilePointer(hFile.Get(), 0, NULL, FILE_END);
        const WORD wMachine = ReadProgramMachine(hFile.Get());
        EXPECT_EQ(row.wMachine, wMachine);
        EXPECT_EQ(row.b64Bit, Is64BitProgramMachine(wMachine));
    }
}

} // namespace
