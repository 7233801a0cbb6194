// The uninstall records as written: the undo copy of an installed setup INI file (each adding
// directive turned into the one that removes, everything else as written, UTF-16 with CR LF),
// where it goes, and where the uninstaller's folder comes from.
#include "setupfile/facade/CINIFile.h"

#include "foundation/files/RemovalGuards.h"
#include "foundation/registry/RegistryView.h"
#include "foundation/setup/SetupBits.h"
#include "testbed/IniFolder.h"
#include "testbed/OwnViewProgramFiles.h"
#include "testbed/RawRegistry.h"
#include "testbed/RunLog.h"
#include "testbed/TestBed.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// The file's bytes.
std::string ReadBytes(const std::string& path)
{
    // The text starts empty and the result of the read is not checked; a copy that was never
    // written shows up in the callers' comparisons.
    std::string text;
    testbed::ReadTextFile(path, text);
    return text;
}

// An ANSI text as the bytes of a UTF-16LE file with its byte-order mark.
std::string AsUtf16File(const std::string& text) { return testbed::IniFolder::Utf16(text); }

// The text of a UTF-16LE file of ASCII characters (the byte-order mark dropped).
std::string FromUtf16File(const std::string& bytes)
{
    // Starts at 2 to pass the byte-order mark and takes the low byte of each pair: FF FE 41 00
    // gives "A". A character with a high byte other than zero becomes '?', and an odd last byte is
    // ignored.
    std::string text;
    for (size_t i = 2; i + 1 < bytes.size(); i += 2)
        text += bytes[i + 1] == 0 ? bytes[i] : '?';
    return text;
}

// An engine whose records go into the folder given, as when the package names its uninstaller.
void PointAt(KINIFile& engine, const std::string& folder)
{
    // This takes the place of the lookups in GetUninstallerPath and GetUninstallerFolder, so the
    // writer tests depend on neither. It has to come before SetupForUninstall.
    lstrcpynA(engine.m_szUninstallerPath, folder.c_str(), INI_TEXT_SIZE);
}

} // namespace

// All rows are lines of a single TASKS section in one setup file, so each line is also tested
// among its neighbours. The undo copy is compared as a whole and then row by row.
TEST(UninstallRecordWriter, TheCopyTurnsEachAddingDirectiveIntoItsUndoAndKeepsEveryOtherLine)
{
    // With "AddReg = " in front the line has 609 characters, well past 259. A reader working in
    // pieces of that size could take a later piece for a line of its own.
    const std::string longData(600, 'x');
    struct Row {
        const char* pszRow;
        std::string source;
        std::string copy;
    } rows[] = {
        {"AddReg, the section name stays", "AddReg = Foo.AddReg", "DelReg = Foo.AddReg"},
        {"lower case with leading blanks", "  addreg=Foo", "  DelReg=Foo"},
        {"blanks and tab around the key", "\tCopyFiles \t= Files.Copy, More.Copy", "\tDelFiles \t= Files.Copy, More.Copy"},
        {"wildcard copies", "CopyWildFiles = Wild", "DelWildFiles = Wild"},
        {"DLL registration", "RegisterDlls = X", "UnregisterDlls = X"},
        {"all-users files", "COPYALLUSERSFILES = U", "DelAllUsersFiles = U"},
        {"a longer key is another key", "AddRegEx = Y", "AddRegEx = Y"},
        {"a key only in the data", "Note = AddReg", "Note = AddReg"},
        {"a registry line naming AddReg", "HKLM,\"Software\\AddReg\",AddReg,,\"AddReg = 1\"",
         "HKLM,\"Software\\AddReg\",AddReg,,\"AddReg = 1\""},
        {"a comment", "; AddReg = Old.Reg", "; AddReg = Old.Reg"},
        {"no equals sign", "AddReg", "AddReg"},
        {"empty line", "", ""},
        {"a line longer than 259 characters is one line", "AddReg = " + longData, "DelReg = " + longData},
        {"other directives", "CreateShortCut = Links", "CreateShortCut = Links"},
    };
    std::vector<std::string> sourceLines, copyLines;
    for (const Row& row : rows) {
        sourceLines.push_back(row.source);
        copyLines.push_back(row.copy);
    }
    // Source and expected text come from the same helper with the same sections, so they differ
    // only in the directive names that the copy has to turn.
    const std::string source = testbed::IniFolder::Text({{"Version", {"INI_ORDER = 3"}}, {"TASKS", sourceLines}}, true);
    const std::string expected = testbed::IniFolder::Text({{"Version", {"INI_ORDER = 3"}}, {"TASKS", copyLines}}, true);

    // The copy is UTF-16 whichever encoding the source has, so both passes expect the same bytes.
    for (bool bUnicode : {false, true}) {
        SCOPED_TRACE(bUnicode ? "UTF-16 source" : "ANSI source");
        testbed::ScratchFolder package("pkg");
        testbed::ScratchFolder records("rec");
        const std::string ini = package / "Audio.ini";
        ASSERT_TRUE(testbed::WriteTextFile(ini, bUnicode ? AsUtf16File(source) : source));
        // The engine is not initialised for a device here; writing the record needs only the
        // folder and the source path.
        KINIFile engine;
        PointAt(engine, records.Path());

        engine.SetupForUninstall(ini.c_str(), "TASKS");

        const std::string copy = ReadBytes(records / "Audio.ini");
        // Stops here if the copy is missing or has another encoding. For an empty text substr(0,
        // 2) gives an empty string rather than throwing, so a missing file ends as a plain
        // failure.
        ASSERT_EQ(copy.substr(0, 2), std::string("\xFF\xFE", 2)) << "the byte-order mark";
        EXPECT_EQ(copy, AsUtf16File(expected)) << "the whole copy";
        const std::string text = FromUtf16File(copy);
        // The comparison above already covers everything; this loop names the row that went wrong.
        // The line ends on both sides force a whole-line match, so "AddReg" is not found inside
        // "AddRegEx = Y", and the empty row looks for two line ends in a row.
        for (const Row& row : rows)
            EXPECT_NE(text.find("\r\n" + row.copy + "\r\n"), std::string::npos) << row.pszRow;
    }
}

// A copy that went through the ANSI code page could lose the Greek letters, and one that wrote
// line by line could add an end to the last line. Comparing bytes catches both.
TEST(UninstallRecordWriter, CharactersOutsideTheCodePageAndTheLastLineEndStayAsWritten)
{
    testbed::ScratchFolder package("pkg");
    testbed::ScratchFolder records("rec");
    // "AddReg = Räume.Reg", a line with a Greek word, and a last line without its end.
    const std::wstring source = L"[Version]\r\nSignature = \"$CHICAGO$\"\r\nDEVTYPE_YOR_INI_FILE = 1\r\n"
                                L"[TASKS]\r\nAddReg = R\u00e4ume.Reg\r\nDisplay = \u03b1\u03b2\u03b3\r\nCopyFiles = Last";
    const std::wstring expected = L"[Version]\r\nSignature = \"$CHICAGO$\"\r\nDEVTYPE_YOR_INI_FILE = 1\r\n"
                                  L"[TASKS]\r\nDelReg = R\u00e4ume.Reg\r\nDisplay = \u03b1\u03b2\u03b3\r\nDelFiles = Last";
    auto bytes = [](const std::wstring& text) {
        return std::string("\xFF\xFE", 2) + std::string(reinterpret_cast<const char*>(text.data()), text.size() * 2);
    };
    ASSERT_TRUE(testbed::WriteTextFile(package / "Audio.ini", bytes(source)));
    KINIFile engine;
    PointAt(engine, records.Path());

    engine.SetupForUninstall((package / "Audio.ini").c_str(), "TASKS");

    // The last directive is turned into DelFiles even without a line end after it, and none is
    // added.
    EXPECT_EQ(ReadBytes(records / "Audio.ini"), bytes(expected));
}

// Each row has one reason for leaving no record: the first a readable source with an application
// install folder, the second a plain folder with a source that is not there.
TEST(UninstallRecordWriter, AnApplicationInstallFolderAndAnUnreadableSourceLeaveNoRecord)
{
    testbed::ScratchFolder package("pkg");
    testbed::ScratchFolder records("rec");
    const std::string ini = package / "Audio.ini";
    ASSERT_TRUE(testbed::WriteTextFile(ini, testbed::IniFolder::Text({{"TASKS", {"AddReg = R"}}}, true)));
    struct Row {
        const char* pszRow;
        std::string folder;
        std::string source;
        // The path where a record would appear if the engine wrote one after all: the folder with
        // the source's file name.
        std::string record;
    } rows[] = {
        {"an application install run's folder", records / "TLVRAPP", ini, records / "TLVRAPP\\Audio.ini"},
        {"a source that does not exist", records.Path(), package / "Missing.ini", records / "Missing.ini"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.pszRow);
        testbed::ScopedRunLog log;
        KINIFile engine;
        PointAt(engine, row.folder);

        engine.SetupForUninstall(row.source.c_str(), "TASKS");

        // Only the absence of the file is checked. SetupForUninstall gives its caller nothing to
        // test here.
        EXPECT_FALSE(testbed::FileExists(row.record));
    }
}

// The rows vary one registry line of B.ini. The folder is taken when the line sets UninstallString
// below the machine's Uninstall key and names a program in Program Files with arguments after it.
TEST(UninstallRecordWriter, TheUninstallersFolderComesFromTheFirstFileThatNamesOneWithArguments)
{
    struct Row {
        const char* pszRow;
        std::vector<std::string> addReg;
        BOOL bFound;
        // The folder is expected in capitals and without the program: "C:\Program
        // Files\Telvoric\Audio\Uninst.exe -U -S" gives C:\PROGRAM FILES\TELVORIC\AUDIO. When
        // nothing qualifies, the path holds the text NO_PATH, not an empty string.
        const char* pszPath;
    } rows[] = {
        {"program and switches",
         {"HKLM,\"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\TlvrAudio\",UninstallString,,"
          "\"C:\\Program Files\\Telvoric\\Audio\\Uninst.exe -U -S\""},
         TRUE, "C:\\PROGRAM FILES\\TELVORIC\\AUDIO"},
        {"case of the sub-key and value name ignored",
         {"HKLM,\"software\\microsoft\\windows\\currentversion\\uninstall\\X\",uninstallstring,,"
          "\"C:\\Program Files (x86)\\Tools\\x.EXE /x\""},
         TRUE, "C:\\PROGRAM FILES (X86)\\TOOLS"},
        {"a folder outside Program Files",
         {"HKLM,\"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\X\",UninstallString,,"
          "\"C:\\Tools\\x.EXE /x\""},
         FALSE, "NO_PATH"},
        {"a program without arguments", {"HKLM,\"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\X\","
                                         "UninstallString,,\"C:\\Tools\\Uninst.exe\""},
         FALSE, "NO_PATH"},
        {"another key", {"HKLM,\"SOFTWARE\\Telvoric\\X\",UninstallString,,\"C:\\Tools\\Uninst.exe -U\""}, FALSE,
         "NO_PATH"},
        {"another value", {"HKLM,\"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\X\",DisplayName,,"
                           "\"C:\\Tools\\Uninst.exe -U\""},
         FALSE, "NO_PATH"},
        {"HKCU", {"HKCU,\"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\X\",UninstallString,,"
                  "\"C:\\Tools\\Uninst.exe -U\""},
         FALSE, "NO_PATH"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.pszRow);
        testbed::IniFolder folder;
        // A.ini has an AddReg section but no uninstaller, so the search has to go on to B.ini
        // instead of ending at the first file.
        folder.Add("A.ini", {{"TASKS", {"AddReg = Other.Reg"}}, {"Other.Reg", {"HKLM,\"SOFTWARE\\Telvoric\",V,,1"}}});
        folder.Add("B.ini", {{"TASKS", {"AddReg = App.Reg"}}, {"App.Reg", row.addReg}});
        KINIFile engine;
        testbed::ScopedRunLog log;

        EXPECT_EQ(engine.GetUninstallerPath(folder.Path().c_str()), row.bFound);
        // This comparison heeds letter case, so the capitals are part of what is tested.
        EXPECT_STREQ(engine.m_szUninstallerPath, row.pszPath);
        // This question is wider than the one above: it looks at root key, sub-key and value name,
        // not at the program's folder or arguments. It is therefore true for four of the seven
        // rows, among them the folder outside Program Files and the program without arguments,
        // where GetUninstallerPath finds nothing.
        EXPECT_EQ(engine.HasUninstallStringAddReg((folder / "B.ini").c_str()),
                  std::string(row.pszRow) != "another key" && std::string(row.pszRow) != "another value" &&
                      std::string(row.pszRow) != "HKCU");
    }
}

// Program Files as the machine has it in either view, and the scratch folders standing for it too.
void ReadScratchAndMachineProgramFiles(CStringList& cslProgramFiles, CStringList& /*cslProtected*/)
{
    cslProgramFiles.AddTail("C:\\TestScratch");
    // A view without the value is passed over, and a folder that both views name is listed twice.
    // The list of protected folders is left as it came.
    for (REGSAM view : {REGSAM(0), GetProgramOwnView()}) {
        std::string programFiles;
        if (testbed::RawGetString(HKEY_LOCAL_MACHINE, "Software\\Microsoft\\Windows\\CurrentVersion", view,
                                  "ProgramFilesDir", programFiles))
            cslProgramFiles.AddTail(programFiles.c_str());
    }
}

// Puts a reader in place for the life of the object and brings the former one back at its end,
// also when a failed ASSERT leaves the test early. The reader is shared by the whole process, so
// later tests would otherwise see the scratch folders as Program Files.
struct ProgramFilesReaderScope {
    // SetProgramFilesReader hands back the reader it replaces, so one call both installs and
    // saves.
    explicit ProgramFilesReaderScope(PROGRAM_FILES_READER pfnReader) : pfnPrevious(SetProgramFilesReader(pfnReader)) {}
    ~ProgramFilesReaderScope() { SetProgramFilesReader(pfnPrevious); }
    PROGRAM_FILES_READER pfnPrevious;
};

// Each row asks for the folder under one mode, key state and create flag, then asks again with the
// key deleted. A last part tries a maker's folder that points out of Program Files.
TEST(UninstallRecordWriter, TheRecordsFolderIsAnExistingUninstallersFolderElseTheMakersFolderForTheDevice)
{
    // The scratch folders stand for Program Files, where only administrators write; the makers'
    // folder lies in the machine's own.
    ProgramFilesReaderScope programFilesStandIn(ReadScratchAndMachineProgramFiles);
    // Only the folder exists; no Uninst.exe is put into it. The first row still expects it to be
    // chosen, so the folder's existence is what counts.
    testbed::ScratchFolder uninstaller("uninst");
    testbed::ScratchRegKey entry(GetSystemKeyView());
    testbed::IniFolder package;
    // In a quoted INF field a doubled quote stands for one, so the value's data reads
    // "<folder>\Uninst.exe" -U, with the quotes around the program only.
    const std::string line = "HKLM,\"" + entry.SubKey() + "\",UninstallString,,\"\"\"" + uninstaller.Path() +
                             "\\Uninst.exe\"\" -U\"";
    const std::string ini = package.Add("App.ini", {{"TASKS", {"AddReg = App.Reg"}}, {"App.Reg", {line}}});
    // The makers' folder lies where the program keeps its own copy.
    testbed::OwnViewProgramFiles ownProgramFiles;
    const std::string programFiles = ownProgramFiles.Path();
    // A unique device name keeps the fallback folder apart from anything already on the machine,
    // so it can be removed freely.
    const std::string deviceId = testbed::UniqueName("UNINSTTEST");
    const std::string fallback = programFiles + "\\Telvoric\\" + deviceId;

    struct Row {
        const char* pszRow;
        bool bAppMode;
        bool bKeyPresent;
        // bCreate is what the call is told; bCreated further down is whether the maker's folder
        // for the device should then exist. They differ when the folder is not the fallback.
        BOOL bCreate;
        std::string folder;
        bool bCreated;
    } rows[] = {
        {"application mode, key and folder present", true, true, FALSE, uninstaller.Path(), false},
        {"application mode, the key absent", true, false, TRUE, fallback, true},
        {"application mode, not created", true, false, FALSE, fallback, false},
        {"driver INFs beside the program name none", false, true, TRUE, fallback, true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.pszRow);
        // An earlier row may have made the folder. The third row expects it absent and would fail
        // on what the second row leaves.
        testbed::RemoveTree(fallback);
        // The key is made anew when a row needs it, because every pass ends by deleting it.
        if (!row.bKeyPresent)
            testbed::RawDeleteTree(HKEY_LOCAL_MACHINE, entry.SubKey(), GetSystemKeyView());
        else
            ASSERT_TRUE(testbed::RawCreateKey(HKEY_LOCAL_MACHINE, entry.SubKey(), GetSystemKeyView()));
        SETUP_PARMS parms;
        // The mode decides whether the package's UninstallString is used. The last row has the key
        // present and still expects the maker's folder, since it runs in INSTALL_MODE.
        parms.dwMode = row.bAppMode ? (APP_MODE | INSTALL_INI_FILE_MODE) : INSTALL_MODE;
        KINIFile engine;
        engine.Initialize(&parms, deviceId.c_str(), 0, NULL);

        // The call succeeds even where the folder is neither present nor created, as in the third
        // row: it reports that a path was found, not that the folder exists.
        EXPECT_TRUE(engine.GetUninstallerFolder(ini.c_str(), "TASKS", row.bCreate));
        EXPECT_EQ(_stricmp(engine.GetUninstallINIFolder(), row.folder.c_str()), 0) << engine.GetUninstallINIFolder();
        EXPECT_EQ(testbed::FolderExists(fallback), row.bCreated);
        // Once computed, the folder stays for the engine's later files.
        testbed::RawDeleteTree(HKEY_LOCAL_MACHINE, entry.SubKey(), GetSystemKeyView());
        // The key is gone by now, so a fresh computation in the first row would give the maker's
        // folder. Getting the uninstaller's folder again shows that the stored answer was used.
        EXPECT_TRUE(engine.GetUninstallerFolder(ini.c_str(), "TASKS", FALSE));
        EXPECT_EQ(_stricmp(engine.GetUninstallINIFolder(), row.folder.c_str()), 0);
    }
    testbed::RemoveTree(fallback);
    // RemoveDirectoryA removes only an empty folder, so a maker's folder that holds anything else
    // stays.
    RemoveDirectoryA((programFiles + "\\Telvoric").c_str());

    // A maker folder of the setup INI files that leads out of Program Files gives no folder at all.
    const std::string outside = testbed::UniqueName("OUTSIDE");
    SETUP_PARMS parms;
    parms.dwMode = INSTALL_MODE;
    // Joined to Program Files, the two dots lead to a folder beside it: C:\Program Files\..\X is
    // C:\X.
    parms.FileCfgParms.csProgramFileSubPath = ("..\\" + outside).c_str();
    KINIFile engine;
    engine.Initialize(&parms, deviceId.c_str(), 0, NULL);
    testbed::ScopedRunLog log;
    // Creation is asked for here, so the refusal has to come before any folder is made; the check
    // on the parent folder below confirms it.
    EXPECT_FALSE(engine.GetUninstallerFolder(ini.c_str(), "TASKS", TRUE));
    EXPECT_STREQ(engine.GetUninstallINIFolder(), "");
    // Cuts the last part of the path, so "C:\Program Files" gives "C:", the place where the stray
    // folder would appear.
    const std::string parent = programFiles.substr(0, programFiles.rfind('\\'));
    EXPECT_FALSE(testbed::FolderExists(parent + "\\" + outside)) << "a folder was made outside Program Files";
    EXPECT_TRUE(log.Contains("is not below Program Files, not taken"));
    // Clears up after a failed check; when the test passes there is nothing to remove.
    testbed::RemoveTree(parent + "\\" + outside);
}
