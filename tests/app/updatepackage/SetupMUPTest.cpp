// The update framework's options in "V" switches, and the update log's exact lines.
#include "app/updatepackage/SetupMUP.h"

#include "foundation/log/Logger.h"
#include "foundation/registry/RegistryViews.h"

#include "testbed/FileLinks.h"
#include "testbed/FileSecurity.h"
#include "testbed/RawRegistry.h"
#include "testbed/RunLog.h"
#include "testbed/TestBed.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Ends in a backslash, so a relative `DRIVERS` gives `C:\PKG\DRIVERS`, and an empty value gives
// the folder itself with its backslash kept.
const char kProgramFolder[] = "C:\\PKG\\";

} // namespace

// A row sends one command line through `GetMUPCmdLineParms` and lists what is checked afterwards.
// An empty path or zero bits means that the setting must stay unset.
struct OptionsCase {
    const char* name;
    DWORD dwMode;
    const char* pszCmdLine;
    const char* pszLeft;          // the command line afterwards
    const char* pszExtractPath;   // csExtractDriversPath
    const char* pszLogFile;       // csMUPLogFile
    ULONGLONG dwBits;             // MUP_EXTRACT / MUP_FORCE set
};

TEST(MUPOptions, VSwitchesAndTheirKeywords)
{
    const DWORD kMUP = INSTALL_MODE | MUP_MODE;
    // A value runs up to the next keyword, less the blanks before it: `LOGFILE = C:\X.LOG
    // EXTRACTDRIVERS=D:\Y` gives the log file `C:\X.LOG` and the folder `D:\Y`. Inside quotes a
    // keyword is plain text, so `C:\My Logs\FORCE=1.log` is taken whole and `MUP_FORCE` stays
    // clear. In the last two rows the mode rules the options out, and the switches must stay on
    // the command line as well.
    const OptionsCase cases[] = {
        {"relative extraction folder", kMUP, "-MUP -V EXTRACTDRIVERS=DRIVERS", "-MUP", "C:\\PKG\\DRIVERS", "", MUP_EXTRACT},
        {"absolute extraction folder", kMUP, "-V EXTRACTDRIVERS=D:\\X", "", "D:\\X", "", MUP_EXTRACT},
        {"empty extraction folder is the program's", kMUP, "-V EXTRACTDRIVERS=", "", "C:\\PKG\\", "", MUP_EXTRACT},
        {"FORCE=yes sets nothing", kMUP, "-V FORCE=yes", "", "", "", 0},
        {"FORCE=true", kMUP, "-V FORCE=true", "", "", "", MUP_FORCE},
        {"FORCE=1", kMUP, "/V FORCE=1", "", "", "", MUP_FORCE},
        {"a V without a value", kMUP, "-S -V", "-S", "", "", 0},
        {"a later LOGFILE replaces an earlier one", kMUP, "-V LOGFILE=C:\\A.LOG -S -V LOGFILE=C:\\B.LOG", "-S", "",
         "C:\\B.LOG", 0},
        {"FORCE ends a value", kMUP, "-V EXTRACTDRIVERS=D:\\X FORCE=TRUE", "", "D:\\X", "", MUP_EXTRACT | MUP_FORCE},
        {"blanks around = and before the next keyword", kMUP, "-V LOGFILE = C:\\X.LOG   EXTRACTDRIVERS=D:\\Y", "",
         "D:\\Y", "C:\\X.LOG", MUP_EXTRACT},
        {"a keyword inside a quoted value", kMUP, "-V LOGFILE=\"C:\\My Logs\\FORCE=1.log\"", "", "",
         "C:\\My Logs\\FORCE=1.log", 0},
        {"longer switches beginning with V stay", kMUP, "-VDIRECTX=9 -V LOGFILE=C:\\X.LOG -VNET3", "-VDIRECTX=9 -VNET3",
         "", "C:\\X.LOG", 0},
        {"outside update-package mode", INSTALL_MODE, "-V LOGFILE=C:\\X.LOG", "-V LOGFILE=C:\\X.LOG", "", "", 0},
        {"in the self-deleting copy", kMUP | SELF_DELETE_COPY_MODE, "-V LOGFILE=C:\\X.LOG", "-V LOGFILE=C:\\X.LOG", "",
         "", 0},
    };
    for (const OptionsCase& c : cases) {
        // Made anew for each row, so a path or bit from an earlier row cannot pass for this one's.
        SETUP_PARMS sp;
        sp.dwMode = c.dwMode;
        lstrcpyA(sp.szSetupSrcDir, kProgramFolder);
        CSetupMUP mup(&sp);
        CString csCmdLine(c.pszCmdLine);
        // Edits the string in place: the `V` switches it handles are cut out, and the other
        // switches remain for whoever parses the line next.
        mup.GetMUPCmdLineParms(csCmdLine);
        EXPECT_STREQ(c.pszLeft, csCmdLine.GetString()) << c.name;
        EXPECT_STREQ(c.pszExtractPath, sp.csExtractDriversPath.GetString()) << c.name;
        EXPECT_STREQ(c.pszLogFile, sp.csMUPLogFile.GetString()) << c.name;
        EXPECT_EQ(c.dwBits, sp.dwSetupConfig & (MUP_EXTRACT | MUP_FORCE)) << c.name;
    }
}

TEST(MUPUpdateLog, AStartedLogHasItsBannerCommandDateAndResultLines)
{
    testbed::ScratchFolder folder("mup");
    // The launcher's values lie where the table says the program reads them.
    testbed::ScratchRegKey parms(GetParmsLauncherView());
    ASSERT_TRUE(testbed::RawSetValue(HKEY_LOCAL_MACHINE, parms.SubKey(), parms.View(), "OriginalPath", REG_SZ,
                                     "C:\\Downloads\\Audio_Pkg.exe"));
    // `-MUP`, `-PRODCODE=` and `-CBIS` are here to be left out: the logged command below has only
    // `-S` and the `V` switch, after the bare file name taken from `OriginalPath`.
    ASSERT_TRUE(testbed::RawSetValue(HKEY_LOCAL_MACHINE, parms.SubKey(), parms.View(), "OriginalCmdLine", REG_SZ,
                                     "-S -MUP -PRODCODE=TVTEST -CBIS -V LOGFILE=X"));
    SETUP_PARMS sp;
    sp.dwMode = INSTALL_MODE | MUP_MODE;
    lstrcpyA(sp.szParmsRegKey, parms.SubKey().c_str());
    // The test does not make the `logs` folder, so starting the log has to.
    const std::string logPath = folder / "logs\\update.log";
    sp.csMUPLogFile = logPath.c_str();

    CSetupMUP mup;
    mup.StartLog(&sp);
    ASSERT_TRUE(IsUpdateLoggingEnabled());
    mup.LogResult(0x800);
    // The file is read back while the logger is still alive, so lines it may be holding have to be
    // written out first.
    GetUpdateLogger()->Flush(TRUE);

    std::vector<std::string> lines = testbed::ReadLogLines(logPath);
    ASSERT_EQ(6u, lines.size());
    for (const std::string& line : lines)
        EXPECT_TRUE(testbed::HasLogHead(line)) << line;
    EXPECT_EQ("===============> Update Package application started <===============", testbed::LogText(lines[0]));
    EXPECT_EQ("Command: Audio_Pkg.exe -S -V LOGFILE=X", testbed::LogText(lines[1]));
    const std::string date = testbed::LogText(lines[2]);
    EXPECT_EQ(0u, date.find("Date: ")) << date;
    // Six characters of `Date: ` and 24 of date text. Only the length is compared, since the date
    // changes with each run.
    EXPECT_EQ(6u + 24u, date.size()) << date;
    EXPECT_EQ("====================================================================", testbed::LogText(lines[3]));
    EXPECT_EQ("Execution complete", testbed::LogText(lines[4]));
    EXPECT_EQ("Execution Error: Install Platform Unsupported", testbed::LogText(lines[5]));
}

TEST(MUPUpdateLog, WithoutALogFileNothingIsStartedOrWritten)
{
    // Whether the log is started is a state of the process, not of one `CSetupMUP` object, so
    // after another test has started it the checks below would fail for no fault of this one.
    if (IsUpdateLoggingEnabled())
        GTEST_SKIP() << "another test of this process started the update log";
    testbed::ScratchRegKey parms(0);
    // `csMUPLogFile` stays empty, and that alone must keep `StartLog` from starting a log.
    SETUP_PARMS sp;
    sp.dwMode = INSTALL_MODE | MUP_MODE;
    lstrcpyA(sp.szParmsRegKey, parms.SubKey().c_str());
    CSetupMUP mup;
    mup.StartLog(&sp);
    mup.LogResult(1);
    EXPECT_FALSE(IsUpdateLoggingEnabled());
    EXPECT_TRUE(GetUpdateLogger()->GetLogPath().IsEmpty());
}

// Users may create folders at the top of a drive, where the update log's folders usually lie: one
// of them made a link must not lead the elevated run to empty and write another file.
TEST(MUPUpdateLog, ALinkOnTheWayToTheLogRefusesItAndLeavesItsTargetAlone)
{
    testbed::ScratchFolder folder("muplink");
    testbed::ScratchFolder victim("victim");
    testbed::ScratchRegKey parms(0);
    ASSERT_TRUE(CreateDirectoryA((folder / "Maro").c_str(), nullptr));
    ASSERT_TRUE(CreateDirectoryA((victim / "log").c_str(), nullptr));
    ASSERT_TRUE(testbed::WriteTextFile(victim / "log\\update.log", "the victim's"));
    ASSERT_TRUE(testbed::MakeLink(folder / "Maro\\UpdatePackage", victim.Path()));
    SETUP_PARMS sp;
    sp.dwMode = INSTALL_MODE | MUP_MODE;
    lstrcpyA(sp.szParmsRegKey, parms.SubKey().c_str());
    sp.csMUPLogFile = (folder / "Maro\\UpdatePackage\\log\\update.log").c_str();
    // Has to be in place before `StartLog`, which is where the refusal is reported.
    testbed::ScopedRunLog runLog;

    CSetupMUP mup;
    mup.StartLog(&sp);
    // Called even though the log was refused, so that a late write through the link would show up
    // in the target's text too.
    mup.LogResult(1);
    GetUpdateLogger()->Flush(TRUE);

    std::string text;
    EXPECT_TRUE(testbed::ReadTextFile(victim / "log\\update.log", text));
    EXPECT_EQ(text, "the victim's");
    // `/` binds tighter than `+`, so this is the message followed by the full path of the link.
    // The report names the folder that was refused, not the log file below it.
    EXPECT_TRUE(runLog.Contains("update log refused at " + folder / "Maro\\UpdatePackage"));
    // Taken away before the scratch folders are destroyed at the end of the scope, so that
    // cleaning up `folder` cannot reach into `victim`.
    EXPECT_TRUE(testbed::RemoveLink(folder / "Maro\\UpdatePackage"));
}

TEST(MUPUpdateLog, TheFoldersMadeForTheLogAreAdministratorsOnly)
{
    testbed::ScratchFolder folder("mupfolders");
    testbed::ScratchRegKey parms(0);
    SETUP_PARMS sp;
    sp.dwMode = INSTALL_MODE | MUP_MODE;
    lstrcpyA(sp.szParmsRegKey, parms.SubKey().c_str());
    const std::string logPath = folder / "Maro\\UpdatePackage\\log\\update.log";
    sp.csMUPLogFile = logPath.c_str();

    CSetupMUP mup;
    mup.StartLog(&sp);
    GetUpdateLogger()->Flush(TRUE);

    EXPECT_FALSE(testbed::ReadLogLines(logPath).empty());
    for (const char* made : {"Maro", "Maro\\UpdatePackage", "Maro\\UpdatePackage\\log"}) {
        std::vector<std::pair<std::string, DWORD>> entries;
        bool isProtected = false;
        ASSERT_TRUE(testbed::GetFileDacl(folder / made, entries, isProtected)) << made;
        // A mask of zero means no right at all, not even to read or list the folder.
        EXPECT_EQ(testbed::AllowedMask(entries, "S-1-1-0"), 0u) << made << ": Everyone";
        EXPECT_EQ(testbed::AllowedMask(entries, "S-1-5-32-545"), 0u) << made << ": Users";
        if (testbed::PlatformKeepsFileAccessLists()) {
            // A protected list takes no entries from the parent folder, so rights granted further
            // up cannot flow down to the log.
            EXPECT_TRUE(isProtected) << made;
        }
    }
}
