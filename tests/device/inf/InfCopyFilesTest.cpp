// File lists of INF files through Wine's SetupAPI: every field of a copy-file record, files that
// SetupAPI cannot locate (skipped by the section reader, kept without a source by the file-section
// reader), a device's files over the decoration fall-back, services and components, the UWP package
// path of InstallApp commands, the audio-bus checks, empty setup files and triples.
#include "device/inf/CInf.h"

#include "tests/device/inf/InfFixture.h"
#include "testbed/FakeInfPlatform.h"
#include "testbed/TestBed.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using testbed::FakeInfPlatform;
using testbed::ScratchFolder;

namespace {

// Writes small INF files into scratch folders, opens them with CInf and compares the lists, names
// and paths it returns with exact expected text. The INF body below serves the first two tests;
// the second appends its models, service and component sections to it. Copy records pass through
// Record and Records, so one comparison covers a whole record, and their order is checked by
// index. A CInf answers only between Initialize and CloseInf, and two tests ask again after
// closing to pin down the empty answer. missing.sys is left out of [SourceDisksFiles] on purpose:
// it is the file that cannot be located.
const char kFilesInf[] =
    "[SourceDisksNames]\n"
    "1 = \"Disk\",,,\n"
    "2 = \"Disk\",,,sub\n"
    "[SourceDisksFiles]\n"
    "a.sys = 1\n"
    "old.sys = 1\n"
    "x.inf = 1\n"
    "x.cat = 1\n"
    "b.dll = 2\n"
    "gone.sys = 1\n"
    "IntcAudioBus.sys = 1\n"
    "[DestinationDirs]\n"
    "DefaultDestDir = 11\n"
    "Drv.Files = 12\n"
    "Del.Files = 12\n"
    "[Install]\n"
    "CopyFiles = Drv.Files, @a.sys, Lib.Files\n"
    "DelFiles = Del.Files\n"
    "[Drv.Files]\n"
    "a.sys\n"
    "new.sys,old.sys,,0x10\n"
    "x.inf\n"
    "x.cat\n"
    "missing.sys\n"
    "[Lib.Files]\n"
    "b.dll,,,2\n"
    "[Del.Files]\n"
    "gone.sys\n";

std::string Lower(std::string s)
{
    for (char& c : s) {
        // tolower is undefined for negative values other than EOF, so a char above 0x7F must pass
        // through unsigned char first.
        c = static_cast<char>(tolower(static_cast<unsigned char>(c)));
    }
    return s;
}

// Joins source name, source path, destination path, flags, kind and operation with bars, all in
// lower case, so the letter case of folder names cannot fail a comparison. An absent source path
// leaves two bars side by side, as in "missing.sys||".
std::string Record(const KCopyFile& f)
{
    return Lower(std::string(f.ksSourceName) + "|" + f.ksSourcePath.GetText() + "|" + f.ksDestPath.GetText() + "|" +
                 std::to_string(f.dwCopyFlags) + "|" + std::to_string(f.dwKind) + "|" + std::to_string(f.dwOperation));
}

std::vector<std::string> Records(KCopyFileList& list)
{
    std::vector<std::string> out;
    // GetNext returns the record at pos and moves pos on, so the loop needs no step of its own; an
    // empty list starts at NULL and gives an empty vector.
    for (KPOSITION pos = list.GetHeadPosition(); pos != NULL;) {
        out.push_back(Record(*list.GetNext(pos)));
    }
    return out;
}

} // namespace

// Reads one install section through three readers, which treat deletions and files without a
// source differently. The expected order is that of the CopyFiles line and, inside a file section,
// that of its lines.
TEST(InfCopyFiles, InstallSectionRecordsCarryEveryField)
{
    ScratchFolder folder("files");
    std::string path = inffixture::WriteInf(folder, "f.inf", kFilesInf);
    CInf inf;
    ASSERT_TRUE(inf.Initialize(path.c_str(), FALSE));
    // Disk 1 has no path field, so its files are expected directly beside the INF; disk 2 adds
    // "sub".
    std::string src = folder.Path() + "\\";
    // The names the INF reader gives, not folders this test touches.
    std::string drivers = testbed::SystemFolderName() + "\\drivers\\";
    // In [DestinationDirs], 11 is the system folder and 12 its drivers folder.
    std::string system = testbed::SystemFolderName() + "\\";

    KCopyFileList copies;
    // Four records come from Drv.Files, where missing.sys is skipped, and b.dll from Lib.Files
    // makes five; @a.sys adds no second record for a.sys.
    EXPECT_EQ(5u, inf.GetCopyFilesInfo("Install", FALSE, &copies));
    EXPECT_EQ(Lower("a.sys|" + src + "a.sys|" + drivers + "a.sys|0|0|0"), Records(copies)[0]);
    // A file line is target, source, unused, flags: "new.sys,old.sys,,0x10" copies old.sys under
    // the name new.sys, and 0x10 appears as decimal 16.
    EXPECT_EQ(Lower("old.sys|" + src + "old.sys|" + drivers + "new.sys|16|0|0"), Records(copies)[1]);
    // The kind field follows the file's type: 2 for the .inf, 1 for the .cat and 0 for the others
    // here.
    EXPECT_EQ(Lower("x.inf|" + src + "x.inf|" + drivers + "x.inf|0|2|0"), Records(copies)[2]);
    EXPECT_EQ(Lower("x.cat|" + src + "x.cat|" + drivers + "x.cat|0|1|0"), Records(copies)[3]);
    // DefaultDestDir for a section [DestinationDirs] does not name; the disk's sub-folder.
    EXPECT_EQ(Lower("b.dll|" + src + "sub\\b.dll|" + system + "b.dll|2|0|0"), Records(copies)[4]);

    KCopyFileList withDeletes;
    // With TRUE the DelFiles entries follow the same five copies, so gone.sys is the sixth record
    // and its operation is 1 instead of 0.
    EXPECT_EQ(6u, inf.GetCopyFilesFromSection("Install", &withDeletes, TRUE));
    EXPECT_EQ(Lower("gone.sys|" + src + "gone.sys|" + drivers + "gone.sys|0|0|1"), Records(withDeletes)[5]);

    // The file-section reader keeps a file SetupAPI cannot locate, without a source path.
    KCopyFileList section;
    // All five lines of Drv.Files count here, while the install-section reader above gave only
    // four of them.
    EXPECT_EQ(5u, inf.GetCopyFilesFromFileSection("Drv.Files", &section));
    EXPECT_EQ(Lower("missing.sys||" + drivers + "missing.sys|0|0|0"), Records(section)[4]);

    inf.CloseInf();
    KCopyFileList closed;
    // A closed INF gives a count of 0 instead of the earlier five.
    EXPECT_EQ(0u, inf.GetCopyFilesInfo("Install", TRUE, &closed));
}

// Follows a device from its models line to its install section X, whose decorated and undecorated
// forms hold different files, so the counts show which sections were read.
TEST(InfCopyFiles, DeviceFilesOnceOverTheDecorationFallBack)
{
    ScratchFolder folder("files");
    // X.NT copies Del.Files and X.NTamd64.HW deletes it. If either were taken into the device's
    // list, gone.sys would raise the count above five.
    std::string path = inffixture::WriteInf(folder, "d.inf",
                                            std::string(kFilesInf) +
                                                "[Manufacturer]\n"
                                                "Mfg = Models, NTamd64.10.0...16299\n"
                                                "[Models.NTamd64.10.0...16299]\n"
                                                "Dev = X, HDAUDIO\\FUNC_01&VEN_7E2D&DEV_0001\n"
                                                "Dev2 = Y, HDAUDIO\\FUNC_01&VEN_7E2D&DEV_0002\n"
                                                "[X.NTamd64]\n"
                                                "CopyFiles = Drv.Files\n"
                                                "[X.NTamd64.Services]\n"
                                                "CopyFiles = Lib.Files\n"
                                                "AddService = TlvrSvc, 2, Svc.Install\n"
                                                "[X.NTamd64.HW]\n"
                                                "DelFiles = Del.Files\n"
                                                "[X.NT]\n"
                                                "CopyFiles = Del.Files\n"
                                                "[X.Services]\n"
                                                "AddService = tlvrsvc, 2, Svc.Install\n"
                                                "AddService = TlvrHelper, 0, Svc.Install\n"
                                                "[Y]\n"
                                                "CopyFiles = Del.Files\n"
                                                "[X.NTamd64.Components]\n"
                                                "AddComponent = TlvrComp,, Comp.Install\n"
                                                "[Comp.Install]\n"
                                                "ComponentIDs = SWC\\VEN_7E2D&COMP_01\n");
    FakeInfPlatform platform(10, 0, 17763, "AMD64");
    CInf inf;
    ASSERT_TRUE(inf.Initialize(path.c_str(), TRUE));
    // Fatal, because the section names searched below are built from this decoration.
    ASSERT_STREQ(".NTAMD64.10.0...16299", inf.GetDecorationTag());

    KCopyFileList device;
    // The tag is cut back to X.NTamd64, which gives the four locatable files of Drv.Files; its
    // .Services section adds b.dll.
    EXPECT_EQ(5u, inf.GetCopyFilesInfoAllDecorations("HDAUDIO\\FUNC_01&VEN_7E2D&DEV_0001", &device));
    EXPECT_EQ("b.dll", Records(device)[4].substr(0, 5));
    // Every models line: the first attempt that finds files (X's, after the cuts) ends the fall-back,
    // so Y's undecorated section is not read.
    KCopyFileList all;
    EXPECT_EQ(5u, inf.GetCopyFilesInfoAllDecorations(&all));

    KStringList services;
    // Names come from both X.NTamd64.Services and the undecorated X.Services. TlvrSvc and tlvrsvc
    // differ only in case and count once, and names are returned in upper case, in the order first
    // met.
    EXPECT_EQ(2u, inf.GetServiceNames("HDAUDIO\\FUNC_01&VEN_7E2D&DEV_0001", &services));
    KPOSITION pos = services.GetHeadPosition();
    EXPECT_STREQ("TLVRSVC", services.GetNext(pos));
    EXPECT_STREQ("TLVRHELPER", services.GetNext(pos));

    char szComponent[INF_FIELD_SIZE] = "";
    // The third field of AddComponent names Comp.Install, and the ID is taken from its
    // ComponentIDs line. Device 0002 installs Y, which has no components section, hence FALSE
    // below.
    EXPECT_TRUE(inf.GetComponentIDs("HDAUDIO\\FUNC_01&VEN_7E2D&DEV_0001", szComponent));
    EXPECT_STREQ("SWC\\VEN_7E2D&COMP_01", szComponent);
    EXPECT_FALSE(inf.GetComponentIDs("HDAUDIO\\FUNC_01&VEN_7E2D&DEV_0002", szComponent));
}

TEST(InfCopyFiles, UWPPackagePathFromInstallAppCommands)
{
    struct Row {
        // Doubled quotes are the INF way to write one quote inside a quoted field.
        const char* command;
        bool found;
        // Paths come back in upper case with backslashes; a relative ".\x.appx" loses its dot and
        // gives "\X.APPX". A command without a package path gives an empty text.
        const char* path;
    } rows[] = {
        {"powershell Add-AppxPackage -Path C:/Apps/x.appx", true, "C:\\APPS\\X.APPX"},
        {"DISM /Online /Add-ProvisionedAppxPackage /PackagePath:\"\".\\x.appx\"\" /SkipLicense", true, "\\X.APPX"},
        {"Add-AppxPackage -Path \"\"C:\\Apps\\y.appx\"\" -ForceApplicationShutdown", true, "C:\\APPS\\Y.APPX"},
        {"setup.exe /s", false, ""},
        {"Add-AppxPackage -Register", false, ""},
    };
    ScratchFolder folder("uwp");
    for (const Row& row : rows) {
        // App.None has a command without a package and App.First a package under the wrong key, so
        // the search must pass both and reach App.Second, the second name on the second InstallApp
        // line. C:/Wrong/w.appx must never be returned.
        std::string path = inffixture::WriteInf(folder, "u.inf",
                                                "[Install]\n"
                                                "InstallApp = App.None\n"
                                                "InstallApp = App.First, App.Second\n"
                                                "[App.None]\n"
                                                "InstallApp = x, setup.exe /s\n"
                                                "[App.First]\n"
                                                "Other = x, Add-AppxPackage -Path C:/Wrong/w.appx\n"
                                                "[App.Second]\n"
                                                "InstallApp = x, \"" + std::string(row.command) + "\"\n");
        CInf inf;
        ASSERT_TRUE(inf.Initialize(path.c_str(), FALSE)) << row.command;
        CString csPath;
        EXPECT_EQ(row.found, inf.GetUWPPackagePath("Install", csPath) != FALSE) << row.command;
        EXPECT_STREQ(row.path, csPath.GetString()) << row.command;
    }
}

TEST(InfCopyFiles, AudioBusFilesAndEmptySetupFiles)
{
    struct Row {
        const char* sourceFiles;
        // One expected answer for each kind asked about; none is true only if neither bus file is
        // listed, whatever other files there are.
        bool none, bus, oed;
    } rows[] = {
        {"[SourceDisksFiles]\nIntcAudioBus.sys = 1\nother.sys = 1\n", false, true, false},
        {"[SourceDisksFiles]\nintcoed.SYS = 1\n", false, false, true},
        {"[SourceDisksFiles]\nother.sys = 1\n", true, false, false},
        {"", true, false, false},
    };
    ScratchFolder folder("bus");
    for (const Row& row : rows) {
        std::string path = inffixture::WriteInf(folder, "b.inf", row.sourceFiles);
        CInf inf;
        ASSERT_TRUE(inf.Initialize(path.c_str(), FALSE)) << row.sourceFiles;
        EXPECT_EQ(row.none, inf.HasIntelAudioBusFile(INF_AUDIO_BUS_NONE) != FALSE) << row.sourceFiles;
        EXPECT_EQ(row.bus, inf.HasIntelAudioBusFile(INF_AUDIO_BUS_INTC) != FALSE) << row.sourceFiles;
        EXPECT_EQ(row.oed, inf.HasIntelAudioBusFile(INF_AUDIO_BUS_OED) != FALSE) << row.sourceFiles;
        // 3 is not a known kind and gives FALSE for all rows, even where no bus file is listed.
        EXPECT_FALSE(inf.HasIntelAudioBusFile(3)) << row.sourceFiles;
        inf.CloseInf();
        // A closed INF does not count as one without bus files: even the NONE question gives
        // FALSE.
        EXPECT_FALSE(inf.HasIntelAudioBusFile(INF_AUDIO_BUS_NONE)) << row.sourceFiles;
    }

    // Empty.Install has lines of its own, but they name a section that does not exist and one
    // without lines.
    std::string path = inffixture::WriteInf(folder, "e.inf",
                                            "[Empty.Install]\nAddReg = Nothing\nCopyFiles = NoLines\n"
                                            "[NoLines]\n"
                                            "[Full.Install]\nAddReg = Values\n"
                                            "[Values]\nHKLM, Software\\Telvoric\n"
                                            "[Triples]\nA = 1, 2\nB = 3\nC =\n");
    CInf inf;
    ASSERT_TRUE(inf.Initialize(path.c_str(), FALSE));
    // Emptiness is judged by what the named sections hold, so one line in Values is enough to make
    // Full.Install non-empty. A missing install section counts as empty.
    EXPECT_TRUE(inf.IsEmptyINIFile("Empty.Install"));
    EXPECT_FALSE(inf.IsEmptyINIFile("Full.Install"));
    EXPECT_TRUE(inf.IsEmptyINIFile("Missing.Install"));

    KStringTripleList triples;
    EXPECT_TRUE(inf.GetSectionTriples("Triples", &triples));
    std::vector<std::string> texts;
    for (KPOSITION pos = triples.GetHeadPosition(); pos != NULL;) {
        KStringTriple* p = triples.GetNext(pos);
        texts.push_back(std::string(p->ksField0) + "|" + p->ksField1.GetText() + "|" + p->ksField2.GetText());
    }
    // A triple is the key and its first two values. Absent values become empty text and the line
    // is kept, even "C =" without a value; comparing whole vectors checks count and order too.
    EXPECT_EQ((std::vector<std::string>{"A|1|2", "B|3|", "C||"}), texts);
}
