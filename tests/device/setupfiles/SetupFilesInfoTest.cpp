// CSetupFilesInfo over INFs written into a package folder and into the prefix's INF folder: the
// child slots (key form first, earlier INF first, the backslash rule, missed children take no
// slot), the wave INF from the WaveDriver entry or the search, and the file lists (INF and catalog
// records, installed statuses only, merged by destination, component INFs).
#include "device/setupfiles/SetupFilesInfo.h"

#include "foundation/files/FileList.h"
#include "testbed/FakeClock.h"
#include "testbed/SharedStateLock.h"
#include "testbed/TestBed.h"

#include "tests/device/inf/InfFixture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using testbed::ScratchFolder;

namespace {

// The helpers build INF text (Models for parts, DeviceInf for the device itself), and Device makes
// the record that points at such a file. The tests hand the record to CSetupFilesInfo and check
// the file names, IDs and copy lists it fills in. The record's SetupStatus decides whether copy
// lists are made and whether the system's INF folder is searched besides the package folder. Paths
// are put in upper case before they are compared, because their case may differ between the INF,
// the file system and the result.
const char kDeviceID[] = "HDAUDIO\\FUNC_01&VEN_7E2D&DEV_0001";

std::string Models(const std::vector<std::string>& ids, const std::string& key = "Tlvr Part")
{
    // The text ends inside [Inst], so what a caller appends lands in that section; comp.inf below
    // adds its CopyFiles line this way.
    std::string text = "[Manufacturer]\nTelvoric = Models\n[Models]\n";
    for (const std::string& id : ids)
        text += "\"" + key + "\" = Inst, " + id + "\n";
    return text + "[Inst]\n";
}

// The device INF: its children (ChildID, ENUM\Device1..) and what else the test adds.
std::string DeviceInf(const std::vector<std::string>& children, const std::string& extra = "")
{
    // The text ends inside [Inst.Reg]: an extra that starts with HKR adds a registry line there,
    // while one that starts with [Inst] reopens the install section, since SetupAPI merges
    // sections of the same name.
    std::string text = "[Manufacturer]\nTelvoric = Models\n[Models]\n\"Tlvr Codec\" = Inst, " + std::string(kDeviceID) +
                       "\n[Inst]\nAddReg = Inst.Reg\n[Inst.Reg]\n";
    for (size_t i = 0; i < children.size(); ++i) {
        // The index doubles as the key number: children[0] goes to ChildID, children[1] to
        // ENUM\Device1, children[2] to ENUM\Device2, without a gap.
        if (i == 0)
            text += "HKR, , ChildID, , " + children[i] + "\n";
        else
            text += "HKR, ENUM\\Device" + std::to_string(i) + ", , , " + children[i] + "\n";
    }
    return text + extra;
}

_DEVICE_DATA Device(const ScratchFolder& folder, const std::string& inf, DWORD status = 2)
{
    _DEVICE_DATA device;
    device.csInstallPath = folder.Path().c_str();
    device.csEnumFileName = inf.c_str();
    device.csBusTypeAndDeviceID = kDeviceID;
    // Bus type and device ID are the two halves of kDeviceID, split at the backslash; change the
    // three together.
    device.csBusType = "HDAUDIO";
    device.csDeviceID = "FUNC_01&VEN_7E2D&DEV_0001";
    device.SetupStatus = status;
    return device;
}

// The package folder's INFs in the order the file system lists them.
std::vector<std::string> Listed(const ScratchFolder& folder)
{
    CStringList csl;
    GetFileList(csl, (folder.Path() + "\\*.INF").c_str(), FALSE, TRUE, TRUE);
    std::vector<std::string> v;
    for (POSITION pos = csl.GetHeadPosition(); pos != NULL;)
        v.push_back(csl.GetNext(pos).GetString());
    return v;
}

std::string Upper(std::string s)
{
    // The cast to unsigned char is needed because toupper is undefined for negative values, which
    // a plain char above 127 can have.
    for (char& c : s)
        c = static_cast<char>(toupper(static_cast<unsigned char>(c)));
    return s;
}

std::vector<std::string> Records(KCopyFileList& list)
{
    // One record becomes "SOURCE>DESTINATION|kind|operation" in list order. The kinds expected
    // below are 0 for a copied file, 1 for a catalog and 2 for an INF.
    std::vector<std::string> out;
    for (KPOSITION pos = list.GetHeadPosition(); pos != NULL;) {
        const KCopyFile* f = list.GetNext(pos);
        out.push_back(Upper(std::string(f->ksSourcePath.GetText()) + ">" + f->ksDestPath.GetText() + "|" +
                            std::to_string(f->dwKind) + "|" + std::to_string(f->dwOperation)));
    }
    return out;
}

std::string WindowsFolder() { return CSetupFilesInfo::WindowsFolder().GetString(); }

} // namespace

TEST(SetupFilesInfo, ChildSlotsTakeTheKeyFormFirstAndTheEarlierInf)
{
    ScratchFolder folder("child");
    // Two candidates whose listing order decides the "earlier INF" rule.
    inffixture::WriteInf(folder, "c1.inf", "");
    inffixture::WriteInf(folder, "c2.inf", "");
    // Both candidates are first written empty to learn their order, then filled by their place in
    // it, so the expectations hold whichever of c1 and c2 is listed first.
    std::vector<std::string> order = Listed(folder);
    ASSERT_EQ(order.size(), 2u);
    const std::string first = order[0];
    const std::string second = order[1];
    // The first INF holds a near miss for the USB child (a longer ID with REV_01), both forms for
    // ChildA with the plain one listed first, and only a plain ID for CHILDB.
    inffixture::WriteInf(folder, first.substr(first.rfind('\\') + 1),
                         Models({"USB\\VID_7E2D&PID_C001&REV_01", "ROOT\\CHILDA", "CHILDA#HDAUDIO#FUNC_01&VEN_7E2D&DEV_0001",
                                 "SWD\\CHILDB"}));
    // The USB ID matches here despite its lower case. The key form of CHILDB must lose, because
    // the first INF already has an ID for that child.
    inffixture::WriteInf(folder, second.substr(second.rfind('\\') + 1),
                         Models({"usb\\vid_7e2d&pid_c001", "CHILDB#HDAUDIO#FUNC_01&VEN_7E2D&DEV_0001"}));
    std::string dev = inffixture::WriteInf(
        folder, "dev.inf", DeviceInf({"USB\\VID_7E2D&PID_C001", "ChildA", "CHILDMISSING", "CHILDB"}));

    _DEVICE_DATA device = Device(folder, dev);
    // Three of the four children are found and take slots 0 to 2, so slot 3 must keep this name.
    device.ChildDevice[3].csChildFileName = "PREVIOUS";
    ASSERT_TRUE(CSetupFilesInfo().GetChildFileName(&device));
    struct Row {
        const char* name;
        std::string file;
        std::string id;
    } rows[] = {
        {"a child with a backslash only by equality", second, "USB\\VID_7E2D&PID_C001"},
        {"the key form before a plain ID of the same INF", first, "CHILDA#HDAUDIO#FUNC_01&VEN_7E2D&DEV_0001"},
        {"a plain ID of an earlier INF before a later key form; the missed child took no slot", first, "SWD\\CHILDB"},
        {"slots after the last keep what they held", "PREVIOUS", ""},
        {"", "", ""},
    };
    // The rows are indexed by slot, so the table needs a row for every one of the
    // DEVICE_DATA_CHILD_SLOTS slots.
    for (int i = 0; i < DEVICE_DATA_CHILD_SLOTS; ++i) {
        EXPECT_EQ(Upper(device.ChildDevice[i].csChildFileName.GetString()), Upper(rows[i].file)) << rows[i].name;
        EXPECT_EQ(std::string(device.ChildDevice[i].csChildBusTypeAndDeviceID.GetString()), rows[i].id) << rows[i].name;
    }

    _DEVICE_DATA childless = Device(folder, inffixture::WriteInf(folder, "nochild.inf", DeviceInf({})));
    // With no child in the INF the call returns FALSE and must not clear the slot.
    childless.ChildDevice[0].csChildFileName = "KEPT";
    EXPECT_FALSE(CSetupFilesInfo().GetChildFileName(&childless));
    EXPECT_STREQ(childless.ChildDevice[0].csChildFileName.GetString(), "KEPT");
}

TEST(SetupFilesInfo, WaveIdComesFromTheWaveDriverEntryOrTheSearch)
{
    ScratchFolder folder("wave");
    // This is the one INF in the folder with a wave ID among its models, so the search for the
    // second device must end here.
    std::string wave = inffixture::WriteInf(folder, "wave.inf", Models({"ROOT\\TLVR_CODEC_WAVE"}));
    std::string withEntry = inffixture::WriteInf(
        folder, "entry.inf",
        DeviceInf({}, "HKR, WaveDriver, WaveHardwareID, , HDAUDIO\\FUNC_01&VEN_7E2D&DEV_0001&WAVE\n"));
    std::string plain = inffixture::WriteInf(folder, "plain.inf", DeviceInf({}));

    CList<_DEVICE_DATA> devices;
    devices.AddTail(Device(folder, withEntry));
    devices.AddTail(Device(folder, plain));
    // The old ID must give way to the one from the WaveDriver entry.
    devices.GetHead().csWaveBusTypeAndDeviceID = "STALE";
    // Stands in before the call, so the pauses are counted instead of waited for.
    testbed::FakeClock clock;
    CSetupFilesInfo().GetINFAssociatedFiles(&devices);
    EXPECT_STREQ(devices.GetHead().csWaveBusTypeAndDeviceID.GetString(), "HDAUDIO\\FUNC_01&VEN_7E2D&DEV_0001&WAVE");
    EXPECT_TRUE(devices.GetHead().csWaveFileName.IsEmpty()) << "no search when the INF names the wave device";
    EXPECT_EQ(Upper(devices.GetTail().csWaveFileName.GetString()), Upper(wave));
    EXPECT_STREQ(devices.GetTail().csWaveBusTypeAndDeviceID.GetString(), "ROOT\\TLVR_CODEC_WAVE");
    EXPECT_GE(clock.Sleeps(), 1) << "each candidate is closed with its pause";
    // Checks the length of a pause without fixing the number of candidates: 3 pauses would have to
    // add up to 300 ms.
    EXPECT_EQ(clock.SleptMs(), 100u * clock.Sleeps());
}

TEST(SetupFilesInfo, FileListsCarryInfsCatalogsAndCopiesOfInstalledDevicesMergedByDestination)
{
    ScratchFolder folder("lists");
    // Both files come from disk 1, and DIRID 12 is the drivers folder, which gives the
    // destinations expected below.
    const std::string files =
        "[SourceDisksNames]\n1 = \"Disk\",,,\n[SourceDisksFiles]\ncodec.sys = 1\ncomp.dll = 1\n"
        "[DestinationDirs]\nDefaultDestDir = 12\n";
    // CatalogFile belongs to [Version], so it has to come before the first section that files
    // opens.
    std::string dev = inffixture::WriteInf(
        folder, "dev.inf",
        "CatalogFile = tlvr.cat\n" + files + DeviceInf({}, "[Inst]\nCopyFiles = Codec.Files\n[Codec.Files]\ncodec.sys\n"));
    std::string comp = inffixture::WriteInf(
        folder, "comp.inf",
        files + Models({"SWC\\TLVRCOMP"}) + "CopyFiles = Comp.Files\n[Comp.Files]\ncomp.dll\n");
    const std::string win = Upper(WindowsFolder());
    const std::string drivers = Upper(testbed::SystemFolderName() + "\\drivers\\");
    const std::string inf = win + "\\INF\\";
    const std::string cat = Upper(testbed::SystemFolderName()) + "\\CATROOT\\{F750E6C3-38EE-11D1-85E5-00C04FC295EE}\\";
    const std::string src = Upper(folder.Path() + "\\");

    // INF and catalog records only.
    _DEVICE_DATA device = Device(folder, dev, 10);
    // comp.inf names no catalog, so as the wave INF it adds a single record, after the device INF
    // and its catalog. Neither codec.sys nor comp.dll may show up, although both INFs have
    // CopyFiles lines.
    device.csWaveFileName = comp.c_str();
    KCopyFileList misc;
    CSetupFilesInfo().GetMiscCopyFileList(&device, &misc);
    EXPECT_EQ(Records(misc), (std::vector<std::string>{src + "DEV.INF>" + inf + "DEV.INF|2|0",
                                                        src + "TLVR.CAT>" + cat + "TLVR.CAT|1|0",
                                                        src + "COMP.INF>" + inf + "COMP.INF|2|0"}));

    struct Row {
        const char* name;
        DWORD status;
        size_t expected;
    } rows[] = {{"fresh install (2)", 2, 0}, {"installed (10)", 10, 1}, {"unplugged (11)", 11, 1},
                {"package only (12)", 12, 1}, {"demoted (13)", 13, 0}};
    for (const Row& row : rows) {
        _DEVICE_DATA one = Device(folder, dev, row.status);
        KCopyFileList list;
        CSetupFilesInfo().GetCopyFileListFromINF(&one, &list);
        // Counted rather than searched for, so a file listed twice fails as well.
        size_t codecs = 0;
        for (const std::string& r : Records(list))
            codecs += r == src + "CODEC.SYS>" + drivers + "CODEC.SYS|0|0";
        EXPECT_EQ(codecs, row.expected) << row.name;
        // The three records are the INF, its catalog and codec.sys; for the other statuses the
        // list stays empty.
        EXPECT_EQ(list.GetCount(), row.expected ? 3u : 0u) << row.name;
    }

    // Components, at most ten whatever the count says.
    _DEVICE_DATA withComponent = Device(folder, dev, 10);
    withComponent.dwExtensionCount = 11;
    withComponent.ExtensionINF[0].csExtensionINFFileName = comp.c_str();
    // The ID stands without its bus: comp.inf lists this part as SWC\TLVRCOMP.
    withComponent.ExtensionINF[0].csComponentID = "TLVRCOMP";
    KCopyFileList list;
    CSetupFilesInfo().GetCopyFileListFromINF(&withComponent, &list);
    std::vector<std::string> records = Records(list);
    EXPECT_NE(std::find(records.begin(), records.end(), src + "COMP.DLL>" + drivers + "COMP.DLL|0|0"), records.end());

    // Two devices sharing one INF, and a destination the caller already holds (in another case).
    CList<_DEVICE_DATA> devices;
    devices.AddTail(Device(folder, dev, 10));
    devices.AddTail(Device(folder, dev, 11));
    // Status 2 is a fresh install, so this device must add nothing, not even its INF record.
    devices.AddTail(Device(folder, comp, 2));
    KCopyFileList merged;
    KCopyFile held;
    held.ksSourcePath.Assign("C:\\elsewhere\\codec.sys");
    // Same destination as the codec.sys of dev.inf apart from case, but another source: the record
    // held first must win.
    held.ksDestPath.Assign((drivers + "codec.SYS").c_str());
    merged.Add(held);
    CSetupFilesInfo().GetCopyFileListFromINF(&devices, &merged);
    // Each device with dev.inf would give three records on its own. The second repeats the first's
    // destinations and codec.sys is already held, so one held record and two new ones remain.
    EXPECT_EQ(Records(merged), (std::vector<std::string>{"C:\\ELSEWHERE\\CODEC.SYS>" + drivers + "CODEC.SYS|0|0",
                                                          src + "DEV.INF>" + inf + "DEV.INF|2|0",
                                                          src + "TLVR.CAT>" + cat + "TLVR.CAT|1|0"}));
}

TEST(SetupFilesInfo, InstalledPackagesAreSearchedInTheInfFolder)
{
    // The test writes to the system's INF folder, which other tests can reach too.
    testbed::SharedStateLock lock("InfFolder");
    ScratchFolder folder("oem");
    // Process ID and tick count keep the file names and IDs apart from those of other runs.
    const std::string tag = "TLVR" + std::to_string(GetCurrentProcessId()) + std::to_string(GetTickCount());
    // The two INFs test two places: the child's lies in the INF folder itself under an OEM name,
    // the wave device's one folder deeper.
    const std::string oem = WindowsFolder() + "\\INF\\OEM" + tag + ".INF";
    const std::string other = WindowsFolder() + "\\INF\\OTHER\\" + tag + ".INF";
    // The result is not checked because the folder may already exist; if it could not be made,
    // writing the wave INF fails its assertion.
    CreateDirectoryA((WindowsFolder() + "\\INF\\OTHER").c_str(), nullptr);
    // Written without the fixture's WriteInf, so the signature and the line ends are put in here.
    std::string childModels = std::string(inffixture::kSignature) + "[Manufacturer]\r\nTelvoric = Models\r\n[Models]\r\n"
                              "\"Tlvr Child\" = Inst, CHILD" + tag + "#HDAUDIO#FUNC_01&VEN_7E2D&DEV_0001\r\n[Inst]\r\n";
    std::string waveModels = std::string(inffixture::kSignature) + "[Manufacturer]\r\nTelvoric = Models\r\n[Models]\r\n"
                             "\"Tlvr Wave\" = Inst, ROOT\\TLVR_CODEC_" + tag + "\r\n[Inst]\r\n";
    ASSERT_TRUE(testbed::WriteTextFile(oem, childModels));
    ASSERT_TRUE(testbed::WriteTextFile(other, waveModels));
    std::string dev = inffixture::WriteInf(folder, "dev.inf", DeviceInf({"CHILD" + tag}));
    // The tag goes into the description as well, which then parallels the wave INF's ID: "Tlvr
    // Codec <tag>" beside ROOT\TLVR_CODEC_<tag>.
    std::string devWave = inffixture::WriteInf(
        folder, "devwave.inf", "[Manufacturer]\nTelvoric = Models\n[Models]\n\"Tlvr Codec " + tag + "\" = Inst, " +
                                   kDeviceID + "\n[Inst]\n");

    testbed::FakeClock clock;
    // The package folder has no INF for this child, so with status 11 the name can only come from
    // the INF folder.
    _DEVICE_DATA installed = Device(folder, dev, 11);
    EXPECT_TRUE(CSetupFilesInfo().GetChildFileName(&installed));
    EXPECT_EQ(Upper(installed.ChildDevice[0].csChildFileName.GetString()), Upper(oem));
    _DEVICE_DATA fresh = Device(folder, dev, 3);
    EXPECT_FALSE(CSetupFilesInfo().GetChildFileName(&fresh)) << "a fresh install searches only its package";

    _DEVICE_DATA wave = Device(folder, devWave, 12);
    EXPECT_TRUE(CSetupFilesInfo().GetWaveFileName(&wave));
    EXPECT_EQ(Upper(wave.csWaveFileName.GetString()), Upper(other));
    // Both files lie outside the scratch folder, so the test deletes them itself.
    DeleteFileA(oem.c_str());
    DeleteFileA(other.c_str());
}
