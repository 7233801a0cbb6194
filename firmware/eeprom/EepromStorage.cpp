// The host's storage area at the end of the EEPROM, and whole-EEPROM images: save to a file,
// restore from one (the validity byte goes last, so an interrupted restore leaves the EEPROM
// invalid), or blank.
#include "firmware/core/HidLibTrace.h"
#include "firmware/core/QvAudioHidDevice.h"
#include "firmware/eeprom/EepromLayout.h"

#include <memory>
#include <new>
#include <stdio.h>

namespace {

// Guards the storage area and moves whole EEPROM images between the device and a file. StorageRead
// and StorageWrite pass this check first, then add the area's address to the offset and use the
// plain EEPROM transfer. The check keeps an unknown size apart from a missing area, and a start
// outside the area apart from a range that runs past its end. EepromContentsOperation bypasses the
// area and works on the full size that AutoConfigure found.
QvAudioHidDevStatus CheckStorage(LONGLONG size, LONGLONG address, DWORD offset, DWORD count)
{
    if (size == -1)
        return QVS_EEPROM_SIZE_UNKNOWN;
    // No storage size, or one that leaves no room for the area.
    if (size == 0 || address == -1)
        return QVS_STORAGE_NOT_SUPPORTED;
    if (offset >= size)
        return QVS_INVALID_MEMORY_ADDRESS;
    // The sum is made in 64 bits, since a large count could wrap a DWORD and pass. In an area of
    // 1024, offset 1000 allows a count of 24 but not 25.
    if ((LONGLONG)offset + count > size)
        return QVS_INVALID_MEMORY_ACCESS;
    return QVS_OK;
}

} // namespace

QvAudioHidDevStatus QvAudioHidDevice::StorageRead(DWORD offset, DWORD count, BYTE* buffer, DWORD bufferSize,
                                                  QvAudioHidDevTransferResult* result)
{
    HID_TRACE_SCOPE("QvAudioHidDevice::StorageRead");
    QvAudioHidDevStatus status = CheckStorage(m_storageSize, m_storageAddress, offset, count);
    return status != QVS_OK ? status
                            : EepromRead((DWORD)m_storageAddress + offset, count, buffer, bufferSize, result);
}

QvAudioHidDevStatus QvAudioHidDevice::StorageWrite(DWORD offset, DWORD count, const BYTE* buffer, DWORD bufferSize,
                                                   QvAudioHidDevTransferResult* result)
{
    HID_TRACE_SCOPE("QvAudioHidDevice::StorageWrite");
    QvAudioHidDevStatus status = CheckStorage(m_storageSize, m_storageAddress, offset, count);
    return status != QVS_OK ? status
                            : EepromWrite((DWORD)m_storageAddress + offset, count, buffer, bufferSize, result);
}

QvAudioHidDevStatus QvAudioHidDevice::EepromContentsOperation(DWORD operation, const wchar_t* path)
{
    HID_TRACE_SCOPE("QvAudioHidDevice::EepromContentsOperation");
    if (operation < QV_CONTENTS_SAVE || operation > QV_CONTENTS_BLANK)
        return QVS_INVALID_PARAMETER;
    if (operation != QV_CONTENTS_BLANK && !path) {
        HidLibTrace(HIDTRACE_WARN, "EepromContentsOperation: No EEPROM image file is specified");
        return QVS_INVALID_PARAMETER;
    }
    // Comes before the checks below, so they judge the flag and the size as this call leaves them.
    QvAudioHidDevStatus status = EepromPrepareForPatch();
    if (status != QVS_OK)
        return status;
    if (m_registers[QV_REG_EEPROM_DETECTED] != 1)
        return QVS_EEPROM_NOT_DETECTED;
    if (m_eepromSize == -1)
        return QVS_EEPROM_SIZE_UNKNOWN;
    if (m_eepromSize == 0)
        return QVS_ZERO_BUFFER_SIZE;
    // Keeps the cast to DWORD below from cutting off the size.
    if (m_eepromSize > 0xFFFFFFFFLL)
        return QVS_NO_MEMORY;
    const DWORD size = (DWORD)m_eepromSize;
    QvAudioHidDevTransferResult result = {};
    result.recordSize = sizeof(result);

    if (operation == QV_CONTENTS_BLANK) {
        BYTE blank = EE_BLANK;
        // The source is a single 0xFF byte with a buffer size of 1, while the count covers the
        // whole EEPROM.
        status = MemoryTransfer(QV_DIRECTION_WRITE, QV_MEMORY_EEPROM, QV_OPTION_VERIFY, 0, size, &blank, 1, &result);
        return status == QVS_OK && result.TotalNumberOfFailedBytes ? QVS_PATCH_VERIFY_FAILED : status;
    }

    FILE* file = _wfopen(path, operation == QV_CONTENTS_SAVE ? L"wb" : L"rb");
    if (!file)
        return QVS_FILE_OPEN_ERROR;
    if (operation == QV_CONTENTS_RESTORE) {
        long length = -1;
        if (fseek(file, 0, SEEK_END) != 0 || (length = ftell(file)) < 0 || fseek(file, 0, SEEK_SET) != 0) {
            fclose(file);
            return QVS_FILE_READ_ERROR;
        }
        // A shorter or longer image is refused before anything is written.
        if ((ULONGLONG)length != size) {
            HidLibTrace(HIDTRACE_WARN, "File size doesn't match EEPROM size");
            fclose(file);
            return QVS_INVALID_OPERATION;
        }
    }
    std::unique_ptr<BYTE[]> image(new (std::nothrow) BYTE[size]);
    // The file has no owner that closes it, so each early return from here up to the open must
    // call fclose itself.
    if (!image) {
        fclose(file);
        return QVS_NULL_BUFFER;
    }
    if (operation == QV_CONTENTS_SAVE) {
        status = EepromRead(0, size, image.get(), size, nullptr);
        if (status == QVS_OK && fwrite(image.get(), 1, size, file) != size)
            status = QVS_FILE_WRITE_ERROR;
    } else if (fread(image.get(), 1, size, file) != size) {
        status = QVS_FILE_READ_ERROR;
    } else {
        BYTE validity = image[0];
        // The real first byte is held back and 0xFF goes out in its place, so the EEPROM does not
        // carry the valid mark while the rest is being written.
        image[0] = EE_BLANK;
        status = MemoryTransfer(QV_DIRECTION_WRITE, QV_MEMORY_EEPROM, QV_OPTION_VERIFY, 0, size, image.get(), size,
                                &result);
        // Runs only after the whole image was verified. The test below then covers both transfers,
        // because a failed first one leaves its count in result.
        if (status == QVS_OK && !result.TotalNumberOfFailedBytes)
            status = MemoryTransfer(QV_DIRECTION_WRITE, QV_MEMORY_EEPROM, QV_OPTION_VERIFY, EE_VALIDITY, 1, &validity,
                                    1, &result);
        if (status == QVS_OK && result.TotalNumberOfFailedBytes)
            status = QVS_PATCH_VERIFY_FAILED;
    }
    // Buffered data may reach the disk only at the close, so a save can still fail here. An
    // earlier error is kept.
    if (fclose(file) != 0 && status == QVS_OK)
        status = QVS_FILE_CLOSE_ERROR;
    return status;
}
