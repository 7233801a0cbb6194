// The InstallShield workarounds against package folders, cache folders under a stand-in 32-bit
// Program Files folder and real Uninstall keys; the task workaround against the tool recorder
// standing in for SCHTASKS.EXE: the starts it makes, the definition they were given, and what
// is left afterwards.
#include "setupfile/engine/KINIFile.h"

#include "foundation/system/OSPlatform.h"
#include "foundation/system/SystemFolders.h"
#include "testbed/FakeClock.h"
#include "testbed/FakeEnginePlatform.h"
#include "testbed/IniFolder.h"
#include "testbed/PlantedName.h"
#include "testbed/RawRegistry.h"
#include "testbed/RunLog.h"
#include "testbed/SharedStateLock.h"
#include "testbed/TestBed.h"
#include "testbed/TestPrograms.h"
#include "testbed/ToolStandIns.h"
#include "testbed/WindowShots.h"

#include <gtest/gtest.h>

#include <objbase.h>

#include <ctime>
#include <memory>
#include <string>
#include <vector>

namespace {

std::string NewGuid()
{
    GUID guid;
    CoCreateGuid(&guid);
    char sz[40];
    sprintf(sz, "%08lX-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X", guid.Data1, guid.Data2, guid.Data3,
            guid.Data4[0], guid.Data4[1], guid.Data4[2], guid.Data4[3], guid.Data4[4], guid.Data4[5], guid.Data4[6],
            guid.Data4[7]);
    return sz;
}

// A package whose setup INI file the engine has open, an InstallShield setup in its "IS"
// sub-folder, and a 32-bit Program Files folder of the test's own.
struct ISPackage {
    ISPackage() : platform(OS_WIN10_64, true, programFiles.Path(), programFiles.Path())
    {
        opened = engine.CInf::Initialize(package.Add("setup.ini", {{"TASKS", {"Dummy = 1"}}}).c_str(), TRUE) != FALSE;
        CreateDirectoryA((package / "IS").c_str(), nullptr);
    }
    std::string Setup(const std::string& name) const { return package / ("IS\\" + name); }
    void ProductGuid(const std::string& value) const
    {
        testbed::WriteTextFile(Setup("SETUP.INI"), "[Startup]\r\nProductGUID = " + value + "\r\n");
    }
    // The cache folder of the product, with its trailing backslash.
    std::string Cache(const std::string& guid) const
    {
        return programFiles / ("InstallShield Installation Information\\{" + guid + "}\\");
    }
    void CacheSetup(const std::string& guid) const
    {
        CreateDirectoryA((programFiles / "InstallShield Installation Information").c_str(), nullptr);
        CreateDirectoryA(Cache(guid).c_str(), nullptr);
        testbed::WriteTextFile(Cache(guid) + "setup.exe", "MZ");
    }

    testbed::IniFolder package{"ispkg"};
    testbed::ScratchFolder programFiles{"pf32"};
    testbed::FakeEnginePlatform platform;
    KINIFile engine;
    bool opened = false;
};

const char kUninstallKey[] = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\";

} // namespace

TEST(KINIFileWorkarounds, TheRepairArgumentNamesTheResponseFileOfAnInstalledProduct)
{
    struct Row {
        const char* what;
        const char* guidForm;  // "<guid>", "{<guid>}", another text, or nullptr: no SETUP.INI
        bool bRepair;          // SetupRepair.iss present
        bool bRepare;          // SetupRepare.iss present
        bool bCached;          // the setup program in the product's cache folder
        const char* expected;  // response file named, or nullptr: no argument
    } rows[] = {
        {"both response files", "<guid>", true, true, true, "SetupRepair.iss"},
        {"only the older name", "<guid>", false, true, true, "SetupRepare.iss"},
        {"GUID in braces", "{<guid>}", true, false, true, "SetupRepair.iss"},
        {"no cached setup", "<guid>", true, true, false, nullptr},
        {"no response file", "<guid>", false, false, true, nullptr},
        {"no SETUP.INI", nullptr, true, true, true, nullptr},
        {"malformed GUID", "..\\..\\x", true, true, true, nullptr},
        {"GUID cut short", "<guid>-1", true, true, true, nullptr},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        ISPackage pkg;
        ASSERT_TRUE(pkg.opened);
        const std::string guid = NewGuid();
        if (row.guidForm != nullptr) {
            std::string form = row.guidForm;
            const size_t n = form.find("<guid>");
            if (n != std::string::npos)
                form.replace(n, 6, guid);
            pkg.ProductGuid(form);
        }
        if (row.bRepair)
            testbed::WriteTextFile(pkg.Setup("SetupRepair.iss"), "[x]");
        if (row.bRepare)
            testbed::WriteTextFile(pkg.Setup("SetupRepare.iss"), "[x]");
        if (row.bCached)
            pkg.CacheSetup(guid);
        char szArg[INI_TEXT_SIZE] = "untouched";
        EXPECT_EQ(pkg.engine.ISRepairWA("IS\\setup.exe", szArg), row.expected != nullptr ? TRUE : FALSE);
        EXPECT_EQ(std::string(szArg), row.expected != nullptr ? " /F1\"" + pkg.Setup(row.expected) + "\"" : "untouched");
    }
}

TEST(KINIFileWorkarounds, TheRemoveResponseFileBecomesTheCachedSetupIss)
{
    struct Row {
        const char* what;
        bool bGuid;
        bool bRemove;     // SetupRemove.iss present
        bool bUninst;     // Uninstsetup.iss present
        bool bCache;      // the cache folder exists
        const char* copied;  // the content of the cache's Setup.iss, or nullptr: none
    } rows[] = {
        {"both", true, true, true, true, "remove"},
        {"only the older name", true, false, true, true, "uninst"},
        {"neither", true, false, false, true, nullptr},
        {"no product GUID", false, true, true, true, nullptr},
        {"no cache folder", true, true, true, false, nullptr},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        ISPackage pkg;
        ASSERT_TRUE(pkg.opened);
        const std::string guid = NewGuid();
        if (row.bGuid)
            pkg.ProductGuid(guid);
        if (row.bRemove)
            testbed::WriteTextFile(pkg.Setup("SetupRemove.iss"), "remove");
        if (row.bUninst)
            testbed::WriteTextFile(pkg.Setup("Uninstsetup.iss"), "uninst");
        if (row.bCache)
            pkg.CacheSetup(guid);
        pkg.engine.ISRemoveWA("IS\\setup.exe");
        std::string text;
        EXPECT_EQ(testbed::ReadTextFile(pkg.Cache(guid) + "Setup.iss", text), row.copied != nullptr);
        if (row.copied != nullptr)
            EXPECT_EQ(text, row.copied);
    }
}

TEST(KINIFileWorkarounds, TheInstallStatusComesFromTheSetupsResultFile)
{
    ISPackage pkg;
    ASSERT_TRUE(pkg.opened);
    // Result files in a folder whose path holds no "-" or "/", where the command line is cut.
    const std::string results = "C:\\TestScratch\\" + testbed::UniqueProgramName("F2");
    ASSERT_TRUE(CreateDirectoryA(results.c_str(), nullptr));
    auto result = [&](const std::string& name, const std::string& code) {
        testbed::WriteTextFile(results + "\\" + name, "[ResponseResult]\r\nResultCode = " + code + "\r\n");
        return results + "\\" + name;
    };
    const std::string failed = result("failed.log", "-3");
    const std::string fine = result("fine.log", "0");
    const std::string blank = result("res ult.log", "-3");
    const std::string missing = results + "\\missing.log";
    struct Row {
        const char* what;
        const char* setupLog;  // ResultCode of SETUP.LOG beside the setup, or nullptr: none
        std::string cmdline;
        BOOL bResult;
    } rows[] = {
        {"SETUP.LOG success", "0", "/s", TRUE},
        {"SETUP.LOG failure", "-3", "/s", FALSE},
        {"SETUP.LOG before /F2", "0", "/s /F2" + failed, TRUE},
        {"/F2 path", nullptr, "/s /F2" + failed + " /x", FALSE},
        {"/F2 quoted with a blank", nullptr, "/s /F2\"" + blank + "\" /x", FALSE},
        {"-F2 cut at the next dash", nullptr, "-s -F2 " + failed + " -x", FALSE},
        {"lower-case /f2", nullptr, "/s /f2" + failed, FALSE},
        {"-f2", nullptr, "-s -f2" + failed, FALSE},
        {"/F2 before an earlier -F2", nullptr, "-F2" + fine + " /F2" + failed, FALSE},
        {"blanks and tabs", nullptr, "/s /F2 \t\"" + failed + "\"\t ", FALSE},
        {"/F2 success", nullptr, "/F2" + fine, TRUE},
        {"/F2 names a missing file", nullptr, "/F2" + missing, TRUE},
        {"no result file", nullptr, "/s", TRUE},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        DeleteFileA(pkg.Setup("SETUP.LOG").c_str());
        if (row.setupLog != nullptr)
            testbed::WriteTextFile(pkg.Setup("SETUP.LOG"),
                                   std::string("[ResponseResult]\r\nResultCode = ") + row.setupLog + "\r\n");
        EXPECT_EQ(pkg.engine.CheckAppInstallStatus("IS\\setup.exe", row.cmdline.c_str()), row.bResult);
    }
    testbed::RemoveTree(results);
}

TEST(KINIFileWorkarounds, InstallShieldLeftoversGoOnlyForAProductCodeGuid)
{
    struct Row {
        const char* what;
        DWORD dwFlags;
        const char* code;  // "<guid>" stands for a fresh GUID in braces
        bool bRemoved;
    } rows[] = {
        {"product code", INI_FLAG_IS_PRODUCT_CODE, "<guid>", true},
        {"no flag bit", 0, "<guid>", false},
        {"empty code", INI_FLAG_IS_PRODUCT_CODE, "", false},
        {"code with steps", INI_FLAG_IS_PRODUCT_CODE, "..\\x", false},
        {"GUID without braces", INI_FLAG_IS_PRODUCT_CODE, "bare", false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        ISPackage pkg;
        const std::string guid = NewGuid();
        std::string code = row.code;
        if (code == "<guid>")
            code = "{" + guid + "}";
        else if (code == "bare")
            code = guid;
        const std::string key = kUninstallKey + ("{" + guid + "}");
        ASSERT_TRUE(testbed::RawSetValue(HKEY_LOCAL_MACHINE, key, KEY_WOW64_64KEY, "DisplayName", REG_SZ, "native"));
        ASSERT_TRUE(testbed::RawSetValue(HKEY_LOCAL_MACHINE, key, KEY_WOW64_32KEY, "DisplayName", REG_SZ, "wow"));
        pkg.CacheSetup(guid);
        // Where a code with steps would lead.
        const std::string outside = pkg.programFiles / "x";
        CreateDirectoryA(outside.c_str(), nullptr);
        pkg.engine.m_csISProductCode = code.c_str();
        testbed::ScopedRunLog log;

        pkg.engine.UninstallInstallShield(row.dwFlags);

        EXPECT_EQ(testbed::RawKeyExists(HKEY_LOCAL_MACHINE, key, KEY_WOW64_64KEY), !row.bRemoved);
        EXPECT_EQ(testbed::RawKeyExists(HKEY_LOCAL_MACHINE, key, KEY_WOW64_32KEY), !row.bRemoved);
        EXPECT_EQ(testbed::FolderExists(pkg.Cache(guid)), !row.bRemoved);
        EXPECT_TRUE(testbed::FolderExists(outside));
        if (code == "..\\x")
            EXPECT_TRUE(log.Contains("is no GUID in braces: nothing deleted"));
        testbed::RawDeleteTree(HKEY_LOCAL_MACHINE, key, KEY_WOW64_64KEY);
        testbed::RawDeleteTree(HKEY_LOCAL_MACHINE, key, KEY_WOW64_32KEY);
    }
}

namespace {

// A package folder with the tool recorder as its SCHTASKS.EXE and a task definition with a delay.
struct TaskPackage {
    explicit TaskPackage(const std::wstring& arguments = L"/DELAY:0005:00 -tray", const std::wstring& uri =
                                                                                      L"\\Telvoric\\Tray Start")
        : record(folder / "record.txt"), tool(folder / "SCHTASKS.EXE"), definition(folder / "Task Def.xml")
    {
        std::wstring text = L"<?xml version=\"1.0\" encoding=\"UTF-16\"?>\r\n<Task>\r\n  <RegistrationInfo>\r\n"
                            L"    <URI>" + uri + L"</URI>\r\n  </RegistrationInfo>\r\n  <Actions>\r\n    <Exec>\r\n"
                            L"      <Command>TlvrTray.exe</Command>\r\n";
        if (arguments != L"<none>")
            text += L"      <Arguments>" + arguments + L"</Arguments>\r\n";
        text += L"    </Exec>\r\n  </Actions>\r\n</Task>\r\n";
        original = std::string("\xFF\xFE") + std::string(reinterpret_cast<const char*>(text.data()), text.size() * 2);
        ready = testbed::CopyTestProgram("ToolRecorder.exe", tool) && testbed::WriteTextFile(definition, original);
        record.CopyXmlFiles();
    }
    std::string CreateArgs() const { return "/CREATE /XML \"" + definition + "\" /TN \"\\Telvoric\\Tray Start\""; }

    // The new definition's name was once taken from the clock's seconds: one test at a time plants
    // those names.
    testbed::SharedStateLock lock{"TaskDefinitions"};
    testbed::ScratchFolder folder{"schtasks"};
    testbed::ToolRecord record;
    std::string tool;
    std::string definition;
    std::string original;
    bool ready = false;
};

// The UTF-16 definition without the package's "/DELAY:0005:00".
std::string WithoutDelay(std::string definition)
{
    std::string wideDelay;
    for (char c : std::string("/DELAY:0005:00"))
        wideDelay += std::string(1, c) + '\0';
    const size_t at = definition.find(wideDelay);
    if (at != std::string::npos)
        definition.erase(at, wideDelay.size());
    return definition;
}

// The tail of a recorded command line after the program.
std::string ArgumentsOf(const std::string& line, const std::string& tool)
{
    size_t n = line.find(tool);
    if (n == std::string::npos)
        return line;
    n += tool.size();
    if (n < line.size() && line[n] == '"')
        ++n;
    while (n < line.size() && line[n] == ' ')
        ++n;
    return line.substr(n);
}

} // namespace

TEST(KINIFileWorkarounds, ADelayedTaskIsCreatedWithoutItsDelayRunOnceAndCreatedAgain)
{
    TaskPackage pkg;
    ASSERT_TRUE(pkg.ready);
    KINIFile engine;
    testbed::FakeClock clock;
    // The run is not waited for: the wait after it lets the recorder write first.
    clock.onSleep = [&](int, DWORD) {
        if (!pkg.record.Lines().empty())
            testbed::WaitUntil([&] { return pkg.record.Lines().size() >= 2; }, 10000);
    };
    const struct Line {
        std::string args;
        DWORD dwResult;
    } lines[] = {{pkg.CreateArgs(), 1}, {"/RUN /TN \"\\Telvoric\\Tray Start\"", 2}, {"/QUERY", 0}};
    DWORD dwPrevious = 0;
    for (const Line& line : lines) {
        SCOPED_TRACE(line.args);
        dwPrevious = engine.CheckForTaskSchedulerDelayWA(pkg.tool.c_str(), line.args.c_str(), 0, 30000, dwPrevious);
        EXPECT_EQ(dwPrevious, line.dwResult);
    }
    const std::vector<std::string> runs = pkg.record.Lines();
    ASSERT_EQ(runs.size(), 4u);
    const std::string first = ArgumentsOf(runs[0], pkg.tool);
    const size_t nXml = first.find("/CREATE /XML \"");
    ASSERT_EQ(nXml, 0u) << first;
    const std::string newDefinition = first.substr(14, first.find('"', 14) - 14);
    char szTemp[MAX_PATH] = {};
    ASSERT_TRUE(GetWindowsTempFolder(szTemp, MAX_PATH, FALSE));
    EXPECT_EQ(newDefinition.rfind(szTemp, 0), 0u) << newDefinition;
    EXPECT_EQ(first, "/CREATE /XML \"" + newDefinition + "\" /TN \"\\Telvoric\\Tray Start\"");
    EXPECT_EQ(ArgumentsOf(runs[1], pkg.tool), "/Run /TN \"\\Telvoric\\Tray Start\"");
    EXPECT_EQ(ArgumentsOf(runs[2], pkg.tool), "/delete /TN \"\\Telvoric\\Tray Start\" /f");
    EXPECT_EQ(ArgumentsOf(runs[3], pkg.tool), pkg.CreateArgs());
    // The first creation had the definition without its delay, the rest untouched; it is gone.
    std::string used;
    ASSERT_TRUE(testbed::ReadTextFile(pkg.record.CopiedXml(1), used));
    EXPECT_TRUE(used == WithoutDelay(pkg.original));
    EXPECT_FALSE(testbed::FileExists(newDefinition));
    // It lay in a fresh folder of a random name, which went with it.
    const std::string workFolder = newDefinition.substr(0, newDefinition.rfind('\\'));
    EXPECT_TRUE(testbed::IsRandomWorkFolder(workFolder, "Task")) << newDefinition;
    EXPECT_FALSE(testbed::FolderExists(workFolder));
    std::string untouched;
    ASSERT_TRUE(testbed::ReadTextFile(pkg.definition, untouched));
    EXPECT_TRUE(untouched == pkg.original);
    EXPECT_EQ(clock.SleptMs(), 2000u);
}

TEST(KINIFileWorkarounds, TheTaskWorkaroundLeavesOtherLinesToTheLauncher)
{
    struct Row {
        const char* what;
        std::wstring arguments;  // of the definition
        std::wstring uri;
        const char* program;     // "<tool>" for the package's SCHTASKS.EXE
        std::string args;        // "<create>" for the package's create line
        DWORD dwPrevious;
        DWORD dwResult;
    } rows[] = {
        {"another program", L"-x", L"\\T", "C:\\windows\\notepad.exe", "<create>", 0, 0},
        {"another program after a handled line", L"-x", L"\\T", "C:\\windows\\notepad.exe", "/RUN", 1, 0},
        {"handled line, then another", L"-x", L"\\T", "<tool>", "/QUERY", 1, 1},
        {"skipped run, then another", L"-x", L"\\T", "<tool>", "/RUN /TN x", 2, 0},
        {"another previous result", L"-x", L"\\T", "<tool>", "/QUERY", 7, 7},
        {"create without a definition", L"-x", L"\\T", "<tool>", "/CREATE /SC ONLOGON /TN x /TR y", 0, 0},
        {"definition without /TN", L"-x", L"\\T", "<tool>", "/CREATE /XML def.xml", 0, 0},
        {"definition without arguments", L"<none>", L"\\T", "<tool>", "<create>", 0, 0},
        {"task path with a quote", L"-x", L"\\T\" /F", "<tool>", "<create>", 0, 0},
        {"definition that does not exist", L"-x", L"\\T", "<tool>", "/CREATE /XML C:\\nothing.xml /TN x", 0, 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        TaskPackage pkg(row.arguments, row.uri);
        ASSERT_TRUE(pkg.ready);
        const std::string program = std::string(row.program) == "<tool>" ? pkg.tool : row.program;
        const std::string args = row.args == "<create>" ? pkg.CreateArgs() : row.args;
        KINIFile engine;
        testbed::FakeClock clock;
        EXPECT_EQ(engine.CheckForTaskSchedulerDelayWA(program.c_str(), args.c_str(), 0, 30000, row.dwPrevious),
                  row.dwResult);
        EXPECT_TRUE(pkg.record.Lines().empty());
    }
}

// The new definition, which the tool reads by name, is written in a fresh folder of the run's own:
// whatever another user planted beforehand under every name the clock's next seconds once gave it
// in the shared temporary folder (files, folders, links to a folder of theirs) is neither used nor
// changed, and the task is created without its delay all the same.
TEST(KINIFileWorkarounds, TheNewDefinitionIsWrittenInTheRunsOwnFolderWhateverIsPlanted)
{
    char szTemp[MAX_PATH] = {};
    ASSERT_TRUE(GetWindowsTempFolder(szTemp, MAX_PATH, TRUE));
    for (testbed::PlantKind kind : testbed::kPlantKinds) {
        SCOPED_TRACE(testbed::PlantKindName(kind));
        TaskPackage pkg;
        ASSERT_TRUE(pkg.ready);
        std::vector<std::unique_ptr<testbed::PlantedName>> planted;
        const unsigned long long now = static_cast<unsigned long long>(time(nullptr));
        for (unsigned long long t = now; t < now + 5; ++t) {
            char szName[MAX_PATH];
            sprintf(szName, "%s%X%X.xml", szTemp, static_cast<unsigned>(t & 0xFFFFFFFF), static_cast<unsigned>(t >> 32));
            planted.emplace_back(new testbed::PlantedName(szName, kind));
            ASSERT_TRUE(planted.back()->IsPlanted()) << szName;
        }
        KINIFile engine;
        testbed::FakeClock clock;
        EXPECT_EQ(engine.CheckForTaskSchedulerDelayWA(pkg.tool.c_str(), pkg.CreateArgs().c_str(), 0, 30000, 0), 1u);
        const std::vector<std::string> runs = pkg.record.Lines();
        ASSERT_EQ(runs.size(), 4u);
        const std::string first = ArgumentsOf(runs[0], pkg.tool);
        const std::string newDefinition = first.substr(14, first.find('"', 14) - 14);
        EXPECT_TRUE(testbed::IsRandomWorkFolder(newDefinition.substr(0, newDefinition.rfind('\\')), "Task")) << first;
        std::string used;
        ASSERT_TRUE(testbed::ReadTextFile(pkg.record.CopiedXml(1), used));
        EXPECT_TRUE(used == WithoutDelay(pkg.original));
        for (const auto& name : planted)
            EXPECT_TRUE(name->IsUntouched()) << name->Path();
    }
}

namespace {

constexpr char kCurrentVersionKey[] = "Software\\Microsoft\\Windows\\CurrentVersion";

// "ProgramFilesDir" in the 32-bit view, which the 32-bit side of a prefix writes when it first runs:
// a prefix made where no 32-bit code runs lacks it. Then it is written as that side would have (the
// folder the 64-bit side records as the 32-bit one) and removed again afterwards.
struct ThirtyTwoBitProgramFilesDir {
    ThirtyTwoBitProgramFilesDir()
    {
        std::string folder;
        if (testbed::RawGetString(HKEY_LOCAL_MACHINE, kCurrentVersionKey, KEY_WOW64_32KEY, "ProgramFilesDir", folder)) {
            ok = true;
            return;
        }
        written = testbed::RawGetString(HKEY_LOCAL_MACHINE, kCurrentVersionKey, KEY_WOW64_64KEY,
                                        "ProgramFilesDir (x86)", folder) &&
                  testbed::RawSetValue(HKEY_LOCAL_MACHINE, kCurrentVersionKey, KEY_WOW64_32KEY, "ProgramFilesDir",
                                       REG_SZ, folder + '\0');
        ok = written;
    }
    ~ThirtyTwoBitProgramFilesDir()
    {
        if (written)
            testbed::RawDeleteValue(HKEY_LOCAL_MACHINE, kCurrentVersionKey, KEY_WOW64_32KEY, "ProgramFilesDir");
    }
    bool ok = false;
    bool written = false;
};

} // namespace

TEST(KINIFileWorkarounds, Without32BitFolderOfItsOwnTheCacheIsUnderProgramFilesDir)
{
    // 32-bit Windows records only "ProgramFilesDir": the platform then names no 32-bit folder.
    testbed::FakeEnginePlatform platform(OS_WIN10_32, false);
    ThirtyTwoBitProgramFilesDir recorded;
    ASSERT_TRUE(recorded.ok);
    std::string programFiles;
    ASSERT_TRUE(testbed::RawGetString(HKEY_LOCAL_MACHINE, kCurrentVersionKey, KEY_WOW64_32KEY, "ProgramFilesDir",
                                      programFiles));
    const std::string guid = "{" + NewGuid() + "}";
    const std::string cache = programFiles + "\\InstallShield Installation Information\\" + guid;
    CreateDirectoryA((programFiles + "\\InstallShield Installation Information").c_str(), nullptr);
    ASSERT_TRUE(CreateDirectoryA(cache.c_str(), nullptr));
    ASSERT_TRUE(testbed::WriteTextFile(cache + "\\setup.exe", "MZ"));
    KINIFile engine;
    engine.m_csISProductCode = guid.c_str();
    engine.UninstallInstallShield(INI_FLAG_IS_PRODUCT_CODE);
    EXPECT_FALSE(testbed::FolderExists(cache));
    testbed::RemoveTree(cache);
}
