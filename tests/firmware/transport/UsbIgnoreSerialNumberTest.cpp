// The USB stack's ignore-serial-number switch in the real registry, in the per-device key of later
// Windows and the shared key of Windows XP.
#include "foundation/registry/RegistryViews.h"
#include "testbed/codecsim/CodecBench.h"

#include <gtest/gtest.h>

using namespace codecsim;

namespace {

const char USBFLAGS[] = "SYSTEM\\CurrentControlSet\\Control\\usbflags";

// The value's first byte, or -1 when it is missing.
int ValueByte(const char* key, const char* value)
{
    // The buffer is zeroed, so an empty value reads as 0 and not as stack contents.
    BYTE data[8] = {};
    DWORD size = sizeof(data);
    if (RegGetValueA(HKEY_LOCAL_MACHINE, key, value, RRF_RT_ANY, nullptr, data, &size) != ERROR_SUCCESS)
        return -1;
    return data[0];
}

void SetByte(const char* key, const char* value, BYTE byte)
{
    RegSetKeyValueA(HKEY_LOCAL_MACHINE, key, value, REG_BINARY, &byte, 1);
}

} // namespace

// This changes HKEY_LOCAL_MACHINE itself, so it needs the rights to write there, and it must clean
// up after each form.
TEST(UsbIgnoreSerialNumber, BothKeyForms)
{
    // The product ID is part of the key name in the first form and of the value name in the
    // second. Two different IDs keep the forms from touching each other's entries.
    const struct {
        const char* name;
        DWORD major;
        USHORT productId;
        const char* key;
        const char* value;
    } forms[] = {
        {"per-device key", 10, 0x0E52, "SYSTEM\\CurrentControlSet\\Control\\usbflags\\7E2D0E520100", "IgnoreHWSerNum"},
        {"Windows XP", 5, 0x0E53, USBFLAGS, "IgnoreHWSerNum7E2D0E53"},
    };
    for (const auto& form : forms) {
        CodecBench bench(1);
        bench.port.interfaces[0].productId = form.productId;
        bench.system.major = form.major;
        IQvAudioHidDev* device = bench.Connect();
        ASSERT_NE(nullptr, device) << form.name;
        // A key left by an earlier run would defeat the missing-key check below. The result is
        // ignored because the key is normally absent.
        RegDeleteKeyA(HKEY_LOCAL_MACHINE, "SYSTEM\\CurrentControlSet\\Control\\usbflags\\7E2D0E520100");
        // The key must already exist: without it nothing is written.
        if (form.major == 10) {
            // A missing key still counts as success, and the probe shows that the call did not
            // create it.
            EXPECT_EQ(QVS_OK, device->UsbIgnoreSerialNumber(0, GetRunningProgramView())) << form.name;
            HKEY probe = nullptr;
            EXPECT_NE(ERROR_SUCCESS, RegOpenKeyExA(HKEY_LOCAL_MACHINE, form.key, 0, KEY_READ, &probe)) << form.name;
        }
        HKEY key = nullptr;
        // This opens the key if it already exists, so it serves the shared key as well as the new
        // per-device one.
        ASSERT_EQ(ERROR_SUCCESS, RegCreateKeyExA(HKEY_LOCAL_MACHINE, form.key, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr,
                                                 &key, nullptr));
        RegCloseKey(key);
        RegDeleteKeyValueA(HKEY_LOCAL_MACHINE, form.key, form.value);

        // Option 0 stores the byte 1 and may be repeated without effect; option 1 then deletes the
        // value.
        EXPECT_EQ(QVS_OK, device->UsbIgnoreSerialNumber(0, GetRunningProgramView()));
        EXPECT_EQ(1, ValueByte(form.key, form.value)) << form.name;
        EXPECT_EQ(QVS_OK, device->UsbIgnoreSerialNumber(0, GetRunningProgramView()));
        EXPECT_EQ(1, ValueByte(form.key, form.value)) << form.name;
        EXPECT_EQ(QVS_OK, device->UsbIgnoreSerialNumber(1, GetRunningProgramView()));
        EXPECT_EQ(-1, ValueByte(form.key, form.value)) << form.name;
        // A value of another byte is left alone by either option.
        SetByte(form.key, form.value, 2);
        device->UsbIgnoreSerialNumber(1, GetRunningProgramView());
        device->UsbIgnoreSerialNumber(0, GetRunningProgramView());
        EXPECT_EQ(2, ValueByte(form.key, form.value)) << form.name;

        RegDeleteKeyValueA(HKEY_LOCAL_MACHINE, form.key, form.value);
        // Only the per-device key belongs to the test; the shared key stays in place.
        if (form.major == 10)
            RegDeleteKeyA(HKEY_LOCAL_MACHINE, form.key);
    }
}
