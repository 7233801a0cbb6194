// The firmware directive: which sections hold the "UpgradeFW" lines, which files reach the
// upgrader (only existing ones beside the setup INI file), and how the upgrader's answers combine
// over lines, sections and setup INI files. The upgrader is the recording stand-in.
#include "setupfile/facade/CINIFile.h"

#include "testbed/IniFolder.h"
#include "testbed/RecordingEngineServices.h"
#include "testbed/RunLog.h"
#include "testbed/TestBed.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using testbed::IniSection;

// Firmware files of the folder, named after themselves.
void AddFirmware(testbed::IniFolder& folder, const std::vector<std::string>& names)
{
    CreateDirectoryA((folder / "fw").c_str(), NULL);
    for (const std::string& name : names) {
        // Each file holds its own name as text. A failing ASSERT leaves only this helper, and the
        // calling test runs on.
        ASSERT_TRUE(testbed::WriteTextFile(folder / ("fw\\" + name), name));
    }
}

// Reduces the recorded paths to bare file names in call order, so a test can compare them with a
// plain list.
std::vector<std::string> Upgraded(const testbed::RecordingFirmwareUpgrader& upgrader, const testbed::IniFolder& folder)
{
    std::vector<std::string> names;
    for (const std::string& file : upgrader.m_files) {
        // rfind with position 0 can match only at the start, so the result 0 means the path begins
        // with the fw folder beside the setup INI file.
        EXPECT_EQ(file.rfind(folder.Path() + "\\fw\\", 0), 0u) << file;
        names.push_back(file.substr(file.find_last_of('\\') + 1));
    }
    return names;
}

} // namespace

// In the first row A gives a.ptc and b.ptc and skips the key "Other"; B gives c.sfs and ends at
// its empty line, so late.ptc is not reached. The plain section is not read there, because a key
// line named sections.
TEST(FirmwareUpgrade, TheInstallSectionChoosesTheSectionsAndOnlyExistingFilesReachTheUpgrader)
{
    struct Row {
        const char* pszRow;
        const char* pszInstallSection;
        std::vector<IniSection> sections;
        std::vector<std::string> expected;
    } rows[] = {
        {"key lines name sections, in order; a line without a file ends the section", "X",
         {{"X", {"UpgradeFW = A, B"}},
          {"A", {"UpgradeFW = \\fw\\a.ptc", "Other = \\fw\\b.ptc", "UpgradeFW = \\fw\\b.ptc, 0x3"}},
          {"B", {"UpgradeFW = \\fw\\c.sfs", "UpgradeFW =", "UpgradeFW = \\fw\\late.ptc"}},
          {"UpgradeFW", {"UpgradeFW = \\fw\\fallback.ptc"}}},
         {"a.ptc", "b.ptc", "c.sfs"}},
        {"TASKS without a key line reads the plain section", "TASKS",
         {{"TASKS", {"CopyFiles = Y"}}, {"TASKS.UpgradeFW", {"UpgradeFW = \\fw\\a.ptc"}}, {"UpgradeFW", {"UpgradeFW = \\fw\\fallback.ptc"}}},
         {"fallback.ptc"}},
        {"another section reads its own directive section", "X",
         {{"X", {"CopyFiles = Y"}}, {"X.UpgradeFW", {"UpgradeFW = \\fw\\a.ptc"}}, {"UpgradeFW", {"UpgradeFW = \\fw\\fallback.ptc"}}},
         {"a.ptc"}},
        {"missing files, a field without its backslash and a step out of the folder are skipped", "TASKS",
         {{"UpgradeFW",
           {"UpgradeFW = \\fw\\absent.ptc", "UpgradeFW = fw\\a.ptc", "UpgradeFW = \\fw\\..\\fw\\b.ptc", "UpgradeFW = \\fw\\c.sfs"}}},
         {"c.sfs"}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.pszRow);
        testbed::IniFolder folder;
        // All five files exist in every row, so a name absent from the result was left out by the
        // choice of section or by its path, not for want of a file. Only absent.ptc is truly not
        // there.
        AddFirmware(folder, {"a.ptc", "b.ptc", "c.sfs", "late.ptc", "fallback.ptc"});
        // Answers success for every file, so the result of the directive depends only on whether a
        // file got this far.
        testbed::RecordingFirmwareUpgrader upgrader(TRUE);
        testbed::ScopedRunLog log;
        CINIFile engine;
        ASSERT_TRUE(engine.CInf::Initialize(folder.Add("setup.ini", row.sections).c_str(), TRUE));
        EXPECT_EQ(engine.InstallDirectiveUpgradeFW(row.pszInstallSection), row.expected.empty() ? FALSE : TRUE);
        EXPECT_EQ(Upgraded(upgrader, folder), row.expected);
    }
}

TEST(FirmwareUpgrade, AStepOutOfTheFolderIsRefusedWithAFailureLine)
{
    testbed::IniFolder folder;
    AddFirmware(folder, {"a.ptc"});
    testbed::RecordingFirmwareUpgrader upgrader(TRUE);
    testbed::ScopedRunLog log;
    CINIFile engine;
    // From the sub folder the path leads to fw\a.ptc, which exists one level up. The refusal
    // therefore comes from the step out of the folder and not from a failed search.
    ASSERT_TRUE(engine.CInf::Initialize(folder.Add("sub\\setup.ini", {{"UpgradeFW", {"UpgradeFW = \\..\\fw\\a.ptc, 1"}}}).c_str(), TRUE));
    EXPECT_FALSE(engine.InstallDirectiveUpgradeFW("TASKS"));
    EXPECT_TRUE(upgrader.m_files.empty());
    EXPECT_TRUE(log.Contains("[***FAILURE***]: the firmware file must stay in the setup INI file's folder"));
    // The flags field is parsed and logged even though the file is refused.
    EXPECT_TRUE(log.Contains("Flags: szBuffer = 1, dwFlags = 1"));
}

TEST(FirmwareUpgrade, OneSuccessAnywhereMakesTheResult)
{
    struct Row {
        const char* pszRow;
        std::vector<std::string> failing;
        BOOL bExpected;
    } rows[] = {
        {"all succeed", {}, TRUE},
        {"only the last file of the last section succeeds", {"a.ptc", "b.ptc"}, TRUE},
        {"only the first succeeds", {"b.ptc", "c.ptc"}, TRUE},
        {"none succeeds", {"a.ptc", "b.ptc", "c.ptc"}, FALSE},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.pszRow);
        testbed::IniFolder folder;
        AddFirmware(folder, {"a.ptc", "b.ptc", "c.ptc"});
        testbed::RecordingFirmwareUpgrader upgrader(TRUE);
        for (const std::string& name : row.failing) {
            // Names entered here override the TRUE the upgrader was constructed with.
            upgrader.m_answers[name] = FALSE;
        }
        CINIFile engine;
        ASSERT_TRUE(engine.CInf::Initialize(
            folder.Add("setup.ini", {{"TASKS", {"UpgradeFW = A", "UpgradeFW = B"}},
                                     {"A", {"UpgradeFW = \\fw\\a.ptc", "UpgradeFW = \\fw\\b.ptc"}},
                                     {"B", {"UpgradeFW = \\fw\\c.ptc"}}})
                .c_str(),
            TRUE));
        EXPECT_EQ(engine.InstallDirectiveUpgradeFW("TASKS"), row.bExpected);
        // The same three files are expected in every row: neither a success nor a failure may cut
        // the run short.
        EXPECT_EQ(Upgraded(upgrader, folder), (std::vector<std::string>{"a.ptc", "b.ptc", "c.ptc"})) << "every file is tried";
    }
}

TEST(FirmwareUpgrade, TheFolderFormTakesTheValidSetupINIFilesInOrder)
{
    testbed::IniFolder folder;
    AddFirmware(folder, {"first.ptc", "second.ptc", "untyped.ptc"});
    // b.ini carries order 1 and a.ini order 2, so sorting by file name would give the wrong
    // sequence. The untyped c.ini must not be taken at all.
    folder.Add("b.ini", {{"Version", {"INI_ORDER = 1"}}, {"UpgradeFW", {"UpgradeFW = \\fw\\first.ptc"}}});
    folder.Add("a.ini", {{"Version", {"INI_ORDER = 2"}}, {"UpgradeFW", {"UpgradeFW = \\fw\\second.ptc"}}});
    folder.Add("c.ini", {{"UpgradeFW", {"UpgradeFW = \\fw\\untyped.ptc"}}}, testbed::INI_FILE_UNTYPED);
    // Everything fails except second.ptc, so the TRUE below can come only from the second setup
    // INI file.
    testbed::RecordingFirmwareUpgrader upgrader(FALSE);
    upgrader.m_answers["second.ptc"] = TRUE;
    testbed::ScopedRunLog log;
    CINIFile engine;
    // This form gets the folder itself, so the engine is used without an Initialize call before
    // it.
    EXPECT_TRUE(engine.InstallDirectiveUpgradeFW(folder.Path().c_str(), NULL));
    EXPECT_EQ(Upgraded(upgrader, folder), (std::vector<std::string>{"first.ptc", "second.ptc"}));
    EXPECT_TRUE(log.Contains("KINIFile::InstallDirectiveUpgradeFW : bRetVal = 1"));

    // The engine that has just succeeded is used again: a folder without setup INI files must give
    // FALSE and not the earlier result.
    testbed::IniFolder empty;
    EXPECT_FALSE(engine.InstallDirectiveUpgradeFW(empty.Path().c_str(), NULL));
}

// No recording upgrader is created here, which leaves the engine with its own. The file exists, so
// the failure comes from the device search.
TEST(FirmwareUpgrade, WithoutAnUpgraderTheFileCountsAsNotUpgraded)
{
    testbed::IniFolder folder;
    AddFirmware(folder, {"a.ptc"});
    testbed::ScopedRunLog log;
    CINIFile engine;
    ASSERT_TRUE(engine.CInf::Initialize(folder.Add("setup.ini", {{"UpgradeFW", {"UpgradeFW = \\fw\\a.ptc"}}}).c_str(), TRUE));
    // The engine's own upgrader, the firmware front end, finds no codec under Wine.
    EXPECT_FALSE(engine.InstallDirectiveUpgradeFW("TASKS"));
    // The slash binds tighter than the plus, so the full path is formed first and then appended to
    // the text.
    EXPECT_TRUE(log.Contains("CUpgradeFW::UpgradeFW: pszFWFilePath = " + folder / "fw\\a.ptc"));
    EXPECT_TRUE(log.Contains("[***FAILURE***]: QvAudioHidDevConnect failed (Device not found)"));
}
