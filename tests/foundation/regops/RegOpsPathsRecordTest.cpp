// The record both engines share: a package's root as it is run and recorded, which roots and
// identifiers are refused, and the record written where the uninstall reads it.
#include "foundation/regops/RegOpsPathsRecord.h"

#include "foundation/registry/RegistryViews.h"
#include "testbed/RawRegistry.h"
#include "testbed/RunLog.h"
#include "testbed/TestBed.h"

#include <gtest/gtest.h>

#include <string>

TEST(RegOpsPathsRecord, APackageRootIsUpperCasedBelowSoftwareAndRefusedOutsideTheProductKeys)
{
    struct Row {
        std::string value;
        const char* path;
        BOOL bRunnable;
    } rows[] = {
        {"Pkg\\Ops", "Software\\PKG\\OPS", TRUE},
        {"SOFTWARE\\Pkg\\Ops", "SOFTWARE\\PKG\\OPS", TRUE},
        {"software\\Pkg", "SOFTWARE\\PKG", TRUE},
        // Only the whole first part counts as "SOFTWARE".
        {"SoftwareX\\Ops", "Software\\SOFTWAREX\\OPS", TRUE},
        {"YOR", "Software\\YOR", FALSE},
        {"Telvoric\\", "Software\\TELVORIC\\", FALSE},
        {"Microsoft\\Windows", "Software\\MICROSOFT\\WINDOWS", FALSE},
        {"Classes\\CLSID", "Software\\CLASSES\\CLSID", FALSE},
        {"Pkg\\\\Ops", "Software\\PKG\\\\OPS", FALSE},
        {"", "Software\\", FALSE},
    };
    for (const Row& row : rows) {
        const CString csPath = RegOpsPathFromPackageValue(row.value.c_str());
        EXPECT_STREQ(row.path, csPath.GetString()) << row.value;
        EXPECT_EQ(row.bRunnable, IsRunnableRegOpsPath(csPath)) << row.value;
    }
    // A root that fits a pass only when cut is refused.
    const std::string fits = "Software\\PKG\\" + std::string(259 - 13, 'K');
    EXPECT_TRUE(IsRunnableRegOpsPath(fits.c_str()));
    EXPECT_FALSE(IsRunnableRegOpsPath((fits + "K").c_str()));
}

TEST(RegOpsPathsRecord, TheRecordIsWrittenOnlyForAnIdentifierOfItsOwn)
{
    struct Row {
        const char* id;
        bool bUnique;  // a name of this test's own is made from it
        BOOL bWritten;
    } rows[] = {
        {"VEN_7E2D&DEV_0001", true, TRUE},
        {"", false, FALSE},
        {"\\", false, FALSE},
        {"A\\\\B", false, FALSE},
    };
    testbed::ScratchRegKey root;
    const CString csPath = ("Software\\" + root.SubKey().substr(9)).c_str();
    for (const Row& row : rows) {
        const std::string id = row.bUnique ? testbed::UniqueName(row.id) : std::string(row.id);
        testbed::ScopedRunLog log;
        EXPECT_EQ(row.bWritten, WriteRegOpsPathsRecord(id.c_str(), csPath)) << id;
        std::string data;
        EXPECT_EQ(row.bWritten != FALSE,
                  testbed::RawGetString(HKEY_LOCAL_MACHINE, RegOpsPathsRecordKey(id.c_str()).GetString(),
                                        GetRegOpsPathsRecordView(), csPath.GetString(), data))
            << id;
        if (row.bWritten) {
            EXPECT_EQ(std::string(csPath.GetString()), data);
            testbed::RawDeleteTree(HKEY_LOCAL_MACHINE, "Software\\YOR\\" + id, GetRegOpsPathsRecordView());
        } else {
            EXPECT_TRUE(log.Contains("names no record key of its own")) << id;
        }
    }
    EXPECT_FALSE(testbed::RawKeyExists(HKEY_LOCAL_MACHINE, "Software\\YOR\\RegOpsPaths", GetRegOpsPathsRecordView()));
    // A refused root is not written for a good identifier either.
    const std::string id = testbed::UniqueName("VEN_7E2D&DEV_0002");
    EXPECT_FALSE(WriteRegOpsPathsRecord(id.c_str(), "SOFTWARE\\YOR"));
    EXPECT_FALSE(testbed::RawKeyExists(HKEY_LOCAL_MACHINE, "Software\\YOR\\" + id, GetRegOpsPathsRecordView()));
}
