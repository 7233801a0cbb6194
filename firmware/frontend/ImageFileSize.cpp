// Sizing a firmware image file.
#include "firmware/frontend/ImageFileSize.h"

#include "firmware/core/HidLibTrace.h"

// Opens the file for its attributes alone and shares reading, writing and deletion, so a file
// another program holds open can still be sized; once past the null check, a failure leaves *size
// at 0.
QvAudioHidDevStatus GetImageFileSize(const wchar_t* path, ULONGLONG* size)
{
    HID_TRACE_SCOPE("GetImageFileSize");
    if (!path || !size)
        return QVS_NULL_POINTER;
    *size = 0;
    HANDLE file = CreateFileW(path, FILE_READ_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                              nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return QVS_FILE_OPEN_ERROR;
    LARGE_INTEGER bytes = {};
    const BOOL sized = GetFileSizeEx(file, &bytes);
    CloseHandle(file);
    if (!sized)
        return QVS_FILE_OPEN_ERROR;
    *size = (ULONGLONG)bytes.QuadPart;
    return QVS_OK;
}
