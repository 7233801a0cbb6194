// The firmware front end.
#include "firmware/frontend/CUpgradeFW.h"

#include "firmware/core/HidConstants.h"
#include "firmware/core/HidLibTrace.h"
#include "firmware/frontend/ImageFileSize.h"
#include "firmware/frontend/KeshPreCheck.h"
#include "firmware/hid/QvAudioHidDevConnector.h"
#include "firmware/patch/PatchSource.h"
#include "firmware/sfs/SfsFormat.h"
#include "firmware/sfs/SfsUpdatePlan.h"

#include <stdio.h>
#include <string>

namespace {

// Updates a device from a single firmware file and logs each stage. UpgradeFW connects, reads the
// device type, picks the file check that goes with it, and only after that check starts
// EepromPatch. HeldFile keeps the file open across check and update. TRUE is returned only if the
// update succeeded, verification took place and no byte differed.
const DWORD LINE_CHARS = 600;

// The attribute has the compiler check the arguments by the Microsoft printf rules, where %S in a
// narrow format takes a wide string, as the status texts here need. The numbers say that the
// format is the third parameter and its values start at the fourth.
void Line(IUpgradeFWLog& log, void (IUpgradeFWLog::*write)(const char*), const char* format, ...)
    __attribute__((format(ms_printf, 3, 4)));

void Line(IUpgradeFWLog& log, void (IUpgradeFWLog::*write)(const char*), const char* format, ...)
{
    char text[LINE_CHARS];
    va_list args;
    va_start(args, format);
    // _vsnprintf writes no terminator when the text is cut, so the last byte is kept back and set
    // to zero afterwards. Longer lines end after 599 characters.
    _vsnprintf(text, sizeof(text) - 1, format, args);
    va_end(args);
    text[sizeof(text) - 1] = 0;
    (log.*write)(text);
}

std::wstring Widen(LPCSTR text)
{
    // With a length of -1 the count includes the terminating zero: "AB" gives 3, and the final
    // resize brings the string back to 2. A failed conversion yields an empty string.
    int chars = MultiByteToWideChar(CP_ACP, 0, text, -1, nullptr, 0);
    if (chars <= 0)
        return std::wstring();
    std::wstring wide((size_t)chars, L'\0');
    MultiByteToWideChar(CP_ACP, 0, text, -1, &wide[0], chars);
    wide.resize((size_t)chars - 1);
    return wide;
}

// The firmware file held against writers and deleters from the check to the end of the update,
// so that the bytes checked are the bytes written.
class HeldFile {
public:
    // Sharing for reading only keeps others from opening the file to write or delete it, while the
    // check and the update can still open it by path to read. The open itself fails if someone
    // already has the file open for writing.
    explicit HeldFile(const wchar_t* path)
        : m_handle(CreateFileW(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL,
                               nullptr))
    {
    }
    ~HeldFile()
    {
        if (m_handle != INVALID_HANDLE_VALUE)
            CloseHandle(m_handle);
    }
    // A copy would close the same handle a second time.
    HeldFile(const HeldFile&) = delete;
    HeldFile& operator=(const HeldFile&) = delete;
    bool Held() const { return m_handle != INVALID_HANDLE_VALUE; }

private:
    HANDLE m_handle;
};

} // namespace

BOOL CUpgradeFW::UpgradeFW(LPCSTR pszFWFilePath)
{
    HID_TRACE_SCOPE("CUpgradeFW::UpgradeFW");
    Line(m_log, &IUpgradeFWLog::Entry, "CUpgradeFW::UpgradeFW: pszFWFilePath = %s", pszFWFilePath ? pszFWFilePath : "");
    BOOL bRetVal = FALSE;
    QvAudioHidDevStatus status = QVS_OK;
    IQvAudioHidDev* device = QvAudioHidDevConnect(&status);
    QvAudioHidDevInfo info = {};
    if (device)
        status = device->DeviceGetInfo(&info);
    else
        Line(m_log, &IUpgradeFWLog::Failure, "QvAudioHidDevConnect failed (%S)", QvAudioHidDevStatusText(status));

    // This catches a failed connection, a failed info query and a null path. For a null path the
    // status is still QVS_OK, so it is replaced to give the log a reason.
    if (status != QVS_OK || !device || !pszFWFilePath) {
        if (status == QVS_OK)
            status = QVS_NULL_POINTER;
        Line(m_log, &IUpgradeFWLog::Failure, "DeviceGetInfo fail (%S)", QvAudioHidDevStatusText(status));
        Line(m_log, &IUpgradeFWLog::Exit, "CUpgradeFW::UpgradeFW : bRetVal = %d", bRetVal);
        return bRetVal;
    }

    const std::wstring path = Widen(pszFWFilePath);
    // The upper-case copy serves only the extension test, which thus ignores case; the file is
    // opened by the path as given.
    std::wstring upper = path;
    for (wchar_t& c : upper)
        c = towupper(c);
    QvAudioHidDevPatchFileInfo fileInfo = {};
    fileInfo.recordSize = sizeof(fileInfo);
    // Declared at method level so that it lives until UpgradeFW returns, past the end of
    // EepromPatch. A narrower scope would release the file between check and update.
    HeldFile held(path.c_str());
    if (info.deviceType == QV_TYPE_KESH) {
        if (upper.find(L".SFS") == std::wstring::npos) {
            status = QVS_PATCH_WRONG_DEVICE;
        } else {
            ULONGLONG size = 0;
            status = held.Held() ? GetImageFileSize(path.c_str(), &size) : QVS_FILE_OPEN_ERROR;
            // The image's length in flash blocks, and its byte count.
            fileInfo.s3Records = (DWORD)(WORD)((size + SFS_BLOCK_BYTES - 1) / SFS_BLOCK_BYTES);
            fileInfo.dataBytes = (DWORD)size;
            // An image the flash cannot take ends the run here, before the update touches it.
            if (status == QVS_OK)
                status = KeshPreCheck(device, path.c_str());
        }
    } else if (upper.find(L".PTC") == std::wstring::npos) {
        status = QVS_PATCH_WRONG_DEVICE;
    } else {
        // A file that could not be held is not checked at all and is reported as an open error.
        status = held.Held() ? QvAudioHidDevCheckPatchFile(path.c_str(), &fileInfo) : QVS_FILE_OPEN_ERROR;
    }
    if (status != QVS_OK) {
        Line(m_log, &IUpgradeFWLog::Failure, "Check FW file fail (%S)", QvAudioHidDevStatusText(status));
        // The flash codec's refusals before any flash command say what they mean for the user.
        const char* advice = info.deviceType == QV_TYPE_KESH ? SfsRefusalAdvice(status) : nullptr;
        // There is advice only for the Kesh type, and SfsRefusalAdvice may have none for a status.
        if (advice)
            Line(m_log, &IUpgradeFWLog::Failure, "%s", advice);
        Line(m_log, &IUpgradeFWLog::Exit, "CUpgradeFW::UpgradeFW : bRetVal = %d", bRetVal);
        return bRetVal;
    }

    // Clears the progress callback, so the update runs without one.
    device->SetProgressCallback(nullptr, 0);
    QvAudioHidDevTransferResult result = {};
    result.recordSize = sizeof(result);
    status = device->EepromPatch(QV_PATCH_PROGRAM | QV_PATCH_VERIFY, path.c_str(), &result);
    if (status == QVS_OK) {
        // A good status alone is not enough: verification must have taken place and found no
        // differing byte, or the method logs both values and returns FALSE.
        if (result.IsVerificationDone && result.TotalNumberOfFailedBytes == 0)
            bRetVal = TRUE;
        else
            Line(m_log, &IUpgradeFWLog::Failure, "IsVerificationDone = %d, TotalNumberOfFailedBytes = %d",
                 (int)result.IsVerificationDone, (int)result.TotalNumberOfFailedBytes);
    } else {
        Line(m_log, &IUpgradeFWLog::Failure, "EepromPatch fail (%S)", QvAudioHidDevStatusText(status));
    }
    Line(m_log, &IUpgradeFWLog::Exit, "CUpgradeFW::UpgradeFW : bRetVal = %d", bRetVal);
    return bRetVal;
}
