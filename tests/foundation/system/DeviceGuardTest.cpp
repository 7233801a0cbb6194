// Device Guard from the machine-wide values under HKLM; run in the private prefix
// (testbed::SOLO_PREFIX), where no other test reads them.
#include "foundation/system/MachineSensing.h"
#include "testbed/RawRegistry.h"
#include "testbed/TestBed.h"
#include "testbed/TestPrograms.h"

#include <gtest/gtest.h>
#include <string>

namespace {

const REGSAM VIEW = KEY_WOW64_64KEY;

struct Value {
    const char* key;
    const char* name;
};
const Value VBS{DEVICE_GUARD_KEY, DEVICE_GUARD_VBS_VALUE};
const Value HVCI{DEVICE_GUARD_KEY, DEVICE_GUARD_HVCI_VALUE};
const Value OVERRIDE{DEVICE_GUARD_OVERRIDE_KEY, DEVICE_GUARD_OVERRIDE_VALUE};

// "-" for absent, "sz:TEXT" for a text value, else a DWORD number.
void Put(const Value& v, const std::string& setting)
{
    ASSERT_TRUE(testbed::RawCreateKey(HKEY_LOCAL_MACHINE, v.key, VIEW));
    if (setting == "-") {
        testbed::RawDeleteValue(HKEY_LOCAL_MACHINE, v.key, VIEW, v.name);
    } else if (setting.rfind("sz:", 0) == 0) {
        // Written with its terminating zero, as the system's own tools write it.
        testbed::RawSetValue(HKEY_LOCAL_MACHINE, v.key, VIEW, v.name, REG_SZ, setting.substr(3) + '\0');
    } else {
        testbed::RawSetDword(HKEY_LOCAL_MACHINE, v.key, VIEW, v.name, std::stoul(setting));
    }
}

class DeviceGuardCase : public testing::Test {
protected:
    void SetUp() override
    {
        if (!testbed::RunsInPrefix(testbed::SOLO_PREFIX))
            GTEST_SKIP() << "runs in the private prefix " << testbed::SOLO_PREFIX;
        m_deviceGuardKeyExisted = testbed::RawKeyExists(HKEY_LOCAL_MACHINE, DEVICE_GUARD_KEY, VIEW);
    }
    void TearDown() override
    {
        if (!testbed::RunsInPrefix(testbed::SOLO_PREFIX))
            return;
        Put(VBS, "-");
        Put(HVCI, "-");
        Put(OVERRIDE, "-");
        RegDeleteKeyExA(HKEY_LOCAL_MACHINE, DEVICE_GUARD_OVERRIDE_KEY, VIEW, 0);
        if (!m_deviceGuardKeyExisted)
            RegDeleteKeyExA(HKEY_LOCAL_MACHINE, DEVICE_GUARD_KEY, VIEW, 0);
    }

    bool m_deviceGuardKeyExisted = false;
};

} // namespace

TEST_F(DeviceGuardCase, NeedsBothSystemValuesOrTheOverride)
{
    struct Row {
        const char* vbs;
        const char* hvci;
        const char* override;
        BOOL expected;
    } rows[] = {
        {"-", "-", "-", FALSE},
        {"1", "1", "-", TRUE},
        {"1", "0", "-", FALSE},
        {"0", "1", "-", FALSE},
        {"1", "-", "-", FALSE},
        {"sz:1", "1", "-", FALSE},   // a text value counts as absent
        {"1", "sz:1", "-", FALSE},
        {"-", "-", "1", TRUE},       // the override can force TRUE ...
        {"1", "1", "0", TRUE},       // ... but never FALSE
        {"-", "-", "0", FALSE},
        {"-", "-", "sz:1", FALSE},
    };
    for (const Row& r : rows) {
        Put(VBS, r.vbs);
        Put(HVCI, r.hvci);
        Put(OVERRIDE, r.override);
        EXPECT_EQ(IsDeviceGuardCase(), r.expected)
            << "VBS " << r.vbs << ", HVCI " << r.hvci << ", override " << r.override;
    }
}
