// Building a package from the setup folder, through a recording archive.
#include "foundation/RetValBits.h"
#include "install/SelfExtractModes.h"
#include "testbed/TestBed.h"

#include <gtest/gtest.h>
#include <set>
#include <string>

namespace {

// Checks how a package is built from a setup folder without packing anything: the archive passed
// to SelfExtractCreateMode only records the files, base folder and output path it is given. Its
// constructor argument decides whether Create succeeds, which lets the tests cover both outcomes.
// The tests then compare the recorded values and the result word in SETUP_PARMS with what they
// expect.
class RecordingArchive : public ISelfExtractArchive {
public:
    explicit RecordingArchive(BOOL bCreateResult) : m_bCreateResult(bCreateResult) {}
    BOOL AddFile(LPCSTR pszPath, LPCSTR pszBaseFolder) override
    {
        // A set makes the comparison independent of the order in which files are added; a file
        // added twice would not show.
        m_files.insert(pszPath);
        m_base = pszBaseFolder;
        return TRUE;
    }
    // Writes no file at pszOutputPath, so a package found there after the call can only be an old
    // one.
    BOOL Create(LPCSTR pszProgramPath, LPCSTR pszOutputPath, DWORD* pdwResult) override
    {
        m_program = pszProgramPath;
        m_output = pszOutputPath;
        *pdwResult = m_bCreateResult ? 1002 : 1006;
        return m_bCreateResult;
    }
    BOOL Extract(LPCSTR, DWORD, DWORD* pdwResult) override
    {
        *pdwResult = 1000;
        return FALSE;
    }
    BOOL m_bCreateResult;
    std::set<std::string> m_files;
    std::string m_base, m_program, m_output;
};

// The package is expected to bear the running program's own file name. For C:\t\x.exe the last
// backslash is at index 4, so the name starts at 5: x.exe.
std::string OwnFileName()
{
    char szModule[MAX_PATH] = {};
    GetModuleFileNameA(nullptr, szModule, MAX_PATH);
    std::string path(szModule);
    return path.substr(path.rfind('\\') + 1);
}

} // namespace

TEST(SelfExtractCreateMode, AddsEveryFileOfTheFolderAndWritesIntoBin)
{
    testbed::ScratchFolder folder("sfxc");
    ASSERT_TRUE(CreateDirectoryA((folder / "Win10-64").c_str(), nullptr));
    ASSERT_TRUE(testbed::WriteTextFile(folder / "setup.ini", "[Version]\r\n"));
    ASSERT_TRUE(testbed::WriteTextFile(folder / "Win10-64\\a.inf", "x"));
    // A package left by an earlier build is replaced.
    ASSERT_TRUE(CreateDirectoryA((folder / "BIN").c_str(), nullptr));
    ASSERT_TRUE(testbed::WriteTextFile(folder / ("BIN\\" + OwnFileName()), "old"));

    SETUP_PARMS sp;
    std::string base = folder.Path() + "\\";
    lstrcpynA(sp.szSetupSrcDir, base.c_str(), sizeof(sp.szSetupSrcDir));
    // Starts as a failure, so the success expected below must have been set by the call.
    sp.nRetVal = RETVAL_FAILURE;
    RecordingArchive archive(TRUE);
    EXPECT_TRUE(SelfExtractCreateMode(&sp, &archive));
    EXPECT_EQ(sp.nRetVal, RETVAL_SUCCESS);
    // The base folder must arrive with its trailing backslash, just as it stands in szSetupSrcDir.
    EXPECT_EQ(archive.m_base, base);
    EXPECT_EQ(archive.m_output, folder / ("BIN\\" + OwnFileName()));
    std::set<std::string> expected = {folder / "setup.ini", folder / "Win10-64\\a.inf"};
    EXPECT_EQ(archive.m_files, expected) << "the old package must not be packed again";
    // As the recording archive creates nothing, the missing file shows that the old package was
    // deleted.
    EXPECT_FALSE(testbed::FileExists(folder / ("BIN\\" + OwnFileName())));
}

TEST(SelfExtractCreateMode, FailedBuildLeavesTheResultWordAlone)
{
    testbed::ScratchFolder folder("sfxc");
    ASSERT_TRUE(testbed::WriteTextFile(folder / "setup.ini", "[Version]\r\n"));
    SETUP_PARMS sp;
    std::string base = folder.Path() + "\\";
    lstrcpynA(sp.szSetupSrcDir, base.c_str(), sizeof(sp.szSetupSrcDir));
    // A preset result that must survive the failed build; any other value written over it would
    // fail the last check.
    sp.nRetVal = RETVAL_NO_DEVICE;
    RecordingArchive archive(FALSE);
    EXPECT_FALSE(SelfExtractCreateMode(&sp, &archive));
    EXPECT_EQ(sp.nRetVal, RETVAL_NO_DEVICE);
}
