// The machine type of a program file from its DOS and PE headers. Every offset the file gives is
// checked against what can be read before it is used.
#include "foundation/files/ProgramMachine.h"

#include "foundation/log/LogScope.h"

#ifndef IMAGE_FILE_MACHINE_ARM64
#define IMAGE_FILE_MACHINE_ARM64 0xAA64
#endif

namespace {

// Where "PE\0\0" may lie at the furthest: the headers of every image lie in its first pages.
constexpr DWORD PE_HEADER_OFFSET_MAX = 64 * 1024;

// Reads exactly cb bytes at the offset through the handle; FALSE when the file ends before.
BOOL ReadAt(HANDLE hFile, DWORD dwOffset, void* pBuffer, DWORD cb)
{
    OVERLAPPED at = {};
    at.Offset = dwOffset;
    DWORD dwRead = 0;
    return ReadFile(hFile, pBuffer, cb, &dwRead, &at) && dwRead == cb;
}

} // namespace

WORD ReadProgramMachine(HANDLE hFile)
{
    LOG_SCOPE("ReadProgramMachine");
    WORD wMachine = IMAGE_FILE_MACHINE_UNKNOWN;
    IMAGE_DOS_HEADER dos = {};
    DWORD dwSignature = 0;
    IMAGE_FILE_HEADER header = {};
    WORD wMagic = 0;
    if (hFile == NULL || hFile == INVALID_HANDLE_VALUE || !ReadAt(hFile, 0, &dos, sizeof dos) ||
        dos.e_magic != IMAGE_DOS_SIGNATURE || dos.e_lfanew < (LONG)sizeof dos ||
        (DWORD)dos.e_lfanew > PE_HEADER_OFFSET_MAX) {
        _log.Exit("ReadProgramMachine : no DOS header");
        return wMachine;
    }
    const DWORD dwNtHeaders = (DWORD)dos.e_lfanew;
    const DWORD dwOptional = dwNtHeaders + sizeof dwSignature + sizeof header;
    if (!ReadAt(hFile, dwNtHeaders, &dwSignature, sizeof dwSignature) || dwSignature != IMAGE_NT_SIGNATURE ||
        !ReadAt(hFile, dwNtHeaders + sizeof dwSignature, &header, sizeof header) ||
        header.SizeOfOptionalHeader < sizeof wMagic || !ReadAt(hFile, dwOptional, &wMagic, sizeof wMagic) ||
        (wMagic != IMAGE_NT_OPTIONAL_HDR32_MAGIC && wMagic != IMAGE_NT_OPTIONAL_HDR64_MAGIC)) {
        _log.Exit("ReadProgramMachine : no PE header");
        return wMachine;
    }
    wMachine = header.Machine;
    _log.Exit("ReadProgramMachine : wMachine = 0x%X", (unsigned)wMachine);
    return wMachine;
}

BOOL Is64BitProgramMachine(WORD wMachine)
{
    return wMachine == IMAGE_FILE_MACHINE_AMD64 || wMachine == IMAGE_FILE_MACHINE_ARM64;
}

CString DescribeProgramMachine(WORD wMachine)
{
    CString csText;
    switch (wMachine) {
    case IMAGE_FILE_MACHINE_UNKNOWN:
        csText = "no Windows program";
        break;
    case IMAGE_FILE_MACHINE_AMD64:
        csText = "a 64-bit program (AMD64)";
        break;
    case IMAGE_FILE_MACHINE_ARM64:
        csText = "a 64-bit program (ARM64)";
        break;
    case IMAGE_FILE_MACHINE_I386:
        csText = "a 32-bit program (i386)";
        break;
    default:
        csText.Format("a program for machine 0x%X", (unsigned)wMachine);
        break;
    }
    return csText;
}
