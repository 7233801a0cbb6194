// The codec family classes: how each family is configured when built, what its chip reports as
// version and number, which patch files it takes, how it readies its EEPROM for writing and which
// bytes it protects.
//
//   QvAudioHidDevice
//     Tarn (0), Sorb (3), Kesh (8, in kesh/)
//     Velm (1) < Rusk (2) < Hesk (4) < Gilt (5), Prow (7) < Mune (6)
#pragma once

#include "firmware/core/QvAudioHidDevice.h"
#include "firmware/eeprom/EepromLayout.h"
#include "firmware/families/IQvAudioHidDevI2C.h"
#include "firmware/families/IQvDevRegIO.h"
#include "firmware/patch/QvAudioHidDevPatchFileInfo.h"

class QvAudioHidDevTarn : public QvAudioHidDevice {
public:
    QvAudioHidDevTarn(LONG deviceType, DWORD channelFlags, const QvAudioHidDevInfo* info);
    QvAudioHidDevStatus DeviceReset() override;
    QvAudioHidDevStatus EepromPrepareForPatch() override;
    QvAudioHidDevStatus EepromPatch(DWORD options, const wchar_t* path, QvAudioHidDevTransferResult* result) override;
    QvAudioHidDevStatus DeviceGetFirmwareVersionString(char* buffer, DWORD size) override;
    QvAudioHidDevStatus DeviceGetChipVersionString(char* buffer, DWORD size) override;
    QvAudioHidDevStatus DeviceGetChipCodeString(char* buffer, DWORD size) override;
    QvAudioHidDevStatus DeviceGetFirmwareVersion(BYTE version[4]) override;
    QvAudioHidDevStatus DeviceGetChipVersion(DWORD* version) override;
    QvAudioHidDevStatus DeviceGetChipNumber(DWORD* number) override;

private:
    QvAudioHidDevStatus BootPatchWritable();
    QvAudioHidDevStatus BootPatchReady();
};

class QvAudioHidDevSorb : public QvAudioHidDevice {
public:
    QvAudioHidDevSorb(LONG deviceType, DWORD channelFlags, const QvAudioHidDevInfo* info);
    QvAudioHidDevStatus EepromPatch(DWORD options, const wchar_t* path, QvAudioHidDevTransferResult* result) override;
    QvAudioHidDevStatus DeviceGetChipVersion(DWORD* version) override;
    QvAudioHidDevStatus DeviceGetChipNumber(DWORD* number) override;
};

class QvAudioHidDevVelm : public QvAudioHidDevice, public IQvAudioHidDevI2C {
public:
    QvAudioHidDevVelm(LONG deviceType, DWORD channelFlags, const QvAudioHidDevInfo* info);
    void* QueryInterface(const char* name) override;
    LONG AddRef() override { return QvAudioHidDevice::AddRef(); }
    LONG Release() override { return QvAudioHidDevice::Release(); }
    QvAudioHidDevStatus DeviceReset() override;
    QvAudioHidDevStatus EepromPrepareForPatch() override;
    QvAudioHidDevStatus EepromPatch(DWORD options, const wchar_t* path, QvAudioHidDevTransferResult* result) override;
    QvAudioHidDevStatus DeviceGetChipCodeString(char* buffer, DWORD size) override;
    QvAudioHidDevStatus DeviceGetChipVersion(DWORD* version) override;
    QvAudioHidDevStatus DeviceGetChipNumber(DWORD* number) override;

    QvAudioHidDevStatus I2CConfigure(DWORD flag80, DWORD flag40) override;
    QvAudioHidDevStatus I2CWrite(BYTE deviceAddress, WORD reg, const BYTE* buffer, DWORD count) override;
    QvAudioHidDevStatus I2CRead(BYTE deviceAddress, WORD reg, BYTE* buffer, DWORD count) override;
    QvAudioHidDevStatus I2CReadByte(BYTE deviceAddress, WORD reg, BYTE* value) override;
    QvAudioHidDevStatus I2CWriteByte(BYTE deviceAddress, WORD reg, BYTE value) override;

    // Memory of a companion chip moved through its register window.
    QvAudioHidDevStatus RegIoTransfer(IQvDevRegIO* io, DWORD direction, DWORD kind, DWORD options, DWORD address,
                                      DWORD count, BYTE* buffer, DWORD bufferSize,
                                      QvAudioHidDevTransferResult* result);
    // An S37 file programmed (and with 0x02 verified) into a companion chip's memory.
    QvAudioHidDevStatus RegisterMemoryPatch(IQvDevRegIO* io, DWORD kind, DWORD options, const wchar_t* path,
                                            const char* const* lines, DWORD lineCount,
                                            QvAudioHidDevTransferResult* result);

protected:
    QvAudioHidDevVelm() {}
    // The file type this family's devices take, or whether the device takes it.
    virtual BOOL TakesFileType(DWORD fileType);
    // The device's own steps around the programming pass (Mune keeps and relocates its strings).
    virtual QvAudioHidDevStatus BeforeProgramming() { return QVS_OK; }
    virtual QvAudioHidDevStatus AfterProgramming() { return QVS_OK; }
    // What the family's configuration after the common step adds: 32 bytes a report.
    void WidenEepromPayload();
    QvAudioHidDevStatus PatchSteps(DWORD options, const wchar_t* path, QvAudioHidDevTransferResult* result,
                                   BOOL* prepared);
    LONG ChipRevision(LONG fallback);

    BOOL m_i2cFlag80 = FALSE;
    BOOL m_i2cFlag40 = FALSE;
    BOOL m_firmware15 = FALSE;
    BOOL m_firmware7 = FALSE;

private:
    QvAudioHidDevStatus SendI2CRequest(BYTE deviceAddress, WORD reg, BOOL read, const BYTE* data, DWORD count);
    void TakeTarnReportShapes();
    void ConfigureVelm();
};

class QvAudioHidDevRusk : public QvAudioHidDevVelm {
public:
    QvAudioHidDevRusk(LONG deviceType, DWORD channelFlags, const QvAudioHidDevInfo* info);
    // The plain "QV%05d" form (not Velm's).
    QvAudioHidDevStatus DeviceGetChipCodeString(char* buffer, DWORD size) override;
    QvAudioHidDevStatus DeviceGetChipVersion(DWORD* version) override;
    QvAudioHidDevStatus DeviceGetChipNumber(DWORD* number) override;

protected:
    QvAudioHidDevRusk() {}
    BOOL TakesFileType(DWORD fileType) override;
};

class QvAudioHidDevHesk : public QvAudioHidDevRusk {
public:
    QvAudioHidDevHesk(LONG deviceType, DWORD channelFlags, const QvAudioHidDevInfo* info);
    QvAudioHidDevStatus DeviceGetChipNumber(DWORD* number) override;

protected:
    QvAudioHidDevHesk() {}
    BOOL TakesFileType(DWORD fileType) override;
    // The common step, then 32 bytes a report; Gilt, Prow and Mune can reset.
    void ConfigureLaterChip(BOOL canReset);
};

class QvAudioHidDevGilt : public QvAudioHidDevHesk {
public:
    QvAudioHidDevGilt(LONG deviceType, DWORD channelFlags, const QvAudioHidDevInfo* info);
    QvAudioHidDevStatus DeviceGetChipNumber(DWORD* number) override;

protected:
    BOOL TakesFileType(DWORD fileType) override;
};

// Prow and Mune hear input report 1 on channel 0.
class QvAudioHidDevProw : public QvAudioHidDevHesk {
public:
    QvAudioHidDevProw(LONG deviceType, DWORD channelFlags, const QvAudioHidDevInfo* info);
    QvAudioHidDevStatus DeviceGetChipNumber(DWORD* number) override;
    QvAudioHidDevStatus StartInputListener(QvInputReportHandler handler) override;
    QvAudioHidDevStatus StopInputListener() override;

protected:
    QvAudioHidDevProw() {}
    BOOL TakesFileType(DWORD fileType) override;
};

class QvAudioHidDevMune : public QvAudioHidDevProw {
public:
    QvAudioHidDevMune(LONG deviceType, DWORD channelFlags, const QvAudioHidDevInfo* info);
    QvAudioHidDevStatus DeviceGetInfoByIndex(DWORD index, QvAudioHidDevInfo* info) override;
    QvAudioHidDevStatus DeviceGetManufacturerString(wchar_t* buffer, DWORD count) override;
    QvAudioHidDevStatus DeviceGetProductString(wchar_t* buffer, DWORD count) override;
    QvAudioHidDevStatus DeviceGetChipNumber(DWORD* number) override;
    QvAudioHidDevStatus SerialNumberGetTemplate(wchar_t* buffer, DWORD count) override;
    QvAudioHidDevStatus SerialNumberRead(wchar_t* buffer, DWORD count) override;
    QvAudioHidDevStatus SendCustomerReport(DWORD flag) override;
    QvAudioHidDevStatus UsbStringsRelocate(const wchar_t* savedSerial, DWORD length) override;

protected:
    BOOL TakesFileType(DWORD fileType) override;
    QvAudioHidDevStatus BeforeProgramming() override;
    QvAudioHidDevStatus AfterProgramming() override;

private:
    // The 16-bit value at an EEPROM address, or 0 when it cannot be read.
    WORD EepromWord(DWORD address);

    char m_deviceText[200] = {};
    wchar_t m_savedSerial[QV_SERIAL_MAX_CHARS + 1] = {};
    BOOL m_serialSaved = FALSE;
};

// The object of a channel's type (0 to 8) built on its first channel, or null for another type.
QvAudioHidDevice* QvAudioHidDevCreate(LONG deviceType, DWORD channelFlags, const QvAudioHidDevInfo* info);
