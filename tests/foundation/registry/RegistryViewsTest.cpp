// The registry-views table: every key that the 32-bit program and its 64-bit child (SETUP64.EXE, the
// x86_64 build) share is one physical key for both, whichever of them writes and whichever reads.
#include "foundation/registry/RegistryViews.h"

#include "foundation/system/OSVersion.h"
#include "foundation/system/ProcessBitness.h"
#include "testbed/FakeProcessBitness.h"
#include "testbed/RawRegistry.h"
#include "testbed/TestBed.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

const REGSAM kViewBits = KEY_WOW64_64KEY | KEY_WOW64_32KEY;

struct Build {
    const char* pszName;
    bool b32BitOn64Bit;
};
const Build kBuilds[] = {{"the 32-bit program (i686)", true}, {"its 64-bit child (x86_64)", false}};

// The view a build reaches for a key: the table's answer, sent by a process of that build's bitness,
// for which no view flag means its own default view (the 32-bit one under WOW64).
REGSAM ReachedBy(const Build& build, REGSAM (*pfnView)())
{
    testbed::FakeProcessBitness bitness(build.b32BitOn64Bit);
    const REGSAM view = pfnView() & kViewBits;
    if (view != 0)
        return view;
    return Is32BitProcessOn64BitWindows() ? KEY_WOW64_32KEY : KEY_WOW64_64KEY;
}

std::string ViewName(REGSAM view) { return view == KEY_WOW64_64KEY ? "64-bit view" : "32-bit view"; }

} // namespace

TEST(RegistryViews, EveryKeyBothProgramsShareIsOneKeyWhicheverBuildWritesOrReads)
{
    if (!IsOS64Bit())
        GTEST_SKIP() << "32-bit Windows has one registry view";
    const std::string parms = "Software\\Tlvr_Yor_Parms";
    struct Row {
        const char* pszWhat;
        std::string key;
        REGSAM (*pfnView)();
    } rows[] = {
        {"the caller's results (ExitCode, Reboot)", parms, GetParmsResultView},
        {"the saved command line (CmdLine)", parms, GetParmsCmdLineView},
        {"the hand-over values (saved device lists, HWRetVal, UserName, PreInstallPath)", parms, GetParmsHandOverView},
        {"the launcher's values (OriginalPath, OriginalCmdLine)", parms, GetParmsLauncherView},
        {"the saved install record (InstallPath, UninstallPath)", parms, GetSavedInstallRecordView},
        {"the recorded uninstaller (UninstallPath, UninstallCmdline)", parms, GetStoredUninstallerView},
        {"the root's clean-up key", "Software\\Tlvr_Yor_Parms2", GetParmsResultView},
        {"the restart hand-over and the abort request", "SOFTWARE\\TLVR_YOR_MUTEX", GetRebootHandOverView},
        {"the crash clean-up entry (YORCU2)", "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Run",
         GetCrashCleanUpRunView},
        {"the progress record", "Software\\TlvrGYORProgBar", GetProgBarView},
        {"this program's Add/Remove entries", "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall",
         GetAddRemoveEntriesView},
        {"the record of the operation paths", "Software\\YOR", GetRegOpsPathsRecordView},
        {"the co-installer's flags (YORRQIFlags)", "Software\\YORRQIFlags", GetProgramOwnView},
    };
    for (const Row& row : rows) {
        for (const Build& writer : kBuilds) {
            const REGSAM written = ReachedBy(writer, row.pfnView);
            SCOPED_TRACE(std::string(row.pszWhat) + ", written by " + writer.pszName + " in the " + ViewName(written));
            // A key of its own below the shared one: redirection treats it as its parent.
            const bool bHadKey = testbed::RawKeyExists(HKEY_LOCAL_MACHINE, row.key, written);
            const std::string probe = row.key + "\\" + testbed::UniqueName("TlvrViewProbe");
            ASSERT_TRUE(testbed::RawCreateKey(HKEY_LOCAL_MACHINE, probe, written));
            // The key lies in one view only: a match below is no registry key that both views share.
            EXPECT_FALSE(testbed::RawKeyExists(HKEY_LOCAL_MACHINE, probe, testbed::OtherView(written)));
            for (const Build& reader : kBuilds) {
                const REGSAM read = ReachedBy(reader, row.pfnView);
                EXPECT_TRUE(testbed::RawKeyExists(HKEY_LOCAL_MACHINE, probe, read))
                    << reader.pszName << " reads the " << ViewName(read);
            }
            testbed::RawDeleteTree(HKEY_LOCAL_MACHINE, probe, written);
            // A shared key that the probe made goes again while it is empty; never its tree, which
            // another test may have filled meanwhile.
            DWORD dwSubKeys = 0;
            DWORD dwValues = 0;
            if (!bHadKey && testbed::RawCountEntries(HKEY_LOCAL_MACHINE, row.key, written, dwSubKeys, dwValues) &&
                dwSubKeys == 0 && dwValues == 0)
                RegDeleteKeyExA(HKEY_LOCAL_MACHINE, row.key.c_str(), written, 0);
        }
    }
}

// What a process reaches without a key of its own follows the platform query, so that a copy of the
// x86_64 build that takes itself for the 32-bit program reaches the 32-bit view as that program
// does; where setup INI lines land follows the process's real bitness (the system's INF installer
// runs in it), and the 64-bit installer an install is handed over to writes the 64-bit view.
TEST(RegistryViews, TheRunningProgramsViewFollowsThePlatformQueryAndTheLinesFollowTheirWriter)
{
    if (!IsOS64Bit())
        GTEST_SKIP() << "32-bit Windows has one registry view";
    const REGSAM ownLines = sizeof(void*) == 8 ? KEY_WOW64_64KEY : KEY_WOW64_32KEY;
    for (const Build& build : kBuilds) {
        testbed::FakeProcessBitness bitness(build.b32BitOn64Bit);
        const struct {
            const char* pszWhat;
            REGSAM view;
            REGSAM expected;
        } rows[] = {
            {"the running program's view", GetRunningProgramView(),
             build.b32BitOn64Bit ? KEY_WOW64_32KEY : KEY_WOW64_64KEY},
            {"the program files folder's view", GetProgramFilesDirView(),
             build.b32BitOn64Bit ? KEY_WOW64_32KEY : KEY_WOW64_64KEY},
            {"this process's setup INI lines", GetSetupFileLinesView(), ownLines},
            {"the hand-over's setup INI lines", GetHandOverLinesView(), KEY_WOW64_64KEY},
            {"the InstallInf record", GetInstallInfRecordView(), KEY_WOW64_32KEY},
        };
        for (const auto& row : rows) {
            SCOPED_TRACE(std::string(row.pszWhat) + ", " + build.pszName);
            EXPECT_EQ(row.view, row.expected);
            // Where a key written in that view lands: in the expected view only.
            const std::string probe = "SOFTWARE\\TelvoricTest\\" + testbed::UniqueName("TlvrViewProbe");
            ASSERT_TRUE(testbed::RawCreateKey(HKEY_LOCAL_MACHINE, probe, row.view));
            EXPECT_TRUE(testbed::RawKeyExists(HKEY_LOCAL_MACHINE, probe, row.expected));
            EXPECT_FALSE(testbed::RawKeyExists(HKEY_LOCAL_MACHINE, probe, testbed::OtherView(row.expected)));
            testbed::RawDeleteTree(HKEY_LOCAL_MACHINE, probe, row.view);
        }
        const std::vector<REGSAM> lines = GetSetupFileLinesViews();
        EXPECT_EQ(lines.front(), ownLines) << build.pszName << ": this process's lines first";
        EXPECT_EQ(lines.size(), ownLines == KEY_WOW64_64KEY ? 1u : 2u) << build.pszName << ": each view once";
    }
}
