// The Tarn chip's built-in boot patch: the chip cannot write its EEPROM until a small program in
// its RAM does it. The RAM is cleared and checked, the program loaded and verified, its start
// proven by the one byte it changes, and the EEPROM size it finds awaited.
#include "firmware/families/QvAudioHidDevFamilies.h"

#include "firmware/core/HidLibTrace.h"
#include "firmware/core/HidSystem.h"

namespace {

struct RamFill {
    DWORD address;
    DWORD count;
    BYTE value;
};
// The patch area, the chip's work bytes and the ready marker, each filled and read back.
const RamFill RAM_FILLS[] = {{0x15DB, 147, 0x60}, {0xF30, 8, 0x00}, {0x166E, 3, 0xFF}};
const DWORD RAM_CHECK_BYTES = 147;

const char* const BOOT_PATCH[] = {
    "S32500001671004C9C163200F271160117D201711620ECB878AD98148D7016A94C8D6E168D6F8E",
    "S325000016911658E27116800320721660A9B28D7316A9168D7416A90A8551A9008552C2023489",
    "S325000016B114E234140228C210010DC201010DA9D78D7316A9168D7416AD75168551AD761647",
    "S325000016D18552C2023414E2341402036CFEFF604B6FAEE61660AD9B14100EA5408542A54148",
    "S313000016F18543AD9E1420E5BC20EBBC4C82AEBA",
    "S307000015E2771674",
    "S306000015E14CB7",
    "S3070000166CE01680",
    "S3060000166B4C2C",
    "S70500000000FA",
};

// The program again and the patch area as it must read once the hooks are in.
const char* const BOOT_PATCH_CHECK[] = {
    "S32500001671004C9C163200F271160117D201711620ECB878AD98148D7016A94C8D6E168D6F8E",
    "S325000016911658E27116800320721660A9B28D7316A9168D7416A90A8551A9008552C2023489",
    "S325000016B114E234140228C210010DC201010DA9D78D7316A9168D7416AD75168551AD761647",
    "S325000016D18552C2023414E2341402036CFEFF604B6FAEE61660AD9B14100EA5408542A54148",
    "S313000016F18543AD9E1420E5BC20EBBC4C82AEBA",
    "S325000015DB6060606060604C7716606060606060606060606060606060606060606060606031",
    "S325000015FB6060606060606060606060606060606060606060606060606060606060606060CA",
    "S3250000161B6060606060606060606060606060606060606060606060606060606060606060A9",
    "S3250000163B606060606060606060606060606060606060606060606060606060606060606089",
    "S3180000165B606060606060606060606060606060604CE01634",
    "S70500000000FA",
};

// The one byte the running program changes.
const DWORD RUN_FLAG_ADDRESS = 0x1671;
const BYTE RUN_FLAG_LOADED = 0x00;
const BYTE RUN_FLAG_RUNNING = 0x01;

const DWORD READY_ADDRESS = 0x166E;
const BYTE READY_MARK = 'L';
const BYTE NO_SIZE_CODE = 0xFF;
const DWORD READY_POLLS = 100;
const DWORD READY_POLL_MS = 5;

} // namespace

QvAudioHidDevStatus QvAudioHidDevTarn::EepromPrepareForPatch()
{
    HID_TRACE_SCOPE("QvAudioHidDevTarn::EepromPrepareForPatch");
    if (IsMemoryWritable(QV_MEMORY_EEPROM))
        return QVS_OK;
    QvAudioHidDevStatus status = BootPatchWritable();
    if (status == QVS_OK)
        status = BootPatchReady();
    if (status != QVS_OK)
        return status;

    m_memoryMap[QV_MEMORY_EEPROM].access |= QV_ACCESS_WRITE;
    BYTE start[2] = {};
    if ((status = EepromRead(EE_VALIDITY, 2, start, 2, nullptr)) != QVS_OK)
        return status;
    if (start[0] != 0 && start[0] != EE_BLANK && start[1] != 0 && start[1] != EE_BLANK) {
        HidLibTrace(HIDTRACE_CON, "EEPROM is detected");
        m_registers[QV_REG_EEPROM_DETECTED] = 1;
        if (start[0] == EE_VALID_MARK) {
            HidLibTrace(HIDTRACE_CON, "EEPROM is valid");
            m_registers[QV_REG_EEPROM_VALID] = 1;
        }
    }
    m_resetCapable = TRUE;
    return QVS_OK;
}

// The RAM checked, the program loaded and proven to run.
QvAudioHidDevStatus QvAudioHidDevTarn::BootPatchWritable()
{
    BYTE back[RAM_CHECK_BYTES];
    for (const RamFill& fill : RAM_FILLS) {
        QvAudioHidDevStatus status = MemoryFill(QV_MEMORY_REGISTER, fill.address, fill.count, fill.value);
        if (status == QVS_OK)
            status = RegisterRead(fill.address, fill.count, back, sizeof(back), nullptr);
        if (status != QVS_OK)
            return status;
        for (DWORD i = 0; i < fill.count; ++i) {
            if (back[i] != fill.value) {
                HidLibTraceF(HIDTRACE_WARN, "Memory is not patchable: 0x%lX reads 0x%02X", fill.address + i, back[i]);
                return QVS_NOT_PATCHABLE;
            }
        }
    }

    QvAudioHidDevTransferResult result = {};
    result.recordSize = sizeof(result);
    QvAudioHidDevStatus status = ApplyPatch(QV_MEMORY_REGISTER, QV_PATCH_PROGRAM | QV_PATCH_VERIFY, nullptr,
                                            BOOT_PATCH, sizeof(BOOT_PATCH) / sizeof(BOOT_PATCH[0]), &result);
    if (status != QVS_OK) {
        HidTraceValue(HIDTRACE_WARN, "Boot patch not loaded", (LONG)status);
        return QVS_NOT_PATCHABLE;
    }
    result = QvAudioHidDevTransferResult();
    result.recordSize = sizeof(result);
    status = ApplyPatch(QV_MEMORY_REGISTER, QV_PATCH_VERIFY, nullptr, BOOT_PATCH_CHECK,
                        sizeof(BOOT_PATCH_CHECK) / sizeof(BOOT_PATCH_CHECK[0]), &result);
    const QvTransferDifference& only = result.differences[0];
    if (status != QVS_OK || !result.IsVerificationDone || result.TotalNumberOfFailedBytes != 1 ||
        only.address != RUN_FLAG_ADDRESS || only.written != RUN_FLAG_LOADED || only.read != RUN_FLAG_RUNNING) {
        HidLibTraceF(HIDTRACE_WARN, "Boot patch did not run: %lu differences", result.TotalNumberOfFailedBytes);
        return QVS_NOT_PATCHABLE;
    }
    return QVS_OK;
}

// The program marks itself ready with the size code of the EEPROM it found.
QvAudioHidDevStatus QvAudioHidDevTarn::BootPatchReady()
{
    for (DWORD poll = 0; poll < READY_POLLS; ++poll) {
        BYTE ready[3] = {};
        if (RegisterRead(READY_ADDRESS, sizeof(ready), ready, sizeof(ready), nullptr) != QVS_OK)
            return QVS_NOT_PATCHABLE;
        if (ready[0] == READY_MARK && ready[1] == READY_MARK) {
            const BYTE code = ready[2];
            m_eepromSize = code == NO_SIZE_CODE ? -1 : code > EE_LARGEST_SIZE_CODE ? 0 : (1LL << (code + 8));
            HidTraceValue(HIDTRACE_CON, "Boot patch ready, EEPROM size code", code);
            return QVS_OK;
        }
        HidSystem().Sleep(READY_POLL_MS);
    }
    HidLibTrace(HIDTRACE_WARN, "Boot patch never became ready");
    return QVS_NOT_PATCHABLE;
}
