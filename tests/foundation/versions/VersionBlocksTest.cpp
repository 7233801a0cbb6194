/*
 * Runs the version readers, the recognisers and the version comparison over a set of small fixture
 * programs and compares the answers with fixed tables. The first table pins the raw strings that
 * the fixtures yield; the later tables use many of the same fixtures, so a changed fixture can
 * break several tests at once. Two tests capture the run log and check the lines the recognisers
 * leave there. The privilege test stands apart: it switches a privilege in the process token and
 * reads the token back to see the effect.
 */
#include "foundation/files/CFileUtils.h"
#include "foundation/system/Privilege.h"
#include "foundation/process/ProcessControl.h"
#include "testbed/RunLog.h"
#include "testbed/TestBed.h"
#include "testbed/TestPrograms.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

using testbed::TestProgramPath;

namespace {
// Compared character for character with the description read from OwnX86Hw.exe and OwnGerman.exe,
// and looked for again in the log test.
const char* const OWN_X86 = "Telvoric General Device Setup/Removal x86 Application";
const char* const NONE = nullptr;   // the reader answers FALSE
} // namespace

// OwnGerman.exe has to yield the same three strings as OwnX86Hw.exe although its strings are not
// in the US-English block, so the readers must not insist on one language. A nullptr in a column
// means that this one reader must refuse; the other readers may still succeed on the same file, as
// with the missing product name of OwnOld.exe.
TEST(CFileUtilsVersionBlocks, ReadersTakeTheFirstTranslationThatHoldsTheString)
{
    struct Row {
        const char* program;
        const char* fileVersion;
        const char* description;
        const char* productName;
    } rows[] = {
        {"OwnX86Hw.exe", "7.236.1.1", OWN_X86, "Telvoric Device Setup"},
        {"OwnOld.exe", "6.200.0.0", "Telvoric General Device Setup/Removal x64 Application", NONE},
        {"OwnGerman.exe", "7.236.1.1", OWN_X86, "Telvoric Device Setup"},
        {"Macrovision.exe", "12.0.0.1", "Setup Launcher", NONE},   // version only in the second translation
        {"Overlong.exe", "7.236.1.1", NONE, NONE},                  // a 300-character description is not taken
        {"NoVersion.exe", NONE, NONE, NONE},
    };
    CFileUtils fu;
    for (const Row& r : rows) {
        SCOPED_TRACE(r.program);
        const std::string path = TestProgramPath(r.program);
        char buffer[260];
        // The three readers share one signature, so a pointer to member lets a single loop check
        // them all against their columns.
        struct {
            BOOL (CFileUtils::*read)(LPCSTR, LPSTR, DWORD);
            const char* expected;
        } reads[] = {{&CFileUtils::GetFileVersionString, r.fileVersion},
                     {&CFileUtils::GetFileDescription, r.description},
                     {&CFileUtils::GetFileProductName, r.productName}};
        for (auto& read : reads) {
            // Reset before each read: a reader that answered TRUE without writing would otherwise
            // be compared with text left by the reader before it.
            strcpy(buffer, "untouched");
            BOOL ok = (fu.*read.read)(path.c_str(), buffer, sizeof buffer);
            if (read.expected == nullptr) {
                // Only the answer counts on a refusal. The buffer is printed for diagnosis, and
                // its content after a FALSE is not pinned.
                EXPECT_FALSE(ok) << buffer;
            } else {
                EXPECT_TRUE(ok);
                EXPECT_STREQ(buffer, read.expected);
            }
        }
    }
}

// The size passed to a reader counts the closing zero. With 10, nine characters of the description
// fit, "Telvoric " with its space, and the zero goes into buffer[9].
TEST(CFileUtilsVersionBlocks, ReaderCutsTheTextToTheBufferAndClosesIt)
{
    CFileUtils fu;
    // Two bytes larger than the size given to the reader, so that a write past the end lands in
    // memory the test can look at.
    char buffer[12];
    // Leaves no zero anywhere in the buffer, so the string comparison below finds an end only if
    // the reader wrote one.
    memset(buffer, 'Z', sizeof buffer);
    ASSERT_TRUE(fu.GetFileDescription(TestProgramPath("OwnX86Hw.exe").c_str(), buffer, 10));
    EXPECT_STREQ(buffer, "Telvoric ");
    EXPECT_EQ(buffer[10], 'Z') << "nothing written past the buffer";
}

// Each row gives one program's answer from every recogniser, so a rule that becomes too wide shows
// up as a TRUE in a row of another program. The answers are compared with EXPECT_EQ, so a
// recogniser has to return exactly TRUE or FALSE, not just some nonzero value. OwnGerman.exe is
// the row that separates DuZORFile, which accepts it, from IsThisTheYOR, which does not.
TEST(CFileUtilsVersionBlocks, RecognisersTellCopiesEditionsAndOtherProgramsApart)
{
    struct Row {
        const char* program;
        BOOL own, hardware, generation7, coinstaller7, async, macrovision, runningCopy;
    } rows[] = {
        //                    DuZOR HW  7    RQI7 async Macro IsThisTheYOR
        {"OwnX86Hw.exe",     TRUE, TRUE, TRUE, FALSE, TRUE, FALSE, TRUE},
        {"OwnX64App.exe",    TRUE, FALSE, TRUE, FALSE, FALSE, FALSE, TRUE},   // 7.159: before async installs
        {"OwnOld.exe",       TRUE, FALSE, FALSE, FALSE, FALSE, FALSE, TRUE},  // no product name, generation 6
        {"OwnGerman.exe",    TRUE, TRUE, TRUE, FALSE, TRUE, FALSE, FALSE},    // not in the US-English block
        {"Feyrun.exe",       FALSE, FALSE, FALSE, FALSE, FALSE, FALSE, FALSE},
        {"Tlvr.exe",         FALSE, FALSE, FALSE, FALSE, FALSE, FALSE, FALSE},
        {"CoInstaller7.exe", FALSE, FALSE, FALSE, TRUE, FALSE, FALSE, FALSE},
        {"CoInstaller6.exe", FALSE, FALSE, FALSE, FALSE, FALSE, FALSE, FALSE},
        {"Macrovision.exe",  FALSE, FALSE, FALSE, FALSE, FALSE, TRUE, FALSE},
        {"Foreign7_10.exe",  FALSE, FALSE, FALSE, FALSE, FALSE, FALSE, FALSE},
        {"Overlong.exe",     FALSE, FALSE, FALSE, FALSE, FALSE, FALSE, FALSE},
        {"NoVersion.exe",    FALSE, FALSE, FALSE, FALSE, FALSE, FALSE, FALSE},
    };
    CFileUtils fu;
    for (const Row& r : rows) {
        SCOPED_TRACE(r.program);
        const std::string path = TestProgramPath(r.program);
        // DuZORFile is asked with both forms of the path, the next four recognisers with the
        // quoted form, and the last two with the plain form. The table therefore says nothing
        // about quoted paths for IsMacrovisionFile and IsThisTheYOR.
        const std::string quoted = "\"" + path + "\"";
        EXPECT_EQ(fu.DuZORFile(path.c_str()), r.own);
        EXPECT_EQ(fu.DuZORFile(quoted.c_str()), r.own) << "quoted";
        EXPECT_EQ(fu.IsHWYORFile(quoted.c_str()), r.hardware);
        EXPECT_EQ(fu.DuZOR7File(quoted.c_str()), r.generation7);
        EXPECT_EQ(fu.IsRQI7File(quoted.c_str()), r.coinstaller7);
        EXPECT_EQ(fu.DuZORFileSupportAsyncInstall(quoted.c_str()), r.async);
        EXPECT_EQ(fu.IsMacrovisionFile(path.c_str()), r.macrovision);
        EXPECT_EQ(IsThisTheYOR(path.c_str()), r.runningCopy);
    }
}

// The same program is copied under two names, so the different answers can come only from the
// extension. The mixed case of "setup.Exe" shows that the extension is compared without regard to
// case.
TEST(CFileUtilsVersionBlocks, IsThisTheYORWantsAnExecutableName)
{
    testbed::ScratchFolder scratch("yor");
    ASSERT_TRUE(testbed::CopyTestProgram("OwnX86Hw.exe", scratch / "setup.bin"));
    ASSERT_TRUE(testbed::CopyTestProgram("OwnX86Hw.exe", scratch / "setup.Exe"));
    CFileUtils fu;
    // DuZORFile goes by the version strings alone and accepts the copy that IsThisTheYOR turns
    // down.
    EXPECT_TRUE(fu.DuZORFile((scratch / "setup.bin").c_str()));
    EXPECT_FALSE(IsThisTheYOR((scratch / "setup.bin").c_str()));
    EXPECT_TRUE(IsThisTheYOR((scratch / "setup.Exe").c_str()));
    // The file name alone, at 304 characters, exceeds MAX_PATH (260). The call has to come back
    // with FALSE for it.
    const std::string tooLong = "\"" + scratch.Path() + "\\" + std::string(300, 'x') + ".exe\"";
    EXPECT_FALSE(fu.DuZORFile(tooLong.c_str()));
}

// 7.2 against 7.10 is the telling pair: as text "7.2" sorts after "7.10", as numbers 2 is below
// 10, so a text comparison would fail both of the first two rows. Equal versions answer TRUE, and
// so does a version that cannot be read on either side, including that of a missing file.
TEST(CFileUtilsVersionBlocks, IsSourceVersionNotOlderComparesFieldsAsNumbers)
{
    testbed::ScratchFolder scratch("ver");
    // The row for equal versions needs a second file with the same version, not the same path
    // twice.
    ASSERT_TRUE(testbed::CopyTestProgram("OwnX86Hw.exe", scratch / "same.exe"));
    struct Row {
        std::string source, destination;
        BOOL expected;
    } rows[] = {
        {TestProgramPath("Foreign7_2.exe"), TestProgramPath("Foreign7_10.exe"), FALSE},  // 7.2 < 7.10
        {TestProgramPath("Foreign7_10.exe"), TestProgramPath("Foreign7_2.exe"), TRUE},
        {TestProgramPath("OwnX86Hw.exe"), scratch / "same.exe", TRUE},                      // equal
        {TestProgramPath("OwnOld.exe"), TestProgramPath("OwnX86Hw.exe"), FALSE},          // 6.200 < 7.236
        {TestProgramPath("OwnX86Hw.exe"), TestProgramPath("OwnOld.exe"), TRUE},
        {TestProgramPath("OwnX86Hw.exe"), TestProgramPath("Macrovision.exe"), FALSE},     // 7 < 12
        {TestProgramPath("NoVersion.exe"), TestProgramPath("Foreign7_10.exe"), TRUE},     // unreadable: copy
        {TestProgramPath("Foreign7_2.exe"), TestProgramPath("NoVersion.exe"), TRUE},
        {TestProgramPath("Foreign7_2.exe"), scratch / "missing.exe", TRUE},
    };
    CFileUtils fu;
    for (const Row& r : rows)
        EXPECT_EQ(fu.IsSourceVersionNotOlder(r.source.c_str(), r.destination.c_str()), r.expected)
            << r.source << " over " << r.destination;
}

// A refused file must leave no line at all, not even the entry line, so IsThisTheYOR can log its
// entry only once it knows the answer.
TEST(CFileUtilsVersionBlocks, IsThisTheYORLogsOnlyARecognisedCopy)
{
    testbed::ScopedRunLog log;
    EXPECT_FALSE(IsThisTheYOR(TestProgramPath("Feyrun.exe").c_str()));
    EXPECT_FALSE(IsThisTheYOR(TestProgramPath("NoVersion.exe").c_str()));
    // Has to come before the accepted call, which adds lines to the same log.
    EXPECT_TRUE(log.Texts().empty());
    const std::string own = TestProgramPath("OwnX86Hw.exe");
    EXPECT_TRUE(IsThisTheYOR(own.c_str()));
    const std::vector<std::string> texts = log.Texts();
    // An ASSERT, because the two checks below index into the list.
    ASSERT_EQ(texts.size(), 2u);
    EXPECT_EQ(texts[0], "  ENTRY: IsThisTheYOR : szFileName = " + own);
    EXPECT_EQ(texts[1], "  EXIT:  IsThisTheYOR : bRetVal = 1");
}

// The entry line shows the name as it was passed, with its quotes; the lines after it show the
// name and the description that the decision was based on.
TEST(CFileUtilsVersionBlocks, DuZORFileLogsWhatItRead)
{
    testbed::ScopedRunLog log;
    const std::string own = TestProgramPath("OwnX86Hw.exe");
    CFileUtils fu;
    EXPECT_TRUE(fu.DuZORFile(("\"" + own + "\"").c_str()));
    EXPECT_TRUE(log.Contains("ENTRY: CFileUtils::DuZORFile : pszFileName = \"" + own + "\""));
    // In the entry line a quotation mark follows the equals sign, so that line cannot satisfy this
    // check; the bare name has to be logged as well.
    EXPECT_TRUE(log.Contains("szFileName = " + own));
    EXPECT_TRUE(log.Contains(std::string("szDescription = ") + OWN_X86));
    EXPECT_TRUE(log.Contains("EXIT:  CFileUtils::DuZORFile : bRetVal = 1"));
}

namespace {
// Looks the name up as a LUID and searches the token's privilege list for it. False can mean
// switched off, absent from the token, or a failed query, so only a true answer is conclusive on
// its own.
bool IsPrivilegeEnabled(HANDLE token, const char* name)
{
    LUID luid;
    if (!LookupPrivilegeValueA(nullptr, name, &luid))
        return false;
    DWORD size = 0;
    // Called without a buffer, this fails as expected and only reports the size that the list
    // needs.
    GetTokenInformation(token, TokenPrivileges, nullptr, 0, &size);
    std::vector<BYTE> buffer(size);
    if (!GetTokenInformation(token, TokenPrivileges, buffer.data(), size, &size))
        return false;
    const TOKEN_PRIVILEGES* privileges = reinterpret_cast<const TOKEN_PRIVILEGES*>(buffer.data());
    for (DWORD i = 0; i < privileges->PrivilegeCount; ++i) {
        // LUID is a plain structure without a comparison operator, so both halves are compared.
        const LUID& l = privileges->Privileges[i].Luid;
        if (l.LowPart == luid.LowPart && l.HighPart == luid.HighPart)
            return (privileges->Privileges[i].Attributes & SE_PRIVILEGE_ENABLED) != 0;
    }
    return false;
}
} // namespace

// Needs an account whose token holds the debug privilege, since a privilege can be enabled only
// where it is already present. The token belongs to the test process itself, so the change applies
// to the whole process until it is switched off again.
TEST(SetPrivilege, SwitchesTheDebugPrivilegeOnAndOff)
{
    HANDLE token = nullptr;
    // The adjust right is for SetPrivilege, the query right for reading the list back in
    // IsPrivilegeEnabled.
    ASSERT_TRUE(OpenProcessToken(GetCurrentProcess(), TOKEN_ADJUST_PRIVILEGES | TOKEN_QUERY, &token));
    EXPECT_TRUE(SetPrivilege(token, SE_DEBUG_NAME, TRUE));
    EXPECT_TRUE(IsPrivilegeEnabled(token, SE_DEBUG_NAME));
    EXPECT_TRUE(SetPrivilege(token, SE_DEBUG_NAME, FALSE));
    EXPECT_FALSE(IsPrivilegeEnabled(token, SE_DEBUG_NAME));
    // A name that the system does not know has no LUID, so there is nothing to switch.
    EXPECT_FALSE(SetPrivilege(token, "SeNoSuchPrivilege", TRUE));
    CloseHandle(token);
}
