// Reading the end of the program's own file, where a package's trailer lies. The read decides
// whether the run is a package's: a read that fails, or comes back short, must never make a
// package look like a plain program (whose folder the run would then read). It goes through the
// held file alone (OwnProgramFile.h), and through a view of it rather than a read of the file: a
// range that another program locks makes a read fail, not a view's pages.
#pragma once

#include <windows.h>

#include <vector>

// The calls the read goes through; the tests steer them.
struct OWN_IMAGE_CALLS {
    // The program's own file, held for the run; NULL when it is not held (GetOwnProgramFile).
    HANDLE (*pfnHeldFile)();
    // The file's length (GetFileSizeEx).
    BOOL (*pfnGetLength)(HANDLE hFile, ULONGLONG* pullLength);
    // A read-only view of cbSize bytes of the file from ullOffset (a multiple of the system's
    // allocation granularity); NULL with the last error set when none can be made.
    LPVOID (*pfnMapView)(HANDLE hFile, ULONGLONG ullOffset, SIZE_T cbSize);
    void (*pfnUnmapView)(LPVOID pvView);
    // Copies cbSize bytes out of the view, telling how many came (a page that cannot be read stops
    // the copy there; FALSE with the last error set then).
    BOOL (*pfnCopyFromView)(LPCVOID pvFrom, LPVOID pvTo, SIZE_T cbSize, SIZE_T* pcbCopied);
};
OWN_IMAGE_CALLS& GetOwnImageCalls();
const OWN_IMAGE_CALLS& GetRealOwnImageCalls();

// The outcome of a read of the file's end.
enum OWN_IMAGE_READ {
    OWN_IMAGE_READ_WHOLE,
    OWN_IMAGE_NOT_HELD,
    OWN_IMAGE_LENGTH_UNREADABLE,
    OWN_IMAGE_SHORTER_THAN_TRAILER,
    OWN_IMAGE_NO_VIEW,
    OWN_IMAGE_END_UNREADABLE,
    OWN_IMAGE_SHORT_READ,
};

// Reads the last dwMaxTail bytes of the held file (all of it when it is shorter) into tail. A file
// shorter than dwMinLength cannot be the one the program runs from. Anything but
// OWN_IMAGE_READ_WHOLE is logged with its reason.
OWN_IMAGE_READ ReadOwnImageTail(DWORD dwMaxTail, DWORD dwMinLength, std::vector<BYTE>& tail);
