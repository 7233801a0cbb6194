// The Kesh flash codec (device type 8): no memory map, every operation a firmware command. Besides
// the codec interface it offers raw report I/O, the command itself, an I2C tunnel to a companion
// chip and that chip's register I/O, and the SPI flash and its files.
//
// Its members are defined by concern in this folder: the object and its configuration
// (QvAudioHidDevKesh.cpp), commands and report I/O (KeshCommands), the I2C tunnel and the
// companion probe (KeshI2C), the companion's operations, versions and texts (KeshCompanion),
// serial numbers (KeshSerialNumber), reserved operations (KeshReserved), the ".hid" stream update
// (KeshHidStream), the flash interfaces (KeshSpimem).
#pragma once

#include "firmware/core/QvAudioHidDevice.h"
#include "firmware/families/IQvAudioHidDevI2C.h"
#include "firmware/families/IQvDevRegIO.h"
#include "firmware/kesh/IQvAudioHidDevIO.h"
#include "firmware/kesh/IQvAudioHidDevSendCmd.h"
#include "firmware/kesh/IQvAudioHidDevSfs.h"
#include "firmware/kesh/IQvAudioHidDevSpimem.h"

#include <functional>

class QvAudioHidDevVelm;
struct SfsImageInfo;
struct SfsUpdatePlan;

#define QV_IID_REGIO "IQvDevRegIO"

// The settings of one I2C channel as command 0x008 takes them.
enum : DWORD {
    KESH_I2C_CHANNEL = 0,
    KESH_I2C_LENGTH = 2,
    KESH_I2C_READ_FLAG = 3,
    KESH_I2C_ADDRESS = 4,
    KESH_I2C_SIXTH = 5,
    KESH_I2C_WIDTH = 6,
    KESH_I2C_SPEED = 7,
    KESH_I2C_WORDS = 8,
};

// An entry of the open-file table: the file's id, where it lies and how far it was written, and
// the block of a file this object created (0: none).
struct KeshSfsFile {
    BOOL inUse;
    DWORD fileId;
    DWORD position;
    DWORD firstBlock;
    DWORD blocks;
    DWORD newBlock;
    DWORD newBlocks;
};
const DWORD KESH_SFS_FILES = 8;

// Where a scan of a file area stopped: the padding or end block, or the area's end (magic 0).
struct SfsStop {
    DWORD block;
    DWORD magic;
    DWORD length;
};
// A region met by the scan (block, magic, length, file id); true ends the scan.
typedef std::function<bool(DWORD, DWORD, DWORD, DWORD)> SfsVisit;

class QvAudioHidDevKesh : public QvAudioHidDevice,
                          public IQvAudioHidDevIO,
                          public IQvAudioHidDevSendCmd,
                          public IQvAudioHidDevI2C,
                          public IQvDevRegIO,
                          public IQvAudioHidDevSpimem,
                          public IQvAudioHidDevSfs {
public:
    QvAudioHidDevKesh(LONG deviceType, DWORD channelFlags, const QvAudioHidDevInfo* info);

    void* QueryInterface(const char* name) override;
    LONG AddRef() override { return QvAudioHidDevice::AddRef(); }
    LONG Release() override { return QvAudioHidDevice::Release(); }

    // The codec interface.
    QvAudioHidDevStatus DeviceReset() override;
    BOOL DeviceCanReset() override;
    QvAudioHidDevStatus EepromRead(DWORD address, DWORD count, BYTE* buffer, DWORD bufferSize,
                                   QvAudioHidDevTransferResult* result) override;
    QvAudioHidDevStatus EepromWrite(DWORD address, DWORD count, const BYTE* buffer, DWORD bufferSize,
                                    QvAudioHidDevTransferResult* result) override;
    QvAudioHidDevStatus EepromPrepareForPatch() override;
    QvAudioHidDevStatus EepromPatch(DWORD options, const wchar_t* path, QvAudioHidDevTransferResult* result) override;
    QvAudioHidDevStatus CompanionPatch(DWORD options, const wchar_t* path,
                                       QvAudioHidDevTransferResult* result) override;
    QvAudioHidDevStatus SerialNumberRead(wchar_t* buffer, DWORD count) override;
    QvAudioHidDevStatus SerialNumberProgram(const wchar_t* text, DWORD byteCount, const BYTE* header) override;
    QvAudioHidDevStatus DeviceGetProductString(wchar_t* buffer, DWORD count) override;
    QvAudioHidDevStatus DeviceGetFirmwareVersionText(char* buffer, DWORD size) override;
    QvAudioHidDevStatus DeviceGetFirmwareVersionString(char* buffer, DWORD size) override;
    QvAudioHidDevStatus DeviceGetPatchVersionString(char* buffer, DWORD size) override;
    QvAudioHidDevStatus DeviceGetChipCodeString(char* buffer, DWORD size) override;
    QvAudioHidDevStatus DeviceGetDeviceString(char* buffer, DWORD size) override;
    QvAudioHidDevStatus DeviceGetFirmwareVersion(BYTE version[4]) override;
    QvAudioHidDevStatus DeviceGetPatchVersion(BYTE version[4]) override;
    QvAudioHidDevStatus DeviceGetChipVersion(DWORD* version) override;
    QvAudioHidDevStatus DeviceGetChipNumber(DWORD* number) override;
    QvAudioHidDevStatus DeviceGetPatchCount(DWORD* count) override;
    BOOL IsMemoryWritable(DWORD memoryType) override;
    BOOL HasCompanion() override;
    QvAudioHidDevStatus StartInputListener(QvInputReportHandler handler) override;
    QvAudioHidDevStatus StopInputListener() override;
    QvAudioHidDevStatus Reserved1() override;
    QvAudioHidDevStatus Reserved2(DWORD* value) override;
    QvAudioHidDevStatus Reserved3() override;
    QvAudioHidDevStatus Reserved4(DWORD* first, DWORD* second) override;
    QvAudioHidDevStatus Reserved5(DWORD first, DWORD second) override;
    QvAudioHidDevStatus Reserved6(const double values[6]) override;
    QvAudioHidDevStatus Reserved7(const double values[6]) override;
    QvAudioHidDevStatus Reserved8() override;
    QvAudioHidDevStatus Reserved9(BOOL flag) override;
    QvAudioHidDevStatus Reserved10(BOOL a, BOOL b, BOOL c) override;
    QvAudioHidDevStatus Reserved11(const double values[6]) override;
    QvAudioHidDevStatus Reserved12(DWORD value) override;

    // The Kesh's own operations.
    QvAudioHidDevStatus MemoryReadDword(DWORD operation, DWORD address, DWORD* value);
    // Command 0x0C8 with the first five words of a ".hid" header (32 bytes).
    QvAudioHidDevStatus FwUpdateStart(const BYTE* header);

    // Report I/O and the command.
    QvAudioHidDevStatus IoWrite(const BYTE* data, DWORD length) override;
    QvAudioHidDevStatus IoRead(BYTE* buffer, DWORD length) override;
    QvAudioHidDevStatus SendCommand(const QvKeshCommand* command, QvKeshCommand* reply, LONG* errorCode) override;

    // Channel 0 (reads) or 1 (writes) set up with command 0x008's eight words; always 0.
    QvAudioHidDevStatus I2CChannelSetup(const DWORD words[KESH_I2C_WORDS]);
    // The I2C tunnel: one byte a transfer on the channel's own address (deviceAddress is not used).
    QvAudioHidDevStatus I2CConfigure(DWORD flag80, DWORD flag40) override;
    QvAudioHidDevStatus I2CWrite(BYTE deviceAddress, WORD reg, const BYTE* buffer, DWORD count) override;
    QvAudioHidDevStatus I2CRead(BYTE deviceAddress, WORD reg, BYTE* buffer, DWORD count) override;
    QvAudioHidDevStatus I2CReadByte(BYTE deviceAddress, WORD reg, BYTE* value) override;
    QvAudioHidDevStatus I2CWriteByte(BYTE deviceAddress, WORD reg, BYTE value) override;

    // The companion chip's registers.
    QvAudioHidDevStatus RegRead(DWORD reg, BYTE* value) override;
    QvAudioHidDevStatus RegWrite(DWORD reg, BYTE value) override;
    QvAudioHidDevStatus RegReadBlock(DWORD reg, DWORD count, BYTE* buffer) override;
    QvAudioHidDevStatus RegWriteBlock(DWORD reg, DWORD count, const BYTE* buffer) override;

    // The SPI flash and its files.
    QvAudioHidDevStatus SpimemOpen(DWORD* bufferSize, DWORD step) override;
    QvAudioHidDevStatus SpimemClose() override;
    QvAudioHidDevStatus SpimemRead(DWORD address, DWORD maximum, BYTE* buffer, DWORD length,
                                   QvAudioHidDevTransferResult* result) override;
    QvAudioHidDevStatus SpimemWrite(DWORD address, DWORD maximum, const BYTE* buffer, DWORD length,
                                    QvAudioHidDevTransferResult* result) override;
    QvAudioHidDevStatus SpimemWriteBlock(DWORD block, const BYTE* buffer, DWORD size,
                                         QvAudioHidDevTransferResult* result) override;
    QvAudioHidDevStatus SpimemEraseBlock(DWORD block) override;
    QvAudioHidDevStatus SpimemProtect(DWORD flag) override;
    LONGLONG SpimemSize() override;
    QvAudioHidDevStatus SpimemInfo(QvAudioHidDevSpimemInfo* info) override;
    QvAudioHidDevStatus SfsCreate(DWORD location, DWORD fileId, DWORD blocks, DWORD* index) override;
    QvAudioHidDevStatus SfsOpen(DWORD location, DWORD fileId, DWORD* index) override;
    QvAudioHidDevStatus SfsWrite(DWORD index, const BYTE* data, DWORD size, DWORD* count) override;
    QvAudioHidDevStatus SfsRead(DWORD index, BYTE* buffer, DWORD size, DWORD* count) override;
    QvAudioHidDevStatus SfsReserved1() override;
    QvAudioHidDevStatus SfsClose(DWORD index) override;
    QvAudioHidDevStatus SfsReserved2() override;
    QvAudioHidDevStatus SfsReserved3() override;

    BOOL I2CPresent() const { return m_i2cPresent; }
    BOOL SpiPresent() const { return m_spiPresent; }
    BOOL MemoryReadCapable() const { return m_memoryReadCapable; }
    BYTE CompanionAddress() const { return m_companionAddress; }

protected:
    ~QvAudioHidDevKesh() override;

private:
    void Configure();
    // A command with its parameters; the reply when asked for.
    QvAudioHidDevStatus Command(DWORD id, const DWORD* params, DWORD count, QvKeshCommand* reply = nullptr,
                                DWORD module = 0, LONG* errorCode = nullptr);
    QvAudioHidDevStatus CommandValue(DWORD id, const DWORD* params, DWORD count, DWORD* value);
    QvAudioHidDevStatus I2CTransfer(DWORD direction, WORD reg, BYTE* value);
    QvAudioHidDevStatus ProbeCompanion();
    QvAudioHidDevStatus AfterRegister(DWORD direction, DWORD reg, BYTE value);
    QvAudioHidDevStatus CompanionEeprom(DWORD address, DWORD count, BYTE* buffer);
    QvAudioHidDevStatus Q823Command(const double values[6], DWORD type);
    QvAudioHidDevStatus HidStreamUpdate(DWORD options, const wchar_t* path);
    QvAudioHidDevStatus SfsImageUpdate(DWORD options, const wchar_t* path, QvAudioHidDevTransferResult* result);

    // The flash: the tunnel opened when closed, pieces moved, the cached SFS state dropped.
    QvAudioHidDevStatus SpiEnsureOpen();
    QvAudioHidDevStatus SpiTransfer(DWORD direction, DWORD address, DWORD maximum, BYTE* buffer, DWORD length,
                                    QvAudioHidDevTransferResult* result);
    QvAudioHidDevStatus SpiReadPiece(DWORD address, BYTE* buffer, DWORD length);
    QvAudioHidDevStatus SpiWritePiece(DWORD address, const BYTE* buffer, DWORD length);
    void ForgetSpimemInfo(DWORD address, DWORD length);
    // The file interface's shared checks, and the area a location names.
    QvAudioHidDevStatus SfsCheckNew(DWORD location, DWORD fileId, DWORD blocks, DWORD* index, DWORD* slot);
    QvAudioHidDevStatus SfsArea(DWORD location, DWORD* first, DWORD* end);
    QvAudioHidDevStatus SfsHead(DWORD block, DWORD* magic, DWORD* length, DWORD* fileId);
    QvAudioHidDevStatus SfsWalk(DWORD block, DWORD end, SfsStop* stop, const SfsVisit& visit);
    QvAudioHidDevStatus SfsPlaceFile(DWORD block, DWORD blocks, DWORD fileId, DWORD remainderMagic,
                                     DWORD remainderBlocks);
    QvAudioHidDevStatus SfsCheckOpen(DWORD index, const void* data, DWORD size, const DWORD* count);

    BOOL m_i2cPresent = FALSE;
    BOOL m_spiPresent = FALSE;
    BOOL m_memoryReadCapable = FALSE;
    // The channels' settings, remembered once the device took them; the ninth word marks them set.
    DWORD m_i2cChannels[2][KESH_I2C_WORDS + 1] = {};
    BYTE m_companionAddress = 0;
    QvAudioHidDevVelm* m_companion = nullptr;
    BOOL m_spiOpen = FALSE;
    DWORD m_spiBufferSize = 0;
    QvAudioHidDevSpimemInfo m_spimemInfo = {};
    BOOL m_spimemInfoValid = FALSE;
    BOOL m_bannerVersion = FALSE;
    KeshSfsFile m_files[KESH_SFS_FILES] = {};
};
