// The uninstall's status table: which names it shows before and after the run, with which status,
// for the list's entries, the alternate uninstaller, the DCH mode and a forced friendly name; and a
// list of more names than the table holds.
#include "uninstall/record/UninstallStatusTable.h"

#include "testbed/RunLog.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

namespace {

// Drives FillUninstallStatusTable with device lists built from literal entries and checks the rows
// it fills in. Record turns an Entry into the device data the function reads, and Rows flattens
// the resulting table into one string, so a case can state names, order and statuses together.
// Whether a device is gone is answered by a callback, so no real device is involved. The first
// test runs a table of cases, and the other two cover a full table and a name too long for its
// row.
struct Entry {
    std::string desc;
    std::string cls;
    DWORD status;
    std::string forced;
    bool removed;  // what the run's test of the removal says
};

_DEVICE_DATA Record(const Entry& e)
{
    _DEVICE_DATA d;
    d.csDeviceDesc = e.desc.c_str();
    d.csClassType = e.cls.c_str();
    d.SetupStatus = e.status;
    d.csForcedUninstallFriendlyName = e.forced.c_str();
    // The ID keeps the description's letter case, so "Audio" and "AUDIO" are two devices to the
    // removal test although they share one row.
    d.csDeviceID = ("ID_" + e.desc).c_str();
    return d;
}

// "name=status" of each row, in order.
std::string Rows(const DEVICE_INSTALL_INFO& info)
{
    // Entries in Audio with status 6 and Modem with status 7 give "Audio=6,Modem=7", so a wrong
    // order or an extra row fails the comparison too.
    std::string text;
    for (DWORD i = 0; i < info.dwCnt; ++i)
        text += std::string(i ? "," : "") + info.Entries[i].szDeviceDesc + "=" + std::to_string(info.Entries[i].eDeviceStatus);
    return text;
}

// The kind is a plain DWORD because one case passes 1, which is neither of the two named kinds.
struct Case {
    const char* name;
    DWORD kind;
    DWORD dwMode;
    bool alternate;
    std::vector<Entry> entries;
    const char* rows;
};

TEST(UninstallStatusTable, NamesAndStatusesBeforeAndAfterTheRun)
{
    const DWORD B = DEVICE_INFO_BEFORE_REMOVAL;
    const DWORD A = DEVICE_INFO_AFTER_REMOVAL;
    // In the expected rows 3 is the status before the run; afterwards 6 means removed and 7 still
    // installed. Of the setup statuses, 10, 11 and 12 earn a row, while 8, 9 and 13 do not.
    const std::vector<Case> cases = {
        {"alternate uninstaller, empty list, before", B, 0, true, {}, "Telvoric Suite=3"},
        {"alternate uninstaller, empty list, after", A, 0, true, {}, "Telvoric Suite=6"},
        {"other kinds report only the alternate entry", 1, 0, true,
         {{"Modem", "MODEM", 10, "", true}}, "Telvoric Suite=6"},
        {"only entries on the system count", B, 0, false,
         {{"Unknown", "MEDIA", 8, "", true}, {"Nothing", "MEDIA", 9, "", true}, {"Present", "MEDIA", 10, "", true},
          {"Unplugged", "MEDIA", 11, "", true}, {"Package", "MEDIA", 12, "", true}, {"Demoted", "MEDIA", 13, "", true}},
         "Present=3,Unplugged=3,Package=3"},
        {"same description twice, one removed: one row, removed", A, 0, false,
         {{"Audio", "MEDIA", 10, "", false}, {"AUDIO", "MEDIA", 11, "", true}}, "Audio=6"},
        {"same description twice, none removed", A, 0, false,
         {{"Audio", "MEDIA", 10, "", false}, {"Audio", "MEDIA", 11, "", false}}, "Audio=7"},
        {"a removed entry stays removed when a later one is not", A, 0, false,
         {{"Audio", "MEDIA", 10, "", true}, {"Audio", "MEDIA", 12, "", false}, {"Modem", "MODEM", 10, "", false}},
         "Audio=6,Modem=7"},
        {"a forced friendly name on any entry names every row", B, 0, false,
         {{"Audio", "MEDIA", 10, "", true}, {"Modem", "MODEM", 11, "Telvoric Forced", true},
          {"Dock", "USB", 12, "Later Name", true}},
         "Telvoric Forced=3"},
        {"the forced name's row after the run", A, 0, false,
         {{"Audio", "MEDIA", 10, "", false}, {"Modem", "MODEM", 11, "Telvoric Forced", true}}, "Telvoric Forced=6"},
        {"DCH mode reports MEDIA only", B, UNINSTALL_DCH_MODE, false,
         {{"Modem", "MODEM", 10, "", true}, {"Audio", "media", 10, "", true}, {"Ext", "EXTENSION", 12, "", true}},
         "Audio=3"},
        {"application pseudo entry under the friendly name", A, UNINSTALL_APP_MODE, false,
         {{"Telvoric Audio Console", "", 10, "", true}}, "Telvoric Audio Console=6"},
        {"devices and the alternate entry", B, 0, true,
         {{"Audio", "MEDIA", 10, "", true}}, "Audio=3,Telvoric Suite=3"},
    };
    for (const Case& c : cases) {
        // Fresh parameters for each case keep the mode and the alternate uninstaller flag from
        // leaking into the next one.
        SETUP_PARMS sp;
        sp.dwMode = c.dwMode;
        if (c.alternate) {
            sp.dwSetupConfig |= ALT_UNINSTALLER;
            sp.sAltUninstallerFileParms.csAltUninstallerFriendlyName = "Telvoric Suite";
        }
        DEVICE_DATA_LIST list;
        std::set<std::string> removed;
        for (const Entry& e : c.entries) {
            list.AddTail(Record(e));
            if (e.removed)
                removed.insert("ID_" + e.desc);
        }
        int nTests = 0;
        // Answers by device ID and counts its calls, so the check below can tell whether the
        // removal was asked about at all.
        auto test = [&](const _DEVICE_DATA& d) {
            ++nTests;
            return removed.count(d.csDeviceID.GetString()) ? TRUE : FALSE;
        };
        DEVICE_INSTALL_INFO info;
        // The garbage fill shows that the function sets the count and ends the strings itself; a
        // leftover count would send Rows far past the last entry.
        memset(&info, 0xCC, sizeof info);
        EXPECT_TRUE(FillUninstallStatusTable(c.kind, &info, list, &sp, test)) << c.name;
        EXPECT_EQ(c.rows, Rows(info)) << c.name;
        if (c.kind != A) {
            EXPECT_EQ(0, nTests) << c.name << ": the removal is tested only after the run";
        }
    }
}

// Row i holds "Device i", so "Device 99" takes the last row and "Device 100" is the first name
// without one. The later names and the alternate uninstaller's entry must not add a second log
// line.
TEST(UninstallStatusTable, MoreNamesThanRowsStopAtTheLastRowWithOneLogLine)
{
    testbed::ScopedRunLog log;
    SETUP_PARMS sp;
    sp.dwSetupConfig |= ALT_UNINSTALLER;
    sp.sAltUninstallerFileParms.csAltUninstallerFriendlyName = "Telvoric Suite";
    DEVICE_DATA_LIST list;
    for (int i = 0; i < 130; ++i)
        list.AddTail(Record({"Device " + std::to_string(i), "MEDIA", 10, "", true}));
    // A name already shown further down the list still updates its row when the table is full.
    list.AddTail(Record({"Device 3", "MEDIA", 10, "", true}));
    DEVICE_INSTALL_INFO info;
    memset(&info, 0, sizeof info);
    FillUninstallStatusTable(DEVICE_INFO_AFTER_REMOVAL, &info, list, &sp, [](const _DEVICE_DATA& d) {
        return d.csDeviceDesc.Compare("Device 3") == 0 ? TRUE : FALSE;
    });
    // A fatal check, since the lines below read row 99.
    ASSERT_EQ(DEVICE_STATUS_MAX_ENTRIES, info.dwCnt);
    EXPECT_STREQ("Device 99", info.Entries[99].szDeviceDesc);
    EXPECT_EQ(DEVICE_STATUS_REMOVED, info.Entries[3].eDeviceStatus);
    EXPECT_EQ(DEVICE_STATUS_STILL_INSTALLED, info.Entries[4].eDeviceStatus);
    EXPECT_EQ(1, log.CountContaining("left out from here on"));
    EXPECT_EQ(1, log.CountContaining("left out from here on: Device 100"));
}

TEST(UninstallStatusTable, ANameLongerThanARowIsCutAndStillMakesOneRow)
{
    SETUP_PARMS sp;
    // One character short of the row size leaves room for the terminating null. The endings
    // "first" and "second" lie wholly beyond the cut, so both names become the same text, and
    // comparing them uncut would give two rows.
    const std::string stem(DEVICE_STATUS_DESC_SIZE - 1, 'N');
    DEVICE_DATA_LIST list;
    list.AddTail(Record({stem + "first", "MEDIA", 10, "", false}));
    list.AddTail(Record({stem + "second", "MEDIA", 11, "", false}));
    DEVICE_INSTALL_INFO info;
    // With non-zero bytes behind the cut name, a missing terminator would show up in the
    // comparison with the stem.
    memset(&info, 0xCC, sizeof info);
    FillUninstallStatusTable(DEVICE_INFO_BEFORE_REMOVAL, &info, list, &sp, [](const _DEVICE_DATA&) { return TRUE; });
    ASSERT_EQ(1u, info.dwCnt);
    EXPECT_EQ(stem, info.Entries[0].szDeviceDesc);
}

} // namespace
