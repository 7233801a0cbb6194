// The temporary package copy that pre-installs run from: the companion applications the devices'
// InstallApp lines start are copied into it, never from outside the package nor to outside one of
// the program's own copies; its setup INI files get the current marker line.
#include "tests/install/engine/EngineFixture.h"

#include "testbed/IniFolder.h"
#include "testbed/RunLog.h"
#include "testbed/TestBed.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using installtest::EngineFixture;

// A folder of the program's package-copy shape, "<Windows>\Tlvr\setup<hex>xyz", removed afterwards.
struct PreInstallFilesCopy {
    PreInstallFilesCopy()
    {
        static int s_nCopies = 0;
        char szName[64];
        // The process ID keeps parallel test processes apart and the counter keeps copies within
        // one process apart. Process 0x1A2C making its first copy gets "setup1A2C1xyz".
        wsprintfA(szName, "setup%lX%Xxyz", GetCurrentProcessId(), ++s_nCopies);
        // The parent has to exist first, since CreateDirectoryA makes one level only. If it is
        // already there the call fails without harm, and the destructor leaves it in place.
        CreateDirectoryA((testbed::WindowsFolder() + "\\Tlvr").c_str(), nullptr);
        root = testbed::WindowsFolder() + "\\Tlvr\\" + szName;
        CreateDirectoryA(root.c_str(), nullptr);
    }
    ~PreInstallFilesCopy()
    {
        SHFILEOPSTRUCTA op = {};
        // SHFileOperationA reads pFrom as a list ended by two nulls. The one added here plus the
        // one from c_str() make the pair; without it the shell would read past the string.
        const std::string from = root + '\0';
        op.wFunc = FO_DELETE;
        op.pFrom = from.c_str();
        // Keeps the shell from asking or showing errors, which would halt an unattended test run.
        op.fFlags = FOF_NOCONFIRMATION | FOF_SILENT | FOF_NOERRORUI;
        SHFileOperationA(&op);
    }
    // Held without a trailing backslash; the tests add one where the installer's code is given a
    // folder.
    std::string root;
};

struct FilesRow {
    const char* pszName;
    const char* pszCommand;          // the device's InstallApp line
    bool bOwnCopy;                   // the destination is one of the program's package copies
    // An empty list is a check of its own: the test then requires that neither package file
    // arrived.
    std::vector<std::string> copied; // files expected in the copy afterwards
    const char* pszFailure;          // a failure line expected, or nullptr
};

TEST(PreInstallFiles, CompanionApplicationsTravelWithThePackageCopy)
{
    const FilesRow rows[] = {
        {"a folder of the package", "Apps\\Tool\\setup.exe", true, {"Apps\\Tool\\setup.exe"}, nullptr},
        {"a line without a folder copies the whole package", "setup.exe", true, {"readme.txt", "Apps\\Tool\\setup.exe"},
         nullptr},
        {"a folder above the package", "..\\Other\\setup.exe", true, {}, "leaves the package or its copy"},
        {"a destination that is no package copy", "Apps\\Tool\\setup.exe", false, {}, "is no package copy"},
    };
    for (const FilesRow& row : rows) {
        testbed::ScratchFolder package("pfp");
        // This file lies outside the application's folder, so finding it in the copy shows that
        // the whole package was taken and not just Apps\Tool.
        ASSERT_TRUE(testbed::WriteTextFile(package / "readme.txt", "package"));
        ASSERT_TRUE(CreateDirectoryA((package / "Apps").c_str(), nullptr));
        ASSERT_TRUE(CreateDirectoryA((package / "Apps\\Tool").c_str(), nullptr));
        ASSERT_TRUE(testbed::WriteTextFile(package / "Apps\\Tool\\setup.exe", "MZ"));
        PreInstallFilesCopy ownCopy;
        // The name given here follows the setup<hex>xyz pattern, with 1A as the hex part. The row
        // using it still expects a refusal, so looking like a copy by name is not enough.
        testbed::ScratchFolder otherCopy("setup1Axyz");
        const std::string copy = row.bOwnCopy ? ownCopy.root : otherCopy.Path();
        // Two steps lead to the command: TASKS names section A, and the InstallApp line in A holds
        // the row's command. For the first row that is Apps\Tool\setup.exe.
        const std::string ini = testbed::IniFolder::Text(
            {{"TASKS", {"InstallApp = A"}}, {"A", {std::string("InstallApp = ") + row.pszCommand}}}, true);
        // The INI goes into the copy, not the package, and must be there before
        // SetupFilesForPreInstall runs.
        ASSERT_TRUE(testbed::WriteTextFile(copy + "\\setup.ini", ini));

        EngineFixture f;
        lstrcpynA(f.sp.szSetupSrcDir, (package.Path() + "\\").c_str(), SETUP_PARMS_PATH_SIZE);
        DEVICE_DATA_LIST devices;
        devices.AddTail(installtest::SampleDevice("P1"));
        testbed::ScopedRunLog log;
        // The call's outcome is judged only by the files in the copy and the lines in the log, so
        // the log object has to exist before it.
        f.install.SetupFilesForPreInstall((copy + "\\").c_str(), &devices);
        for (const std::string& file : row.copied)
            EXPECT_TRUE(testbed::FileExists(copy + "\\" + file)) << row.pszName << ": " << file;
        if (row.copied.empty()) {
            EXPECT_FALSE(testbed::FileExists(copy + "\\Apps\\Tool\\setup.exe")) << row.pszName;
            EXPECT_FALSE(testbed::FileExists(copy + "\\readme.txt")) << row.pszName;
        }
        if (row.pszFailure != nullptr)
            EXPECT_TRUE(log.Contains(row.pszFailure)) << row.pszName;
    }
}

TEST(PreInstallFiles, TheCopysSetupIniFilesGetTheCurrentMarker)
{
    PreInstallFilesCopy copy;
    // Both files get this same text, so only the extension can explain why a.ini is converted and
    // b.txt is left alone.
    const std::string legacy = "[Version]\r\nSignature=\"$Windows NT$\"\r\nDEVTYPE_INI_FILE=1\r\n\r\n[YORSetupCfg]\r\n";
    ASSERT_TRUE(testbed::WriteTextFile(copy.root + "\\a.ini", legacy));
    ASSERT_TRUE(testbed::WriteTextFile(copy.root + "\\b.txt", legacy));
    EngineFixture f;
    // The conversion takes no argument and finds its folder through this member, so it has to be
    // set first, with the trailing backslash.
    f.install.m_csTempInstallPath = (copy.root + "\\").c_str();
    f.install.ConvertTempInstallPathINIFiles();
    std::string converted;
    std::string untouched;
    ASSERT_TRUE(testbed::ReadTextFile(copy.root + "\\a.ini", converted));
    ASSERT_TRUE(testbed::ReadTextFile(copy.root + "\\b.txt", untouched));
    EXPECT_NE(converted.find("DEVTYPE_YOR_INI_FILE =1"), std::string::npos) << converted;
    // The new marker doesn't contain the old text, because YOR_ stands between DEVTYPE_ and
    // INI_FILE. A match here would therefore mean that the old line was left behind.
    EXPECT_EQ(converted.find("DEVTYPE_INI_FILE=1"), std::string::npos) << converted;
    EXPECT_EQ(untouched, legacy);
}

} // namespace
