// The Kesh's firmware update: a ".hid" stream (a 32-byte header, then 32-bit words streamed in
// commands) or an SFS image. Only the file's final extension chooses, so a folder named
// "x.hid" does not.
#include "firmware/kesh/QvAudioHidDevKesh.h"

#include "firmware/core/HidLibTrace.h"
#include "firmware/core/HidSystem.h"
#include "firmware/sfs/SfsImageFile.h"

#include <stdio.h>
#include <string.h>
#include <wchar.h>

namespace {

const DWORD HEADER_BYTES = 32;
const DWORD READ_BYTES = 32;
const wchar_t HID_EXTENSION[] = L".hid";

// The file's last extension: after the last dot of the last path component, or null.
const wchar_t* FinalExtension(const wchar_t* path)
{
    const wchar_t* dot = wcsrchr(path, L'.');
    if (!dot || wcschr(dot, L'\\') || wcschr(dot, L'/'))
        return nullptr;
    return dot;
}

} // namespace

QvAudioHidDevStatus QvAudioHidDevKesh::EepromPatch(DWORD options, const wchar_t* path,
                                                   QvAudioHidDevTransferResult* result)
{
    HID_TRACE_SCOPE("QvAudioHidDevKesh::EepromPatch");
    if (!path)
        return QVS_INVALID_PATCH_FILE;
    const wchar_t* extension = FinalExtension(path);
    if (extension && wcscmp(extension, HID_EXTENSION) == 0)
        return HidStreamUpdate(options, path);
    return SfsImageUpdate(options, path, result);
}

QvAudioHidDevStatus QvAudioHidDevKesh::HidStreamUpdate(DWORD options, const wchar_t* path)
{
    HID_TRACE_SCOPE("QvAudioHidDevKesh::HidStreamUpdate");
    // A stream can only be sent; there is nothing to verify it against.
    if (!(options & QV_PATCH_PROGRAM))
        return QVS_INVALID_OPERATION;
    HidSystem().Sleep(KESH_UPDATE_SETTLE_MS);
    // The length is the open file's own: the stream sent is the file that was sized.
    SfsOpenImage file(path);
    ULONGLONG size = 0;
    QvAudioHidDevStatus status = file.Get() ? file.Size(&size) : QVS_FILE_OPEN_ERROR;
    if (status != QVS_OK)
        return status;
    // The device takes whole words only: a stream with a broken last word is refused before it
    // hears of the update.
    if (size < HEADER_BYTES || (size - HEADER_BYTES) % sizeof(DWORD) != 0) {
        HidLibTrace(HIDTRACE_WARN, "BRIX: Invalid Firmware image file");
        return QVS_BRIX_INVALID_IMAGE;
    }
    BYTE header[HEADER_BYTES];
    if (fread(header, 1, sizeof(header), file.Get()) != sizeof(header))
        return QVS_FILE_READ_ERROR;
    status = FwUpdateStart(header);
    if (status != QVS_OK) {
        HidLibTrace(HIDTRACE_WARN, "Device is not ready for firmware upgrade");
        return status;
    }
    ULONGLONG count = 0;
    for (;;) {
        BYTE data[READ_BYTES];
        const size_t got = fread(data, 1, sizeof(data), file.Get());
        if (got == 0 || count + got + HEADER_BYTES > size) {
            status = got == 0 ? Command(KESH_CMD_FW_END, nullptr, 0) : QVS_BRIX_INVALID_IMAGE;
            break;
        }
        if (got % sizeof(DWORD) != 0) {
            status = QVS_BRIX_INVALID_IMAGE;
            break;
        }
        DWORD words[READ_BYTES / sizeof(DWORD)];
        memcpy(words, data, got);
        status = Command(KESH_CMD_FW_DATA, words, (DWORD)(got / sizeof(DWORD)));
        if (status != QVS_OK)
            break;
        count += got;
        if (m_progressCallback && m_progressCallback(m_callbackUserData, (DWORD)count, nullptr)) {
            status = QVS_ABORTED;
            break;
        }
        if (count + HEADER_BYTES == size) {
            HidLibTrace(HIDTRACE_CON, "The whole image has been written");
            status = Command(KESH_CMD_FW_END, nullptr, 0);
            break;
        }
    }
    return status;
}
