// Opening and changing entries through the handle of their folder, through ntdll's calls.
#include "foundation/files/HandleRelativeFiles.h"

#include "foundation/core/SystemExports.h"
#include "foundation/files/LinkChecks.h"

namespace {

// Opens entries relative to a folder handle, sets information on open handles and checks what a
// handle turned out to be. The ntdll calls are looked up at each use, and their failing NTSTATUS
// values become Win32 last errors. OpenRelative does not judge what it opened: a walk checks the
// name with IsValidName before it and the handle with RefusalOfHandle after it.
constexpr LONG STATUS_NAME_COLLISION = static_cast<LONG>(0xC0000035);

typedef NTSTATUS(NTAPI* NT_CREATE_FILE)(PHANDLE, ACCESS_MASK, POBJECT_ATTRIBUTES, PIO_STATUS_BLOCK, PLARGE_INTEGER,
                                        ULONG, ULONG, ULONG, ULONG, PVOID, ULONG);
typedef NTSTATUS(NTAPI* NT_SET_INFORMATION_FILE)(HANDLE, PIO_STATUS_BLOCK, PVOID, ULONG, ULONG);
typedef ULONG(NTAPI* RTL_NT_STATUS_TO_DOS_ERROR)(NTSTATUS);

DWORD ErrorOfStatus(NTSTATUS status)
{
    auto pfn = GetSystemExportAs<RTL_NT_STATUS_TO_DOS_ERROR>("ntdll.dll", "RtlNtStatusToDosError");
    return pfn != NULL ? pfn(status) : ERROR_GEN_FAILURE;
}

} // namespace

HANDLE OpenRelative(HANDLE hFolder, LPCSTR pszName, ACCESS_MASK access, ULONG share, ULONG disposition, ULONG options,
                    PSECURITY_DESCRIPTOR pDescriptor)
{
    auto pfnCreate = GetSystemExportAs<NT_CREATE_FILE>("ntdll.dll", "NtCreateFile");
    WCHAR szName[MAX_PATH];
    int cch = MultiByteToWideChar(CP_ACP, 0, pszName, -1, szName, MAX_PATH);
    // The count includes the terminating null: an empty name gives 1 and a failed or too long
    // conversion gives 0, so both are refused.
    if (pfnCreate == NULL || cch <= 1) {
        SetLastError(pfnCreate == NULL ? ERROR_PROC_NOT_FOUND : ERROR_BAD_PATHNAME);
        return NULL;
    }
    UNICODE_STRING name;
    name.Buffer = szName;
    // UNICODE_STRING lengths are in bytes: "abc" gives cch 4, Length 6 without the null and
    // MaximumLength 8 with it.
    name.Length = static_cast<USHORT>((cch - 1) * sizeof(WCHAR));
    name.MaximumLength = static_cast<USHORT>(cch * sizeof(WCHAR));
    OBJECT_ATTRIBUTES attributes;
    InitializeObjectAttributes(&attributes, &name, OBJ_CASE_INSENSITIVE, hFolder, pDescriptor);
    IO_STATUS_BLOCK io = {};
    HANDLE hOpened = NULL;
    // SYNCHRONIZE is added because FILE_SYNCHRONOUS_IO_NONALERT requires it.
    NTSTATUS status = pfnCreate(&hOpened, access | SYNCHRONIZE, &attributes, &io, NULL, FILE_ATTRIBUTE_NORMAL, share,
                                disposition, options | FILE_OPEN_REPARSE_POINT | FILE_SYNCHRONOUS_IO_NONALERT, NULL, 0);
    if (status < 0) {
        // CHeldPath::HoldLevel counts on ERROR_ALREADY_EXISTS to look again at a folder created
        // meanwhile.
        SetLastError(status == STATUS_NAME_COLLISION ? ERROR_ALREADY_EXISTS : ErrorOfStatus(status));
        return NULL;
    }
    return hOpened;
}

BOOL SetInformation(HANDLE hFile, PVOID pInfo, ULONG cbInfo, ULONG infoClass)
{
    auto pfnSet = GetSystemExportAs<NT_SET_INFORMATION_FILE>("ntdll.dll", "NtSetInformationFile");
    if (pfnSet == NULL) {
        SetLastError(ERROR_PROC_NOT_FOUND);
        return FALSE;
    }
    IO_STATUS_BLOCK io = {};
    NTSTATUS status = pfnSet(hFile, &io, pInfo, cbInfo, infoClass);
    if (status < 0) {
        SetLastError(ErrorOfStatus(status));
        return FALSE;
    }
    return TRUE;
}

DWORD RefusalOfHandle(HANDLE hOpened, BOOL bFolder, BY_HANDLE_FILE_INFORMATION& info)
{
    if (!GetFileInformationByHandle(hOpened, &info))
        return GetLastError();
    // Tested before the folder bit, since a junction carries both attributes and would otherwise
    // pass as a folder.
    if (info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT)
        return LINK_REFUSED_REPARSE_POINT;
    if (((info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) != (bFolder != FALSE))
        return bFolder ? ERROR_DIRECTORY : ERROR_ACCESS_DENIED;
    return ERROR_SUCCESS;
}

BOOL IsValidName(const CString& csName)
{
    // A colon could name a stream, and a separator would reach past the one held level.
    return !csName.IsEmpty() && csName != "." && csName != ".." && csName.FindOneOf("\\/:*?\"<>|") < 0;
}
