// The preparation of Windows for a driver install: the package folder first among the
// installation sources, the held in-box INF files put back, and the processes the package's INF
// files name ended.
#include "tests/install/engine/EngineFixture.h"

#include "foundation/files/AdminOnlyFolder.h"
#include "foundation/process/ProcessControl.h"
#include "testbed/RawRegistry.h"
#include "testbed/RunLog.h"
#include "testbed/SharedStateLock.h"
#include "testbed/TestBed.h"
#include "testbed/TestPrograms.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using installtest::EngineFixture;
using installtest::InstallationSourcesState;
using installtest::MultiSz;

struct SourceRow {
    const char* pszName;
    // Kept apart from "before", because a value that exists with no data and a value that does not
    // exist are two different cases here.
    bool bPresent;
    std::string before;
    std::string after;
};

// Goes there and back: SetupRegInstallSource puts the folder in front and records it, then
// RemoveRecordedInstallSources takes it out again. With "D:\OTHER" and "C:\PKG\OLD" in the list
// the new folder comes first, and afterwards those two remain in their old order.
TEST(SetupRegInstallSource, ThePackageFolderComesFirstAndIsRecorded)
{
    const SourceRow rows[] = {
        {"absent", false, "", MultiSz({"C:\\PKG\\NEW"})},
        {"present", true, MultiSz({"D:\\OTHER", "C:\\PKG\\OLD"}), MultiSz({"C:\\PKG\\NEW", "D:\\OTHER", "C:\\PKG\\OLD"})},
        {"without its closing zeros", true, MultiSz({"D:\\OTHER"}, false), MultiSz({"C:\\PKG\\NEW", "D:\\OTHER"})},
        {"empty", true, std::string(), MultiSz({"C:\\PKG\\NEW"})},
    };
    // One lock and one saved list for the whole table, put back after the last row.
    InstallationSourcesState state;
    const REGSAM view = InstallationSourcesState::View();
    for (const SourceRow& row : rows) {
        if (row.bPresent)
            ASSERT_TRUE(testbed::RawSetValue(HKEY_LOCAL_MACHINE, WINDOWS_SETUP_KEY, view, INSTALLATION_SOURCES_VALUE,
                                             REG_MULTI_SZ, row.before));
        else
            testbed::RawDeleteValue(HKEY_LOCAL_MACHINE, WINDOWS_SETUP_KEY, view, INSTALLATION_SOURCES_VALUE);
        EngineFixture f;
        f.install.SetupRegInstallSource("C:\\PKG\\NEW");
        DWORD dwType = 0;
        std::string data;
        ASSERT_TRUE(testbed::RawGetValue(HKEY_LOCAL_MACHINE, WINDOWS_SETUP_KEY, view, INSTALLATION_SOURCES_VALUE, dwType,
                                         data))
            << row.pszName;
        // Matters most for the absent row, where the value is newly created and its type is the
        // engine's choice.
        EXPECT_EQ(dwType, (DWORD)REG_MULTI_SZ) << row.pszName;
        EXPECT_EQ(data, row.after) << row.pszName;
        std::string recorded;
        ASSERT_TRUE(testbed::RawGetValue(HKEY_LOCAL_MACHINE, f.Key(), GetParmsHandOverView(), REG_INSTALL_SOURCES_VALUE,
                                         dwType, recorded))
            << row.pszName;
        // The record names the added folder alone. If it held the older entries too, the removal
        // below would take out sources that were there before.
        EXPECT_EQ(recorded, MultiSz({"C:\\PKG\\NEW"})) << row.pszName;
        // The next set-up takes out exactly what was added.
        f.install.RemoveRecordedInstallSources();
        std::string left;
        const bool bLeft = testbed::RawGetValue(HKEY_LOCAL_MACHINE, WINDOWS_SETUP_KEY, view, INSTALLATION_SOURCES_VALUE,
                                                dwType, left);
        // Where the new folder was the sole entry the value must be gone. Otherwise the earlier
        // entries are expected with their closing zeros, also in the row that began without them.
        if (row.after == MultiSz({"C:\\PKG\\NEW"}))
            EXPECT_FALSE(bLeft) << row.pszName;
        else
            EXPECT_EQ(left, row.after.find("OLD") != std::string::npos ? MultiSz({"D:\\OTHER", "C:\\PKG\\OLD"})
                                                                      : MultiSz({"D:\\OTHER"}))
                << row.pszName;
    }
}

// Takes the place of the owner test, so the files written here count as the administrators' own
// whatever account runs the tests.
BOOL TrustAll(LPCSTR)
{
    return TRUE;
}

// The buffer starts zeroed, so a failed call gives an empty string and not stray characters.
std::string WindowsFolder()
{
    char sz[MAX_PATH] = {};
    GetWindowsDirectoryA(sz, MAX_PATH);
    return sz;
}

// The files are put back by building a CPrepareInstall; no method is called. Of three held files
// with the same base name the .inf and .pnf move to the INF folder, and the .exe stays.
TEST(CopyInBuildInfBackToLocation, OnlyPlainInfFilesComeBack)
{
    testbed::SharedStateLock infFolder{"InfFolder"};
    // The previous test function is put back in the last line. The checks in between are EXPECTs,
    // which do not leave the function, so a failed one cannot skip that line or the deletions.
    const TRUSTED_OWNER_TEST pfnPrevious = SetTrustedOwnerTest(TrustAll);
    const std::string holding = WindowsFolder() + "\\TEMP\\YOR_INBUILD_INF";
    const std::string name = testbed::UniqueName("held").substr(0, 16);
    CreateDirectoryA(holding.c_str(), nullptr);
    testbed::WriteTextFile(holding + "\\" + name + ".inf", "[Version]\r\n");
    testbed::WriteTextFile(holding + "\\" + name + ".pnf", "pnf");
    testbed::WriteTextFile(holding + "\\" + name + ".exe", "not an INF");
    {
        CPrepareInstall prepare;
    }
    const std::string inf = WindowsFolder() + "\\INF\\" + name;
    EXPECT_TRUE(testbed::FileExists(inf + ".inf"));
    EXPECT_TRUE(testbed::FileExists(inf + ".pnf"));
    EXPECT_FALSE(testbed::FileExists(inf + ".exe"));
    // Gone from the holding folder, so the file was moved and not just copied.
    EXPECT_FALSE(testbed::FileExists(holding + "\\" + name + ".inf"));
    EXPECT_TRUE(testbed::FileExists(holding + "\\" + name + ".exe")) << "a file of another kind stays where it is";
    // A second object finds nothing more to do.
    {
        CPrepareInstall again;
    }
    EXPECT_TRUE(testbed::FileExists(holding + "\\" + name + ".exe"));
    for (const char* pszExt : {".inf", ".pnf"})
        DeleteFileA((inf + pszExt).c_str());
    DeleteFileA((holding + "\\" + name + ".exe").c_str());
    // Removes the folder only if it is empty; files held there by something else keep it in place.
    RemoveDirectoryA(holding.c_str());
    SetTrustedOwnerTest(pfnPrevious);
}

// The held files are listed under upper-case names.
std::string Upper(std::string text)
{
    // The cast through unsigned char is required: std::toupper is undefined for negative values,
    // which a plain char above 127 can be.
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return char(std::toupper(c)); });
    return text;
}

// Every file name holding "planted", in any case, is taken for one of another owner.
BOOL TrustAllButPlanted(LPCSTR pszPath)
{
    return Upper(pszPath).find("PLANTED") == std::string::npos;
}

// The holding folder is the administrators' own, and one INF file in it is not: that file stays.
TEST(CopyInBuildInfBackToLocation, AFileOfAnotherOwnerStaysWhereItIs)
{
    testbed::SharedStateLock infFolder{"InfFolder"};
    const TRUSTED_OWNER_TEST pfnPrevious = SetTrustedOwnerTest(TrustAllButPlanted);
    const std::string holding = WindowsFolder() + "\\TEMP\\YOR_INBUILD_INF";
    const std::string name = testbed::UniqueName("held").substr(0, 16);
    // Contains "planted", the part TrustAllButPlanted looks for, while the other file has the bare
    // name. The two differ in nothing else that the test controls.
    const std::string planted = name + "planted";
    CreateDirectoryA(holding.c_str(), nullptr);
    testbed::WriteTextFile(holding + "\\" + name + ".inf", "[Version]\r\n");
    testbed::WriteTextFile(holding + "\\" + planted + ".inf", "[Version]\r\n");
    testbed::ScopedRunLog log;
    {
        CPrepareInstall prepare;
    }
    const std::string inf = WindowsFolder() + "\\INF\\";
    EXPECT_TRUE(testbed::FileExists(inf + name + ".inf"));
    EXPECT_FALSE(testbed::FileExists(inf + planted + ".inf")) << "a file of another owner reached the INF folder";
    EXPECT_TRUE(testbed::FileExists(holding + "\\" + planted + ".inf"));
    // The message is searched for as it is written, but the file name in upper case on both sides,
    // because the logged path may differ in case from the one written here.
    bool bLogged = false;
    for (const std::string& text : log.Texts())
        bLogged = bLogged || (text.find("not the administrators' own file, left in place: ") != std::string::npos &&
                              Upper(text).find(Upper(planted + ".inf")) != std::string::npos);
    EXPECT_TRUE(bLogged);
    DeleteFileA((inf + name + ".inf").c_str());
    // Expected to find nothing; it clears the INF folder should the check above have failed.
    DeleteFileA((inf + planted + ".inf").c_str());
    DeleteFileA((holding + "\\" + planted + ".inf").c_str());
    RemoveDirectoryA(holding.c_str());
    SetTrustedOwnerTest(pfnPrevious);
}

// The INF file asks for two processes to be ended: one by its bare file name, the other by a full
// path. The first is ended, while the second is refused and logged.
TEST(KillAnyProcessDefinedInINF, ListedNamesEndAndPathsAreRefused)
{
    testbed::ScratchFolder folder("kill");
    // A name unique to this run, since the kill list goes by program name and could otherwise
    // reach another process.
    const std::string victimName = testbed::UniqueProgramName("KV") + ".exe";
    const std::string victim = folder / victimName;
    ASSERT_TRUE(testbed::CopyTestProgram("Victim.exe", victim));
    testbed::RunningProgram running;
    // The program must be running before the call; if it had not started, the exit code below
    // would prove nothing.
    ASSERT_TRUE(running.Start(victim));
    const std::string key = "\"SOFTWARE\\Telvoric\\INSTALLCONTROL\\KILLAPPSLIST\"";
    testbed::WriteTextFile(folder / "tlvr.inf",
                           "[Version]\r\nSignature=\"$Windows NT$\"\r\nClass=Media\r\n"
                           "[Manufacturer]\r\n%Mfg%=Models\r\n[Models]\r\n%Dev%=Tlvr,TLVRBUS\\VEN_7E2D&DEV_4B11\r\n"
                           "[Tlvr]\r\nAddReg=Kill\r\n[Kill]\r\nHKLM," + key + ",\"1\",," + victimName + "\r\n"
                           "HKLM," + key + ",\"2\",,\"C:\\windows\\system32\\lsass.exe\"\r\n"  // text, no folder
                           "[Strings]\r\nMfg=\"Telvoric\"\r\nDev=\"Telvoric test device\"\r\n");
    EngineFixture f;
    _INSTALL_PATH_DATA location;
    location.csPath = (folder.Path() + "\\").c_str();
    f.install.m_kInstallPathList.AddTail(location);
    testbed::ScopedRunLog log;
    f.install.KillAnyProcessDefinedInINF(&f.install.m_kInstallPathList);
    // The exit code tells a process ended by the engine from one that finished by itself. The wait
    // is bounded at ten seconds.
    EXPECT_EQ(running.WaitForExit(10000), (long)KILLED_PROCESS_EXIT_CODE) << "the listed program was ended";
    EXPECT_TRUE(log.Contains("kill-list entry refused: C:\\windows\\system32\\lsass.exe"));  // text, no folder
}

} // namespace
