// The base codec object: the state every family shares and the common behaviour of each
// operation. Its members are defined by concern: the object model here (QvAudioHidDevice.cpp),
// report I/O and transfers in transport/, EEPROM configuration, strings and versions in eeprom/.
#pragma once

#include "firmware/core/HidConstants.h"
#include "firmware/core/IQvAudioHidDev.h"
#include "firmware/eeprom/QvRegisterTable.h"
#include "firmware/hid/HidPort.h"
#include "firmware/hid/QvHidDeviceSignature.h"

#include <string>
#include <vector>

// Gives a host access to a codec's EEPROM, registers, memory and USB strings. AutoConfigure reads
// the first EEPROM bytes and fills in the sizes, the cached header and several entries of the
// register table. The storage, image and partition calls then work from those fields instead of
// detecting the EEPROM again. The storage and image calls move their bytes through EepromRead,
// EepromWrite and MemoryTransfer, which return a status and can also fill a result record. In the
// public part only the constructor and ApplyPatchLines do not override the interface.
const DWORD QV_EEPROM_HEADER_BYTES = 26;

// The sizes, the storage address and the table entries are signed because -1 stands for unknown or
// absent. Test for it before a cast to DWORD, since -1 would turn into 0xFFFFFFFF and look like a
// very high address.
class QvAudioHidDevice : public IQvAudioHidDev {
public:
    QvAudioHidDevice();

    void* QueryInterface(const char* name) override;
    LONG AddRef() override;
    LONG Release() override;

    QvAudioHidDevStatus DeviceGetInfo(QvAudioHidDevInfo* info) override;
    QvAudioHidDevStatus DeviceGetInfoByIndex(DWORD index, QvAudioHidDevInfo* info) override;
    QvAudioHidDevStatus AttachChannel(const QvAudioHidDevInfo* info) override;
    // Copies the 26 bytes held in m_header and does not touch the device. A larger buffer is
    // accepted, and its bytes past the 26th are left as they were.
    QvAudioHidDevStatus EepromGetConfiguration(BYTE* header, DWORD size) override;
    DWORD GetChannelCount() override;
    QvAudioHidDevStatus DeviceReset() override;
    QvProgressCallback SetProgressCallback(QvProgressCallback callback, ULONG_PTR userData) override;
    QvTransferCallback SetTransferCallback(QvTransferCallback callback, ULONG_PTR userData) override;
    // Addresses count from the start of the EEPROM. Callers that need only the status pass a null
    // result, as the configuration step does.
    QvAudioHidDevStatus EepromRead(DWORD address, DWORD count, BYTE* buffer, DWORD bufferSize,
                                   QvAudioHidDevTransferResult* result) override;
    QvAudioHidDevStatus EepromWrite(DWORD address, DWORD count, const BYTE* buffer, DWORD bufferSize,
                                    QvAudioHidDevTransferResult* result) override;
    LONGLONG EepromGetSize() override;
    // EepromContentsOperation calls this before it looks at the detection flag or the size, and
    // stops if it fails.
    QvAudioHidDevStatus EepromPrepareForPatch() override;
    // The address is that of the pointer, not of the string. TextSignatureAddress takes the value
    // found there and hands it to EepromReadText.
    QvAudioHidDevStatus UsbStringGetPointer(DWORD address, DWORD* pointer) override;
    QvAudioHidDevStatus UsbStringRead(DWORD address, wchar_t* buffer, DWORD count) override;
    QvAudioHidDevStatus EepromReadText(DWORD address, char* buffer, DWORD size) override;
    QvAudioHidDevStatus UsbStringReadByIndex(DWORD pointerAddress, wchar_t* buffer, DWORD count) override;
    QvAudioHidDevStatus UsbStringWrite(DWORD pointerAddress, DWORD stringAddress, const wchar_t* text) override;
    QvAudioHidDevStatus SerialNumberGetTemplate(wchar_t* buffer, DWORD count) override;
    QvAudioHidDevStatus SerialNumberRead(wchar_t* buffer, DWORD count) override;
    QvAudioHidDevStatus SerialNumberProgram(const wchar_t* text, DWORD byteCount, const BYTE* header) override;
    QvAudioHidDevStatus TestMarkRead(BYTE* buffer, DWORD count) override;
    QvAudioHidDevStatus TestMarkWrite(const BYTE* buffer, DWORD count) override;
    QvAudioHidDevStatus Reserved1() override;
    QvAudioHidDevStatus Reserved2(DWORD* value) override;
    QvAudioHidDevStatus Reserved3() override;
    QvAudioHidDevStatus SerialNumberProgramAndCheck(const wchar_t* text, DWORD count) override;
    QvAudioHidDevStatus SerialNumberIsProgrammed(wchar_t* buffer, DWORD count) override;
    // The path may be null only when blanking, which uses no file. Saving and restoring both cover
    // the whole EEPROM, so they need a size that is known and not 0.
    QvAudioHidDevStatus EepromContentsOperation(DWORD operation, const wchar_t* path) override;
    LONGLONG EepromGetStorageSize() override;
    LONGLONG EepromGetStorageAddress() override;
    // The offset counts from the start of the storage area, not of the EEPROM: with the area at
    // 31740, offset 16 reads address 31756.
    QvAudioHidDevStatus StorageRead(DWORD offset, DWORD count, BYTE* buffer, DWORD bufferSize,
                                    QvAudioHidDevTransferResult* result) override;
    // Has the same bounds as StorageRead, so a write cannot run on into the four EEPROM bytes that
    // follow the area.
    QvAudioHidDevStatus StorageWrite(DWORD offset, DWORD count, const BYTE* buffer, DWORD bufferSize,
                                     QvAudioHidDevTransferResult* result) override;
    QvAudioHidDevStatus RegisterRead(DWORD address, DWORD count, BYTE* buffer, DWORD bufferSize,
                                     QvAudioHidDevTransferResult* result) override;
    QvAudioHidDevStatus RegisterWrite(DWORD address, DWORD count, const BYTE* buffer, DWORD bufferSize,
                                      QvAudioHidDevTransferResult* result) override;
    QvAudioHidDevStatus RegisterReadByte(DWORD address, BYTE* value) override;
    QvAudioHidDevStatus RegisterWriteByte(DWORD address, BYTE value) override;
    QvAudioHidDevStatus RegisterReadWord(DWORD address, WORD* value) override;
    QvAudioHidDevStatus RegisterWriteWord(DWORD address, WORD value) override;
    QvAudioHidDevStatus RegisterBitField(DWORD direction, DWORD address, DWORD width, DWORD lowBit, DWORD highBit,
                                         DWORD* value) override;
    QvAudioHidDevStatus RegisterReadBits(DWORD address, DWORD lowBit, DWORD highBit, BYTE* value) override;
    QvAudioHidDevStatus RegisterWriteBits(DWORD address, DWORD lowBit, DWORD highBit, BYTE value) override;
    QvAudioHidDevStatus RegisterReadBit(DWORD address, DWORD bit, BYTE* value) override;
    QvAudioHidDevStatus RegisterWriteBit(DWORD address, DWORD bit, BYTE value) override;
    QvAudioHidDevStatus RegisterSetBit(DWORD address, DWORD bit) override;
    QvAudioHidDevStatus RegisterClearBit(DWORD address, DWORD bit) override;
    QvAudioHidDevStatus MemoryRead(DWORD memoryType, DWORD options, DWORD address, DWORD count, BYTE* buffer,
                                   DWORD bufferSize, QvAudioHidDevTransferResult* result) override;
    QvAudioHidDevStatus MemoryWrite(DWORD memoryType, DWORD options, DWORD address, DWORD count,
                                    const BYTE* buffer, DWORD bufferSize,
                                    QvAudioHidDevTransferResult* result) override;
    QvAudioHidDevStatus MemoryFill(DWORD memoryType, DWORD address, DWORD count, BYTE value) override;
    // QVS_OK alone does not prove that a verified write took. The result record counts failed
    // bytes separately, so callers that ask for QV_OPTION_VERIFY check TotalNumberOfFailedBytes as
    // well.
    QvAudioHidDevStatus MemoryTransfer(DWORD direction, DWORD memoryType, DWORD options, DWORD address,
                                       DWORD count, BYTE* buffer, DWORD bufferSize,
                                       QvAudioHidDevTransferResult* result) override;
    QvAudioHidDevStatus ApplyPatch(DWORD memoryType, DWORD options, const wchar_t* path, const char* const* lines,
                                   DWORD lineCount, QvAudioHidDevTransferResult* result) override;
    // ApplyPatch over the lines of a patch file read before, readStatus that read's answer (which the
    // pass reports as ApplyPatch reports its own read): a file checked and then written through its
    // lines is read once, and what is written is what was checked.
    QvAudioHidDevStatus ApplyPatchLines(DWORD memoryType, DWORD options, QvAudioHidDevStatus readStatus,
                                        const std::vector<std::string>& fileLines,
                                        QvAudioHidDevTransferResult* result);
    QvAudioHidDevStatus EepromPatch(DWORD options, const wchar_t* path, QvAudioHidDevTransferResult* result) override;
    QvAudioHidDevStatus CompanionPatch(DWORD options, const wchar_t* path,
                                       QvAudioHidDevTransferResult* result) override;
    QvAudioHidDevStatus CheckPatchFile(const wchar_t* path, QvAudioHidDevPatchFileInfo* info, DWORD options,
                                       wchar_t* outputPath) override;
    QvAudioHidDevStatus DeviceGetManufacturerString(wchar_t* buffer, DWORD count) override;
    QvAudioHidDevStatus DeviceGetProductString(wchar_t* buffer, DWORD count) override;
    QvAudioHidDevStatus DeviceGetSerialNumberString(wchar_t* buffer, DWORD count) override;
    QvAudioHidDevStatus DeviceGetIndexedString(DWORD index, wchar_t* buffer, DWORD count) override;
    QvAudioHidDevStatus DeviceGetFirmwareVersionText(char* buffer, DWORD size) override;
    QvAudioHidDevStatus DeviceGetFirmwareVersionString(char* buffer, DWORD size) override;
    QvAudioHidDevStatus DeviceGetPartitionPatchVersionString(DWORD partition, char* buffer, DWORD size) override;
    QvAudioHidDevStatus DeviceGetPatchVersionString(char* buffer, DWORD size) override;
    QvAudioHidDevStatus DeviceGetChipVersionString(char* buffer, DWORD size) override;
    QvAudioHidDevStatus DeviceGetChipCodeString(char* buffer, DWORD size) override;
    QvAudioHidDevStatus DeviceGetPartitionText(DWORD partition, char* buffer, DWORD size) override;
    QvAudioHidDevStatus EepromGetText(DWORD which, char* buffer, DWORD size) override;
    QvAudioHidDevStatus DeviceGetDeviceString(char* buffer, DWORD size) override;
    QvAudioHidDevStatus DeviceGetFirmwareVersion(BYTE version[4]) override;
    // AutoConfigure judges whether a patch is present by the first three bytes alone, so a family
    // that overrides this must leave them all zero when there is none.
    QvAudioHidDevStatus DeviceGetPatchVersion(BYTE version[4]) override;
    QvAudioHidDevStatus DeviceGetChipVersion(DWORD* version) override;
    QvAudioHidDevStatus DeviceGetChipNumber(DWORD* number) override;
    QvAudioHidDevStatus DeviceGetChipRevision(DWORD* revision) override;
    // The count runs from 0 to 3, one for each partition whose marker byte reads as 'P'. A marker
    // that cannot be read is not counted and does not make the call fail.
    QvAudioHidDevStatus DeviceGetPatchCount(DWORD* count) override;
    // AutoConfigure asks this before its write test, so an EEPROM reported as not writable is
    // never test-written, and a blank one then counts as not detected.
    BOOL IsMemoryWritable(DWORD memoryType) override;
    BOOL HasCompanion() override;
    BOOL DeviceCanReset() override;
    // An index past the table gives -1, the same answer as an absent entry. Asking for the text
    // signature may read the device, while the other entries come straight from the table.
    LONG GetRegisterTableEntry(DWORD index) override;
    QvAudioHidDevStatus WriteReport(const BYTE* report, DWORD length, DWORD* written, DWORD delayMs) override;
    QvAudioHidDevStatus ReadInputReport(DWORD channel, BYTE reportId, BYTE* report, DWORD length,
                                        DWORD* bytesRead) override;
    QvAudioHidDevStatus ReadReport(BYTE reportId, BYTE* report, DWORD length, DWORD* bytesRead) override;
    QvAudioHidDevStatus GetInputReport(HANDLE device, BYTE* report, DWORD length) override;
    QvAudioHidDevStatus StartInputListener(QvInputReportHandler handler) override;
    QvAudioHidDevStatus StopInputListener() override;
    QvAudioHidDevStatus SendCustomerReport(DWORD flag) override;
    QvAudioHidDevStatus UsbIgnoreSerialNumber(DWORD option, REGSAM samView) override;
    QvAudioHidDevStatus UsbStringsRelocate(const wchar_t* savedSerial, DWORD length) override;
    QvAudioHidDevStatus AudioEndpointFormFactor(char* text, DWORD size) override;
    QvAudioHidDevStatus Reserved4(DWORD* first, DWORD* second) override;
    QvAudioHidDevStatus Reserved5(DWORD first, DWORD second) override;
    QvAudioHidDevStatus Reserved6(const double values[6]) override;
    QvAudioHidDevStatus Reserved7(const double values[6]) override;
    QvAudioHidDevStatus Reserved8() override;
    QvAudioHidDevStatus Reserved9(BOOL flag) override;
    QvAudioHidDevStatus Reserved10(BOOL a, BOOL b, BOOL c) override;
    QvAudioHidDevStatus Reserved11(const double values[6]) override;
    QvAudioHidDevStatus Reserved12(DWORD value) override;

protected:
    // Protected, so code outside the class and its families can neither delete the object nor
    // create it on the stack, and has to give up its reference through Release.
    ~QvAudioHidDevice() override;

    // The common part of every family constructor: the channel, the type's tables.
    QvAudioHidDevStatus Attach(LONG deviceType, const QvAudioHidDevInfo* info);
    // The common configuration step of the EEPROM families.
    QvAudioHidDevStatus AutoConfigure();
    // Sends one report with the transfer engine's delay and the report retry rules.
    QvAudioHidDevStatus WriteReportOn(DWORD channel, const BYTE* report, DWORD length, DWORD* written,
                                      DWORD delayMs);
    // The device mutex around a memory transfer or a family's own reports.
    QvAudioHidDevStatus LockDevice();
    QvAudioHidDevStatus UnlockDevice();
    // Entry 19: the address after the "QV" mark behind the device text, or -1.
    LONG TextSignatureAddress();
    // The address of a partition item (1 text pointer, 2 patch version) for the active partition.
    LONG PartitionItemAddress(DWORD item);
    // The count is in characters, not bytes, and includes room for the terminator: AutoConfigure
    // passes 128 for a string of up to 127.
    QvAudioHidDevStatus ReadHidString(HidStringKind kind, ULONG index, wchar_t* buffer, DWORD count);
    QvAudioHidDevStatus ReadPatchVersionAt(LONG address, BYTE version[4]);
    // The input listener on one channel for one report id (families that have one).
    QvAudioHidDevStatus StartListener(DWORD channel, BYTE reportId, QvInputReportHandler handler);
    // Stops and joins the listener thread, when one runs.
    void StopListenerThread();
    // The patch pass over a file's lines (fileLines) or the caller's (lines), after the file's read.
    QvAudioHidDevStatus RunPatchPass(DWORD memoryType, DWORD options, QvAudioHidDevStatus readStatus,
                                     const std::vector<std::string>* fileLines, const char* const* lines,
                                     DWORD lineCount, QvAudioHidDevTransferResult* result);

    IHidPort* m_port;  // the port that opened the channels closes them
    // Change this only through the Interlocked functions: volatile does not make a plain increment
    // or decrement atomic, and two threads could lose a count.
    volatile LONG m_refCount;
    // In bytes: -1 while no valid EEPROM has been found, 0 when the size code is above 23,
    // otherwise 2 to the power of the code plus 8, so that code 0 means 256.
    LONGLONG m_eepromSize;
    // -1 until a valid EEPROM is found, then the 16-bit value stored in the EEPROM, or 0 for
    // device type 0. StorageRead and StorageWrite answer -1 and 0 with different errors.
    LONGLONG m_storageSize;
    // Stays -1 when the stored size leaves no room for the area, even though m_storageSize then
    // holds a number. A check of the size alone is therefore not enough.
    LONGLONG m_storageAddress;
    QvAudioHidDevInfo m_channels[QV_MAX_CHANNELS];
    DWORD m_channelCount;
    DWORD m_readAttemptLimit;
    DWORD m_readWaitMs;
    DWORD m_writeWaitMs;
    DWORD m_writeRetryLimit;
    DWORD m_retryPauseMs;
    // Type 0 has no storage area: AutoConfigure sets its storage size to 0 without reading the
    // stored one.
    LONG m_deviceType;
    QvHidDeviceSignature m_signature;
    // One row per memory type. AutoConfigure lowers the EEPROM row's maxData to 1 when the chip
    // and the EEPROM disagree about the size code.
    QvMemoryMapRow m_memoryMap[QV_MEMORY_TYPES];
    // Mixes EEPROM addresses, a chip register address and 0 or 1 flags, so the index decides how a
    // value is read. For an address, a negative value means that the device lacks the item.
    LONG m_registers[QV_REGISTER_ENTRIES];
    // EEPROM byte 0 as last read by AutoConfigure, kept even when it is not the valid mark.
    BYTE m_validity;
    // EEPROM byte 1, unchecked. It is compared with the chip's own code whenever an EEPROM is
    // detected, valid or not.
    BYTE m_sizeCode;
    // EEPROM bytes 32 to 57. The HDR_ offsets index it by address minus 32, so the application
    // status at address 43 is element 11.
    BYTE m_header[QV_EEPROM_HEADER_BYTES];
    // TRUE only after the whole header was read from an EEPROM with the valid mark. AutoConfigure
    // clears it first, so a run that fails early leaves it FALSE.
    BOOL m_headerCached;
    // AutoConfigure sets this when the device's options string has a RESET part, and otherwise
    // leaves it as it was.
    BOOL m_resetCapable;
    // Marks the text signature entry as worked out, which includes the answer -1. While it is set,
    // TextSignatureAddress returns the entry without reading the device.
    BOOL m_textSignatureKnown;
    QvProgressCallback m_progressCallback;
    QvTransferCallback m_transferCallback;
    ULONG_PTR m_callbackUserData;
    HANDLE m_listenerThread;  // INVALID_HANDLE_VALUE when none
    DWORD m_listenerThreadId;
    HANDLE m_listenerStop;
    DWORD m_listenerChannel;
    BYTE m_reportBuffers[2][62];
};
