// The engine as the progress dialog's worker and the silent run reach it: the package modes without
// an archive reader report failure, never success, and the queries answer.
#include "tests/install/engine/EngineFixture.h"

#include "testbed/RunLog.h"

#include <gtest/gtest.h>

#include <functional>

namespace {

using installtest::EngineFixture;

// The member name also builds the expected log line, so it must match the name the engine logs.
// The call takes the interface pointer, as the engine's users do.
struct EntryRow {
    const char* pszMember;
    std::function<BOOL(IInstallEngine*, SETUP_PARMS*)> call;
};

// Returning FALSE is not enough: each mode must also log that nothing was done. One engine serves
// both rows, so the first refusal must not stop the second mode from answering.
TEST(InstallEntryPoints, PackageModesWithoutAnArchiveReaderReportFailure)
{
    const EntryRow rows[] = {
        {"SelfExtractCreateMode", [](IInstallEngine* e, SETUP_PARMS* p) { return e->SelfExtractCreateMode(p); }},
        {"SelfExtractExtractMode", [](IInstallEngine* e, SETUP_PARMS* p) { return e->SelfExtractExtractMode(p); }},
    };
    EngineFixture f;
    IInstallEngine* pEngine = &f.install;
    for (const EntryRow& row : rows) {
        testbed::ScopedRunLog log;
        EXPECT_FALSE(row.call(pEngine, &f.sp)) << row.pszMember;
        EXPECT_TRUE(log.Contains(std::string("CInstall::") + row.pszMember +
                                 " : the package archive reader could not be made, nothing done"))
            << row.pszMember;
    }
}

TEST(InstallEntryPoints, TheQueriesAnswerThroughTheInterface)
{
    EngineFixture f;
    IInstallEngine* pEngine = &f.install;
    // The record is put straight into the engine's list, so the count of 1 below comes from it
    // without any device search.
    f.install.m_kDeviceDataList.AddTail(installtest::SampleDevice("A1"));
    DEVICE_INSTALL_INFO info;
    pEngine->GetInstallInfo(DEVICE_INFO_BEFORE_INSTALL, &info);
    EXPECT_EQ(info.dwCnt, 1u);
    CString csID;
    EXPECT_TRUE(pEngine->GetPluggedInDeviceDeviceID(csID));
    EXPECT_EQ(pEngine->ReadRegHWRetVal(), 0u);
}

} // namespace
