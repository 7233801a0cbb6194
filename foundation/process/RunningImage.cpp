// The file of a running image: named by the system's memory query, opened by that name as the
// kernel gives it (an NT path) and compared with the caller's file by identity.
#include "foundation/process/RunningImage.h"

#include "foundation/core/OwnedHandles.h"
#include "foundation/core/SystemExports.h"
#include "foundation/files/SameFile.h"

#include <winternl.h>

#include <vector>

namespace {

typedef DWORD(WINAPI* GET_MAPPED_FILE_NAME_W)(HANDLE, LPVOID, LPWSTR, DWORD);
typedef NTSTATUS(NTAPI* NT_OPEN_FILE)(PHANDLE, ACCESS_MASK, POBJECT_ATTRIBUTES, PIO_STATUS_BLOCK, ULONG, ULONG);

// The longest name an NT path may have, in characters.
constexpr DWORD NT_PATH_MAX_CHARS = 32767;
// Only the file's identity is read; whoever else has it open keeps it.
constexpr ACCESS_MASK IMAGE_FILE_QUERY_ACCESS = FILE_READ_ATTRIBUTES | SYNCHRONIZE;
// Its content is read too; while the image runs, the system lets no one write it.
constexpr ACCESS_MASK IMAGE_FILE_READ_ACCESS = FILE_READ_DATA | FILE_READ_ATTRIBUTES | SYNCHRONIZE;
constexpr ULONG IMAGE_FILE_QUERY_SHARE = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

GET_MAPPED_FILE_NAME_W MappedFileNameQuery()
{
    // Kernel32 answers it from Windows 7 on; before, PSAPI.dll alone.
    auto pfn = GetSystemExportAs<GET_MAPPED_FILE_NAME_W>("kernel32.dll", "K32GetMappedFileNameW");
    return pfn != NULL ? pfn
                       : GetKeptSystemLibraryExportAs<GET_MAPPED_FILE_NAME_W>("psapi.dll", "GetMappedFileNameW");
}

// The image's file opened by the NT path the system gives for it; NULL when it cannot be.
HANDLE OpenImageFile(HMODULE hModule, ACCESS_MASK access)
{
    auto pfnName = MappedFileNameQuery();
    auto pfnOpen = GetSystemExportAs<NT_OPEN_FILE>("ntdll.dll", "NtOpenFile");
    if (pfnName == NULL || pfnOpen == NULL)
        return NULL;
    std::vector<WCHAR> name(NT_PATH_MAX_CHARS + 1);
    const DWORD cch = pfnName(GetCurrentProcess(), hModule, name.data(), NT_PATH_MAX_CHARS);
    if (cch == 0 || cch >= NT_PATH_MAX_CHARS)
        return NULL;
    UNICODE_STRING ntName;
    ntName.Buffer = name.data();
    ntName.Length = static_cast<USHORT>(cch * sizeof(WCHAR));
    ntName.MaximumLength = static_cast<USHORT>(cch * sizeof(WCHAR));
    OBJECT_ATTRIBUTES attributes;
    InitializeObjectAttributes(&attributes, &ntName, OBJ_CASE_INSENSITIVE, NULL, NULL);
    IO_STATUS_BLOCK io = {};
    HANDLE hImage = NULL;
    if (pfnOpen(&hImage, access, &attributes, &io, IMAGE_FILE_QUERY_SHARE,
                FILE_SYNCHRONOUS_IO_NONALERT | FILE_NON_DIRECTORY_FILE) < 0)
        return NULL;
    return hImage;
}

} // namespace

BOOL IsRunningImageFile(HANDLE hFile)
{
    CKernelHandle hImage(OpenImageFile(GetModuleHandleA(NULL), IMAGE_FILE_QUERY_ACCESS));
    return hImage.IsValid() && IsSameFileByHandle(hFile, hImage.Get());
}

HANDLE OpenRunningImageForReading()
{
    return OpenImageFile(GetModuleHandleA(NULL), IMAGE_FILE_READ_ACCESS);
}
