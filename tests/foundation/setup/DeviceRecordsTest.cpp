// The device records: a new record is empty, copies carry every field, and driver versions are
// read from and written as text.
#include "foundation/setup/DeviceRecords.h"

#include <gtest/gtest.h>

// Writing always gives four parts, while reading accepts fewer or more than four.
TEST(DeviceRecords, DriverVersionTextAndParsing)
{
    _DRIVER_VERSION version;
    EXPECT_STREQ(version.VersionToString(), "0.0.0.0");
    version.dwVersion[0] = 10;
    version.dwVersion[2] = 1;
    version.dwVersion[3] = 5;
    EXPECT_STREQ(version.VersionToString(), "10.0.1.5");
    // The largest DWORD; printed as a signed number it would come out as -1.
    version.dwVersion[0] = 4294967295u;
    EXPECT_STREQ(version.VersionToString(), "4294967295.0.1.5") << "a part is never written as a negative number";

    struct Row {
        // Parts that the text lacks keep their old value, and a fifth part is ignored. A refused
        // text changes nothing at all: "1..3" leaves even the first part at 7, although its "1"
        // could be read.
        const char* text;
        BOOL expected;
        DWORD v[4]; // from 7.7.7.7
    } rows[] = {
        {"6.1", TRUE, {6, 1, 7, 7}},
        {"1.2.3.4.5", TRUE, {1, 2, 3, 4}},
        {"1..3", FALSE, {7, 7, 7, 7}},
        {"", FALSE, {7, 7, 7, 7}},
        {"1.+2", FALSE, {7, 7, 7, 7}},
        {"0x10.1", FALSE, {7, 7, 7, 7}},
    };
    for (const Row& row : rows) {
        DWORD v[4] = {7, 7, 7, 7};
        EXPECT_EQ(ParseDriverVersion(row.text, v), row.expected) << row.text;
        for (int i = 0; i < 4; ++i)
            EXPECT_EQ(v[i], row.v[i]) << row.text << " part " << i;
    }
}

TEST(DeviceRecords, DriverVersionsOrderPartByPart)
{
    struct Row {
        DWORD first[4];
        DWORD second[4];
        int expected; // sign
    } rows[] = {
        {{6, 0, 1, 8855}, {6, 0, 2, 100}, -1},  // the combined numbers would order these the other way
        {{6, 0, 2, 100}, {6, 0, 1, 8855}, 1},
        {{6, 1, 0, 0}, {6, 0, 9999, 9999}, 1},
        {{10, 0, 0, 0}, {9, 99, 99, 99}, 1},
        {{6, 0, 1, 8855}, {6, 0, 1, 8855}, 0},
        {{0, 0, 0, 1}, {0, 0, 0, 0}, 1},
    };
    for (const Row& row : rows) {
        const int got = CompareDriverVersions(row.first, row.second);
        // Reduces the result to -1, 0 or 1, because only its sign is promised.
        EXPECT_EQ((got > 0) - (got < 0), row.expected)
            << row.first[0] << "." << row.first[1] << "." << row.first[2] << "." << row.first[3];
    }
    const DWORD logged[4] = {6, 0, 1, 8855};
    EXPECT_EQ(DriverVersionLogNumber(logged), 600008955u);
}

TEST(DeviceRecords, NewRecordsAreEmptyAndCopiesCarryEveryField)
{
    // Declared without an initialiser on purpose: the record's own construction must clear the
    // numbers, inside its nested arrays and versions too.
    _DEVICE_DATA record;
    EXPECT_TRUE(record.csInstallPath.IsEmpty());
    EXPECT_EQ(record.SetupStatus, 0u);
    EXPECT_EQ(record.DriverVer.dwVersion[3], 0u);
    EXPECT_TRUE(record.ChildDevice[4].csChildFileName.IsEmpty());
    EXPECT_TRUE(record.ExtensionINF[9].csComponentID.IsEmpty());

    record.csDeviceID = "FUNC_01&VEN_7E2D&DEV_1234";
    record.ChildDevice[2].csChildBusTypeAndDeviceID = "HDAUDIO\\CHILD";
    record.ExtensionINF[9].csExtensionINFFileName = "C:\\ext.inf";
    record.CurrentDriverVer.dwVersion[1] = 3;
    // Called for its side effect: it fills szVersion, and the check on the copy below reads that
    // text without formatting it again.
    record.CurrentDriverVer.VersionToString();
    // A negative order must survive the copy as it is.
    record.dwOrder = -2;
    _DEVICE_DATA copy = record;
    EXPECT_STREQ(copy.csDeviceID.GetString(), "FUNC_01&VEN_7E2D&DEV_1234");
    EXPECT_STREQ(copy.ChildDevice[2].csChildBusTypeAndDeviceID.GetString(), "HDAUDIO\\CHILD");
    EXPECT_STREQ(copy.ExtensionINF[9].csExtensionINFFileName.GetString(), "C:\\ext.inf");
    EXPECT_STREQ(copy.CurrentDriverVer.szVersion, "0.3.0.0");
    EXPECT_EQ(copy.dwOrder, -2);

    SFTDEVICE_INFO info;
    EXPECT_TRUE(info.csINFFileName.IsEmpty() && info.csDeviceID.IsEmpty() && info.csDeviceDesc.IsEmpty() &&
                info.csNTMPDriver.IsEmpty());
}
