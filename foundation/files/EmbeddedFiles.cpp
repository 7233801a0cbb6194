// The files the program carries as "FILES" resources of its own executable, written out to disk.
#include "foundation/files/CFileUtils.h"

#include "foundation/core/OwnedHandles.h"

namespace {
// Any object of this module names the module.
const char g_chModuleAnchor = 0;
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

    CKernelHandle hFile(CreateFileA(pszDestination, GENERIC_WRITE, 0, NULL, CREATE_ALWAYS,
                                    FILE_ATTRIBUTE_NORMAL, NULL));
    if (!hFile.IsValid())
        return FALSE;
    DWORD dwWritten = 0;
    // A short write leaves a truncated program or file behind: not a success.
    return WriteFile(hFile.Get(), pData, dwSize, &dwWritten, NULL) && dwWritten == dwSize;
}
