// CYORDLL: the helper library loaded from a folder by full path (the stand-ins of testbed/yordll
// under the names the program loads, in folders taken for an administrators-only tree), and the presence test of hardware IDs over devices made
// through Wine's real SetupAPI.
#include "device/CYORDLL.h"

#include "foundation/setup/SetupBits.h"
#include "testbed/AdminOnlyStandIn.h"
#include "testbed/DeviceFixture.h"
#include "testbed/FakeDeviceApi.h"
#include "testbed/RunLog.h"
#include "testbed/TestBed.h"
#include "testbed/TestInCopy.h"
#include "testbed/TestPrograms.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

namespace {

bool IsOS64BitHere()
{
    // Asks for the native processor because GetSystemInfo describes a 32-bit process on 64-bit
    // Windows as running on x86, which would pick the wrong library name.
    SYSTEM_INFO info{};
    GetNativeSystemInfo(&info);
    return info.wProcessorArchitecture == PROCESSOR_ARCHITECTURE_AMD64;
}

// The library's name the program looks for on this Windows, and the other one.
std::string OwnName() { return IsOS64BitHere() ? "YORDLL64.DLL" : "YORDLL.DLL"; }
std::string OtherName() { return IsOS64BitHere() ? "YORDLL.DLL" : "YORDLL64.DLL"; }

bool PlaceLibrary(const std::string& variant, const std::string& folder, const std::string& name)
{
    CreateDirectoryA(folder.c_str(), nullptr);
    return CopyFileA(testbed::TestProgramPath(variant).c_str(), (folder + "\\" + name).c_str(), FALSE) != FALSE;
}

// A subsystem number no other test uses, so that only this test's devices can match.
std::string UniqueSubsys()
{
    // The counter separates calls made within the same tick: 7919 is 1EEF in hex for the first
    // call and 15838 is 3DDE for the second. The result has eight upper-case digits, which matters
    // to the case-sensitive comparisons in the hardware tests.
    static unsigned counter = 0;
    char sz[16];
    std::snprintf(sz, sizeof sz, "%08lX",
                  static_cast<unsigned long>((GetCurrentProcessId() << 16) ^ (GetTickCount() & 0xFFFF) ^ (++counter * 7919)));
    return sz;
}

// The engine's re-enumeration as a test sees it: counted, with what it was asked.
struct RescanProbe {
    // Static so that it fits a plain function pointer; the probe itself travels as the context
    // that Table puts beside it.
    static BOOL Call(void* pContext, BOOL bClosePNPWindow)
    {
        RescanProbe* self = static_cast<RescanProbe*>(pContext);
        ++self->calls;
        self->lastClose = bClosePNPWindow;
        return TRUE;
    }
    // The table holds this probe's address, so the probe must outlive the CYORDLL it is given to.
    YORDLL_ENGINE_CALLS Table() { return {&RescanProbe::Call, this}; }
    int calls = 0;
    BOOL lastClose = FALSE;
};

} // namespace

// An answer of 0 can mean no library or a library without the export, so the rows check IsLoaded
// as well. The "noexport" row is the one that tells the two apart: loaded, yet answering 0.
TEST(CYORDLLLibrary, TheLibraryOfThisWindowsIsLoadedFromTheFolderByFullPathOnly)
{
    testbed::ScratchFolder scratch("yordll");
    testbed::AdminOnlyStandIn adminOnly(scratch.Path());
    const std::string own = scratch / "own";
    const std::string other = scratch / "other";
    const std::string noExport = scratch / "noexport";
    ASSERT_TRUE(PlaceLibrary("StandInYORDLL.dll", own, OwnName()));
    ASSERT_TRUE(PlaceLibrary("StandInYORDLL.dll", other, OtherName()));
    ASSERT_TRUE(PlaceLibrary("StandInYORDLLNoExport.dll", noExport, OwnName()));
    ASSERT_TRUE(PlaceLibrary("StandInYORDLL.dll", scratch / "relative", OwnName()));
    char szOldDir[MAX_PATH];
    GetCurrentDirectoryA(MAX_PATH, szOldDir);
    // From here "relative" names a folder that holds a proper copy of the library, so its row
    // fails because the path is not a full one and not because the file is missing.
    ASSERT_TRUE(SetCurrentDirectoryA(scratch.Path().c_str()));
    struct Row {
        const char* what;
        std::string folder;
        bool loaded;
        int answer;
    } rows[] = {
        {"folder with its backslash", own + "\\", true, 2},
        {"folder without it", own, true, 2},
        {"only the other Windows' library", other, false, 0},
        {"library without the export", noExport, true, 0},
        {"missing folder", scratch / "missing", false, 0},
        {"relative folder", "relative", false, 0},
        {"current folder", ".\\", false, 0},
    };
    for (const Row& row : rows) {
        testbed::ScopedRunLog log;
        // A new object for each row, since a library once loaded would stay and answer for the
        // folders after it.
        CYORDLL yordll;
        EXPECT_EQ(yordll.IsTlvrACLinkDevice("PCI\\VEN_7E2D&DEV_1002&SUBSYS_00000000", row.folder.c_str()), row.answer)
            << row.what;
        EXPECT_EQ(yordll.IsLoaded() != FALSE, row.loaded) << row.what;
        EXPECT_TRUE(log.Contains("CYORDLL :: IsTlvrACLinkDevice : dwRetVal = " + std::to_string(row.answer))) << row.what;
    }
    // Windows does not remove a directory that is a process's current one, so the old one is
    // restored before the scratch folder goes.
    SetCurrentDirectoryA(szOldDir);
}

TEST(CYORDLLLibrary, TheExportsAnswerIsHandedBackForTheDeviceId)
{
    testbed::ScratchFolder scratch("yordllanswer");
    testbed::AdminOnlyStandIn adminOnly(scratch.Path());
    ASSERT_TRUE(PlaceLibrary("StandInYORDLL.dll", scratch.Path(), OwnName()));
    // The number comes back as the export gave it, including 255, and the ID may end before its
    // SUBSYS part. The first row loads the library and the later ones are answered through the
    // same object.
    struct Row {
        const char* deviceId;
        int answer;
    } rows[] = {
        {"PCI\\VEN_7E2D&DEV_1001&SUBSYS_00000000", YORDLL_AC_LINK_XJM},
        {"PCI\\VEN_7E2D&DEV_1002", YORDLL_AC_LINK_ZPM},
        {"PCI\\VEN_7E2D&DEV_10FF", 255},
        {"PCI\\VEN_7E2D&DEV_5045", YORDLL_AC_LINK_NONE},
    };
    CYORDLL yordll;
    for (const Row& row : rows)
        EXPECT_EQ(yordll.IsTlvrACLinkDevice(row.deviceId, scratch.Path().c_str()), row.answer) << row.deviceId;
}

TEST(CYORDLLLibrary, ALoadedLibraryStaysAndAFailedLoadIsTriedAgain)
{
    testbed::ScratchFolder scratch("yordllagain");
    testbed::AdminOnlyStandIn adminOnly(scratch.Path());
    testbed::ScopedRunLog log;
    CYORDLL yordll;

    // The folder is still empty, so this load fails; the object must not remember the failure, or
    // the second call below could not succeed.
    yordll.Initialize(scratch.Path().c_str());
    EXPECT_FALSE(yordll.IsLoaded());
    ASSERT_TRUE(PlaceLibrary("StandInYORDLL.dll", scratch.Path(), OwnName()));
    yordll.Initialize(scratch.Path().c_str());
    EXPECT_TRUE(yordll.IsLoaded());
    // This folder does not exist, so a fresh attempt to load from it would fail; the library
    // already held has to survive the call.
    yordll.Initialize((scratch / "elsewhere").c_str());
    EXPECT_TRUE(yordll.IsLoaded());

    int entries = 0;
    // Counts the entry lines: one from the failed call, one from the successful call and none from
    // the third, which makes 2.
    for (const std::string& text : log.Texts())
        entries += text.find("ENTRY: CYORDLL :: Initialize") != std::string::npos ? 1 : 0;
    EXPECT_EQ(entries, 2) << "the third call finds the library loaded and does nothing";
}

// The program's folder is that of a copy of this test program in a scratch folder (the build folder
// may lie below a mount point, a reparse point on the way that the loader refuses); the copy runs
// CYORDLLLibraryInCopy below.
TEST(CYORDLLLibrary, WithoutAFolderTheProgramsOwnFolderIsUsed)
{
    testbed::ScratchFolder folder("yordllown");
    std::string output;
    // The test is named in full with its DISABLED_ prefix, and what the copy printed is shown if
    // it fails.
    EXPECT_TRUE(testbed::RunTestInCopy(folder.Path(), "YORDLLCopy.exe",
                                       "CYORDLLLibraryInCopy.DISABLED_WithoutAFolderTheProgramsOwnFolderIsUsed", output))
        << output;
    testbed::RemoveTreeWhenFree(folder.Path());
}

// The DISABLED_ prefix keeps the ordinary run from executing this in the build folder; the copy
// started by the test above is asked for it by name.
TEST(CYORDLLLibraryInCopy, DISABLED_WithoutAFolderTheProgramsOwnFolderIsUsed)
{
    const std::string placed = testbed::ExeFolder() + "\\" + OwnName();
    // A library already lying here would make the result say nothing about the one placed next.
    ASSERT_FALSE(testbed::FileExists(placed)) << "left over from an earlier run";
    ASSERT_TRUE(PlaceLibrary("StandInYORDLL.dll", testbed::ExeFolder(), OwnName()));
    {
        // The block ends the object's life before the deletion below. Windows refuses to delete a
        // DLL that is still mapped, so a successful deletion shows that the destructor let go of
        // it.
        testbed::AdminOnlyStandIn adminOnly(testbed::ExeFolder());
        testbed::ScopedRunLog log;
        CYORDLL yordll;
        EXPECT_EQ(yordll.IsTlvrACLinkDevice("PCI\\VEN_7E2D&DEV_1001", nullptr), YORDLL_AC_LINK_XJM);
        EXPECT_TRUE(log.Contains("szYORDLL = " + placed));
    }
    EXPECT_TRUE(DeleteFileA(placed.c_str())) << "the library is freed with the object";
}

TEST(CYORDLLHardware, AHardwareIdMatchesWhenItContainsTheDeviceId)
{
    const std::string subsys = UniqueSubsys();
    const std::string second = UniqueSubsys();
    testbed::DeviceFixture fixture;
    ASSERT_FALSE(fixture.Add({"PCI\\VEN_7E2D&DEV_5045&SUBSYS_" + subsys}).empty());
    // The ID to be found is the second of this device and in lower case, so a match must look past
    // the first ID and must not depend on how the device spells it.
    ASSERT_FALSE(fixture.Add({"HDAUDIO\\FUNC_01&VEN_7E2D&DEV_0001", "hdaudio\\func_01&ven_7e2d&dev_5046&subsys_" + second})
                     .empty());
    // The device's ID is compared in upper case. TestIfDMHardwareExists takes the searched text as
    // it stands, so "ven_7e2d&dev_5045" misses there, while TestIfHardwareExists finds it. The
    // text must lie within one single ID: DEV_5045 with the second device's number matches
    // neither. An empty text, though contained in any string, counts as not found.
    struct Row {
        std::string deviceId;
        BOOL dm;         // TestIfDMHardwareExists
        BOOL anyCase;    // TestIfHardwareExists
    } rows[] = {
        {"VEN_7E2D&DEV_5045&SUBSYS_" + subsys, TRUE, TRUE},
        {"PCI\\VEN_7E2D&DEV_5045&SUBSYS_" + subsys, TRUE, TRUE},
        {"ven_7e2d&dev_5045&subsys_" + subsys, FALSE, TRUE},
        {"DEV_5046&SUBSYS_" + second, TRUE, TRUE},
        {"VEN_7E2D&DEV_5045&SUBSYS_" + second, FALSE, FALSE},
        {"", FALSE, FALSE},
    };
    CYORDLL yordll;
    for (const Row& row : rows) {
        EXPECT_EQ(yordll.TestIfDMHardwareExists(row.deviceId.c_str()), row.dm) << "row \"" << row.deviceId << "\"";
        EXPECT_EQ(yordll.TestIfHardwareExists(row.deviceId.c_str(), static_cast<DWORD>(NO_DEVICE_RESCAN), 0),
                  row.anyCase)
            << "row \"" << row.deviceId << "\"";
    }
    // The first instance is the DEV_5045 device. The same object found it in the rows above, so a
    // miss now shows that the devices are looked up anew and not remembered.
    const std::string id = fixture.InstanceIds().front();
    ASSERT_TRUE(fixture.Remove(id));
    EXPECT_FALSE(yordll.TestIfDMHardwareExists(("VEN_7E2D&DEV_5045&SUBSYS_" + subsys).c_str()))
        << "a removed device is no longer present";
}

TEST(CYORDLLHardware, AMatchIsLoggedWithTheHardwareIdThatMatched)
{
    const std::string subsys = UniqueSubsys();
    testbed::DeviceFixture fixture;
    // Registered in lower case, while the log line expected below has the ID in upper case and
    // whole, with the "PCI\VEN_7E2D&" that the searched text lacks.
    ASSERT_FALSE(fixture.Add({"pci\\ven_7e2d&dev_5045&subsys_" + subsys}).empty());
    testbed::ScopedRunLog log;

    EXPECT_TRUE(CYORDLL().TestIfDMHardwareExists(("DEV_5045&SUBSYS_" + subsys).c_str()));
    EXPECT_FALSE(CYORDLL().TestIfDMHardwareExists("DEV_5045&SUBSYS_NOTHERE"));

    EXPECT_TRUE(log.Contains("Found Match : csHardwareID = PCI\\VEN_7E2D&DEV_5045&SUBSYS_" + subsys + "!!"));
    EXPECT_TRUE(log.Contains("CYORDLL :: TestIfDMHardwareExists : bRetVal=1"));
    EXPECT_FALSE(log.Contains("NOTHERE")) << "a miss writes nothing";
}

TEST(CYORDLLHardware, TheFirstTestOfAnObjectReenumeratesOnceUnlessSwitchedOff)
{
    // Each row asks twice with a new object. With 0 the first call re-enumerates and the second
    // does not, giving 1; with NO_DEVICE_RESCAN neither does, giving 0.
    struct Row {
        const char* what;
        DWORD dwSetupConfig;
        int calls;
    } rows[] = {
        {"rescan allowed", 0, 1},
        {"NO_DEVICE_RESCAN", static_cast<DWORD>(NO_DEVICE_RESCAN), 0},
    };
    for (const Row& row : rows) {
        RescanProbe probe;
        CYORDLL yordll;
        // The table must be set before the first test, because that is the call that
        // re-enumerates.
        yordll.SetEngineCalls(probe.Table());
        // No device has this ID and the answer is ignored; the calls are made for the probe's
        // count.
        yordll.TestIfHardwareExists("VEN_7E2D&DEV_NONE", row.dwSetupConfig, 0);
        yordll.TestIfHardwareExists("VEN_7E2D&DEV_NONE", row.dwSetupConfig, 0);
        EXPECT_EQ(probe.calls, row.calls) << row.what;
        if (row.calls != 0) {
            EXPECT_TRUE(probe.lastClose) << "the Found New Hardware window is closed meanwhile";
        }
    }
}

TEST(CYORDLLHardware, WithoutTheEngineTheRescanIsLoggedAsNothingDone)
{
    const std::string subsys = UniqueSubsys();
    testbed::DeviceFixture fixture;
    ASSERT_FALSE(fixture.Add({"PCI\\VEN_7E2D&DEV_5045&SUBSYS_" + subsys}).empty());
    testbed::ScopedRunLog log;
    CYORDLL yordll;

    // No engine table is set and 0 allows the rescan, so the object has nothing to call. The
    // search goes on regardless and still finds the device.
    EXPECT_TRUE(yordll.TestIfHardwareExists(("VEN_7E2D&DEV_5045&SUBSYS_" + subsys).c_str(), 0, 0));

    EXPECT_TRUE(log.Contains("CInstall2KWA5 :: DoWA : not available here, nothing done"));
    EXPECT_TRUE(log.Contains("CInstall2KWA5 :: DoWA : bRetVal = 0"));
}

TEST(CYORDLLHardware, AnyHardwareGivesTheFirstPresentIdInListOrder)
{
    const std::string a = UniqueSubsys();
    const std::string b = UniqueSubsys();
    testbed::DeviceFixture fixture;
    ASSERT_FALSE(fixture.Add({"PCI\\VEN_7E2D&DEV_5045&SUBSYS_" + a}).empty());
    ASSERT_FALSE(fixture.Add({"PCI\\VEN_7E2D&DEV_5046&SUBSYS_" + b}).empty());
    // The first text matches no device; the second and third both do. The DEV_5045 device was made
    // first, so getting DEV_5046 shows that the list's order decides and not the order of the
    // devices.
    CStringList ids;
    ids.AddTail("VEN_7E2D&DEV_5047&SUBSYS_ABSENT00");
    ids.AddTail(("dev_5046&subsys_" + b).c_str());
    ids.AddTail(("DEV_5045&SUBSYS_" + a).c_str());
    CYORDLL yordll;
    CString csFound = "unchanged";

    EXPECT_TRUE(yordll.TestIfAnyHardwareExists(ids, static_cast<DWORD>(NO_DEVICE_RESCAN), 0, csFound));
    // The text handed back is the list's own, still in lower case, and not the hardware ID of the
    // device.
    EXPECT_STREQ(csFound.GetString(), ("dev_5046&subsys_" + b).c_str());

    CStringList absent;
    absent.AddTail("VEN_7E2D&DEV_5047&SUBSYS_ABSENT00");
    // Set again so that a miss can be seen to leave the caller's string alone.
    csFound = "unchanged";
    EXPECT_FALSE(yordll.TestIfAnyHardwareExists(absent, static_cast<DWORD>(NO_DEVICE_RESCAN), 0, csFound));
    EXPECT_STREQ(csFound.GetString(), "unchanged");
}

TEST(CYORDLLHardware, WithoutSetupApiNoDeviceIsFound)
{
    const std::string subsys = UniqueSubsys();
    testbed::DeviceFixture fixture;
    ASSERT_FALSE(fixture.Add({"PCI\\VEN_7E2D&DEV_5045&SUBSYS_" + subsys}).empty());
    // Declared after the fixture, so the device is made while the API is there and the miss comes
    // from the missing functions. It is also destroyed first, before the fixture removes its
    // device.
    testbed::FakeDeviceApi missing(testbed::FakeDeviceApi::Start::AllMissing);

    EXPECT_FALSE(CYORDLL().TestIfDMHardwareExists(("DEV_5045&SUBSYS_" + subsys).c_str()));
}

TEST(CYORDLLSplit, TextsBetweenSeparatorsWithoutTheEmptyOnes)
{
    // The lengths are given explicitly because a std::string made from the literal alone would end
    // at its first zero byte. "HW1\0HW2" is 7 bytes without a closing separator: the one set in
    // the eighth byte ends HW2. Leading, doubled and trailing separators add no text, so ",,A,,B,"
    // gives A and B.
    struct Row {
        std::string buffer;   // the bytes before the one SplitMultiSz sets
        char separator;
        std::vector<std::string> texts;
    } rows[] = {
        {std::string("A\0\0B\0", 5), '\0', {"A", "B"}},
        {std::string("HW1\0HW2", 7), '\0', {"HW1", "HW2"}},
        {",,A,,B,", ',', {"A", "B"}},
        {"ONE", ',', {"ONE"}},
        {"", '\0', {}},
    };
    for (const Row& row : rows) {
        std::vector<char> buffer(row.buffer.begin(), row.buffer.end());
        // Neither a separator nor a zero, so a last text left unclosed would run on into it. The
        // size passed below does not count this byte.
        buffer.push_back('#');   // the spare byte the caller provides
        CStringList list;
        CYORDLL().SplitMultiSz(buffer.data(), static_cast<DWORD>(row.buffer.size()), row.separator, list);
        std::vector<std::string> texts;
        // GetNext returns the text at pos and moves pos on, which is why the loop has no step of
        // its own.
        for (POSITION pos = list.GetHeadPosition(); pos != nullptr;)
            texts.push_back(list.GetNext(pos).GetString());
        EXPECT_EQ(texts, row.texts) << "row of " << row.buffer.size() << " bytes";
    }
}
