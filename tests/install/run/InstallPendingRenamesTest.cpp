// The files of a driver about to be installed, taken off the system's restart-time deletions. The
// test writes "PendingFileRenameOperations", so it runs in the restart prefix (tests/CMakeLists.txt)
// and skips itself elsewhere.
#include "tests/install/engine/EngineFixture.h"

#include "foundation/files/FileOperationCodes.h"
#include "foundation/files/PendingFileRenames.h"
#include "testbed/PendingRenamesValue.h"
#include "testbed/RawRegistry.h"
#include "testbed/RunLog.h"
#include "testbed/TestPrograms.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Writes three pending renames into the registry, runs ResetDeleteOnRebootList for one INF and
// device ID, and compares the whole stored list afterwards. The expected list lacks the driver's
// deletion only when the INF exists and names the device; otherwise it is unchanged. The value
// belongs to the whole system, so each row sets it anew and deletes it at its end.
const char* const RESTART_PREFIX = "win64-win10.reboot";

const char kHardwareId[] = "TLVRBUS\\VEN_7E2D&DEV_0001";

struct PendingRow {
    const char* pszName;
    const char* pszDeviceId;
    bool bInfPresent;
    bool bTakenOff;
};

TEST(InstallPendingRenames, TheDevicesFilesLeaveTheListOtherPairsStay)
{
    if (!testbed::RunsInPrefix(RESTART_PREFIX))
        GTEST_SKIP() << "runs only in the prefix " << RESTART_PREFIX;
    const PendingRow rows[] = {
        {"the device's INF", kHardwareId, true, true},
        {"another device", "TLVRBUS\\VEN_7E2D&DEV_0099", true, false},
        {"no INF", kHardwareId, false, false},
    };
    for (const PendingRow& row : rows) {
        testbed::ScratchFolder source("isrc");
        testbed::ScratchFolder target("idst");
        // The hardware ID leads through [Models], Inst and Copy.Files to tlvra.sys, the one file
        // the INF copies. DestinationDirs points to the scratch folder while the pending path lies
        // under drivers, so the two agree in file name and not in folder.
        std::string body = std::string("[Version]\r\nSignature=\"$Windows NT$\"\r\nClass=Media\r\nProvider=Telvoric\r\n") +
                           "[Manufacturer]\r\nTelvoric=Models\r\n[Models]\r\n\"Telvoric Audio\"=Inst," + kHardwareId +
                           "\r\n[Inst]\r\nCopyFiles=Copy.Files\r\n[SourceDisksNames]\r\n1 = \"Disk\",,,\r\n"
                           "[SourceDisksFiles]\r\ntlvra.sys = 1\r\n[DestinationDirs]\r\nDefaultDestDir = -1," +
                           target.Path() + "\r\n[Copy.Files]\r\ntlvra.sys\r\n";
        const std::string inf = source / "tlvr.inf";
        if (row.bInfPresent) {
            ASSERT_TRUE(testbed::WriteTextFile(inf, body)) << row.pszName;
        }
        const std::wstring drivers = L"\\??\\C:\\windows\\system32\\drivers\\";  // text, no folder
        // Both pairs must survive: the first concerns another file, the second has the driver's
        // file name but is a move to another place, not a deletion.
        const std::vector<std::pair<std::wstring, std::wstring>> others = {
            {drivers + L"other.sys", L""}, {drivers + L"tlvra.sys", L"\\??\\C:\\elsewhere\\tlvra.sys"}};
        std::vector<std::pair<std::wstring, std::wstring>> pending = others;
        // The deletion goes between the two others and is in capitals, so the match has to ignore
        // case and the removal has to close the gap without disturbing either neighbour.
        pending.insert(pending.begin() + 1, {drivers + L"TLVRA.SYS", L""});
        ASSERT_TRUE(testbed::SetPendingRenames(testbed::PendingRenamesImage(pending))) << row.pszName;

        testbed::ScopedRunLog log;
        installtest::EngineFixture f;
        f.install.ResetDeleteOnRebootList(inf.c_str(), row.pszDeviceId);
        EXPECT_EQ(testbed::GetPendingRenames(), testbed::PendingRenamesImage(row.bTakenOff ? others : pending)) << row.pszName;
        EXPECT_TRUE(log.Contains(std::string("csINFFileNamePath = ") + inf)) << row.pszName;
        testbed::RawDeleteValue(HKEY_LOCAL_MACHINE, PENDING_RENAMES_KEY, 0, PENDING_RENAMES_VALUE);
    }
}

} // namespace
