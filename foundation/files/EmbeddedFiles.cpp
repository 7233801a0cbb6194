// The files the program carries as "FILES" resources of its own executable, written out to disk.
// The build stores the helper programs packed (FILEUTILS_PACKED_FILE_MAGIC, then a gzip member);
// they are unpacked whole before anything is written, so a damaged resource leaves the destination
// as it was. Every other resource (the agreement text a package maker may replace) is written as
// it stands.
#include "foundation/files/CFileUtils.h"

#include "foundation/core/OwnedHandles.h"
#include "foundation/files/HeldFileWrites.h"

#include <cstring>
#include <vector>
#include <zlib.h>

namespace {
// Any object of this module names the module.
const char g_chModuleAnchor = 0;

// zlib's window bits for a gzip wrapper: the member's CRC and length are checked at its end.
constexpr int GZIP_WINDOW_BITS = 15 + 16;
// An unpacked file above this is taken for a damaged resource.
constexpr size_t PACKED_FILE_MAX_UNPACKED = 64 * 1024 * 1024;

bool IsPackedFile(const BYTE* pData, DWORD dwSize)
{
    const size_t nMagic = sizeof(FILEUTILS_PACKED_FILE_MAGIC) - 1;
    return dwSize >= nMagic && memcmp(pData, FILEUTILS_PACKED_FILE_MAGIC, nMagic) == 0;
}

// Unpacks the gzip member after the magic; FALSE unless it is whole, checked and alone.
bool UnpackFile(const BYTE* pData, DWORD dwSize, std::vector<BYTE>& unpacked)
{
    const size_t nMagic = sizeof(FILEUTILS_PACKED_FILE_MAGIC) - 1;
    z_stream stream{};
    if (inflateInit2(&stream, GZIP_WINDOW_BITS) != Z_OK)
        return false;
    stream.next_in = const_cast<Bytef*>(pData + nMagic);
    stream.avail_in = static_cast<uInt>(dwSize - nMagic);
    unpacked.assign(64 * 1024, 0);
    size_t nDone = 0;
    int nResult = Z_OK;
    while (nResult == Z_OK) {
        if (nDone == unpacked.size()) {
            if (unpacked.size() >= PACKED_FILE_MAX_UNPACKED)
                break;
            unpacked.resize(unpacked.size() * 2);
        }
        stream.next_out = unpacked.data() + nDone;
        stream.avail_out = static_cast<uInt>(unpacked.size() - nDone);
        nResult = inflate(&stream, Z_NO_FLUSH);
        nDone = unpacked.size() - stream.avail_out;
    }
    const bool bWhole = nResult == Z_STREAM_END && stream.avail_in == 0;
    inflateEnd(&stream);
    unpacked.resize(nDone);
    return bWhole;
}
} // namespace

HMODULE GetOwnModuleHandle()
{
    HMODULE hModule = NULL;
    if (!GetModuleHandleExA(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS |
                                GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                            &g_chModuleAnchor, &hModule))
        return NULL;
    return hModule;
}

BOOL CFileUtils::ExtractFromRCFile(WORD wResourceId, LPCSTR pszDestination, BOOL bThisModule)
{
    if (pszDestination == NULL)
        return FALSE;
    HMODULE hModule = bThisModule == 1 ? GetOwnModuleHandle() : NULL;
    HRSRC hResource = FindResourceA(hModule, MAKEINTRESOURCEA(wResourceId), FILEUTILS_EMBEDDED_FILE_TYPE);
    if (hResource == NULL)
        return FALSE;
    HGLOBAL hLoaded = LoadResource(hModule, hResource);
    const void* pData = hLoaded != NULL ? LockResource(hLoaded) : NULL;
    DWORD dwSize = SizeofResource(hModule, hResource);
    if (pData == NULL)
        return FALSE;
    std::vector<BYTE> unpacked;
    if (IsPackedFile(static_cast<const BYTE*>(pData), dwSize)) {
        if (!UnpackFile(static_cast<const BYTE*>(pData), dwSize, unpacked))
            return FALSE;
        pData = unpacked.data();
        dwSize = static_cast<DWORD>(unpacked.size());
    }

    CKernelHandle hFile(HeldCreateFile(pszDestination, GENERIC_WRITE, 0, CREATE_ALWAYS));
    if (!hFile.IsValid())
        return FALSE;
    DWORD dwWritten = 0;
    // A short write leaves a truncated program or file behind: not a success.
    return WriteFile(hFile.Get(), pData, dwSize, &dwWritten, NULL) && dwWritten == dwSize;
}
