// The files of a device's package: what its INF copied goes, except a file the co-installer tracks
// as shared, a protected name, a file the system protects, the running program and what is not
// there; an INF goes only through the system's OEM-INF removal, by name; a locked file is left for
// the restart. The restart case writes the system's restart-time list, so it runs in the restart
// prefix (tests/CMakeLists.txt) and skips itself elsewhere.
#include "foundation/files/AdminOnlyFolder.h"
#include "foundation/files/FileOperationCodes.h"
#include "foundation/files/PendingFileRenames.h"
#include "foundation/files/SavedFilesFolder.h"
#include "foundation/registry/CRegistryKey.h"
#include "foundation/registry/RegistryViews.h"
#include "foundation/system/SystemFolders.h"
#include "testbed/FakeDeviceApi.h"
#include "testbed/FileLinks.h"
#include "testbed/PendingRenamesValue.h"
#include "testbed/ProgramFilesStandIn.h"
#include "testbed/RawRegistry.h"
#include "testbed/RunLog.h"
#include "testbed/SharedStateLock.h"
#include "testbed/TestBed.h"
#include "testbed/TestPrograms.h"
#include "testbed/TrackedTempSweep.h"
#include "uninstall/devicelist/UninstallCandidates.h"
#include "uninstall/removal/SystemFileProtection.h"
#include "uninstall/run/CUninstall.h"

#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <string>
#include <vector>

namespace {

const char* const RESTART_PREFIX = "win64-win10.reboot";
const char* const kSharedKey = "Software\\Telvoric\\FileSharing";

std::string Upper(std::string text)
{
    for (char& c : text)
        c = static_cast<char>(toupper(static_cast<unsigned char>(c)));
    return text;
}

std::set<std::string> UpperSet(const CStringList& list)
{
    std::set<std::string> out;
    for (POSITION pos = list.GetHeadPosition(); pos != NULL;)
        out.insert(Upper(list.GetNext(pos).GetString()));
    return out;
}

std::vector<std::string> g_oemInfCalls;
BOOL WINAPI RecordUninstallOEMInf(PCSTR pszName, DWORD, PVOID)
{
    g_oemInfCalls.push_back(pszName);
    return TRUE;
}

BOOL TrustAll(LPCSTR) { return TRUE; }

std::string FolderOfPath(const std::string& path) { return path.substr(0, path.rfind('\\')); }

BOOL ProtectsProtDll(LPCSTR pszPath)
{
    return Upper(pszPath).find("PROT.DLL") != std::string::npos;
}

// A package whose INF copies the named files into a target folder of the test's own, the files
// "installed" there, and its INF as the installed copy in the Windows INF folder.
class FilesBed {
public:
    explicit FilesBed(const std::vector<std::string>& files) : m_name(testbed::UniqueName("tlvuf"))
    {
        char szWindows[MAX_PATH] = {};
        GetWindowsDirectoryA(szWindows, MAX_PATH);
        m_inf = std::string(szWindows) + "\\INF\\" + m_name + ".inf";
        m_id = "ROOT\\" + Upper(m_name);
        std::string text = "[Version]\r\nSignature=\"$Windows NT$\"\r\nClass=Media\r\nProvider=Telvoric\r\n"
                           "[Manufacturer]\r\nTelvoric=Models\r\n[Models]\r\n\"Telvoric Audio\"=Inst," +
                           m_id + "\r\n[Inst]\r\nCopyFiles=Copy.Files\r\n[DestinationDirs]\r\nDefaultDestDir = -1," +
                           m_target.Path() + "\r\n[SourceDisksNames]\r\n1 = \"Disk\",,,\r\n[Copy.Files]\r\n";
        std::string disks = "[SourceDisksFiles]\r\n";
        for (const std::string& file : files) {
            text += file + "\r\n";
            disks += file + " = 1\r\n";
            if (file.find("missing") == std::string::npos)
                testbed::WriteTextFile(m_target / file, "x");
        }
        testbed::WriteTextFile(m_inf, text + disks);
        device.SetupStatus = UNINSTALL_STATUS_INSTALLED;
        device.csBusTypeAndDeviceID = m_id.c_str();
        device.csEnumFileName = m_inf.c_str();
    }
    ~FilesBed()
    {
        DeleteFileA(m_inf.c_str());
        for (const std::string& value : m_shared)
            testbed::RawDeleteValue(HKEY_LOCAL_MACHINE, kSharedKey, GetProgramOwnView(), value);
    }
    std::string Target(const std::string& file) const { return m_target / file; }
    const std::string& Inf() const { return m_inf; }
    void Share(const std::string& file)
    {
        m_shared.push_back(Target(file));
        testbed::RawSetDword(HKEY_LOCAL_MACHINE, kSharedKey, GetProgramOwnView(), Target(file), 1);
    }

    _DEVICE_DATA device;

private:
    testbed::SharedStateLock m_infLock{"InfFolder"};
    std::string m_name;
    testbed::ScratchFolder m_target{"unfiles"};
    std::string m_inf;
    std::string m_id;
    std::vector<std::string> m_shared;
};

// The package's files as a device's uninstall takes them: collected, then deleted.
void RemoveInstalledFiles(_DEVICE_DATA* pDevice)
{
    SETUP_PARMS sp;
    sp.dwMode = UNINSTALL_MODE;
    CUninstall uninstall(&sp);
    uninstall.GetInstalledFilesToDelete(pDevice);
    BOOL bReboot = FALSE;
    uninstall.DeleteInstalledFiles(&bReboot);
}

TEST(UninstallInstalledFiles, TheRecordsDecideWhatGoes)
{
    testbed::ScopedRunLog log;
    testbed::TrackedTempSweep sweep;
    testbed::FakeDeviceApi fake;
    g_oemInfCalls.clear();
    fake.Table().pfnSetupUninstallOEMInf = RecordUninstallOEMInf;
    SYSTEM_FILE_PROTECTION_QUERY pfnPrevious = SetSystemFileProtectionQuery(ProtectsProtDll);
    FilesBed bed({"keep.dll", "shared.dll", "usbser.sys", "prot.dll", "missing.dll"});
    bed.Share("shared.dll");
    SETUP_PARMS sp;
    sp.dwMode = UNINSTALL_MODE | SAVE_MODE;
    CUninstall uninstall(&sp);

    uninstall.GetInstalledFilesToDelete(&bed.device);
    const std::string infBase = bed.Inf().substr(0, bed.Inf().size() - 4);
    const std::string catalog = testbed::SystemFolderName() + "\\CatRoot\\{F750E6C3-38EE-11D1-85E5-00C04FC295EE}\\" +
                                bed.Inf().substr(bed.Inf().rfind('\\') + 1, bed.Inf().size() - bed.Inf().rfind('\\') - 5) +
                                ".CAT";
    const std::set<std::string> expected = {
        Upper(bed.Target("keep.dll")),    Upper(bed.Target("usbser.sys")), Upper(bed.Target("prot.dll")),
        Upper(bed.Target("missing.dll")), Upper(bed.Inf()),               Upper(infBase + ".PNF"),
        Upper(catalog)};
    EXPECT_EQ(UpperSet(uninstall.FilesToDelete()), expected);

    uninstall.SaveFileForRestore();
    BOOL bReboot = FALSE;
    uninstall.DeleteInstalledFiles(&bReboot);
    SetSystemFileProtectionQuery(pfnPrevious);

    EXPECT_FALSE(testbed::FileExists(bed.Target("keep.dll")));
    for (const char* pszKept : {"shared.dll", "usbser.sys", "prot.dll"})
        EXPECT_TRUE(testbed::FileExists(bed.Target(pszKept))) << pszKept;
    // The INF went the system's way alone, by its name: the file itself was not touched.
    EXPECT_EQ(g_oemInfCalls, std::vector<std::string>{Upper(bed.Inf().substr(bed.Inf().rfind('\\') + 1))});
    EXPECT_TRUE(testbed::FileExists(bed.Inf()));
    EXPECT_FALSE(bReboot);
    EXPECT_TRUE(log.Contains("FAILED Do not delete OS System File"));
    // Save mode: every listed file that was there has a copy in a fresh folder.
    const std::vector<std::string> folders = sweep.NewFolders();
    ASSERT_EQ(folders.size(), 1u);
    EXPECT_NE(Upper(folders[0]).find("\\PREV"), std::string::npos);
    EXPECT_TRUE(testbed::FileExists(folders[0] + "\\keep.dll"));
    EXPECT_TRUE(testbed::FileExists(folders[0] + "\\usbser.sys"));
    // Recorded where only administrators write: a restore takes this folder and no other.
    CRegistryKey record(HKEY_LOCAL_MACHINE, GetSavedFilesRecordView());
    CString csRecorded;
    EXPECT_TRUE(record.ReadBoundedString(SAVED_FILES_RECORD_KEY, SAVED_FILES_RECORD_VALUE, MAX_PATH, csRecorded));
    EXPECT_EQ(Upper(csRecorded.GetString()), Upper(folders[0]));
    record.DeleteValue(SAVED_FILES_RECORD_KEY, SAVED_FILES_RECORD_VALUE);
}

// Two installed driver packages that copy one file: removing one keeps the file the other's OEM
// INF still lists; once no other installed OEM INF lists it, it goes.
TEST(UninstallInstalledFiles, AFileAnotherInstalledOemInfListsStays)
{
    testbed::ScopedRunLog log;
    testbed::TrackedTempSweep sweep;
    testbed::FakeDeviceApi fake;
    fake.Table().pfnSetupUninstallOEMInf = RecordUninstallOEMInf;
    for (const bool bOtherInstalled : {true, false}) {
        FilesBed bed({"own.dll", "common.dll"});
        char szWindows[MAX_PATH] = {};
        GetWindowsDirectoryA(szWindows, MAX_PATH);
        const std::string other = std::string(szWindows) + "\\INF\\oem" + std::to_string(70000 + GetCurrentProcessId() % 20000) + ".inf";
        if (bOtherInstalled) {
            const std::string target = bed.Target("common.dll");
            testbed::WriteTextFile(other,
                                   "[Version]\r\nSignature=\"$Windows NT$\"\r\nClass=Media\r\nProvider=Telvoric\r\n"
                                   "[Manufacturer]\r\nTelvoric=Models\r\n[Models]\r\n\"Telvoric Other\"=Inst,ROOT\\TLVOTHER\r\n"
                                   "[Inst]\r\nCopyFiles=Copy.Files\r\n[DestinationDirs]\r\nDefaultDestDir = -1," +
                                       target.substr(0, target.rfind('\\')) +
                                       "\r\n[SourceDisksNames]\r\n1 = \"Disk\",,,\r\n[Copy.Files]\r\ncommon.dll\r\n"
                                       "[SourceDisksFiles]\r\ncommon.dll = 1\r\n");
        }
        RemoveInstalledFiles(&bed.device);
        DeleteFileA(other.c_str());
        EXPECT_FALSE(testbed::FileExists(bed.Target("own.dll"))) << bOtherInstalled;
        EXPECT_EQ(testbed::FileExists(bed.Target("common.dll")), bOtherInstalled) << bOtherInstalled;
    }
    EXPECT_TRUE(log.Contains("Kept, another installed OEM INF lists it"));
}

// A package removed through its INF outside the INF folder (the pre-install's package copy, when
// the store cannot name its published copy): the OEM INF with the same text is that package's own
// copy and keeps none of its files; an OEM INF of another text still does.
TEST(UninstallInstalledFiles, ThePackagesOwnOemCopyIsNoOtherPackage)
{
    testbed::ScopedRunLog log;
    testbed::TrackedTempSweep sweep;
    testbed::FakeDeviceApi fake;
    fake.Table().pfnSetupUninstallOEMInf = RecordUninstallOEMInf;
    for (const bool bSameText : {true, false}) {
        FilesBed bed({"own.dll"});
        testbed::ScratchFolder package("unpkg");
        const std::string packageInf = package / "tlvrpkg.inf";
        ASSERT_TRUE(CopyFileA(bed.Inf().c_str(), packageInf.c_str(), FALSE));
        const std::string oemCopy = FolderOfPath(bed.Inf()) + "\\oem" + std::to_string(90000 + GetCurrentProcessId() % 9000) + ".inf";
        ASSERT_TRUE(CopyFileA(bed.Inf().c_str(), oemCopy.c_str(), FALSE));
        if (!bSameText) {
            HANDLE hFile = CreateFileA(oemCopy.c_str(), FILE_APPEND_DATA, 0, NULL, OPEN_EXISTING, 0, NULL);
            DWORD dwWritten = 0;
            WriteFile(hFile, "[Other]\r\n", 9, &dwWritten, NULL);
            CloseHandle(hFile);
        }
        DeleteFileA(bed.Inf().c_str());
        bed.device.csEnumFileName = packageInf.c_str();
        RemoveInstalledFiles(&bed.device);
        DeleteFileA(oemCopy.c_str());
        EXPECT_EQ(testbed::FileExists(bed.Target("own.dll")), !bSameText) << bSameText;
    }
}

TEST(UninstallInstalledFiles, DeleteCheckTable)
{
    testbed::ScopedRunLog log;
    testbed::ScratchFolder programFiles("pf");
    testbed::ScratchProgramFiles standIn(programFiles.Path());
    testbed::ScratchFolder other("oth");
    testbed::WriteTextFile(programFiles / "a.dll", "x");
    testbed::WriteTextFile(other / "a.dll", "x");
    struct Row {
        std::string path;
        ULONGLONG ullConfig;
        BOOL bOK;
        DWORD dwFlag;
    } rows[] = {
        {other / "a.dll", 0, TRUE, 0},
        {programFiles / "a.dll", 0, TRUE, DELETE_UPPER_FOLDERS},
        {programFiles / "a.dll", SELF_DELETE_AT_EXIT, TRUE, 0},
        {other / "none.dll", 0, FALSE, 0},
        {GetModulePath().GetString(), 0, FALSE, 0},
        {other / "WDMSTUB.SYS.bak", 0, FALSE, 0},
    };
    testbed::WriteTextFile(other / "WDMSTUB.SYS.bak", "x");
    for (const Row& row : rows) {
        SETUP_PARMS sp;
        sp.dwSetupConfig = row.ullConfig;
        CUninstall uninstall(&sp);
        CString csPath = row.path.c_str();
        DWORD dwFlag = 0;
        EXPECT_EQ(uninstall.CheckIfOKToDeleteFile(csPath, &dwFlag), row.bOK) << row.path;
        EXPECT_EQ(dwFlag, row.dwFlag) << row.path;
    }
}

// A locked file waits for the restart only inside an administrators-only tree (here the test's
// Program Files); anywhere else it stays, and nothing is put on the list for its path.
TEST(UninstallRestartDeletion, ALockedFileIsLeftForTheRestartOnlyBelowProgramFiles)
{
    if (!testbed::RunsInPrefix(RESTART_PREFIX))
        GTEST_SKIP() << "runs only in the prefix " << RESTART_PREFIX;
    const TRUSTED_OWNER_TEST pfnPrevious = SetTrustedOwnerTest(TrustAll);
    for (const bool bProgramFiles : {true, false}) {
        const char* pszCase = bProgramFiles ? "below Program Files" : "in a folder of its own";
        testbed::ScopedRunLog log;
        testbed::FakeDeviceApi fake;
        fake.Table().pfnSetupUninstallOEMInf = RecordUninstallOEMInf;
        FilesBed bed({"locked.dll"});
        std::unique_ptr<testbed::ScratchProgramFiles> programFiles;
        if (bProgramFiles)
            programFiles.reset(new testbed::ScratchProgramFiles(FolderOfPath(FolderOfPath(bed.Target("locked.dll")))));
        testbed::RawDeleteValue(HKEY_LOCAL_MACHINE, PENDING_RENAMES_KEY, 0, PENDING_RENAMES_VALUE);
        HANDLE hFile = CreateFileA(bed.Target("locked.dll").c_str(), GENERIC_READ, 0, NULL, OPEN_EXISTING, 0, NULL);
        ASSERT_NE(hFile, INVALID_HANDLE_VALUE);
        SETUP_PARMS sp;
        CUninstall uninstall(&sp);
        uninstall.GetInstalledFilesToDelete(&bed.device);
        BOOL bReboot = FALSE;
        uninstall.DeleteInstalledFiles(&bReboot);
        CloseHandle(hFile);
        const bool bPending = testbed::PendingRenamesName(bed.Target("locked.dll"));
        testbed::RawDeleteValue(HKEY_LOCAL_MACHINE, PENDING_RENAMES_KEY, 0, PENDING_RENAMES_VALUE);
        EXPECT_EQ(bReboot != FALSE, bProgramFiles) << pszCase;
        EXPECT_EQ(bPending, bProgramFiles) << pszCase;
        EXPECT_EQ(log.Contains("Setting for Reboot"), bProgramFiles) << pszCase;
        EXPECT_TRUE(testbed::FileExists(bed.Target("locked.dll"))) << pszCase;
    }
    SetTrustedOwnerTest(pfnPrevious);
}

// An INF's destination folder that was made a link leads the deletion nowhere: what it names keeps
// its files.
TEST(UninstallInstalledFiles, ADestinationFolderMadeALinkLeadsNowhere)
{
    testbed::FakeDeviceApi fake;
    fake.Table().pfnSetupUninstallOEMInf = RecordUninstallOEMInf;
    FilesBed bed({"victim.dll"});
    testbed::ScratchFolder victim("unvictim");
    ASSERT_TRUE(testbed::WriteTextFile(victim / "victim.dll", "victim"));
    const std::string target = FolderOfPath(bed.Target("victim.dll"));
    testbed::RemoveTree(target);
    ASSERT_TRUE(testbed::MakeLink(target, victim.Path()));
    SETUP_PARMS sp;
    CUninstall uninstall(&sp);
    uninstall.GetInstalledFilesToDelete(&bed.device);
    BOOL bReboot = FALSE;
    uninstall.DeleteInstalledFiles(&bReboot);
    EXPECT_TRUE(testbed::FileExists(victim / "victim.dll"));
    EXPECT_FALSE(bReboot);
    EXPECT_FALSE(testbed::PendingRenamesName(victim / "victim.dll"));
    EXPECT_TRUE(testbed::RemoveLink(target));
}

} // namespace

namespace {

// The folder an INF names for its uninstaller loses its own files (not its sub-folders') only
// when it is a program folder of ours; any other folder keeps everything, with a failure line.
TEST(UninstallInstalledFiles, InstallPathFilesOnlyInAProgramFolder)
{
    testbed::ScopedRunLog log;
    testbed::ScratchFolder programFiles("pf");
    testbed::ScratchProgramFiles standIn(programFiles.Path());
    testbed::ScratchFolder outside("out");
    const std::string ours = programFiles / "Telvoric";
    ASSERT_TRUE(CreateDirectoryA(ours.c_str(), NULL));
    ASSERT_TRUE(CreateDirectoryA((ours + "\\Sub").c_str(), NULL));
    for (const std::string& folder : {ours, outside.Path()}) {
        ASSERT_TRUE(testbed::WriteTextFile(folder + "\\a.dll", "x"));
        ASSERT_TRUE(testbed::WriteTextFile(folder + "\\b.txt", "x"));
    }
    ASSERT_TRUE(testbed::WriteTextFile(ours + "\\Sub\\c.dll", "x"));
    SETUP_PARMS sp;
    CUninstall uninstall(&sp);
    struct Row {
        std::string folder;
        DWORD dwFlags;
        bool bEmptied;
    } rows[] = {
        {outside.Path(), UNINSTALL_FLAGS_FROM_INF_NAME, false},
        {ours, 0, false},
        {ours, UNINSTALL_FLAGS_FROM_INF_NAME, true},
    };
    for (const Row& row : rows) {
        _DEVICE_DATA d;
        d.csUninstallerFilePath = row.folder.c_str();
        d.dwUninstallFlags = row.dwFlags;
        uninstall.DeleteDeviceInstallPathFiles(&d);
        EXPECT_EQ(testbed::FilesIn(row.folder).empty(), row.bEmptied) << row.folder << " " << row.dwFlags;
    }
    EXPECT_TRUE(testbed::FileExists(ours + "\\Sub\\c.dll"));
    EXPECT_TRUE(log.Contains("Folder refused, nothing deleted : " + outside.Path()));
}

} // namespace
