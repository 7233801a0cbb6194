// Reading a patch file as text lines.
#include "firmware/patch/PatchLines.h"

#include "firmware/core/HidLibTrace.h"

// Loads the whole file first and splits it afterwards, so lines stays empty on each error. An
// empty file gives no lines and QVS_OK.
QvAudioHidDevStatus ReadPatchLines(const wchar_t* path, std::vector<std::string>* lines)
{
    HID_TRACE_SCOPE("ReadPatchLines");
    lines->clear();
    // Others may read the file while it is read here, nobody may change it.
    HANDLE file = CreateFileW(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL,
                              nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        HidLibTraceF(HIDTRACE_ERROR | HIDTRACE_S37, "Cannot open patch file %S", path);
        return QVS_FILE_OPEN_ERROR;
    }
    QvAudioHidDevStatus status = QVS_OK;
    LARGE_INTEGER size = {};
    std::string text;
    // The cast turns a negative size into a huge one, which the limit refuses as well.
    if (!GetFileSizeEx(file, &size) || (ULONGLONG)size.QuadPart > QV_PATCH_FILE_MAX_BYTES) {
        status = QVS_FILE_READ_ERROR;
    } else {
        text.resize((size_t)size.QuadPart);
        DWORD done = 0;
        size_t at = 0;
        // ReadFile may deliver less than asked for, so reading goes on until the text is full or a
        // read gives 0 bytes. The resize after the loop then cuts off the part that was not
        // filled.
        while (at < text.size()) {
            if (!ReadFile(file, &text[at], (DWORD)(text.size() - at), &done, nullptr)) {
                status = QVS_FILE_READ_ERROR;
                break;
            }
            if (done == 0)
                break;
            at += done;
        }
        text.resize(at);
    }
    // A read error found earlier is kept in preference to the close error.
    if (!CloseHandle(file) && status == QVS_OK)
        status = QVS_FILE_CLOSE_ERROR;
    if (status != QVS_OK) {
        HidLibTraceF(HIDTRACE_ERROR | HIDTRACE_S37, "Cannot read patch file %S", path);
        return status;
    }

    std::string line;
    for (size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        // Only a CR directly before an LF is dropped: "A\r\nB\rC" gives the lines "A\n" and
        // "B\rC".
        if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n')
            continue;
        line += c;
        if (c == '\n') {
            lines->push_back(line);
            line.clear();
        }
    }
    // The last line may lack its LF and still counts.
    if (!line.empty())
        lines->push_back(line);
    return QVS_OK;
}
