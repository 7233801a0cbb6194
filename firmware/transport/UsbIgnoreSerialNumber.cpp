// The USB stack's switch that ignores a device's serial number, set or cleared for this codec.
// Windows XP and 2003 keep one value per device under "usbflags"; later Windows a key per device.
#include "firmware/core/HidLibTrace.h"
#include "firmware/core/HidSystem.h"
#include "firmware/core/QvAudioHidDevice.h"

#include <stdio.h>

namespace {
// Switches the registry value that makes Windows ignore the serial number of this device. The
// device's ids and the Windows version choose key and value name, then the stored byte and the
// option decide whether the value is written, deleted or left alone. Every path returns QVS_OK, so
// the status does not tell whether the registry changed.
const char USBFLAGS_KEY[] = "SYSTEM\\CurrentControlSet\\Control\\usbflags";
} // namespace

QvAudioHidDevStatus QvAudioHidDevice::UsbIgnoreSerialNumber(DWORD option, REGSAM samView)
{
    HID_TRACE_SCOPE("QvAudioHidDevice::UsbIgnoreSerialNumber");
    QvAudioHidDevInfo info = {};
    if (DeviceGetInfo(&info) != QVS_OK)
        return QVS_OK;
    DWORD platform = 0, major = 0, minor = 0;
    BOOL nt5 = HidSystem().WindowsVersion(&platform, &major, &minor) && platform == VER_PLATFORM_WIN32_NT &&
               major == 5;
    char key[128];
    char value[64];
    if (nt5) {
        snprintf(key, sizeof(key), "%s", USBFLAGS_KEY);
        // Ids are padded to four digits: vendor 0x0ABC and product 0x12 give
        // "IgnoreHWSerNum0ABC0012".
        snprintf(value, sizeof(value), "IgnoreHWSerNum%04X%04X", info.vendorId, info.productId);
    } else {
        snprintf(key, sizeof(key), "%s\\%04X%04X%04X", USBFLAGS_KEY, info.vendorId, info.productId,
                 info.versionNumber);
        snprintf(value, sizeof(value), "IgnoreHWSerNum");
    }
    HKEY hKey = nullptr;
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, key, 0, KEY_ALL_ACCESS | samView, &hKey) != ERROR_SUCCESS) {
        HidTraceText(HIDTRACE_WARN, "Cannot open", key);
        return QVS_OK;
    }
    BYTE data[16] = {};
    DWORD size = sizeof(data);
    DWORD type = 0;
    LONG read = RegQueryValueExA(hKey, value, nullptr, &type, data, &size);
    // A missing or unreadable value counts as 0.
    BYTE current = (read == ERROR_SUCCESS && size > 0) ? data[0] : 0;
    // Option 0 writes 1 where the byte is 0, and option 1 deletes a value of 1. Other combinations
    // change nothing.
    if (current == 0 && option == 0) {
        BYTE one = 1;
        RegSetValueExA(hKey, value, 0, REG_BINARY, &one, 1);
    } else if (current == 1 && option == 1) {
        RegDeleteValueA(hKey, value);
    }
    RegCloseKey(hKey);
    return QVS_OK;
}
