// Reading the end of the program's own file from a view of its held handle.
#include "app/archive/OwnImageView.h"

#include "app/archive/OwnProgramFile.h"
#include "foundation/core/OwnedHandles.h"
#include "foundation/log/LogScope.h"

namespace {

// Copies the last bytes of the held program file into a buffer by way of a mapped view.
// ReadOwnImageTail reaches the file through a table of function pointers, g_calls, which starts as
// a copy of g_realCalls and can be changed through the reference GetOwnImageCalls returns. The
// order is handle, length, view, copy, unmap; a failed step returns its own code and leaves the
// buffer empty.
BOOL GetLength(HANDLE hFile, ULONGLONG* pullLength)
{
    LARGE_INTEGER length = {};
    if (!GetFileSizeEx(hFile, &length))
        return FALSE;
    *pullLength = static_cast<ULONGLONG>(length.QuadPart);
    return TRUE;
}

LPVOID MapView(HANDLE hFile, ULONGLONG ullOffset, SIZE_T cbSize)
{
    // The zero sizes make the mapping as long as the file; for an empty file the call fails, which
    // the caller sees as no view.
    CKernelHandle hMapping(CreateFileMappingA(hFile, NULL, PAGE_READONLY, 0, 0, NULL));
    if (!hMapping.IsValid())
        return NULL;
    // The view keeps the mapping as long as it needs it.
    return MapViewOfFile(hMapping.Get(), FILE_MAP_READ, static_cast<DWORD>(ullOffset >> 32),
                         static_cast<DWORD>(ullOffset & 0xFFFFFFFFULL), cbSize);
}

void UnmapView(LPVOID pvView)
{
    UnmapViewOfFile(pvView);
}

// A page of the view that cannot be brought in ends the copy with an error rather than an
// exception in the program.
BOOL CopyFromView(LPCVOID pvFrom, LPVOID pvTo, SIZE_T cbSize, SIZE_T* pcbCopied)
{
    return ReadProcessMemory(GetCurrentProcess(), pvFrom, pvTo, cbSize, pcbCopied);
}

const OWN_IMAGE_CALLS g_realCalls = {GetOwnProgramFile, GetLength, MapView, UnmapView, CopyFromView};
OWN_IMAGE_CALLS g_calls = g_realCalls;

} // namespace

OWN_IMAGE_CALLS& GetOwnImageCalls()
{
    return g_calls;
}

const OWN_IMAGE_CALLS& GetRealOwnImageCalls()
{
    return g_realCalls;
}

OWN_IMAGE_READ ReadOwnImageTail(DWORD dwMaxTail, DWORD dwMinLength, std::vector<BYTE>& tail)
{
    LOG_SCOPE("ReadOwnImageTail");
    tail.clear();
    const OWN_IMAGE_CALLS& calls = GetOwnImageCalls();
    HANDLE hFile = calls.pfnHeldFile();
    if (hFile == NULL) {
        _log.Failure("the file this program runs from is not held");
        return OWN_IMAGE_NOT_HELD;
    }
    ULONGLONG ullLength = 0;
    if (!calls.pfnGetLength(hFile, &ullLength)) {
        _log.Failure("the length of the file this program runs from cannot be read, error = %lu", GetLastError());
        return OWN_IMAGE_LENGTH_UNREADABLE;
    }
    if (ullLength < dwMinLength) {
        _log.Failure("the file this program runs from is %I64u bytes long, shorter than a package's trailer", ullLength);
        return OWN_IMAGE_SHORTER_THAN_TRAILER;
    }
    // The cast loses nothing: it is taken only when the length is below dwMaxTail, itself a DWORD.
    const DWORD dwTail = ullLength < dwMaxTail ? static_cast<DWORD>(ullLength) : dwMaxTail;
    const ULONGLONG ullTailStart = ullLength - dwTail;
    SYSTEM_INFO system = {};
    GetSystemInfo(&system);
    const ULONGLONG ullGranularity = system.dwAllocationGranularity != 0 ? system.dwAllocationGranularity : 1;
    // A view may start only at a multiple of the granularity, so the start is rounded down. With
    // 65536, a length of 200000 and a tail of 50000, the tail starts at 150000, the view at
    // 131072, and the copy begins 18928 bytes into it.
    const ULONGLONG ullViewStart = ullTailStart - ullTailStart % ullGranularity;
    const SIZE_T cbView = static_cast<SIZE_T>(ullLength - ullViewStart);
    LPVOID pvView = calls.pfnMapView(hFile, ullViewStart, cbView);
    if (pvView == NULL) {
        _log.Failure("no view of the end of the file this program runs from, error = %lu", GetLastError());
        return OWN_IMAGE_NO_VIEW;
    }
    tail.resize(dwTail);
    SIZE_T cbCopied = 0;
    const BOOL bCopied = calls.pfnCopyFromView(static_cast<const BYTE*>(pvView) + (ullTailStart - ullViewStart),
                                               tail.data(), dwTail, &cbCopied);
    // Taken before the view is unmapped, since that call may replace the last error.
    const DWORD dwError = GetLastError();
    calls.pfnUnmapView(pvView);
    // No bytes at all and too few get separate codes; both empty the buffer, so the zeros that
    // resize put there never pass for file content.
    if (cbCopied == 0 && dwTail != 0) {
        _log.Failure("the end of the file this program runs from cannot be read, error = %lu", dwError);
        tail.clear();
        return OWN_IMAGE_END_UNREADABLE;
    }
    if (!bCopied || cbCopied != dwTail) {
        _log.Failure("only %lu of the last %lu bytes of the file this program runs from could be read, error = %lu",
                     static_cast<DWORD>(cbCopied), dwTail, bCopied ? ERROR_SUCCESS : dwError);
        tail.clear();
        return OWN_IMAGE_SHORT_READ;
    }
    _log.Exit("ReadOwnImageTail : %lu bytes of %I64u", dwTail, ullLength);
    return OWN_IMAGE_READ_WHOLE;
}
