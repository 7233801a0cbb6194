// The update-package log's header and version summary at the end of the device collection: the
// installed and the package's driver versions compared part by part.
#include "tests/install/engine/EngineFixture.h"

#include "foundation/log/Logger.h"
#include "testbed/RawRegistry.h"
#include "testbed/RunLog.h"

#include <gtest/gtest.h>

#include <stdio.h>

#include <string>
#include <vector>

namespace {

using installtest::EngineFixture;
using installtest::SampleDevice;

// Drives StartUpdatePackageLog once per row and reads the written log back by line position. Each
// row supplies a device count and two four-part versions. The test stores a command line in the
// registry, points the engine at a log file in a scratch folder, flushes the logger and compares
// the lines. Seven lines come first in every row; four more follow when a verdict is expected.
struct SummaryRow {
    const char* pszName;
    int nDevices;
    DWORD adwInstalled[4];
    DWORD adwPackage[4];
    const char* pszVerdict; // nullptr: no summary
};

TEST(StartUpdatePackageLog, TheHeaderAndTheVersionSummary)
{
    const SummaryRow rows[] = {
        {"the same", 1, {1, 2, 3, 4}, {1, 2, 3, 4}, "is the same as the currently installed version."},
        {"newer", 1, {1, 2, 3, 4}, {1, 2, 4, 0}, "is newer than the currently installed version."},
        {"a four-digit build of the installed driver", 1, {6, 0, 1, 8855}, {6, 0, 2, 100},
         "is newer than the currently installed version."},
        {"older", 1, {1, 2, 4, 0}, {1, 2, 3, 4}, "is older than the currently installed version."},
        {"a minor part of 1000 does not spill into the next part", 1, {1, 1000, 0, 0}, {2, 0, 0, 0},
         "is newer than the currently installed version."},
        {"two devices: no summary", 2, {1, 2, 3, 4}, {1, 2, 3, 4}, nullptr},
    };
    for (const SummaryRow& row : rows) {
        // A new folder and fixture per row keep an earlier row's lines out of the fixed indexes
        // and exact counts below.
        testbed::ScratchFolder folder("mup");
        EngineFixture f;
        ASSERT_TRUE(testbed::RawSetValue(HKEY_LOCAL_MACHINE, f.Key(), GetParmsLauncherView(), "OriginalPath", REG_SZ,
                                         "C:\\Pkgs\\Audio_Pkg.exe"));
        ASSERT_TRUE(testbed::RawSetValue(HKEY_LOCAL_MACHINE, f.Key(), GetParmsLauncherView(), "OriginalCmdLine", REG_SZ,
                                         "-S -MUP -PRODCODE=TVTEST -CBIS -V LOGFILE=X"));
        f.sp.dwMode = INSTALL_MODE | MUP_MODE;
        const std::string logPath = folder / "logs\\update.log";
        f.sp.csMUPLogFile = logPath.c_str();
        DEVICE_DATA_LIST devices;
        for (int n = 0; n < row.nDevices; ++n) {
            _DEVICE_DATA d = SampleDevice("M" + std::to_string(n));
            for (int i = 0; i < 4; ++i) {
                d.CurrentDriverVer.dwVersion[i] = row.adwInstalled[i];
                d.DriverVer.dwVersion[i] = row.adwPackage[i];
            }
            devices.AddTail(d);
        }
        f.install.StartUpdatePackageLog(&devices, &f.sp);
        // The file is read straight afterwards, so buffered lines have to reach it first.
        GetUpdateLogger()->Flush(TRUE);
        std::vector<std::string> texts;
        for (const std::string& line : testbed::ReadLogLines(logPath))
            texts.push_back(testbed::LogText(line));
        // Guards the indexes 0 to 6; a failure here ends the whole test, so later rows do not run.
        ASSERT_GE(texts.size(), 7u) << row.pszName;
        EXPECT_EQ(texts[0], "===============> Update Package application started <===============") << row.pszName;
        // The folder of OriginalPath is gone, and so are -MUP, -PRODCODE and -CBIS; the other
        // switches keep their order.
        EXPECT_EQ(texts[1], "Command: Audio_Pkg.exe -S -V LOGFILE=X") << row.pszName;
        // Only the prefix is compared, since the rest varies by run.
        EXPECT_EQ(texts[2].find("Date: "), 0u) << row.pszName;
        EXPECT_EQ(texts[4].find("User: "), 0u) << row.pszName;
        EXPECT_EQ(texts[5], "Collecting inventory...") << row.pszName;
        EXPECT_EQ(texts[6], "Running validation...") << row.pszName;
        if (row.pszVerdict == nullptr) {
            // An exact count proves that nothing follows the header.
            EXPECT_EQ(texts.size(), 7u) << row.pszName;
            continue;
        }
        ASSERT_EQ(texts.size(), 11u) << row.pszName;
        EXPECT_EQ(texts[7], std::string("The version of this Update Package ") + row.pszVerdict) << row.pszName;
        EXPECT_EQ(texts[8], "Software application name: Windows driver for " + std::string(devices.GetHead().csDeviceDesc.GetString()))
            << row.pszName;
        // The longest text fits: 19 characters of label, four parts of up to 10 digits, three dots
        // and the terminator make 63.
        char szInstalled[64];
        char szPackage[64];
        snprintf(szInstalled, sizeof szInstalled, "Installed version: %lu.%lu.%lu.%lu", row.adwInstalled[0],
                 row.adwInstalled[1], row.adwInstalled[2], row.adwInstalled[3]);
        snprintf(szPackage, sizeof szPackage, "Package version: %lu.%lu.%lu.%lu", row.adwPackage[0], row.adwPackage[1],
                 row.adwPackage[2], row.adwPackage[3]);
        EXPECT_EQ(texts[9], szInstalled) << row.pszName;
        EXPECT_EQ(texts[10], szPackage) << row.pszName;
    }
}

} // namespace
