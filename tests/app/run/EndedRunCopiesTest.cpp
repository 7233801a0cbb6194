// The folders that runs ended from outside leave in the Windows temporary folder: the next run
// removes a copy's folder whose launcher is gone, and leaves every other folder there alone.
#include "app/run/EndedRunCopies.h"
#include "app/run/ContinuationCopy.h"
#include "foundation/core/OwnedHandles.h"
#include "foundation/files/AdminOnlyFolder.h"
#include "testbed/FileLinks.h"
#include "testbed/PretendedAccessLists.h"
#include "testbed/RunLog.h"
#include "testbed/TestBed.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

std::string WindowsTemp()
{
    return testbed::WindowsFolder() + "\\Temp";
}

// A fresh administrators-only folder directly in (or below) the Windows temporary folder, named as
// a copy's folder is, holding an unpacked package: the program, a setup INI and a driver folder with
// a folder below it.
std::string MakeCopyFolder(const std::string& parent)
{
    CString csFolder;
    if (!CreateUniqueAdminOnlyFolder(parent.c_str(), (testbed::UniqueName("Pkg") + ".").c_str(), csFolder))
        return std::string();
    const std::string folder = csFolder.GetString();
    const bool bFilled = testbed::WriteTextFile(folder + "\\Setup.exe", "program") &&
                         testbed::WriteTextFile(folder + "\\setup.ini", "[Version]\r\n") &&
                         CreateDirectoryA((folder + "\\Win10-64").c_str(), nullptr) &&
                         CreateDirectoryA((folder + "\\Win10-64\\deep").c_str(), nullptr) &&
                         testbed::WriteTextFile(folder + "\\Win10-64\\driver.inf", "inf") &&
                         testbed::WriteTextFile(folder + "\\Win10-64\\deep\\driver.cat", "cat");
    return bFilled ? folder : std::string();
}

// The run log's lines that name the folder removed (the case of the path does not matter).
int RemovalLines(testbed::ScopedRunLog& log, const std::string& folder)
{
    auto upper = [](std::string text) {
        for (char& c : text)
            c = static_cast<char>(toupper(static_cast<unsigned char>(c)));
        return text;
    };
    int nLines = 0;
    for (const std::string& text : log.Texts())
        nLines += upper(text).find(upper("removed " + folder + ",")) != std::string::npos ? 1 : 0;
    return nLines;
}

std::string NameOf(const std::string& path)
{
    return path.substr(path.find_last_of('\\') + 1);
}

} // namespace

TEST(EndedRunCopies, OnlyTheCopysFolderOfARunThatEndedGoes)
{
    const std::string temp = WindowsTemp();
    // Each row's folder, made as the row says; the marks a launcher would hold.
    struct Row {
        const char* what;
        std::string folder;  // what the row checks: gone, or there with its package
        bool bRemoved;
    };
    std::vector<Row> rows;
    std::vector<std::unique_ptr<CKernelHandle>> holds;
    // The mark a launcher writes; it holds it while it lives (bHeld) and the system lets go of it
    // when the launcher is ended.
    auto mark = [&](const std::string& folder, bool bHeld) {
        auto hMark = std::make_unique<CKernelHandle>();
        const BOOL bMarked = HoldCopyRunMark((folder + "\\Setup.exe").c_str(), hMark.get());
        if (bHeld)
            holds.push_back(std::move(hMark));
        return bMarked != FALSE;
    };
    // A row's copy folder in parent, marked by its launcher or not.
    auto addRow = [&](const char* what, const std::string& parent, bool bMarked, bool bHeld, bool bRemoved) {
        const std::string folder = MakeCopyFolder(parent);
        EXPECT_FALSE(folder.empty()) << what;
        if (bMarked) {
            EXPECT_TRUE(mark(folder, bHeld)) << what;
        }
        rows.push_back({what, folder, bRemoved});
        return folder;
    };

    const std::string ended = addRow("the copy's folder of a run whose launcher was ended", temp, true, false, true);
    const std::string live = addRow("the copy's folder of a live run", temp, true, true, false);
    const std::string kept = addRow("a copy kept for the continuation after a restart", temp, true, false, false);
    EXPECT_TRUE(MarkCopyKeptForContinuation((kept + "\\Setup.exe").c_str()));
    // As the RunOnce and DirectX folders and the self-deleting copy's: no launcher marked them.
    const std::string unmarked =
        addRow("an unmarked administrators-only folder of a copy's name shape", temp, false, false, false);
    // A folder copied whole out of a copy's folder, streams and all, carries a mark that names the
    // folder it came from.
    const std::string carried = addRow("a folder that carries another folder's mark", temp, false, false, false);
    EXPECT_TRUE(testbed::WriteTextFile(carried + COPY_RUN_MARK_STREAM, NameOf(ended) + "\\Setup.exe"));
    const std::string open = addRow("a marked folder that users may change", temp, true, false, false);
    const std::string outer = MakeCopyFolder(temp);
    const std::string below = addRow("an ended run's marked folder below another folder", outer, true, false, false);
    ASSERT_FALSE(::testing::Test::HasFailure()) << "the rows' folders could not be made";

    // A link named like a copy's folder, to a user's folder with a marked program: neither the link
    // nor what it leads to is touched.
    testbed::ScratchFolder target("linked");
    ASSERT_TRUE(testbed::WriteTextFile(target / "Setup.exe", "program"));
    ASSERT_TRUE(testbed::WriteTextFile(target / "setup.ini", "[Version]\r\n"));
    const std::string link = temp + "\\" + testbed::UniqueName("Pkg") + ".0123456789abcdef";
    ASSERT_TRUE(testbed::MakeLink(link, target.Path()));
    ASSERT_TRUE(mark(link, false));

    testbed::PretendedAccessLists lists(
        {{open, "D:AI(A;OICIID;FA;;;BA)(A;OICIID;FA;;;SY)(A;OICIID;0x1200a9;;;BU)(A;CIID;0x100006;;;BU)"}});
    testbed::ScopedRunLog log;
    RemoveCopiesOfEndedRuns();

    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        EXPECT_EQ(!testbed::FolderExists(row.folder), row.bRemoved) << row.folder;
        if (!row.bRemoved) {
            EXPECT_TRUE(testbed::FileExists(row.folder + "\\Setup.exe"));
            EXPECT_TRUE(testbed::FileExists(row.folder + "\\Win10-64\\deep\\driver.cat"));
        }
        EXPECT_EQ(RemovalLines(log, row.folder), row.bRemoved ? 1 : 0) << "the log names what goes";
    }
    // The live run's mark keeps out an open for deletion, and its program is copied as before (the
    // RunOnce copy of the running program).
    const std::string liveMark = live + COPY_RUN_MARK_STREAM;
    CKernelHandle hDelete(CreateFileA(liveMark.c_str(), DELETE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                      nullptr, OPEN_EXISTING, 0, nullptr));
    EXPECT_FALSE(hDelete.IsValid());
    testbed::ScratchFolder copies("copies");
    EXPECT_TRUE(CopyFileA((live + "\\Setup.exe").c_str(), (copies / "Setup.exe").c_str(), TRUE))
        << "the live run's program cannot be copied, error = " << GetLastError();
    EXPECT_TRUE(testbed::FolderExists(link));
    EXPECT_TRUE(testbed::FileExists(target / "Setup.exe")) << "the link's target was entered";
    EXPECT_TRUE(testbed::FileExists(target / "setup.ini")) << "the link's target was entered";
    EXPECT_TRUE(testbed::RemoveLink(link));
    holds.clear();
    // A mark lies beside its folder where the platform keeps streams as files.
    for (const std::string& folder : {ended, live, kept, unmarked, carried, open, below, outer, link})
        DeleteFileA((folder + COPY_RUN_MARK_STREAM).c_str());
    for (const std::string& folder : {ended, live, kept, unmarked, carried, open, outer})
        testbed::RemoveTree(folder);
}
