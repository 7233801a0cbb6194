// Device lists saved for a continuing instance and read back: what comes back, what stays behind,
// and what a value of the wrong kind does.
#include "tests/install/engine/EngineFixture.h"

#include "testbed/RawRegistry.h"
#include "testbed/RunLog.h"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

namespace {

using installtest::EngineFixture;
using installtest::SampleDevice;

// Saves device lists under a fixture's registry key with SaveDeviceDataListToRegistry, reads them
// back with ReadDeviceDataListFromRegistry or through a new CInstall, and compares both sides
// field by field. Raw registry calls go around the engine: they check which keys stand after a
// step and plant values in place of those the writer left. They use GetParmsHandOverView(), the
// view in which the saved lists are found. A fixture is made per table row, and the row name is
// streamed into the checks so that a failure names its case.
std::string Text(const CString& cs) { return cs.GetString(); }

// Compares with EXPECT rather than ASSERT, so one wrong field does not hide the rest. Fields
// missing here, such as dwOrder, are not carried over and are checked in the round-trip test; a
// newly saved field has to be added here to be covered.
void ExpectSameSaved(const _DEVICE_DATA& a, const _DEVICE_DATA& b, const std::string& row)
{
    EXPECT_EQ(Text(a.csInstallPath), Text(b.csInstallPath)) << row;
    EXPECT_EQ(Text(a.csInstallPathExe), Text(b.csInstallPathExe)) << row;
    EXPECT_EQ(Text(a.csClassType), Text(b.csClassType)) << row;
    EXPECT_EQ(Text(a.csEnumFileName), Text(b.csEnumFileName)) << row;
    EXPECT_EQ(Text(a.csBusTypeAndDeviceID), Text(b.csBusTypeAndDeviceID)) << row;
    EXPECT_EQ(Text(a.csBusType), Text(b.csBusType)) << row;
    EXPECT_EQ(Text(a.csDeviceID), Text(b.csDeviceID)) << row;
    EXPECT_EQ(Text(a.csDeviceDesc), Text(b.csDeviceDesc)) << row;
    EXPECT_EQ(Text(a.csWaveFileName), Text(b.csWaveFileName)) << row;
    EXPECT_EQ(Text(a.csWaveBusTypeAndDeviceID), Text(b.csWaveBusTypeAndDeviceID)) << row;
    EXPECT_EQ(Text(a.csUninstallerFileName), Text(b.csUninstallerFileName)) << row;
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(a.DriverVer.dwVersion[i], b.DriverVer.dwVersion[i]) << row;
        EXPECT_EQ(a.CurrentDriverVer.dwVersion[i], b.CurrentDriverVer.dwVersion[i]) << row;
    }
    // Slots are compared by index, empty ones included, so a child that moved to another slot on
    // reading is reported.
    for (int i = 0; i < DEVICE_DATA_CHILD_SLOTS; ++i) {
        EXPECT_EQ(Text(a.ChildDevice[i].csChildFileName), Text(b.ChildDevice[i].csChildFileName)) << row << " slot " << i;
        EXPECT_EQ(Text(a.ChildDevice[i].csChildBusTypeAndDeviceID), Text(b.ChildDevice[i].csChildBusTypeAndDeviceID))
            << row << " slot " << i;
    }
    EXPECT_EQ(a.SetupStatus, b.SetupStatus) << row;
    EXPECT_EQ(a.dwDeviceSetupMode, b.dwDeviceSetupMode) << row;
}

struct RoundTripRow {
    const char* pszName;
    std::function<std::vector<_DEVICE_DATA>()> devices;
    size_t nExpected; // devices read back (the first ones saved)
};

TEST(SavedDeviceLists, RoundTripsInTheSharedView)
{
    const RoundTripRow rows[] = {
        {"empty list", [] { return std::vector<_DEVICE_DATA>{}; }, 0},
        {"two devices", [] { return std::vector<_DEVICE_DATA>{SampleDevice("A"), SampleDevice("B")}; }, 2},
        {"child slots with a gap",
         [] {
             _DEVICE_DATA d = SampleDevice("C");
             // Slot 2 is left out between filled neighbours. Reading must put oem3.inf back into
             // slot 3 and not close up the gap.
             for (int i : {0, 1, 3, 4}) {
                 d.ChildDevice[i].csChildFileName = ("oem" + std::to_string(i) + ".inf").c_str();
                 d.ChildDevice[i].csChildBusTypeAndDeviceID = ("TLVRBUS\\CHILD_" + std::to_string(i)).c_str();
             }
             return std::vector<_DEVICE_DATA>{d};
         },
         1},
        {"empty csInstallPath hides later devices",
         [] {
             _DEVICE_DATA hidden = SampleDevice("E");
             // D, E and F are handed to the save, but the list read back ends before the device
             // without csInstallPath: D alone returns, and F is lost although its own path is
             // filled.
             hidden.csInstallPath = "";
             return std::vector<_DEVICE_DATA>{SampleDevice("D"), hidden, SampleDevice("F")};
         },
         1},
        {"text of 499 bytes", [] {
             _DEVICE_DATA d = SampleDevice("G");
             // 498 characters and the closing zero make 499 bytes, the longest text that still
             // comes back; with one character more the save is refused, as the next test shows.
             d.csDeviceDesc = CString(std::string(498, 'x').c_str());
             return std::vector<_DEVICE_DATA>{d};
         }, 1},
    };
    for (const RoundTripRow& row : rows) {
        EngineFixture f;
        DEVICE_DATA_LIST saved;
        for (const _DEVICE_DATA& d : row.devices())
            saved.AddTail(d);
        ASSERT_TRUE(f.install.SaveDeviceDataListToRegistry(saved, f.Key("AllPosDeviceData").c_str())) << row.pszName;
        // The list key exists in the shared view even when the list is empty.
        EXPECT_TRUE(testbed::RawKeyExists(HKEY_LOCAL_MACHINE, f.Key("AllPosDeviceData"), GetParmsHandOverView()))
            << row.pszName;

        DEVICE_DATA_LIST read;
        read.AddTail(SampleDevice("kept"));  // the reader appends
        f.install.ReadDeviceDataListFromRegistry(read, f.Key("AllPosDeviceData").c_str());
        // The extra one is the device added before reading: two saved devices give a count of 3.
        // ASSERT is needed, since the loop below relies on this count and GetNext must not be
        // called past the end.
        ASSERT_EQ(static_cast<size_t>(read.GetCount()), row.nExpected + 1) << row.pszName;
        POSITION pr = read.GetHeadPosition();
        EXPECT_EQ(Text(read.GetNext(pr).csInstallPath), "C:\\Pkg\\kept") << row.pszName;
        POSITION ps = saved.GetHeadPosition();
        for (size_t n = 0; n < row.nExpected; ++n) {
            const _DEVICE_DATA& back = read.GetNext(pr);
            ExpectSameSaved(saved.GetNext(ps), back, row.pszName);
            // What is not saved comes back empty.
            EXPECT_EQ(back.dwOrder, 0) << row.pszName;
            EXPECT_EQ(back.dwUninstallFlags, 0u) << row.pszName;
            EXPECT_TRUE(back.csUninstallerFilePath.IsEmpty()) << row.pszName;
            EXPECT_EQ(std::string(back.DriverVer.szVersion), "") << row.pszName;
        }
        // The readers leave the keys in place.
        EXPECT_TRUE(testbed::RawKeyExists(HKEY_LOCAL_MACHINE, f.Key("AllPosDeviceData"), GetParmsHandOverView()))
            << row.pszName;
    }
}

// The refusal covers the whole list, and nothing already saved is replaced. The first save gives
// the key a known content, so a half-written second list would show.
TEST(SavedDeviceLists, ATextTheReaderCannotTakeBackIsRefused)
{
    EngineFixture f;
    testbed::ScopedRunLog log;
    DEVICE_DATA_LIST first;
    first.AddTail(SampleDevice("A"));
    ASSERT_TRUE(f.install.SaveDeviceDataListToRegistry(first, f.Key("DeviceData").c_str()));

    DEVICE_DATA_LIST tooLong;
    _DEVICE_DATA d = SampleDevice("B");
    // 499 characters and the closing zero make 500 bytes, one over the limit. The slot index 2
    // becomes the digit at the end of the value name in the log text.
    d.ChildDevice[2].csChildFileName = CString(std::string(499, 'c').c_str());
    tooLong.AddTail(d);
    EXPECT_FALSE(f.install.SaveDeviceDataListToRegistry(tooLong, f.Key("DeviceData").c_str()));
    EXPECT_TRUE(log.Contains("csChildFileName2 is too long"));
    // The earlier list is still there, untouched.
    std::string text;
    // Devices lie in subkeys numbered from 0. Had the second save reached the registry, subkey 0
    // would hold the path of B.
    EXPECT_TRUE(testbed::RawGetString(HKEY_LOCAL_MACHINE, f.Key("DeviceData\\0"), GetParmsHandOverView(),
                                      "csInstallPath", text));
    EXPECT_EQ(text, "C:\\Pkg\\A");
}

// One value to be planted over a correctly saved device. Where the data holds zero bytes it is
// built with an explicit length, as a plain literal would end at the first of them.
struct BadValueRow {
    const char* pszName;
    const char* pszValue;
    DWORD dwType;
    std::string data;
};

// A value of a wrong type or size costs its own field alone: text reads as empty, a number as 0,
// and the rest of the device still comes back.
TEST(SavedDeviceLists, ValuesOfTheWrongKindReadAsAbsent)
{
    const BadValueRow rows[] = {
        {"text as REG_BINARY", "csDeviceDesc", REG_BINARY, std::string("abc\0", 4)},
        {"text of 500 bytes", "csDeviceDesc", REG_SZ, std::string(499, 'y') + '\0'},
        {"text as REG_EXPAND_SZ", "csClassType", REG_EXPAND_SZ, std::string("MEDIA\0", 6)},
        {"number of two bytes", "SetupStatus", REG_DWORD, std::string("\x05\x00", 2)},
        {"number as text", "DriverVer1", REG_SZ, std::string("7\0", 2)},
    };
    for (const BadValueRow& row : rows) {
        EngineFixture f;
        testbed::ScopedRunLog log;
        DEVICE_DATA_LIST saved;
        saved.AddTail(SampleDevice("A"));
        ASSERT_TRUE(f.install.SaveDeviceDataListToRegistry(saved, f.Key("L").c_str())) << row.pszName;
        // Has to run between saving and reading, because it overwrites the good value which the
        // save has just put into subkey 0.
        ASSERT_TRUE(testbed::RawSetValue(HKEY_LOCAL_MACHINE, f.Key("L\\0"), GetParmsHandOverView(), row.pszValue,
                                         row.dwType, row.data))
            << row.pszName;
        DEVICE_DATA_LIST read;
        f.install.ReadDeviceDataListFromRegistry(read, f.Key("L").c_str());
        ASSERT_EQ(read.GetCount(), 1) << row.pszName;
        const _DEVICE_DATA& back = read.GetHead();
        _DEVICE_DATA expected = SampleDevice("A");
        const std::string name = row.pszValue;
        // Blanks the one field the row spoils; the value name DriverVer1 belongs to dwVersion[1].
        // A row with a new value name needs its own branch here, or the comparison fails.
        if (name == "csDeviceDesc")
            expected.csDeviceDesc = "";
        else if (name == "csClassType")
            expected.csClassType = "";
        else if (name == "SetupStatus")
            expected.SetupStatus = 0;
        else if (name == "DriverVer1")
            expected.DriverVer.dwVersion[1] = 0;
        ExpectSameSaved(expected, back, row.pszName);
        EXPECT_TRUE(log.Contains(std::string("\\") + row.pszValue)) << row.pszName;
    }
}

struct ContinuedRow {
    const char* pszName;
    DWORD ePreInstallMode;
    bool bOneDeviceInDeviceData; // one device's values directly in "DeviceData"
    std::vector<std::string> expectedDevices; // csInstallPath tags of m_kDeviceDataList
    bool bDeviceDataKeyLeft;
};

// DeviceData holds D1 and AllPosDeviceData holds P1 and P2, so the tags found afterwards tell
// which key was the source. Without pre-install and in the forced first stage the P devices are
// taken, unless a device lies directly in DeviceData; the three later modes take D1.
TEST(SavedDeviceLists, TheContinuingInstanceTakesTheListsOfItsMode)
{
    const ContinuedRow rows[] = {
        {"no pre-install: the all-devices list", PREINSTALL_NONE, false, {"P1", "P2"}, false},
        {"no pre-install: the one device", PREINSTALL_NONE, true, {"ONE"}, false},
        {"forced first stage keeps DeviceData", PREINSTALL_FORCED, false, {"P1", "P2"}, true},
        {"normal continued", PREINSTALL_NORMAL_CONTINUED, false, {"D1"}, true},
        {"forced continued", PREINSTALL_FORCED_CONTINUED, false, {"D1"}, true},
        {"forced after the restart", PREINSTALL_FORCED_POST_REGRUN, false, {"D1"}, true},
    };
    for (const ContinuedRow& row : rows) {
        EngineFixture f;
        f.sp.ePreInstallMode = row.ePreInstallMode;
        DEVICE_DATA_LIST devices, all;
        devices.AddTail(SampleDevice("D1"));
        all.AddTail(SampleDevice("P1"));
        all.AddTail(SampleDevice("P2"));
        ASSERT_TRUE(f.install.SaveDeviceDataListToRegistry(devices, f.Key("DeviceData").c_str()));
        ASSERT_TRUE(f.install.SaveDeviceDataListToRegistry(all, f.Key("AllPosDeviceData").c_str()));
        if (row.bOneDeviceInDeviceData) {
            // The path has 10 characters, and with its closing zero 11 bytes. The value sits in
            // the key itself, beside subkey 0 with D1, and the device it describes displaces both
            // D1 and the P list.
            ASSERT_TRUE(testbed::RawSetValue(HKEY_LOCAL_MACHINE, f.Key("DeviceData"), GetParmsHandOverView(),
                                             "csInstallPath", REG_SZ, std::string("C:\\Pkg\\ONE\0", 11)));
        }

        CInstall continuing;
        EXPECT_TRUE(continuing.SetupInstallContinued(&f.sp)) << row.pszName;
        std::vector<std::string> got;
        // Dropping the first 7 characters, the length of C:\Pkg\, leaves the tag: C:\Pkg\P1
        // becomes P1. substr throws on a path shorter than that.
        for (POSITION pos = continuing.m_kDeviceDataList.GetHeadPosition(); pos != nullptr;)
            got.push_back(Text(continuing.m_kDeviceDataList.GetNext(pos).csInstallPath).substr(7));
        EXPECT_EQ(got, row.expectedDevices) << row.pszName;
        EXPECT_EQ(continuing.m_kAllPosDeviceDataList.GetCount(), 2) << row.pszName;
        EXPECT_EQ(testbed::RawKeyExists(HKEY_LOCAL_MACHINE, f.Key("DeviceData"), GetParmsHandOverView()),
                  row.bDeviceDataKeyLeft)
            << row.pszName;
    }
}

} // namespace
