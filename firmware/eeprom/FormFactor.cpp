// The form factor of the codec's render endpoint, found by its USB identity in the endpoint's
// device instance text.
#include "firmware/core/HidLibTrace.h"
#include "firmware/core/HidSystem.h"
#include "firmware/core/QvAudioHidDevice.h"

#include <stdio.h>
#include <string.h>
#include <wchar.h>

namespace {
// Builds a search text from the codec's USB vendor and product ids, walks the active render
// endpoints for the first whose instance text contains it, and copies that endpoint's form factor
// name to the caller. The form factor number indexes the table directly, so the order of the names
// matters; a number outside 1 to 6 gets entry 0.
const char* const FORM_FACTORS[] = {"Unknown", "Speakers", "Line", "Headphones", "Microphone", "Headset", "Handset"};
} // namespace

QvAudioHidDevStatus QvAudioHidDevice::AudioEndpointFormFactor(char* text, DWORD size)
{
    HID_TRACE_SCOPE("QvAudioHidDevice::AudioEndpointFormFactor");
    if (!text)
        return QVS_NULL_BUFFER;
    if (size == 0)
        return QVS_ZERO_BUFFER_SIZE;
    text[0] = 0;
    QvAudioHidDevInfo info = {};
    if (DeviceGetInfo(&info) != QVS_OK)
        return QVS_DEVICE_NOT_FOUND;
    std::vector<HidRenderEndpoint> endpoints;
    if (FAILED(HidSystem().ActiveRenderEndpoints(&endpoints)))
        return QVS_INVALID_HANDLE;
    wchar_t wanted[32];
    // Lowercase hex padded to four digits: 0x1A2 becomes 01a2. The instance text is lowered below
    // because find is case-sensitive.
    swprintf(wanted, 32, L"vid_%04x&pid_%04x", info.vendorId, info.productId);
    for (const HidRenderEndpoint& endpoint : endpoints) {
        std::wstring instance = endpoint.instance;
        for (wchar_t& c : instance)
            c = towlower(c);
        if (instance.find(wanted) == std::wstring::npos)
            continue;
        const char* name = endpoint.formFactor >= 1 && endpoint.formFactor <= 6 ? FORM_FACTORS[endpoint.formFactor]
                                                                                   : FORM_FACTORS[0];
        // Counts the terminator: "Speakers" needs a size of 9.
        if (strlen(name) + 1 > size)
            return QVS_BUFFER_TOO_SMALL;
        strcpy(text, name);
        return QVS_OK;
    }
    return QVS_DEVICE_NOT_FOUND;
}
