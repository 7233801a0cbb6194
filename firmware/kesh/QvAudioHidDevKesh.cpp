// The Kesh device object: construction and configuration, its interfaces by name, and the codec
// operations that are one command or a fixed answer.
#include "firmware/kesh/QvAudioHidDevKesh.h"

#include "firmware/core/HidLibTrace.h"
#include "firmware/families/QvAudioHidDevFamilies.h"
#include "firmware/sfs/SfsFormat.h"
#include "firmware/transport/MemoryMap.h"

#include <string.h>

namespace {

// Sets up the codec object and answers the operations that need little or no talk with the device.
// The constructor attaches to the device and lets Configure probe it; the flags found there decide
// which interfaces QueryInterface hands out and whether the flash calls go ahead. EEPROM reads and
// writes are passed on to the SPI flash methods, and the chip version is derived from the firmware
// version.
const DWORD EEPROM_DETECTED_ENTRY = 39;
const DWORD MEMORY_READ_OPERATION = 1;
const DWORD HID_HEADER_WORDS = 5;
const DWORD LISTENER_CHANNEL = 1;
const BYTE LISTENER_REPORT = 2;
const char CHIP_CODE[] = "QVKesx";
// More than the 7 bytes that the text and its terminator take, so a buffer of 7 to 12 bytes is
// refused as well.
const DWORD CHIP_CODE_MIN_BUFFER = 13;

} // namespace

// When Attach fails, Configure does not run: m_i2cPresent and m_spiPresent stay FALSE, so the I2C
// and flash interfaces are not offered.
QvAudioHidDevKesh::QvAudioHidDevKesh(LONG deviceType, DWORD, const QvAudioHidDevInfo* info)
{
    HID_TRACE_SCOPE("QvAudioHidDevKesh::QvAudioHidDevKesh");
    if (Attach(deviceType, info) != QVS_OK)
        return;
    Configure();
}

QvAudioHidDevKesh::~QvAudioHidDevKesh()
{
    HID_TRACE_SCOPE("QvAudioHidDevKesh::~QvAudioHidDevKesh");
    if (m_spiOpen)
        SpimemClose();
    if (m_companion)
        m_companion->Release();
    m_companion = nullptr;
}

void QvAudioHidDevKesh::Configure()
{
    HID_TRACE_SCOPE("QvAudioHidDevKesh::Configure");
    m_i2cPresent = Command(KESH_CMD_I2C_CHANNEL, nullptr, 0) == QVS_OK;
    // Sent without parameters, the open command serves as a probe and leaves m_spiOpen FALSE, so
    // SpimemSize still opens the tunnel with a real size. The flag must be set before that call,
    // as the flash methods refuse without it.
    m_spiPresent = Command(KESH_CMD_SPI_OPEN, nullptr, 0) == QVS_OK;
    HidTraceValue(HIDTRACE_CON, "AutoConfigure(I2C)", m_i2cPresent);
    HidTraceValue(HIDTRACE_CON, "AutoConfigure(SPI)", m_spiPresent);
    if (m_spiPresent) {
        m_eepromSize = SpimemSize();
        // Runs only when the id gave no size, and goes on to block 1 if block 0 cannot be read or
        // lacks the magic.
        for (DWORD block = 0; m_eepromSize < 0 && block < 2; ++block) {
            BYTE header[SFS_HEADER_BYTES] = {};
            if (SpimemRead(block * SFS_BLOCK_BYTES, sizeof(header), header, sizeof(header), nullptr) != QVS_OK)
                continue;
            // The SFS header blocks tell the flash's size when its id does not.
            if (SfsDword(header, SFS_OFFSET_MAGIC) == SFS_MAGIC_HEADER) {
                // The header counts in blocks: a value of 512 gives 512 * 4096 = 2097152 bytes. A
                // value of 0 also ends the loop, and SpimemEraseBlock then applies no size limit
                // from it.
                m_eepromSize = (LONGLONG)SfsWord(header, SFS_OFFSET_SFS_SIZE) * SFS_BLOCK_BYTES;
                HidTraceValue(HIDTRACE_CON, "AutoConfigure(sfssize)", (LONG)m_eepromSize);
            }
        }
        SpimemClose();
    }
    m_registers[EEPROM_DETECTED_ENTRY] = 1;
    DWORD value = 0;
    // Only the success of this read matters; the value itself is not used.
    if (MemoryReadDword(MEMORY_READ_OPERATION, KESH_MEMORY_PROBE_ADDRESS, &value) == QVS_OK) {
        m_memoryReadCapable = TRUE;
        m_resetCapable = TRUE;
    }
}

void* QvAudioHidDevKesh::QueryInterface(const char* name)
{
    HID_TRACE_SCOPE("QvAudioHidDevKesh::QueryInterface");
    if (!name)
        return nullptr;
    void* found = nullptr;
    // Each interface is a base with its own place in the object, so the cast to that base must
    // come before the pointer becomes void*. Names match without regard to case, and the caller
    // owes a Release for each pointer it gets.
    if (lstrcmpiA(name, QV_IID_HIDDEV) == 0)
        found = static_cast<IQvAudioHidDev*>(this);
    else if (lstrcmpiA(name, QV_IID_IO) == 0)
        found = static_cast<IQvAudioHidDevIO*>(this);
    else if (lstrcmpiA(name, QV_IID_SENDCMD) == 0)
        found = static_cast<IQvAudioHidDevSendCmd*>(this);
    else if (lstrcmpiA(name, QV_IID_I2C) == 0 && m_i2cPresent)
        found = static_cast<IQvAudioHidDevI2C*>(this);
    else if (lstrcmpiA(name, QV_IID_SPIMEM) == 0 && m_spiPresent)
        found = static_cast<IQvAudioHidDevSpimem*>(this);
    else if (lstrcmpiA(name, QV_IID_SFS) == 0 && m_spiPresent)
        found = static_cast<IQvAudioHidDevSfs*>(this);
    if (found)
        AddRef();
    return found;
}

QvAudioHidDevStatus QvAudioHidDevKesh::DeviceReset()
{
    HID_TRACE_SCOPE("QvAudioHidDevKesh::DeviceReset");
    m_resetCapable = TRUE;
    return Command(KESH_CMD_RESET, nullptr, 0);
}

BOOL QvAudioHidDevKesh::DeviceCanReset()
{
    HID_TRACE_SCOPE("QvAudioHidDevKesh::DeviceCanReset");
    if (Command(KESH_GET | KESH_CMD_RESET, nullptr, 0) != QVS_OK)
        return FALSE;
    m_resetCapable = TRUE;
    return TRUE;
}

// bufferSize is passed as the maximum and count as the length, so a count beyond the buffer is cut
// down: 4096 with a bufferSize of 1024 reads 1024 bytes.
QvAudioHidDevStatus QvAudioHidDevKesh::EepromRead(DWORD address, DWORD count, BYTE* buffer, DWORD bufferSize,
                                                  QvAudioHidDevTransferResult* result)
{
    HID_TRACE_SCOPE("QvAudioHidDevKesh::EepromRead");
    return SpimemRead(address, bufferSize, buffer, count, result);
}

// Takes the same route as EepromRead and erases nothing; where the new data needs erased blocks,
// the caller has to see to that first.
QvAudioHidDevStatus QvAudioHidDevKesh::EepromWrite(DWORD address, DWORD count, const BYTE* buffer,
                                                   DWORD bufferSize, QvAudioHidDevTransferResult* result)
{
    HID_TRACE_SCOPE("QvAudioHidDevKesh::EepromWrite");
    return SpimemWrite(address, bufferSize, buffer, count, result);
}

QvAudioHidDevStatus QvAudioHidDevKesh::EepromPrepareForPatch()
{
    HID_TRACE_SCOPE("QvAudioHidDevKesh::EepromPrepareForPatch");
    HidLibTrace(HIDTRACE_CON, "EepromPrepareForPatch: Reset streamer app");
    return Command(KESH_CMD_STREAMER_RESET, nullptr, 0, nullptr, KESH_MODULE_STREAMER);
}

BOOL QvAudioHidDevKesh::IsMemoryWritable(DWORD memoryType)
{
    return memoryType == QV_MEMORY_EEPROM && m_spiPresent;
}

QvAudioHidDevStatus QvAudioHidDevKesh::StartInputListener(QvInputReportHandler handler)
{
    HID_TRACE_SCOPE("QvAudioHidDevKesh::StartInputListener");
    return StartListener(LISTENER_CHANNEL, LISTENER_REPORT, handler);
}

QvAudioHidDevStatus QvAudioHidDevKesh::StopInputListener()
{
    HID_TRACE_SCOPE("QvAudioHidDevKesh::StopInputListener");
    StopListenerThread();
    return QVS_OK;
}

QvAudioHidDevStatus QvAudioHidDevKesh::DeviceGetChipCodeString(char* buffer, DWORD size)
{
    if (!buffer)
        return QVS_NULL_BUFFER;
    if (size < CHIP_CODE_MIN_BUFFER)
        return size == 0 ? QVS_ZERO_BUFFER_SIZE : QVS_BUFFER_TOO_SMALL;
    memcpy(buffer, CHIP_CODE, sizeof(CHIP_CODE));
    return QVS_OK;
}

QvAudioHidDevStatus QvAudioHidDevKesh::DeviceGetChipNumber(DWORD* number)
{
    if (!number)
        return QVS_NULL_POINTER;
    *number = QV_KESH_MODEL_NUMBER;
    return QVS_OK;
}

// A first firmware byte of 1 or 3 gives 0xA0 and 2 gives 0xB0; other values give 0 with QVS_OK.
// The output is cleared before the query, so it is 0 on a failed query too.
QvAudioHidDevStatus QvAudioHidDevKesh::DeviceGetChipVersion(DWORD* version)
{
    HID_TRACE_SCOPE("QvAudioHidDevKesh::DeviceGetChipVersion");
    if (!version)
        return QVS_NULL_POINTER;
    *version = 0;
    BYTE firmware[4] = {};
    QvAudioHidDevStatus status = DeviceGetFirmwareVersion(firmware);
    if (status != QVS_OK)
        return status;
    if (firmware[0] == 1 || firmware[0] == 3)
        *version = 0xA0;
    else if (firmware[0] == 2)
        *version = 0xB0;
    return QVS_OK;
}

QvAudioHidDevStatus QvAudioHidDevKesh::DeviceGetFirmwareVersion(BYTE version[4])
{
    HID_TRACE_SCOPE("QvAudioHidDevKesh::DeviceGetFirmwareVersion");
    if (!version)
        return QVS_NULL_POINTER;
    const DWORD none[4] = {};
    QvKeshCommand reply = {};
    QvAudioHidDevStatus status = Command(KESH_GET | KESH_CMD_FIRMWARE_VERSION, none, 4, &reply);
    if (status != QVS_OK)
        return status;
    // Checked before version is touched, so the caller gets all four bytes or none.
    if (KeshReplyCount(reply) < 4)
        return QVS_READ_ERROR;
    // Only the low byte of each parameter is kept: 0x0102 would become 2.
    for (DWORD i = 0; i < 4; ++i)
        version[i] = (BYTE)KeshReplyParam(reply, i + 1);
    return QVS_OK;
}

QvAudioHidDevStatus QvAudioHidDevKesh::DeviceGetPatchVersion(BYTE version[4])
{
    if (!version)
        return QVS_NULL_POINTER;
    memset(version, 0, 4);
    return QVS_OK;
}

QvAudioHidDevStatus QvAudioHidDevKesh::DeviceGetPatchCount(DWORD* count)
{
    if (!count)
        return QVS_NULL_POINTER;
    *count = 1;
    return QVS_OK;
}

QvAudioHidDevStatus QvAudioHidDevKesh::MemoryReadDword(DWORD operation, DWORD address, DWORD* value)
{
    HID_TRACE_SCOPE("QvAudioHidDevKesh::MemoryReadDword");
    // Operations 0 and 1 pass and go to the device as the first parameter; Configure probes with
    // 1.
    if (operation > 1)
        return QVS_INVALID_MEMORY_TYPE;
    if (!value)
        return QVS_NULL_BUFFER;
    const DWORD params[4] = {operation, address, 0, 0};
    return CommandValue(KESH_GET | KESH_CMD_MEMORY_READ, params, 4, value);
}

QvAudioHidDevStatus QvAudioHidDevKesh::FwUpdateStart(const BYTE* header)
{
    HID_TRACE_SCOPE("QvAudioHidDevKesh::FwUpdateStart");
    if (!header)
        return QVS_NULL_BUFFER;
    DWORD words[HID_HEADER_WORDS];
    // Reads 20 bytes, so header must hold at least that many; copying them also means header needs
    // no DWORD alignment.
    memcpy(words, header, sizeof(words));
    return Command(KESH_CMD_FW_START, words, HID_HEADER_WORDS);
}
