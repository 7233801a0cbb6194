// The held copy: its source is opened as itself through its own folders held, and its content
// written through the destination folder's handle.
#include "foundation/files/HeldPath.h"

#include "foundation/core/OwnedHandles.h"
#include "foundation/files/AdminOnlyTree.h"
#include "foundation/files/HandleRelativeFiles.h"

namespace {

constexpr DWORD COPY_CHUNK_SIZE = 64 * 1024;

} // namespace

BOOL CHeldPath::CopyInto(LPCSTR pszSource, LPCSTR pszName)
{
    // The source is reached as the destination is: a link planted at its name or on its way would
    // bring a file its planter may not read into a folder the planter reads. Read as the system's
    // copy reads: a file another handle still writes (the run's log) is copied too.
    CString csSourceFolder;
    CString csSourceName;
    if (!SplitFullPath(pszSource, csSourceFolder, csSourceName))
        return FALSE;
    CHeldPath source;
    if (!source.Hold(csSourceFolder, HELD_PATH_MUST_EXIST)) {
        SetLastError(source.GetError());
        return FALSE;
    }
    CKernelHandle hSource(source.OpenInside(csSourceName, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, OPEN_EXISTING,
                                            IsInsideAdminOnlyTree(pszSource)));
    if (!hSource.IsValid())
        return FALSE;
    // A read-only copy there refuses to be written: its attribute goes first.
    CKernelHandle hAttributes(OpenInside(pszName, FILE_WRITE_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                         OPEN_EXISTING));
    if (!hAttributes.IsValid() && GetLastError() != ERROR_FILE_NOT_FOUND)
        return FALSE;
    BY_HANDLE_FILE_INFORMATION info = {};
    if (hAttributes.IsValid() && GetFileInformationByHandle(hAttributes.Get(), &info) &&
        (info.dwFileAttributes & FILE_ATTRIBUTE_READONLY)) {
        BASIC_INFO basic = {};
        basic.fileAttributes = FILE_ATTRIBUTE_NORMAL;
        if (!SetInformation(hAttributes.Get(), &basic, sizeof(basic), INFO_CLASS_BASIC))
            return FALSE;
    }
    hAttributes.Reset();
    // Shared as the system's copy shares it: a file another program holds open for reading and
    // writing is overwritten in place, as it would be by the system's copy.
    CKernelHandle hTarget(OpenInside(pszName, GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, OPEN_ALWAYS));
    if (!hTarget.IsValid() || !SetEndOfFile(hTarget.Get()))
        return FALSE;
    std::vector<BYTE> buffer(COPY_CHUNK_SIZE);
    for (;;) {
        DWORD cbRead = 0;
        if (!ReadFile(hSource.Get(), buffer.data(), COPY_CHUNK_SIZE, &cbRead, NULL))
            return FALSE;
        if (cbRead == 0)
            break;
        DWORD cbWritten = 0;
        if (!WriteFile(hTarget.Get(), buffer.data(), cbRead, &cbWritten, NULL) || cbWritten != cbRead)
            return FALSE;
    }
    FILETIME lastWrite = {};
    if (GetFileTime(hSource.Get(), NULL, NULL, &lastWrite))
        SetFileTime(hTarget.Get(), NULL, NULL, &lastWrite);
    return TRUE;
}
