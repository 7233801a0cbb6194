// Whose is it: every road that forces a driver package out, deletes an OEM INF or a file another
// package may list, run over one table of machines. Each row leaves, under the published name the
// install recorded (oemA), our package or another one, with its package in the real store folder,
// the driver database's word for the name and the record's value; each road is run on it and
// checked where it lands: the OEM INFs, the store packages, the file the packages list, the
// record's value, and the log line that says why something stayed. The system's pnputil is the
// recorder's stand-in, the driver-install library the test bed's; both touch the store and the INF
// folder machine-wide, so these tests run in the tools prefix only (tests/CMakeLists.txt).
#include "foundation/files/FileDigest.h"
#include "foundation/registry/RegistryViews.h"
#include "foundation/setup/SetupBits.h"
#include "setupfile/directives/DirectiveCodes.h"
#include "setupfile/engine/KINIFile.h"
#include "testbed/DifxStandIn.h"
#include "testbed/FakeClock.h"
#include "testbed/FakeDeviceApi.h"
#include "testbed/FakeInfDirectiveInstaller.h"
#include "testbed/OemInfRecords.h"
#include "testbed/RawRegistry.h"
#include "testbed/ReplacedTools.h"
#include "testbed/RunLog.h"
#include "testbed/SharedStateLock.h"
#include "testbed/SystemFolders.h"
#include "testbed/TestBed.h"
#include "testbed/ToolStandIns.h"
#include "testbed/TrackedTempSweep.h"
#include "uninstall/run/CUninstall.h"
#include "uninstall/run/DCHCompanionNames.h"
#include "uninstall/run/InstallInfEntries.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

#define SKIP_OUTSIDE_TOOLS_PREFIX()                                                                \
    if (!testbed::RunsInPrefix(testbed::TOOLS_PREFIX))                                             \
    GTEST_SKIP() << "replaces system tools: runs in " << testbed::TOOLS_PREFIX << " only"

// The packages a row puts on the machine, by the text of their INF.
enum class Kind {
    Ours,        // the maker's package for its chip on its own board
    Foreign,     // another vendor's package for its own device
    OtherBoard,  // a board vendor's package for the maker's chip on its board, its maker named "Telvoric"
    Contains,    // a package whose names merely contain the maker's, for the maker's and another device
    ClassId,     // the maker's package without the maker's name, which also lists a class ID
    SameName,    // another vendor's package that the database keeps under the recorded package's name
    OnLaptop,    // the maker's package (its provider) whose first model is on a computer maker's board
    Unprogrammed,  // the maker's package by its manufacturer, for a chip with an unprogrammed subsystem
    IntelBus,    // the maker's unnamed package for its chip on its board, on Intel's audio bus
    IntelBoard,  // a board vendor's package for the maker's chip on Intel's audio bus, maker named "Telvoric"
    OtherInf,    // the maker's package of another INF (a name this product never installs), for another chip
};

// What the record holds for oemA.
enum class Record {
    OemAsPackage,   // the package the database names for oemA, the digest of our package's text
    GonePackage,    // our package's name, gone from the store, and the digest of our package's text
    NoIdentity,     // an earlier install's value: the path alone (its directive's entry names our INF)
    NoPackage,      // no package (the database had no record at install), the digest of our package's text
    Upgraded,       // an earlier version's value, then the install of the same INF again (an upgrade)
};

// What a road removed, as letters: 'A' oemA, 'B' oemB, '0' oemA's store package, '1' oemB's,
// 'f' the file the packages list, 'v' oemA's record value.
struct Row {
    const char* pszRow;
    Kind ours;          // our package's text: its copy outside the INF folder
    Kind atA;           // what lies under the recorded published name
    bool bSecond;       // oemB: another published package of oemA's text, with a store package
    Record record;
    // The removed items and a log line per road (nullptr: none looked for), in the order of kRoads.
    const char* apszGone[6];
    const char* apszLog[6];
};

enum Road { DCH_RETRY, DRIVER_ONLY, UNPLUGGED, OEM_COPY, INSTALL_INF, DRIVER_ONLY_BY_COPY };
const char* const kRoads[] = {"the DCH retry", "the driver-only pass", "the unplugged road", "the OEM-copy rule",
                              "the InstallInf uninstall", "the driver-only pass given the package's copy"};

const char* const kNotRecorded = "is not the recorded package: it stays, its record value goes";
const char* const kNotMakers = "is not the maker's package: left as it is";
const char* const kOwnCopy = "is a removed package's own copy";
const char* const kEarlierSole = "is an earlier install's record of the one published copy of the maker's package";
const char* const kIdentityHeld = "JudgeRecordedOemInf : the recorded package";
const char* const kMakersProvider = "IsMakerPackageInf : bRetVal = 1 (the maker's provider name)";
const char* const kDevicesAlone = "its models serve the maker's devices alone";
const char* const kOtherBoard = "is on another vendor's board: the package is that vendor's";

const Row kRows[] = {
    {"ours", Kind::Ours, Kind::Ours, false, Record::OemAsPackage,
     {"A0v", "A0f", "A0f", "f", "A0f", "A0f"},
     {nullptr, nullptr, nullptr, kOwnCopy, "the OEM INF of", nullptr}},
    {"another vendor's package under a reused published name", Kind::Ours, Kind::Foreign, false, Record::GonePackage,
     {"v", "", "", "", "", ""},
     {"the driver database names the package", kNotMakers, nullptr, nullptr, "is kept: the driver database names",
      "0 store packages hold its text"}},
    {"another published package of the same text", Kind::Ours, Kind::Ours, true, Record::OemAsPackage,
     {"A0v", "A0", "AB01f", "", "A0", ""},
     {nullptr, nullptr, nullptr, "2 published OEM INFs hold its text", "the OEM INF of",
      "2 store packages hold its text"}},
    {"another vendor's board with our chip", Kind::Ours, Kind::OtherBoard, false, Record::GonePackage,
     {"v", "", "", "", "", ""},
     {kNotRecorded, kNotMakers, kNotMakers, nullptr, "is kept: the driver database names", nullptr}},
    {"a provider name that merely contains ours", Kind::Ours, Kind::Contains, false, Record::GonePackage,
     {"v", "", "", "", "", ""},
     {kNotRecorded, kNotMakers, kNotMakers, nullptr, "is kept: the driver database names", nullptr}},
    {"our unnamed package with a class ID", Kind::ClassId, Kind::ClassId, false, Record::OemAsPackage,
     {"A0v", "A0f", "A0f", "f", "A0f", "A0f"},
     {nullptr, nullptr, nullptr, kOwnCopy, nullptr, nullptr}},
    {"only the recorded digest tells another package under our name", Kind::Ours, Kind::SameName, false,
     Record::OemAsPackage,
     {"v", "", "", "", "", ""},
     {"its text is not the one recorded at install", kNotMakers, nullptr, nullptr,
      "is kept: its text is not the one recorded", nullptr}},
    // The everyday roads: an earlier version's records, the maker's package on computer makers'
    // boards, an unprogrammed subsystem and Intel's audio bus, beside the rows that must stay.
    {"our package recorded without identity (earlier install)", Kind::Ours, Kind::Ours, false, Record::NoIdentity,
     {"A0v", "A0f", "A0f", "f", "A0f", "A0f"},
     {kEarlierSole, nullptr, nullptr, kOwnCopy, "which the record names by no identity", nullptr}},
    {"our package recorded by an earlier version, upgraded", Kind::Ours, Kind::Ours, false, Record::Upgraded,
     {"A0v", "A0f", "A0f", "f", "A0f", "A0f"},
     {kIdentityHeld, nullptr, nullptr, kOwnCopy, kIdentityHeld, nullptr}},
    {"our package recorded where the database had no record", Kind::Ours, Kind::Ours, false, Record::NoPackage,
     {"A0v", "A0f", "A0f", "f", "A0f", "A0f"},
     {kIdentityHeld, nullptr, nullptr, kOwnCopy, kIdentityHeld, nullptr}},
    {"an earlier version's record, two published packages of the text", Kind::Ours, Kind::Ours, true,
     Record::NoIdentity,
     {"", "A0", "AB01f", "", "", ""},
     {"its package's text is published under another name too", nullptr, nullptr,
      "2 published OEM INFs hold its text", "2 OEM INFs of its text, none the record shows ours",
      "2 store packages hold its text"}},
    {"another vendor's package under a name an earlier version recorded", Kind::Ours, Kind::Foreign, false,
     Record::NoIdentity,
     {"", "", "", "", "", ""},
     {"its package is not the maker's", kNotMakers, nullptr, nullptr, "its record holds no identity, and its package is not the maker's",
      "0 store packages hold its text"}},
    {"our package on a computer maker's board", Kind::OnLaptop, Kind::OnLaptop, false, Record::OemAsPackage,
     {"A0v", "A0f", "A0f", "f", "A0f", "A0f"},
     {nullptr, kMakersProvider, kMakersProvider, kOwnCopy, nullptr, kMakersProvider}},
    {"our package for a chip with an unprogrammed subsystem", Kind::Unprogrammed, Kind::Unprogrammed, false,
     Record::OemAsPackage,
     {"A0v", "A0f", "A0f", "f", "A0f", "A0f"},
     {nullptr, nullptr, nullptr, kOwnCopy, nullptr, nullptr}},
    {"our package on Intel's audio bus", Kind::IntelBus, Kind::IntelBus, false, Record::OemAsPackage,
     {"A0v", "A0f", "A0f", "f", "A0f", "A0f"},
     {nullptr, kDevicesAlone, kDevicesAlone, kOwnCopy, nullptr, kDevicesAlone}},
    {"another vendor's board with our chip on Intel's audio bus", Kind::Ours, Kind::IntelBoard, false,
     Record::GonePackage,
     {"v", "", "", "", "", ""},
     {kNotRecorded, kOtherBoard, kOtherBoard, nullptr, "is kept: the driver database names", nullptr}},
    // Windows gave a name an earlier version recorded to another of the maker's packages: the
    // driver-only pass is given that package as the absent device's own, and takes it.
    {"the maker's other package (another INF name) under a name an earlier version recorded", Kind::Ours,
     Kind::OtherInf, false, Record::NoIdentity,
     {"", "A0f", "", "", "", ""},
     {"is none this product installs", nullptr, nullptr, nullptr, "no OEM INF of it", nullptr}},
};

std::string Upper(std::string text)
{
    for (char& c : text)
        c = static_cast<char>(toupper(static_cast<unsigned char>(c)));
    return text;
}

// One row's machine: the INFs, store packages, database records and the record's value.
class WhoseBed {
public:
    WhoseBed(const Row& row, Road road) : m_row(row)
    {
        // A tag of hex digits: it stands in device IDs, file and folder names.
        char szTag[16];
        std::snprintf(szTag, sizeof szTag, "%04lX", (GetCurrentProcessId() * 7 + GetTickCount()) % 0xFFFF);
        m_tag = szTag;
        m_infName = "tlvrwhose" + m_tag + ".inf";
        m_atInfName = row.atA == Kind::OtherInf ? "tlvrother" + m_tag + ".inf" : m_infName;
        m_store = testbed::DriverStoreFolder() + "\\FileRepository";
        CreateDirectoryA(testbed::DriverStoreFolder().c_str(), NULL);
        CreateDirectoryA(m_store.c_str(), NULL);
        m_file = m_target / "own.dll";
        testbed::WriteTextFile(m_file, "x");
        m_copy = m_setup / m_infName;
        testbed::WriteTextFile(m_copy, Text(row.ours));
        const std::string infs = testbed::WindowsFolder() + "\\INF\\";
        m_oemA = Upper(infs + "oem" + std::to_string(94000 + road * 10) + ".inf");
        m_oemB = Upper(infs + "oem" + std::to_string(94001 + road * 10) + ".inf");
        Publish(m_oemA, Text(row.atA), "a");
        if (row.bSecond)
            Publish(m_oemB, Text(row.atA), "b");
        switch (row.record) {
        case Record::OemAsPackage:
            testbed::RecordOemInfWithIdentity(m_oemA, Package("a"), m_copy);
            break;
        case Record::GonePackage:
            testbed::RecordOemInfWithIdentity(m_oemA, Package("ours"), m_copy);
            break;
        case Record::NoIdentity:
            testbed::RecordOemInfWithoutIdentity(m_oemA);
            // The earlier version's directive named the INF in its own record too.
            testbed::RawSetValue(HKEY_LOCAL_MACHINE, INSTALL_INF_RECORD_KEY, GetInstallInfRecordView(), m_infName,
                                 REG_SZ, std::to_string(INSTALL_INF_EXTENSION_PASS_FROM));
            m_bEntryWritten = true;
            break;
        case Record::NoPackage:
            testbed::RecordOemInfWithIdentity(m_oemA, "", m_copy);
            break;
        case Record::Upgraded:
            testbed::RecordOemInfWithoutIdentity(m_oemA);
            InstallAgain();
            break;
        }
    }
    ~WhoseBed()
    {
        for (const std::string& oem : {m_oemA, m_oemB}) {
            DeleteFileA(oem.c_str());
            DeleteFileA((oem.substr(0, oem.size() - 4) + ".PNF").c_str());
            testbed::RawDeleteTree(HKEY_LOCAL_MACHINE, DatabaseKey(oem), GetSystemKeyView());
        }
        for (const char* pszSuffix : {"a", "b", "ours"})
            testbed::RemoveTree(m_store + "\\" + Package(pszSuffix));
        testbed::RawDeleteTree(HKEY_LOCAL_MACHINE, INSTALL_INF_OEM_PARENT_KEY, GetInstallInfRecordView());
        DWORD dwKeys = 0;
        DWORD dwValues = 0;
        if (m_bEntryWritten &&
            testbed::RawDeleteValue(HKEY_LOCAL_MACHINE, INSTALL_INF_RECORD_KEY, GetInstallInfRecordView(), m_infName) &&
            testbed::RawCountEntries(HKEY_LOCAL_MACHINE, INSTALL_INF_RECORD_KEY, GetInstallInfRecordView(), dwKeys,
                                     dwValues) &&
            dwKeys + dwValues == 0)
            testbed::RawDeleteTree(HKEY_LOCAL_MACHINE, INSTALL_INF_RECORD_KEY, GetInstallInfRecordView());
    }

    // The first model's hardware ID of a text: the device the roads remove it for.
    std::string FirstId(Kind kind) const
    {
        switch (kind) {
        case Kind::Foreign:
            return "HDAUDIO\\FUNC_01&VEN_1234&DEV_" + m_tag;
        case Kind::OtherBoard:
            return "HDAUDIO\\FUNC_01&VEN_7E2D&DEV_" + m_tag + "&SUBSYS_12347E2D";
        case Kind::Contains:
            return "HDAUDIO\\FUNC_01&VEN_7E2D&DEV_" + m_tag + "&SUBSYS_7E2D0002";
        case Kind::SameName:
            return "HDAUDIO\\FUNC_01&VEN_1234&DEV_" + m_tag + "F";
        case Kind::OnLaptop:
            return "HDAUDIO\\FUNC_01&VEN_7E2D&DEV_" + m_tag + "&SUBSYS_123421FA";
        case Kind::Unprogrammed:
            return "HDAUDIO\\FUNC_01&VEN_7E2D&DEV_" + m_tag + "&SUBSYS_00000000";
        case Kind::IntelBus:
            return "INTELAUDIO\\FUNC_01&VEN_7E2D&DEV_" + m_tag + "&SUBSYS_7E2D0001";
        case Kind::IntelBoard:
            return "INTELAUDIO\\FUNC_01&VEN_7E2D&DEV_" + m_tag + "&SUBSYS_12347E2D";
        case Kind::OtherInf: {
            char szOther[16];
            std::snprintf(szOther, sizeof szOther, "%04lX", std::stoul(m_tag, nullptr, 16) ^ 0x8000);
            return "HDAUDIO\\FUNC_01&VEN_7E2D&DEV_" + std::string(szOther) + "&SUBSYS_7E2D0001";
        }
        default:
            return "HDAUDIO\\FUNC_01&VEN_7E2D&DEV_" + m_tag + "&SUBSYS_7E2D0001";
        }
    }

    std::string Text(Kind kind) const
    {
        std::string provider = "Telvoric";
        std::string maker = "Telvoric";
        std::vector<std::string> ids = {FirstId(kind)};
        switch (kind) {
        case Kind::Foreign:
        case Kind::SameName:
            provider = maker = "Quorvane";
            break;
        case Kind::OtherBoard:
            provider = "Quorvane";
            break;
        case Kind::Contains:
            provider = maker = "TelvoricaSound";
            ids.push_back("HDAUDIO\\FUNC_01&VEN_1234&DEV_0001");
            break;
        case Kind::ClassId:
            provider = maker = "Audio Drivers";
            ids.push_back("USB\\Class_01&SubClass_01");
            break;
        case Kind::OnLaptop:
            ids.push_back(FirstId(Kind::Ours));
            break;
        case Kind::Unprogrammed:
            provider = "Audio Drivers";
            break;
        case Kind::IntelBus:
            provider = maker = "Audio Drivers";
            break;
        case Kind::IntelBoard:
            provider = "Quorvane";
            break;
        default:
            break;
        }
        std::string text = "[Version]\r\nSignature=\"$Windows NT$\"\r\nClass=Media\r\nProvider=" + provider +
                           "\r\nDriverVer=01/01/2026,6.0." + std::to_string(static_cast<int>(kind)) + ".5\r\n"
                           "[Manufacturer]\r\n" + maker + "=Models\r\n[Models]\r\n";
        for (const std::string& id : ids)
            text += "\"Whose device\"=Inst," + id + "\r\n";
        return text + "[Inst]\r\nCopyFiles=Copy.Files\r\n[DestinationDirs]\r\nDefaultDestDir = -1," + m_target.Path() +
               "\r\n[SourceDisksNames]\r\n1 = \"Disk\",,,\r\n[Copy.Files]\r\nown.dll\r\n[SourceDisksFiles]\r\nown.dll = 1\r\n";
    }

    std::string Package(const std::string& suffix) const
    {
        return (suffix == "ours" ? m_infName : m_atInfName) + "_amd64_" + m_tag + suffix;
    }
    static std::string DatabaseKey(const std::string& oem)
    {
        return "SYSTEM\\DriverDatabase\\DriverInfFiles\\" + oem.substr(oem.rfind('\\') + 1);
    }

    // What of the row's machine is gone, as the letters of Row::apszGone.
    std::string Gone() const
    {
        std::string gone;
        if (!testbed::FileExists(m_oemA))
            gone += 'A';
        if (m_row.bSecond && !testbed::FileExists(m_oemB))
            gone += 'B';
        if (!testbed::FolderExists(m_store + "\\" + Package("a")))
            gone += '0';
        if (m_row.bSecond && !testbed::FolderExists(m_store + "\\" + Package("b")))
            gone += '1';
        if (!testbed::FileExists(m_file))
            gone += 'f';
        if (!testbed::OemInfRecorded(m_oemA))
            gone += 'v';
        return gone;
    }

    const std::string& OemA() const { return m_oemA; }
    const std::string& Copy() const { return m_copy; }
    const std::string& Store() const { return m_store; }
    const std::string& InfName() const { return m_infName; }
    const std::string& Tag() const { return m_tag; }
    std::string SetupFolder() const { return m_setup.Path() + "\\"; }

private:
    // The upgrade: today's setup INI file installs the same INF again through its directive;
    // Windows gives back the copy it published before (the installer drops none).
    void InstallAgain()
    {
        testbed::FakeClock clock;
        testbed::FakeInfDirectiveInstaller installer(TRUE);
        testbed::WriteTextFile(m_setup / "setup.ini", "[Version]\r\nSignature = \"$CHICAGO$\"\r\n"
                                                      "DEVTYPE_YOR_INI_FILE = 1\r\n[InstallInf]\r\nInstallInf = " +
                                                          m_infName + "\r\n");
        SETUP_PARMS parms;
        ApplySetupParmsDefaults(&parms, testbed::WindowsFolder().c_str(), SetupFolder().c_str(), TRUE);
        KINIFile engine;
        engine.m_pSetupParms = &parms;
        EXPECT_TRUE(engine.CInf::Initialize((m_setup / "setup.ini").c_str(), TRUE));
        EXPECT_TRUE(engine.InstallDirectiveInstallInf("TASKS"));
        m_bEntryWritten = true;
    }

    // The published OEM INF with its PNF, its store package, and the database's record of it.
    void Publish(const std::string& oem, const std::string& text, const char* pszSuffix)
    {
        testbed::WriteTextFile(oem, text);
        testbed::WriteTextFile(oem.substr(0, oem.size() - 4) + ".PNF", "PNF");
        const std::string package = m_store + "\\" + Package(pszSuffix);
        CreateDirectoryA(package.c_str(), NULL);
        testbed::WriteTextFile(package + "\\" + m_atInfName, text);
        testbed::RawSetValue(HKEY_LOCAL_MACHINE, DatabaseKey(oem), GetSystemKeyView(), "Active", REG_SZ,
                             Package(pszSuffix));
    }

    const Row& m_row;
    testbed::SharedStateLock m_infLock{"InfFolder"};
    testbed::ScratchFolder m_target{"whosefiles"};
    testbed::ScratchFolder m_setup{"whosesetup"};
    std::string m_tag;
    std::string m_infName;
    std::string m_atInfName;  // the INF of the packages published under oemA and oemB
    std::string m_store;
    std::string m_file;
    std::string m_copy;
    std::string m_oemA;
    std::string m_oemB;
    bool m_bEntryWritten = false;  // the directive's record names our INF
};

// The driver-only pass of an uninstall run over one entry of the device list: a package whose
// device is not there, found through the INF given.
void RunDriverOnlyPass(const WhoseBed& bed, const std::string& inf, const std::string& hardwareId)
{
    testbed::TrackedTempSweep sweep;
    SETUP_PARMS sp;
    sp.dwMode = UNINSTALL_MODE;
    sp.dwSetupConfig |= DISABLE_SELF_DELETE;
    sp.csUninstallDeviceID = ("TLVRNONE" + bed.Tag()).c_str();
    lstrcpyA(sp.szSetupSrcDir, bed.SetupFolder().c_str());
    CUninstall uninstall(&sp);
    uninstall.SetupUninstallEnviroment(&sp);
    _DEVICE_DATA d;
    d.csBusType = "HDAUDIO";
    d.csBusTypeAndDeviceID = hardwareId.c_str();
    d.csDeviceID = hardwareId.substr(hardwareId.find('\\') + 1).c_str();
    d.csDeviceDesc = "Whose device";
    d.csEnumFileName = inf.c_str();
    d.csUninstallerFileName = DEVICE_DATA_NO_FILE;
    d.SetupStatus = UNINSTALL_STATUS_PACKAGE_ONLY;
    uninstall.DeviceList().AddTail(d);
    uninstall.Uninstall(&sp);
}

void RunRoad(Road road, const Row& row, const WhoseBed& bed)
{
    testbed::FakeClock clock;
    switch (road) {
    case DCH_RETRY: {
        const DWORD dwKept = 1;
        testbed::RawSetValue(HKEY_LOCAL_MACHINE, INSTALL_INF_OEM_PARENT_KEY, GetInstallInfRecordView(),
                             DCH_KEPT_RECORD_VALUE, REG_DWORD,
                             std::string(reinterpret_cast<const char*>(&dwKept), sizeof dwKept));
        SETUP_PARMS sp;
        sp.dwMode = UNINSTALL_MODE | UNINSTALL_DCH_MODE;
        CUninstall uninstall(&sp);
        uninstall.RetryKeptDCHDriverPackages();
        break;
    }
    case DRIVER_ONLY:
        RunDriverOnlyPass(bed, bed.OemA(), bed.FirstId(row.atA));
        break;
    case UNPLUGGED: {
        SETUP_PARMS sp;
        lstrcpyA(sp.szSetupSrcDir, bed.SetupFolder().c_str());
        _DEVICE_DATA record;
        record.csBusType = "HDAUDIO";
        record.csDeviceID = ("VEN_7E2D&DEV_" + bed.Tag()).c_str();
        CUninstall uninstall(&sp);
        uninstall.UninstallUnpluggedDevice(&sp, &record);
        break;
    }
    case OEM_COPY: {
        SETUP_PARMS sp;
        sp.dwMode = UNINSTALL_MODE;
        CUninstall uninstall(&sp);
        _DEVICE_DATA device;
        device.SetupStatus = UNINSTALL_STATUS_INSTALLED;
        device.csBusTypeAndDeviceID = bed.FirstId(row.ours).c_str();
        device.csEnumFileName = bed.Copy().c_str();
        uninstall.GetInstalledFilesToDelete(&device);
        BOOL bReboot = FALSE;
        uninstall.DeleteInstalledFiles(&bReboot);
        break;
    }
    case INSTALL_INF: {
        // An extension entry of the record: the package's files are the maker's device's.
        SETUP_PARMS sp;
        sp.dwMode = UNINSTALL_MODE | INSTALL_INF_DIRECTIVE_MODE;
        sp.csUninstallClassType = INSTALL_INF_PASS_CLASS_EXTENSION;
        sp.csOEMInfList = bed.InfName().c_str();
        sp.csTlvrHDAudioDeviceID = bed.FirstId(row.ours).c_str();
        CUninstall uninstall(&sp);
        uninstall.DoInstallInfDirectiveUninstall(&sp);
        break;
    }
    case DRIVER_ONLY_BY_COPY:
        RunDriverOnlyPass(bed, bed.Copy(), bed.FirstId(row.ours));
        break;
    }
}

void CheckRoad(Road road)
{
    ASSERT_TRUE(testbed::DifxStandIn::Available()) << "the driver-install library's answer is the test's: \"difxapi=n\"";
    for (const Row& row : kRows) {
        testbed::ScopedToolReplacement tools({"pnputil.exe"});
        ASSERT_TRUE(tools.Ready());
        testbed::ScratchFolder recordFolder("whoserec");
        testbed::ToolRecord record(recordFolder / "tools.txt");
        testbed::DifxStandIn difx;
        difx.SetStatus(ERROR_SUCCESS);
        testbed::FakeDeviceApi fake;
        testbed::ScopedRunLog log;
        std::string gone;
        bool bLogged = true;
        {
            WhoseBed bed(row, road);
            RunRoad(road, row, bed);
            gone = bed.Gone();
            if (row.apszLog[road] != nullptr)
                bLogged = log.Contains(row.apszLog[road]);
        }
        EXPECT_EQ(gone, row.apszGone[road]) << kRoads[road] << ", row \"" << row.pszRow << "\"";
        EXPECT_TRUE(bLogged) << kRoads[road] << ", row \"" << row.pszRow << "\": no \"" << row.apszLog[road]
                             << "\" in the log";
    }
}

TEST(WhoseIsIt, TheDCHRetry)
{
    SKIP_OUTSIDE_TOOLS_PREFIX();
    CheckRoad(DCH_RETRY);
}

TEST(WhoseIsIt, TheDriverOnlyPass)
{
    SKIP_OUTSIDE_TOOLS_PREFIX();
    CheckRoad(DRIVER_ONLY);
}

TEST(WhoseIsIt, TheUnpluggedRoad)
{
    SKIP_OUTSIDE_TOOLS_PREFIX();
    CheckRoad(UNPLUGGED);
}

TEST(WhoseIsIt, TheOemCopyRule)
{
    SKIP_OUTSIDE_TOOLS_PREFIX();
    CheckRoad(OEM_COPY);
}

TEST(WhoseIsIt, TheInstallInfUninstall)
{
    SKIP_OUTSIDE_TOOLS_PREFIX();
    CheckRoad(INSTALL_INF);
}

TEST(WhoseIsIt, TheDriverOnlyPassGivenThePackagesCopy)
{
    SKIP_OUTSIDE_TOOLS_PREFIX();
    CheckRoad(DRIVER_ONLY_BY_COPY);
}

} // namespace
