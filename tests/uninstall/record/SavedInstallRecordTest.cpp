// The saved install record: its readers, and its removal by the run's engine, a nested engine, a
// second instance and the application mode, with both registry views and both Program Files
// folders holding parts of it, and folders the guards must leave alone.
#include "uninstall/record/SavedInstallRecord.h"

#include "foundation/registry/RegistryView.h"
#include "foundation/registry/RegistryViews.h"
#include "testbed/ProgramFilesStandIn.h"
#include "testbed/RawRegistry.h"
#include "testbed/RunLog.h"
#include "testbed/TestBed.h"

#include <gtest/gtest.h>

#include <shlobj.h>

#include <string>
#include <vector>

namespace {

const HKEY HKLM = HKEY_LOCAL_MACHINE;

// Creates the folders above the file and then the file itself. The path must be absolute and hold
// a backslash: without one, rfind gives npos and the whole name would be taken as the folder. A
// failed assertion returns from this helper only, so the caller runs on.
void Put(const std::string& file)
{
    const std::string folder = file.substr(0, file.rfind('\\'));
    // The result is not looked at, because a folder that is already there also gives an error
    // code. A folder that could not be made shows in the write below.
    SHCreateDirectoryExA(NULL, folder.c_str(), NULL);
    ASSERT_TRUE(testbed::WriteTextFile(file, "x")) << file;
}

// The parameter key of a product code of this test's own, removed in both views afterwards.
struct ParmsKey {
    // Only picks the name; the key comes into being with the first value a test writes. A test can
    // therefore begin with the key missing from both views.
    explicit ParmsKey(const std::string& path = "Software\\" + testbed::UniqueName("TlvrRec")) : key(path) {}
    ~ParmsKey()
    {
        testbed::RawDeleteTree(HKLM, key, GetSystemKeyView());
        testbed::RawDeleteTree(HKLM, key, GetProgramOwnView());
    }
    std::string key;
};

// The text read is dropped; only whether the value could be read as a string counts.
bool Has(REGSAM view, const std::string& key, const char* value)
{
    std::string text;
    return testbed::RawGetString(HKLM, key, view, value, text);
}

TEST(SavedInstallRecord, ReadersTakeTheValuesFromTheRecordsViewTrimmed)
{
    // NULL leaves the value out of the registry, while "" writes an empty one. The reader has to
    // tell the two apart.
    struct Case {
        const char* name;
        const char* path;     // NULL: missing
        const char* cmdline;  // NULL: missing
        BOOL bUninstall;
        const char* expectPath;
        const char* expectCmdline;
    };
    // The second row returns FALSE and still fills in the path, so a filled path is no sign of
    // success. In the third row the command line stays "(unset)" although "-U" is stored: without
    // a path it is not handed out. Two empty values count as read and give TRUE.
    const Case cases[] = {
        {"both", "  C:\\Program Files\\Telvoric\\A\\Setup.exe \t", " -U -I VEN_7E2D ", TRUE,
         "C:\\Program Files\\Telvoric\\A\\Setup.exe", "-U -I VEN_7E2D"},
        {"command line missing", "C:\\P\\Setup.exe", NULL, FALSE, "C:\\P\\Setup.exe", "(unset)"},
        {"path missing", NULL, "-U", FALSE, "(unset)", "(unset)"},
        {"empty values read", "", "", TRUE, "", ""},
    };
    for (const Case& c : cases) {
        ParmsKey parms;
        SETUP_PARMS sp;
        lstrcpyA(sp.szParmsRegKey, parms.key.c_str());
        // The key is there in each row, so a failing read is due to the missing value and not to a
        // missing key.
        testbed::RawCreateKey(HKLM, parms.key, GetSavedInstallRecordView());
        if (c.path)
            testbed::RawSetValue(HKLM, parms.key, GetSavedInstallRecordView(), SAVED_UNINSTALL_PATH_VALUE, REG_SZ, c.path);
        if (c.cmdline)
            testbed::RawSetValue(HKLM, parms.key, GetSavedInstallRecordView(), SAVED_UNINSTALL_CMDLINE_VALUE, REG_SZ, c.cmdline);
        // The marker text shows whether an output was left alone or set to empty; starting from
        // empty strings, the third and fourth rows would look alike.
        CString csPath("(unset)");
        CString csCmdLine("(unset)");
        EXPECT_EQ(c.bUninstall, ReadSavedUninstallParms(&sp, csPath, csCmdLine)) << c.name;
        EXPECT_STREQ(c.expectPath, csPath) << c.name;
        EXPECT_STREQ(c.expectCmdline, csCmdLine) << c.name;
    }

    // A fresh name whose key does not exist yet, so the first read below has to fail for want of
    // the key itself.
    ParmsKey parms;
    SETUP_PARMS sp;
    lstrcpyA(sp.szParmsRegKey, parms.key.c_str());
    CString csPath;
    EXPECT_FALSE(ReadSavedInstallPath(&sp, csPath));
    // Written in the other view only: not the record's.
    if (GetSystemKeyView() != GetSavedInstallRecordView()) {
        // Where both views are the same one, this write would land in the record and the read
        // would rightly succeed, hence the condition around it.
        testbed::RawSetValue(HKLM, parms.key, GetSystemKeyView(), SAVED_INSTALL_PATH_VALUE, REG_SZ, "C:\\Other");
        EXPECT_FALSE(ReadSavedInstallPath(&sp, csPath));
    }
    // "C:\Other" may still stand in the other view at this point, so the text that comes back also
    // tells which view was read.
    testbed::RawSetValue(HKLM, parms.key, GetSavedInstallRecordView(), SAVED_INSTALL_PATH_VALUE, REG_SZ, "C:\\Saved\\Pkg");
    EXPECT_TRUE(ReadSavedInstallPath(&sp, csPath));
    EXPECT_STREQ("C:\\Saved\\Pkg", csPath);
}

// A whole saved record in place: values in both views, the cabinet record, the application and
// saved-copy folders below both Program Files folders, the package copy in the Windows folder, and
// folders outside that the values also name.
struct RecordBed {
    // An empty parmsKey gives a unique product key directly below Software, and an empty
    // preInstallText makes PreInstallPath name the bed's own package copy. Tests pass a text of
    // their own to bring one of the guards into play.
    explicit RecordBed(const std::string& parmsKey = std::string(), const std::string& preInstallText = std::string())
        : parms(parmsKey.empty() ? "Software\\" + testbed::UniqueName("TlvrRec") : parmsKey), pf(pf64.Path(), pf32.Path())
    {
        id = testbed::UniqueName("VEN_7E2D&DEV_");
        // One id is the beginning of the other, so a deletion that matched folder names by their
        // start would also take the folder of the device that must be kept.
        otherId = id + "X";
        // Has the form of a real package copy: "setup", twelve hex digits, "xyz", and inside it a
        // folder for the OS. It lies in the Windows folder and not in a scratch folder, so the
        // destructor has to remove it.
        copyRoot = testbed::WindowsFolder() + "\\Tlvr\\setup" + Hex() + "xyz";
        Put(copyRoot + "\\WIN10-64\\a.inf");
        preInstall = preInstallText.empty() ? copyRoot + "\\WIN10-64" : preInstallText;
        for (const std::string& root : {pf64.Path(), pf32.Path()}) {
            Put(root + "\\Telvoric\\TLVRAPP\\app.exe");
            Put(root + "\\Telvoric\\" + id + "\\REINSTALL\\Setup.exe");
            Put(root + "\\Telvoric\\" + otherId + "\\REINSTALL\\Setup.exe");
        }
        Put(pf32.Path() + "\\Telvoric\\Saved\\Setup.exe");
        Put(pf64.Path() + "\\Telvoric\\Cabs\\dev.cab");
        Put(outside.Path() + "\\keep.txt");

        const REGSAM v64 = GetSystemKeyView();
        const REGSAM v32 = GetSavedInstallRecordView();
        testbed::RawSetValue(HKLM, parms.key, v64, "UserName", REG_SZ, "Ann");
        testbed::RawSetValue(HKLM, parms.key, v64, "PreInstallPath", REG_SZ, preInstall);
        testbed::RawSetValue(HKLM, parms.key, v64, "DeviceData", REG_BINARY, "list");
        // The two views name different folders under the same value: this one lies outside Program
        // Files and must stay, while the 32-bit view names the saved copy that is to go.
        testbed::RawSetValue(HKLM, parms.key, v64, SAVED_INSTALL_PATH_VALUE, REG_SZ, outside.Path());
        testbed::RawSetValue(HKLM, parms.key, v32, SAVED_INSTALL_PATH_VALUE, REG_SZ, pf32.Path() + "\\Telvoric\\Saved");
        testbed::RawSetValue(HKLM, parms.key, v32, SAVED_UNINSTALL_PATH_VALUE, REG_SZ, "C:\\u\\Setup.exe");
        testbed::RawSetValue(HKLM, parms.key, v32, SAVED_UNINSTALL_CMDLINE_VALUE, REG_SZ, "-U");
        testbed::RawSetValue(HKLM, parms.key, v32, SAVED_ORIGINAL_PATH_VALUE, REG_SZ, "C:\\o");
        testbed::RawSetValue(HKLM, parms.key, v32, SAVED_ORIGINAL_CMDLINE_VALUE, REG_SZ, "-o");
        // Unlike the parameter key, this key has a fixed name shared by all beds, so it cannot be
        // told apart by a unique name and is removed in the destructor.
        testbed::RawSetValue(HKLM, DEVICE_CAB_INFO_KEY, v64, DEVICE_CAB_FILE_PATH_VALUE, REG_SZ,
                             pf64.Path() + "\\Telvoric\\Cabs");

        // Any handle that is not NULL makes this run count as the first instance. The pseudo
        // handle of the process serves for that and needs no closing.
        sp.hRootMutex = GetCurrentProcess();
        lstrcpyA(sp.szParmsRegKey, parms.key.c_str());
        // Two devices with opposite status: the folder of the installed one is to be deleted, and
        // that of the one with UNINSTALL_STATUS_NOTHING is to stay. The application mode leaves
        // both.
        _DEVICE_DATA present;
        present.csDeviceID = id.c_str();
        present.SetupStatus = UNINSTALL_STATUS_INSTALLED;
        devices.AddTail(present);
        _DEVICE_DATA nothing;
        nothing.csDeviceID = otherId.c_str();
        nothing.SetupStatus = UNINSTALL_STATUS_NOTHING;
        devices.AddTail(nothing);
    }
    // Removes only what no member owns. The parameter key and the scratch folders go with their
    // own members afterwards, also when the deletion under test left them in place.
    ~RecordBed()
    {
        testbed::RemoveTree(copyRoot);
        testbed::RawDeleteTree(HKLM, DEVICE_CAB_INFO_KEY, GetSystemKeyView());
    }
    static std::string Hex()
    {
        char sz[32];
        // Eight digits from the tick count mixed with the process id, then four from rand(). With
        // tick count 0x00100000, process id 0x123 and a random 0x29, the shifted id is 0x00123000,
        // the XOR gives 00023000, and the result is "000230000029".
        wsprintfA(sz, "%08X%04X", GetTickCount() ^ (GetCurrentProcessId() << 12), (unsigned)(rand() & 0xFFFF));
        return sz;
    }

    // What is left, as a text of flags, in a fixed order.
    std::string State()
    {
        // The order of the flags below is part of the expected texts in DeletionByOwnerAndMode; a
        // new or moved flag means changing each of those texts as well.
        const REGSAM v64 = GetSystemKeyView();
        const REGSAM v32 = GetSavedInstallRecordView();
        std::string s;
        // Each entry ends in a space, the last one too: a present key64 followed by a missing
        // key32 gives "+key64 -key32 ". The expected texts therefore end in a space.
        auto flag = [&](const char* name, bool present) { s += std::string(present ? "+" : "-") + name + " "; };
        flag("key64", testbed::RawKeyExists(HKLM, parms.key, v64));
        flag("key32", testbed::RawKeyExists(HKLM, parms.key, v32));
        flag("UserName", Has(v64, parms.key, "UserName"));
        flag("PreInstallPath", Has(v64, parms.key, "PreInstallPath"));
        flag("InstallPath64", Has(v64, parms.key, SAVED_INSTALL_PATH_VALUE));
        flag("InstallPath32", Has(v32, parms.key, SAVED_INSTALL_PATH_VALUE));
        // Path and command line share one flag, so "-Uninstall" means that both are gone. The flag
        // for the original pair works the same way.
        flag("Uninstall", Has(v32, parms.key, SAVED_UNINSTALL_PATH_VALUE) || Has(v32, parms.key, SAVED_UNINSTALL_CMDLINE_VALUE));
        flag("Original", Has(v32, parms.key, SAVED_ORIGINAL_PATH_VALUE) || Has(v32, parms.key, SAVED_ORIGINAL_CMDLINE_VALUE));
        flag("cabkey", testbed::RawKeyExists(HKLM, DEVICE_CAB_INFO_KEY, v64));
        flag("cabs", testbed::FolderExists(pf64.Path() + "\\Telvoric\\Cabs"));
        flag("saved", testbed::FolderExists(pf32.Path() + "\\Telvoric\\Saved"));
        flag("outside", testbed::FileExists(outside.Path() + "\\keep.txt"));
        flag("copy", testbed::FolderExists(copyRoot));
        flag("tlvrapp64", testbed::FolderExists(pf64.Path() + "\\Telvoric\\TLVRAPP"));
        flag("tlvrapp32", testbed::FolderExists(pf32.Path() + "\\Telvoric\\TLVRAPP"));
        flag("reinstall64", testbed::FolderExists(pf64.Path() + "\\Telvoric\\" + id + "\\REINSTALL"));
        flag("reinstall32", testbed::FolderExists(pf32.Path() + "\\Telvoric\\" + id + "\\REINSTALL"));
        // Joined with "and", so "+other" means that the folder is still there below both Program
        // Files folders; losing one of them turns it into "-other".
        flag("other", testbed::FolderExists(pf32.Path() + "\\Telvoric\\" + otherId + "\\REINSTALL") &&
                          testbed::FolderExists(pf64.Path() + "\\Telvoric\\" + otherId + "\\REINSTALL"));
        return s;
    }

    ParmsKey parms;
    testbed::ScratchFolder pf64{"pf64"};
    testbed::ScratchFolder pf32{"pf86"};
    testbed::ScratchFolder outside{"outside"};
    // Has to be declared after pf64 and pf32: members are built in the order of declaration, and
    // the constructor hands the paths of those two to this one.
    testbed::ScratchProgramFiles pf;
    std::string id;
    std::string otherId;
    std::string copyRoot;
    std::string preInstall;
    SETUP_PARMS sp;
    DEVICE_DATA_LIST devices;
};

// The install makes the cabinet record's key along its path ("SOFTWARE\\YOR\\INSTALL_INFO"); its
// removal takes the parent along when nothing else is left in it, and only then.
TEST(SavedInstallRecord, TheCabinetRecordTakesItsParentAlongOnlyWhenItIsLeftEmpty)
{
    const REGSAM v64 = GetSystemKeyView();
    // Despite its name, this is the cabinet record's own key. The key above it is makerKey, cut at
    // the last backslash: "SOFTWARE\YOR\INSTALL_INFO" gives "SOFTWARE\YOR".
    const std::string parent = DEVICE_CAB_INFO_KEY;
    const std::string makerKey = parent.substr(0, parent.rfind('\\'));
    DWORD dwSubKeys = 0;
    DWORD dwValues = 0;
    // The cabinet record itself may be there and counts as one entry. With it and one other subkey
    // the sum is 2, more than 1, and the test is skipped, as the key above could never become
    // empty; with the record alone, 1 is not more than 1 and the test runs.
    if (testbed::RawCountEntries(HKLM, makerKey, v64, dwSubKeys, dwValues) &&
        dwSubKeys + dwValues > (testbed::RawKeyExists(HKLM, parent, v64) ? 1u : 0u))
        GTEST_SKIP() << "HKLM\\" << makerKey << " holds other records in this prefix";
    const struct {
        const char* pszName;
        bool bSibling;  // another record beside the cabinet's
        bool bParentLeft;
    } rows[] = {
        {"the cabinet record alone", false, false},
        {"beside another record", true, true},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.pszName);
        testbed::ScopedRunLog log;
        testbed::ScratchFolder programFiles("pfcab");
        testbed::ScratchProgramFiles pf(programFiles.Path());
        const std::string cabs = programFiles.Path() + "\\Telvoric\\Cabs";
        Put(cabs + "\\dev.dat");
        const std::string sibling = makerKey + "\\" + testbed::UniqueName("TlvrOther");
        if (row.bSibling) {
            ASSERT_TRUE(testbed::RawCreateKey(HKLM, sibling, v64));
        }
        ASSERT_TRUE(testbed::RawSetValue(HKLM, DEVICE_CAB_INFO_KEY, v64, DEVICE_CAB_FILE_PATH_VALUE, REG_SZ, cabs));
        // No value is ever written below this key and the device list stays empty, which leaves
        // the cabinet record as the only thing to delete.
        ParmsKey parms;
        SETUP_PARMS sp;
        sp.hRootMutex = GetCurrentProcess();
        lstrcpyA(sp.szParmsRegKey, parms.key.c_str());
        DEVICE_DATA_LIST devices;
        DeleteSavedInstallRecord(&sp, devices, SAVED_RECORD_RUN_ENGINE);
        EXPECT_FALSE(testbed::FolderExists(cabs));
        EXPECT_FALSE(testbed::RawKeyExists(HKLM, DEVICE_CAB_INFO_KEY, v64));
        EXPECT_EQ(testbed::RawKeyExists(HKLM, makerKey, v64), row.bParentLeft);
        // In the first row the sibling was never made, so its absence is expected; in the second
        // it must have survived the deletion.
        EXPECT_EQ(testbed::RawKeyExists(HKLM, sibling, v64), row.bSibling);
        // Taken away by hand, since no member owns it. After the second row this can leave the key
        // above empty, which the check after the loop clears up.
        testbed::RawDeleteTree(HKLM, sibling, v64);
    }
    // Counts again before deleting, because RawDeleteTree takes whatever is below the key.
    if (testbed::RawCountEntries(HKLM, makerKey, v64, dwSubKeys, dwValues) && dwSubKeys + dwValues == 0)
        testbed::RawDeleteTree(HKLM, makerKey, v64);
}

TEST(SavedInstallRecord, DeletionByOwnerAndMode)
{
    // The handle, the owner and the mode are the three inputs that decide how much goes; state is
    // the whole text State() has to give afterwards.
    struct Case {
        const char* name;
        bool root;
        SAVED_RECORD_OWNER owner;
        DWORD dwMode;
        const char* state;
    };
    // Always left: the folder outside Program Files, and the saved copy of a device not on the system.
    const Case cases[] = {
        {"the run's engine", true, SAVED_RECORD_RUN_ENGINE, 0,
         "-key64 -key32 -UserName -PreInstallPath -InstallPath64 -InstallPath32 -Uninstall -Original -cabkey -cabs "
         "-saved +outside -copy -tlvrapp64 -tlvrapp32 -reinstall64 -reinstall32 +other "},
        {"a second instance", false, SAVED_RECORD_RUN_ENGINE, 0,
         "+key64 +key32 +UserName +PreInstallPath +InstallPath64 +InstallPath32 +Uninstall +Original +cabkey +cabs "
         "+saved +outside +copy +tlvrapp64 +tlvrapp32 +reinstall64 +reinstall32 +other "},
        {"a nested engine", true, SAVED_RECORD_NESTED_ENGINE, 0,
         "+key64 +key32 +UserName +PreInstallPath -InstallPath64 -InstallPath32 -Uninstall -Original -cabkey -cabs "
         "-saved +outside +copy +tlvrapp64 +tlvrapp32 -reinstall64 -reinstall32 +other "},
        {"the application mode", true, SAVED_RECORD_RUN_ENGINE, APP_MODE,
         "-key64 -key32 -UserName -PreInstallPath -InstallPath64 -InstallPath32 -Uninstall -Original -cabkey -cabs "
         "-saved +outside -copy -tlvrapp64 -tlvrapp32 +reinstall64 +reinstall32 +other "},
    };
    for (const Case& c : cases) {
        RecordBed bed;
        testbed::ScopedRunLog log;
        // The nested engine keeps the key: a value of the outer run is still in the 32-bit view.
        testbed::RawSetValue(HKLM, bed.parms.key, GetSavedInstallRecordView(), "CmdLine", REG_SZ, "-S");
        bed.sp.dwMode = c.dwMode;
        // The bed starts out as the first instance; without the handle the same call has to leave
        // everything in place.
        if (!c.root)
            bed.sp.hRootMutex = NULL;
        DeleteSavedInstallRecord(&bed.sp, bed.devices, c.owner);
        EXPECT_EQ(c.state, bed.State()) << c.name;
        // Exactly one message, because only the 64-bit view's InstallPath names the outside
        // folder; the one in the 32-bit view lies below the maker's folder and is deleted.
        if (c.root) {
            EXPECT_EQ(1, log.CountContaining("is no folder of the product")) << c.name << ": the outside folder";
        }
    }
}

TEST(SavedInstallRecord, PreInstallPathDeletesOnlyTheProgramsOwnPackageCopy)
{
    const std::string windows = testbed::WindowsFolder();
    // Same place, same beginning and same ending as a real copy, but "NOTHEX" stands where Hex()
    // puts its twelve digits, so only a check of the middle part can tell them apart.
    const std::string lookAlike = windows + "\\Tlvr\\setupNOTHEXxyz";
    struct Case {
        const char* name;
        std::string text;     // the value's text; empty: the bed's own copy
        const char* logLine;  // what the log tells
        bool copyGone;
    };
    // In the first row the value ends in "xyz\WIN10-64", and the whole folder ending in "xyz" has
    // to go, not just the OS folder. The other rows each fail one condition: the "xyz\" part, the
    // digits in the name, or the place in the Windows folder.
    const Case cases[] = {
        {"the own copy, with the OS folder inside it", "", "DeleteFolder(", true},
        {"no \"xyz\\\"", "C:\\Packages\\Telvoric\\WIN10-64", "names no package copy", false},
        {"a look-alike name in the Windows folder", lookAlike + "\\WIN10-64", "is no package copy of this program", false},
        {"an \"xyz\\\" folder elsewhere", "C:\\TestScratch\\fooxyz\\WIN10-64", "is no package copy of this program", false},
    };
    Put(lookAlike + "\\keep.txt");
    for (const Case& c : cases) {
        RecordBed bed(std::string(), c.text);
        testbed::ScopedRunLog log;
        DeleteSavedInstallRecord(&bed.sp, bed.devices, SAVED_RECORD_RUN_ENGINE);
        // The value goes in each row, also where the folder it names is refused.
        EXPECT_FALSE(Has(GetSystemKeyView(), bed.parms.key, "PreInstallPath")) << c.name;
        // The bed's own copy exists in each row, but only the first row's value names it. In the
        // others it must stay, so the deletion may not search for copies by itself.
        EXPECT_EQ(!c.copyGone, testbed::FolderExists(bed.copyRoot)) << c.name;
        EXPECT_TRUE(log.Contains(c.logLine)) << c.name;
    }
    // Checked once after all rows, since the look-alike folder is shared by them and not part of a
    // bed.
    EXPECT_TRUE(testbed::FileExists(lookAlike + "\\keep.txt"));
    testbed::RemoveTree(lookAlike);
}

TEST(SavedInstallRecord, AParameterKeyOtherThanAProductKeyIsNotDeleted)
{
    // Two ways to be no product key: the first lies two levels below Software instead of one, and
    // the second is made from a name with a space in it.
    for (const std::string& key : {"SOFTWARE\\TelvoricTest\\" + testbed::UniqueName("deep"),
                                    "Software\\" + testbed::UniqueName("white space")}) {
        RecordBed bed(key);
        testbed::ScopedRunLog log;
        DeleteSavedInstallRecord(&bed.sp, bed.devices, SAVED_RECORD_RUN_ENGINE);
        EXPECT_TRUE(testbed::RawKeyExists(HKLM, key, GetSystemKeyView())) << key;
        // DeviceData is binary, so it is read with RawGetValue and not with Has(). It goes only
        // together with the key, and finding it here shows that the key was really spared.
        DWORD dwType = 0;
        std::string data;
        EXPECT_TRUE(testbed::RawGetValue(HKLM, key, GetSystemKeyView(), "DeviceData", dwType, data)) << key;
        EXPECT_TRUE(log.Contains("is no product key below Software: not deleted")) << key;
        // The values of the record still go.
        EXPECT_FALSE(Has(GetSystemKeyView(), key, "UserName")) << key;
    }
}

TEST(SavedInstallRecord, ADeviceIdThatLeavesTheMakersFolderDeletesNothingForIt)
{
    RecordBed bed;
    // "..\<sibling>" would name a folder of another product below Program Files.
    Put(bed.pf32.Path() + "\\Sibling\\REINSTALL\\keep.exe");
    _DEVICE_DATA climber;
    // Put into the usual pattern, this gives "Telvoric\..\Sibling\REINSTALL", which Windows
    // resolves to "Sibling\REINSTALL" directly below Program Files, the folder filled above.
    climber.csDeviceID = "..\\Sibling";
    // A device with UNINSTALL_STATUS_NOTHING would keep its folder anyway; with this status the id
    // itself has to be what stops the deletion.
    climber.SetupStatus = UNINSTALL_STATUS_PACKAGE_ONLY;
    bed.devices.AddTail(climber);
    testbed::ScopedRunLog log;
    DeleteSavedInstallRecord(&bed.sp, bed.devices, SAVED_RECORD_RUN_ENGINE);
    EXPECT_TRUE(testbed::FileExists(bed.pf32.Path() + "\\Sibling\\REINSTALL\\keep.exe"));
    EXPECT_TRUE(log.Contains("is no folder name"));
}

// "InstallPath" names the saved copy the install made below the maker's folder; another
// program's folder below Program Files that the value names stays, while the value goes.
TEST(SavedInstallRecord, TheSavedCopyIsTakenOnlyFromTheMakersFolder)
{
    RecordBed bed;
    // Lies below Program Files but beside the maker's folder, so being somewhere in Program Files
    // is not enough to be deleted.
    Put(bed.pf32.Path() + "\\OtherProduct\\Data\\keep.dat");
    // Replaces the value the bed wrote in this view, which named the saved copy in the maker's
    // folder.
    testbed::RawSetValue(HKLM, bed.parms.key, GetSavedInstallRecordView(), SAVED_INSTALL_PATH_VALUE, REG_SZ,
                         bed.pf32.Path() + "\\OtherProduct\\Data");
    testbed::ScopedRunLog log;
    DeleteSavedInstallRecord(&bed.sp, bed.devices, SAVED_RECORD_RUN_ENGINE);
    // This file is the proof for this folder; the outside folder named in the 64-bit view draws a
    // message of its own.
    EXPECT_TRUE(testbed::FileExists(bed.pf32.Path() + "\\OtherProduct\\Data\\keep.dat"));
    EXPECT_FALSE(Has(GetSavedInstallRecordView(), bed.parms.key, SAVED_INSTALL_PATH_VALUE));
    EXPECT_TRUE(log.Contains("is no folder of the product: left as it is"));
}

TEST(SavedInstallRecord, TheMakersKeyGoesOnlyWhenEmpty)
{
    for (REGSAM view : {GetSystemKeyView(), GetProgramOwnView()}) {
        if (testbed::RawKeyExists(HKLM, MAKER_SOFTWARE_KEY, view))
            continue;  // someone else's entries: not ours to test with
        // Made empty before the bed is built, so the deletion finds a maker's key with nothing in
        // it and has to take it away.
        testbed::RawCreateKey(HKLM, MAKER_SOFTWARE_KEY, view);
        RecordBed bed;
        DeleteSavedInstallRecord(&bed.sp, bed.devices, SAVED_RECORD_RUN_ENGINE);
        EXPECT_FALSE(testbed::RawKeyExists(HKLM, MAKER_SOFTWARE_KEY, view));

        // Writing below the deleted key brings it back, now with an entry of another program
        // inside.
        testbed::RawSetValue(HKLM, std::string(MAKER_SOFTWARE_KEY) + "\\Other", view, "v", REG_SZ, "1");
        // The first bed's record is already gone, so the second deletion needs a complete one of
        // its own.
        RecordBed again;
        DeleteSavedInstallRecord(&again.sp, again.devices, SAVED_RECORD_RUN_ENGINE);
        EXPECT_TRUE(testbed::RawKeyExists(HKLM, std::string(MAKER_SOFTWARE_KEY) + "\\Other", view));
        // Also lets the next round start without the key; if both views are the same one, that
        // round would otherwise be passed over.
        testbed::RawDeleteTree(HKLM, MAKER_SOFTWARE_KEY, view);
    }
}

} // namespace
