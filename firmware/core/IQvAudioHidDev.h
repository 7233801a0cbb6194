// The codec device interface: every operation the library offers on one codec. The base class
// (QvAudioHidDevice) gives each its common behaviour or a stub status; the families override.
#pragma once

#include "firmware/core/HidStatus.h"
#include "firmware/core/IQvAudioBase.h"
#include "firmware/hid/QvAudioHidDevInfo.h"
#include "firmware/transport/QvAudioHidDevTransferResult.h"

// A declaration is enough here, as only a pointer to the structure passes through CheckPatchFile.
struct QvAudioHidDevPatchFileInfo;

// Both return non-zero to stop the operation (status 1).
typedef int (*QvTransferCallback)(ULONG_PTR userData, DWORD bytesDone, const QvAudioHidDevTransferResult* result);
// Has the same signature as QvTransferCallback, so the compiler does not notice if the two are
// swapped. The base class keeps two callback pointers but a single m_callbackUserData field.
typedef int (*QvProgressCallback)(ULONG_PTR userData, DWORD bytesDone, const QvAudioHidDevTransferResult* result);
// Unlike the two callbacks above it receives no user data and returns nothing, so a handler must
// find its own state and cannot end the listening by its result.
typedef void (*QvInputReportHandler)(BYTE reportId, BYTE reportId2, const BYTE* data, DWORD bytesRead);

// The directions are plain values for the direction parameter of RegisterBitField and
// MemoryTransfer. The verify option is a bit for the options parameter of the memory operations;
// the same number, 0x10, is QV_PATCH_RESET among the patch options, so the two sets must not be
// mixed.
enum : DWORD {
    QV_DIRECTION_READ = 0,
    QV_DIRECTION_WRITE = 1,
    QV_OPTION_VERIFY = 0x10,
};

// Options of the patch operations (ApplyPatch, EepromPatch, CheckPatchFile). Neither program nor
// verify asks for an analysis of the file.
enum : DWORD {
    // These are separate bits and may be combined: program and verify together are 0x01 | 0x02 =
    // 0x03, and with the clear bit 0x0B. A new option needs a bit that is not yet taken.
    QV_PATCH_PROGRAM = 0x01,
    QV_PATCH_VERIFY = 0x02,
    QV_PATCH_CLEAR = 0x08,           // clear the ignore ranges and the image mirror first
    QV_PATCH_RESET = 0x10,           // the same; every analysis adds it
    QV_PATCH_HONOUR_IGNORE = 0x20,
    QV_PATCH_GATHER = 0x40,          // HandleS37Records: gather the data into chunks
    // The Velm family's verification without programming: which device bytes it leaves alone.
    QV_PATCH_SKIP_DEVICE_BYTES = 0x80,
    QV_PATCH_SKIP_PARTITIONS = 0x100,
    QV_PATCH_SKIP_FIRST_PAGE = 0x200,
};

// Consecutive values, not bits: save | restore would be 3, which is blank. Pass exactly one of
// them to EepromContentsOperation.
enum : DWORD { QV_CONTENTS_SAVE = 1, QV_CONTENTS_RESTORE = 2, QV_CONTENTS_BLANK = 3 };

// Results come back through pointer parameters, and most methods return a status, where 0 is
// success. An object is shared by counting references: QueryInterface and AddRef add one, Release
// takes one away. The order of the methods fixes the layout of the virtual table, so code compiled
// against another order would call the wrong method; rebuild every user of this header after a
// change here.
class IQvAudioHidDev : public IQvAudioBase {
public:
    // The base class answers for channel 0, the one the object was built on.
    virtual QvAudioHidDevStatus DeviceGetInfo(QvAudioHidDevInfo* info) = 0;
    // Indexes run from 0 to GetChannelCount() - 1. The base class copies its record, so the caller
    // receives the same handles and path pointer that the object still owns; the caller must not
    // close or free them.
    virtual QvAudioHidDevStatus DeviceGetInfoByIndex(DWORD index, QvAudioHidDevInfo* info) = 0;
    // On success the channel's handles and path belong to the object, which closes and frees them
    // when it is destroyed. On failure they stay with the caller.
    virtual QvAudioHidDevStatus AttachChannel(const QvAudioHidDevInfo* info) = 0;
    virtual QvAudioHidDevStatus EepromGetConfiguration(BYTE* header, DWORD size) = 0;
    virtual DWORD GetChannelCount() = 0;
    // The base class only answers QVS_NOT_IMPLEMENTED; a family that can reset its device has to
    // override this.
    virtual QvAudioHidDevStatus DeviceReset() = 0;
    virtual QvProgressCallback SetProgressCallback(QvProgressCallback callback, ULONG_PTR userData) = 0;
    virtual QvTransferCallback SetTransferCallback(QvTransferCallback callback, ULONG_PTR userData) = 0;
    // Count is how much to transfer and bufferSize is the room behind the buffer; the other
    // transfer methods take the same pair.
    virtual QvAudioHidDevStatus EepromRead(DWORD address, DWORD count, BYTE* buffer, DWORD bufferSize,
                                           QvAudioHidDevTransferResult* result) = 0;
    virtual QvAudioHidDevStatus EepromWrite(DWORD address, DWORD count, const BYTE* buffer, DWORD bufferSize,
                                            QvAudioHidDevTransferResult* result) = 0;
    // Bytes, or -1 while the size is unknown.
    virtual LONGLONG EepromGetSize() = 0;
    // The base class does nothing and answers QVS_OK, so a caller can run this step before a patch
    // without asking which family it has.
    virtual QvAudioHidDevStatus EepromPrepareForPatch() = 0;
    virtual QvAudioHidDevStatus UsbStringGetPointer(DWORD address, DWORD* pointer) = 0;
    virtual QvAudioHidDevStatus UsbStringRead(DWORD address, wchar_t* buffer, DWORD count) = 0;
    virtual QvAudioHidDevStatus EepromReadText(DWORD address, char* buffer, DWORD size) = 0;
    virtual QvAudioHidDevStatus UsbStringReadByIndex(DWORD pointerAddress, wchar_t* buffer, DWORD count) = 0;
    virtual QvAudioHidDevStatus UsbStringWrite(DWORD pointerAddress, DWORD stringAddress, const wchar_t* text) = 0;
    // The base class answers QVS_INVALID_OPERATION and leaves the buffer untouched, so check the
    // status before using the text.
    virtual QvAudioHidDevStatus SerialNumberGetTemplate(wchar_t* buffer, DWORD count) = 0;
    virtual QvAudioHidDevStatus SerialNumberRead(wchar_t* buffer, DWORD count) = 0;
    virtual QvAudioHidDevStatus SerialNumberProgram(const wchar_t* text, DWORD byteCount, const BYTE* header) = 0;
    virtual QvAudioHidDevStatus TestMarkRead(BYTE* buffer, DWORD count) = 0;
    virtual QvAudioHidDevStatus TestMarkWrite(const BYTE* buffer, DWORD count) = 0;
    // Operations this system never calls; only the Kesh answers them (the others give 11).
    virtual QvAudioHidDevStatus Reserved1() = 0;
    virtual QvAudioHidDevStatus Reserved2(DWORD* value) = 0;
    virtual QvAudioHidDevStatus Reserved3() = 0;
    virtual QvAudioHidDevStatus SerialNumberProgramAndCheck(const wchar_t* text, DWORD count) = 0;
    virtual QvAudioHidDevStatus SerialNumberIsProgrammed(wchar_t* buffer, DWORD count) = 0;
    virtual QvAudioHidDevStatus EepromContentsOperation(DWORD operation, const wchar_t* path) = 0;
    // Like EepromGetSize, this starts at -1 in the base class. The type is 64 bits wide so that -1
    // differs from every DWORD: 0xFFFFFFFF is 4294967295 here. Test for -1 before narrowing the
    // value to a DWORD, or the difference is lost.
    virtual LONGLONG EepromGetStorageSize() = 0;
    // Also -1 until it is set. An address of 0 is therefore a value like others and must not be
    // read as unknown.
    virtual LONGLONG EepromGetStorageAddress() = 0;
    virtual QvAudioHidDevStatus StorageRead(DWORD offset, DWORD count, BYTE* buffer, DWORD bufferSize,
                                            QvAudioHidDevTransferResult* result) = 0;
    virtual QvAudioHidDevStatus StorageWrite(DWORD offset, DWORD count, const BYTE* buffer, DWORD bufferSize,
                                             QvAudioHidDevTransferResult* result) = 0;
    virtual QvAudioHidDevStatus RegisterRead(DWORD address, DWORD count, BYTE* buffer, DWORD bufferSize,
                                             QvAudioHidDevTransferResult* result) = 0;
    virtual QvAudioHidDevStatus RegisterWrite(DWORD address, DWORD count, const BYTE* buffer, DWORD bufferSize,
                                              QvAudioHidDevTransferResult* result) = 0;
    virtual QvAudioHidDevStatus RegisterReadByte(DWORD address, BYTE* value) = 0;
    virtual QvAudioHidDevStatus RegisterWriteByte(DWORD address, BYTE value) = 0;
    virtual QvAudioHidDevStatus RegisterReadWord(DWORD address, WORD* value) = 0;
    virtual QvAudioHidDevStatus RegisterWriteWord(DWORD address, WORD value) = 0;
    // One method for both directions: value is the source of a write and the destination of a
    // read, which is why its pointer is not const.
    virtual QvAudioHidDevStatus RegisterBitField(DWORD direction, DWORD address, DWORD width, DWORD lowBit,
                                                 DWORD highBit, DWORD* value) = 0;
    // The value is one BYTE, so it carries a field of at most 8 bits; RegisterBitField passes a
    // DWORD and has room for wider ones.
    virtual QvAudioHidDevStatus RegisterReadBits(DWORD address, DWORD lowBit, DWORD highBit, BYTE* value) = 0;
    virtual QvAudioHidDevStatus RegisterWriteBits(DWORD address, DWORD lowBit, DWORD highBit, BYTE value) = 0;
    virtual QvAudioHidDevStatus RegisterReadBit(DWORD address, DWORD bit, BYTE* value) = 0;
    virtual QvAudioHidDevStatus RegisterWriteBit(DWORD address, DWORD bit, BYTE value) = 0;
    virtual QvAudioHidDevStatus RegisterSetBit(DWORD address, DWORD bit) = 0;
    virtual QvAudioHidDevStatus RegisterClearBit(DWORD address, DWORD bit) = 0;
    // The memory type is the same index that IsMemoryWritable takes; the base class looks it up in
    // the memory map of the device's type.
    virtual QvAudioHidDevStatus MemoryRead(DWORD memoryType, DWORD options, DWORD address, DWORD count,
                                           BYTE* buffer, DWORD bufferSize, QvAudioHidDevTransferResult* result) = 0;
    virtual QvAudioHidDevStatus MemoryWrite(DWORD memoryType, DWORD options, DWORD address, DWORD count,
                                            const BYTE* buffer, DWORD bufferSize,
                                            QvAudioHidDevTransferResult* result) = 0;
    // Takes neither options nor a result structure, so the status is all the caller learns.
    virtual QvAudioHidDevStatus MemoryFill(DWORD memoryType, DWORD address, DWORD count, BYTE value) = 0;
    // The read and the write in one signature, chosen by direction. The buffer cannot be const
    // because a read fills it, so a caller with constant data needs MemoryWrite.
    virtual QvAudioHidDevStatus MemoryTransfer(DWORD direction, DWORD memoryType, DWORD options, DWORD address,
                                               DWORD count, BYTE* buffer, DWORD bufferSize,
                                               QvAudioHidDevTransferResult* result) = 0;
    // The patch comes from a path or from lineCount text lines in memory. The options are the
    // QV_PATCH_ bits, not the QV_OPTION_ ones.
    virtual QvAudioHidDevStatus ApplyPatch(DWORD memoryType, DWORD options, const wchar_t* path,
                                           const char* const* lines, DWORD lineCount,
                                           QvAudioHidDevTransferResult* result) = 0;
    // The base class answers QVS_NOT_IMPLEMENTED without looking at the file.
    virtual QvAudioHidDevStatus EepromPatch(DWORD options, const wchar_t* path,
                                            QvAudioHidDevTransferResult* result) = 0;
    // Also QVS_NOT_IMPLEMENTED in the base class, in step with its HasCompanion, which answers
    // FALSE.
    virtual QvAudioHidDevStatus CompanionPatch(DWORD options, const wchar_t* path,
                                               QvAudioHidDevTransferResult* result) = 0;
    // Takes the same option bits as the patch operations: with neither program nor verify set, the
    // call asks for an analysis of the file.
    virtual QvAudioHidDevStatus CheckPatchFile(const wchar_t* path, QvAudioHidDevPatchFileInfo* info,
                                               DWORD options, wchar_t* outputPath) = 0;
    virtual QvAudioHidDevStatus DeviceGetManufacturerString(wchar_t* buffer, DWORD count) = 0;
    virtual QvAudioHidDevStatus DeviceGetProductString(wchar_t* buffer, DWORD count) = 0;
    virtual QvAudioHidDevStatus DeviceGetSerialNumberString(wchar_t* buffer, DWORD count) = 0;
    virtual QvAudioHidDevStatus DeviceGetIndexedString(DWORD index, wchar_t* buffer, DWORD count) = 0;
    virtual QvAudioHidDevStatus DeviceGetFirmwareVersionText(char* buffer, DWORD size) = 0;
    virtual QvAudioHidDevStatus DeviceGetFirmwareVersionString(char* buffer, DWORD size) = 0;
    virtual QvAudioHidDevStatus DeviceGetPartitionPatchVersionString(DWORD partition, char* buffer, DWORD size) = 0;
    virtual QvAudioHidDevStatus DeviceGetPatchVersionString(char* buffer, DWORD size) = 0;
    virtual QvAudioHidDevStatus DeviceGetChipVersionString(char* buffer, DWORD size) = 0;
    virtual QvAudioHidDevStatus DeviceGetChipCodeString(char* buffer, DWORD size) = 0;
    virtual QvAudioHidDevStatus DeviceGetPartitionText(DWORD partition, char* buffer, DWORD size) = 0;
    virtual QvAudioHidDevStatus EepromGetText(DWORD which, char* buffer, DWORD size) = 0;
    virtual QvAudioHidDevStatus DeviceGetDeviceString(char* buffer, DWORD size) = 0;
    // The 4 documents the size only: an array parameter is a plain pointer in C++, so the compiler
    // accepts a shorter array. The caller must supply four bytes.
    virtual QvAudioHidDevStatus DeviceGetFirmwareVersion(BYTE version[4]) = 0;
    virtual QvAudioHidDevStatus DeviceGetPatchVersion(BYTE version[4]) = 0;
    virtual QvAudioHidDevStatus DeviceGetChipVersion(DWORD* version) = 0;
    virtual QvAudioHidDevStatus DeviceGetChipNumber(DWORD* number) = 0;
    virtual QvAudioHidDevStatus DeviceGetChipRevision(DWORD* revision) = 0;
    virtual QvAudioHidDevStatus DeviceGetPatchCount(DWORD* count) = 0;
    // The base class also answers FALSE for a memory type out of range and for an object without a
    // valid device type or memory map, so FALSE does not prove that the memory is read-only.
    virtual BOOL IsMemoryWritable(DWORD memoryType) = 0;
    virtual BOOL HasCompanion() = 0;
    // The base class returns a stored flag that starts as FALSE; asking costs no device access.
    virtual BOOL DeviceCanReset() = 0;
    // Signed, which leaves room for -1: the base class fills its table with that value until
    // Attach copies the entries of the device's type.
    virtual LONG GetRegisterTableEntry(DWORD index) = 0;
    virtual QvAudioHidDevStatus WriteReport(const BYTE* report, DWORD length, DWORD* written, DWORD delayMs) = 0;
    virtual QvAudioHidDevStatus ReadInputReport(DWORD channel, BYTE reportId, BYTE* report, DWORD length,
                                                DWORD* bytesRead) = 0;
    virtual QvAudioHidDevStatus ReadReport(BYTE reportId, BYTE* report, DWORD length, DWORD* bytesRead) = 0;
    virtual QvAudioHidDevStatus GetInputReport(HANDLE device, BYTE* report, DWORD length) = 0;
    // The base class answers QVS_INVALID_INTERFACE. The Prow family overrides this, and Mune
    // inherits it from there.
    virtual QvAudioHidDevStatus StartInputListener(QvInputReportHandler handler) = 0;
    // Prow's version answers QVS_OK even when no listener was started, so it can be called without
    // keeping track.
    virtual QvAudioHidDevStatus StopInputListener() = 0;
    virtual QvAudioHidDevStatus SendCustomerReport(DWORD flag) = 0;
    // The library decides no registry view itself: the host names it (its views table).
    virtual QvAudioHidDevStatus UsbIgnoreSerialNumber(DWORD option, REGSAM samView) = 0;
    virtual QvAudioHidDevStatus UsbStringsRelocate(const wchar_t* savedSerial, DWORD length) = 0;
    virtual QvAudioHidDevStatus AudioEndpointFormFactor(char* text, DWORD size) = 0;
    virtual QvAudioHidDevStatus Reserved4(DWORD* first, DWORD* second) = 0;
    virtual QvAudioHidDevStatus Reserved5(DWORD first, DWORD second) = 0;
    // As with the versions above, the 6 is not checked by the compiler, and overrides may declare
    // the parameter as const double*.
    virtual QvAudioHidDevStatus Reserved6(const double values[6]) = 0;
    virtual QvAudioHidDevStatus Reserved7(const double values[6]) = 0;
    virtual QvAudioHidDevStatus Reserved8() = 0;
    virtual QvAudioHidDevStatus Reserved9(BOOL flag) = 0;
    virtual QvAudioHidDevStatus Reserved10(BOOL a, BOOL b, BOOL c) = 0;
    virtual QvAudioHidDevStatus Reserved11(const double values[6]) = 0;
    virtual QvAudioHidDevStatus Reserved12(DWORD value) = 0;
};

// The interfaces' names, as QueryInterface takes them.
#define QV_IID_HIDDEV "IQvAudioHidDev"
// The base class's QueryInterface does not know this name and returns null for it.
#define QV_IID_I2C "IQvAudioHidDevI2C"
