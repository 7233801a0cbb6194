// The OTP write check.
#include "firmware/patch/OtpWriteCheck.h"

#include "firmware/core/HidLibTrace.h"
#include "firmware/transport/MemoryMap.h"

namespace {

const DWORD OTP_CHECK_MAX_BYTES = 4;

// Both ends belong to the span.
struct AddressSpan {
    DWORD first;
    DWORD last;
};
// Where an all-ones byte may go over a programmed one.
const AddressSpan OTP_CLEARABLE[] = {{17, 22}, {32, 40}, {366, 395}};

bool Clearable(DWORD address)
{
    for (const AddressSpan& span : OTP_CLEARABLE)
        if (address >= span.first && address <= span.last)
            return true;
    return false;
}

} // namespace

// Reads the present bytes one at a time and stops at the first that may not be written. It writes
// nothing itself.
QvAudioHidDevStatus OtpWriteCheck(IQvAudioHidDev* device, DWORD address, const BYTE* data, DWORD count)
{
    HID_TRACE_SCOPE("OtpWriteCheck");
    if (count == 0 || count > OTP_CHECK_MAX_BYTES)
        return QVS_OK;
    for (DWORD i = 0; i < count; ++i) {
        BYTE present = 0;
        QvAudioHidDevStatus status = device->MemoryRead(QV_MEMORY_OTP, 0, address + i, 1, &present, 1, nullptr);
        if (status != QVS_OK)
            return status;
        // Zero counts as unprogrammed. Writing the value already present is refused too, unless it
        // is 0xFF in a clearable place: over a programmed byte, 0xFF passes at 22 but not at 23.
        if (present != 0 && !(data[i] == 0xFF && Clearable(address + i))) {
            HidLibTraceF(HIDTRACE_S37, "OTP already programmed at 0x%lX", address + i);
            return QVS_OTP_PROGRAMMED;
        }
    }
    return QVS_OK;
}
