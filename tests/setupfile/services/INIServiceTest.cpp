// The "Service" lines of setup INI files against Wine's real service control manager: which
// services exist and run after each pass, with the test service program under names no other
// test uses.
#include "setupfile/services/INIService.h"

#include "foundation/system/OSPlatform.h"
#include "setupfile/engine/KINIFile.h"
#include "testbed/FakeClock.h"
#include "testbed/FakeEnginePlatform.h"
#include "testbed/IniFolder.h"
#include "testbed/RawRegistry.h"
#include "testbed/RunLog.h"
#include "testbed/TestBed.h"
#include "testbed/TestServices.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

// A copy of the test service program; sub-folder names may hold a blank.
struct ServiceProgram {
    // exe is built from folder, which works because members are initialised in the order of their
    // declaration and folder is declared first. Swapping the two declarations would use the folder
    // before it exists.
    explicit ServiceProgram(const std::string& subFolder = "bin") : exe(folder / (subFolder + "\\TestService.exe"))
    {
        CreateDirectoryA((folder / subFolder).c_str(), nullptr);
        // A constructor cannot hold an ASSERT, so the outcome is kept in a flag that each test
        // asserts before it uses the program.
        copied = CopyFileA(testbed::TestServiceProgram().c_str(), exe.c_str(), FALSE) != FALSE;
    }
    testbed::ScratchFolder folder{"inisvc"};
    std::string exe;
    bool copied = false;
};

// Starts from 0xFFFFFFFF, which is no start type, so a value that could not be read does not pass
// for boot start, which is 0.
DWORD StartTypeOf(const std::string& name)
{
    DWORD dwStart = 0xFFFFFFFF;
    testbed::RawGetDword(HKEY_LOCAL_MACHINE, "SYSTEM\\CurrentControlSet\\Services\\" + name, 0, "Start", dwStart);
    return dwStart;
}

} // namespace

// All rows go into one file and one pass, so the test also shows that a line which creates
// nothing, such as the first, does not keep later lines from being handled. The fields after the
// program are the description and then the start type; a missing or blank start type means
// automatic, while junk, 0 and a negative number create no service.
TEST(INIService, LinesBecomeRunningServicesAndTheUninstallPassRemovesThem)
{
    ServiceProgram program;
    ASSERT_TRUE(program.copied);
    struct Row {
        const char* what;
        std::string fields;  // after "name, name display, program"
        bool bFull;          // display name and program given
        bool bCreated;
        // Looked at only for rows that create a service; the 0 in the others is a filler.
        DWORD dwStartType;
    } rows[] = {
        {"name only", "", false, false, 0},
        {"no start type", "", true, true, SERVICE_AUTO_START},
        {"blank start type", ", \"Telvoric test\",   ", true, true, SERVICE_AUTO_START},
        {"on demand", ", , 3", true, true, SERVICE_DEMAND_START},
        {"disabled", ", , 4, 7", true, true, SERVICE_DISABLED},
        {"junk start type", ", , x2", true, false, 0},
        {"boot start", ", , 0", true, false, 0},
        {"start type with sign", ", , -2", true, false, 0},
    };
    const size_t count = sizeof rows / sizeof rows[0];
    // Runs parallel to rows: service i, line i and row i belong together, so all three are
    // addressed by the same index.
    testbed::ScratchService services[count];
    std::vector<std::string> lines;
    for (size_t i = 0; i < count; ++i) {
        const std::string& name = services[i].Name();
        lines.push_back(rows[i].bFull ? "Service = " + name + ", \"" + name + " display\", \"" + program.exe + "\"" +
                                            rows[i].fields
                                      : "Service = " + name);
    }
    testbed::IniFolder folder;
    const std::string ini = folder.Add("setup.ini", {{"TASKS", {"Dummy = 1"}}, {"Service", lines}});

    KINIFile engine;
    engine.ProcessServicesInstall(ini.c_str(), "TASKS");
    for (size_t i = 0; i < count; ++i) {
        SCOPED_TRACE(rows[i].what);
        const std::string& name = services[i].Name();
        // Stops the whole test on a mismatch, as start type and state mean nothing for a service
        // whose existence is already wrong.
        ASSERT_EQ(testbed::RawServiceExists(name), rows[i].bCreated);
        if (!rows[i].bCreated)
            continue;
        EXPECT_EQ(StartTypeOf(name), rows[i].dwStartType);
        // A disabled service is created but cannot start.
        const DWORD dwWanted = rows[i].dwStartType == SERVICE_DISABLED ? SERVICE_STOPPED : SERVICE_RUNNING;
        EXPECT_TRUE(testbed::WaitForServiceState(name, dwWanted));
    }
    // Index 2 is the "blank start type" row, the only one with a description. Inserting a row
    // above it means changing this number.
    EXPECT_EQ(testbed::RawServiceDescription(services[2].Name()), "Telvoric test");

    // Uses the same file and install section as the install pass, so the same lines are found
    // again. The disabled service, which never ran, has to go as well.
    engine.ProcessServicesUninstall(ini.c_str(), "TASKS");
    for (size_t i = 0; i < count; ++i) {
        EXPECT_FALSE(testbed::RawServiceExists(services[i].Name())) << rows[i].what;
    }
}

// The order of choice the rows pin down: sections listed on "Service" lines of the install section
// come first, then "<install>.Service", then plain "Service". The first row has an own section
// too, yet only A and B are created. TASKS is the exception: it uses the plain section even though
// "TASKS.Service" exists.
TEST(INIService, ServiceSectionsAreChosenFromTheInstallSection)
{
    testbed::FakeClock clock;  // only existence is checked: the waits may pass at once
    ServiceProgram program;
    ASSERT_TRUE(program.copied);
    struct Row {
        const char* what;
        const char* installSection;
        std::vector<std::string> installLines;  // "%A"/"%B": service sections A and B listed
        bool bOwnSection;                        // "<install>.Service" holds service 0
        std::vector<int> created;                // of services 0 (own), 1 (A), 2 (B), 3 (plain "Service")
    } rows[] = {
        {"listed sections", "Inst", {"Service = SecA, SecB"}, true, {1, 2}},
        {"listed on two lines", "Inst", {"Service = SecA", "Service = SecB"}, false, {1, 2}},
        {"own section", "Inst", {"Dummy = 1"}, true, {0}},
        {"fallback section", "Inst", {"Dummy = 1"}, false, {3}},
        {"TASKS keeps the plain section", "TASKS", {"Dummy = 1"}, true, {3}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        testbed::ScratchService services[4];
        // Each service gets its own name and display name but shares the program, so which
        // services exist tells exactly which sections were read. Start type 3 means on demand.
        auto line = [&](int i) {
            return "Service = " + services[i].Name() + ", \"" + services[i].Name() + " d\", \"" + program.exe + "\", , 3";
        };
        // SecA, SecB and the plain section are in every file, whether the row wants them or not,
        // so a section chosen wrongly leaves an unexpected service behind.
        std::vector<testbed::IniSection> sections = {{row.installSection, row.installLines},
                                                     {"SecA", {line(1)}},
                                                     {"SecB", {line(2)}},
                                                     {"Service", {line(3)}}};
        if (row.bOwnSection)
            sections.push_back({std::string(row.installSection) + ".Service", {line(0)}});
        testbed::IniFolder folder;
        const std::string ini = folder.Add("setup.ini", sections);
        CINIService().ProcessServicesInstall(ini.c_str(), row.installSection);
        for (int i = 0; i < 4; ++i) {
            // Checks all four services, so an extra one fails the row just as a missing one does.
            bool bWanted = std::find(row.created.begin(), row.created.end(), i) != row.created.end();
            EXPECT_EQ(testbed::RawServiceExists(services[i].Name()), bWanted) << "service " << i;
        }
    }
}

// The line in the INI file shares just one property with the installed service per row: name,
// display name or program path. One match is enough for removal, and the last row, sharing none,
// must leave the service alone.
TEST(INIService, PreInstallPassRemovesAnInstalledServiceFoundByAnyLookup)
{
    testbed::FakeClock clock;
    // The blank in the folder name is what makes quotes matter: the installed image path is
    // registered with quotes around it, while the quotes in the INI line only enclose the field.
    // The two must still be recognised as the same program.
    ServiceProgram program("my bin");
    ASSERT_TRUE(program.copied);
    ServiceProgram plainProgram("bin");
    ASSERT_TRUE(plainProgram.copied);
    struct Row {
        const char* what;
        std::string installedPath;  // image path registered for the installed service
        int lineName;               // 0: the installed name, 1: a new one
        int lineDisplay;            // 0: the installed display name, 1: a new one
        std::string linePath;
        bool bRemoved;
    } rows[] = {
        {"by name", plainProgram.exe, 0, 1, "C:\\elsewhere\\other.exe", true},
        {"by display name", plainProgram.exe, 1, 0, "C:\\elsewhere\\other.exe", true},
        {"by path as written", plainProgram.exe, 1, 1, plainProgram.exe, true},
        {"by path as this program registers it", "\"" + program.exe + "\"", 1, 1, program.exe, true},
        {"nothing matches", plainProgram.exe, 1, 1, "C:\\elsewhere\\other.exe", false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        testbed::ScratchService installed;
        testbed::ScratchService other;
        ASSERT_TRUE(testbed::RawCreateService(installed.Name(), row.installedPath));
        const std::string name = row.lineName == 0 ? installed.Name() : other.Name();
        // The installed service's own name also stands for its display name. The " new" ending
        // keeps the other case different from both names.
        const std::string display = row.lineDisplay == 0 ? installed.Name() : other.Name() + " new";
        testbed::IniFolder folder;
        const std::string ini = folder.Add(
            "setup.ini", {{"TASKS", {"Dummy = 1"}},
                          {"Service", {"Service = " + name + ", \"" + display + "\", \"" + row.linePath + "\""}}});
        KINIFile engine;
        engine.ProcessServicesPreInstall(ini.c_str(), "TASKS");
        EXPECT_EQ(testbed::RawServiceExists(installed.Name()), !row.bRemoved);
        // The second service is never created by the test, so its absence shows that this pass
        // only removes and does not already install the line.
        EXPECT_FALSE(testbed::RawServiceExists(other.Name()));
    }
}

// The limits are tested from both sides: 32-bit Windows 7 and 8.1 use the trigger, Vista, 64-bit
// 8.1 and Windows 10 do not. The last row shows that the hardware ID needs its GUID even on
// Windows 7.
TEST(INIService, TriggerFieldsAreReadOnlyFromWindows7ToWindows81x86)
{
    testbed::FakeClock clock;
    ServiceProgram program;
    ASSERT_TRUE(program.copied);
    // A GUID in eleven comma-separated parts. The rows put it in quotes, so the INI parser keeps
    // it as one field instead of splitting it at the commas.
    const std::string guidFields = "0x65E8773D,0x8F56,0x11D0,0xA3,0xB9,0x00,0xA0,0xC9,0x22,0x31,0x96";
    struct Row {
        const char* what;
        DWORD dwPlatform;
        std::string triggerFields;
        bool bTrigger;
    } rows[] = {
        {"Windows 7", OS_WIN7_32, ", PCI\\VEN_7E2D&DEV_4D04, \"{" + guidFields + "}\"", true},
        {"Windows 8.1 32-bit", OS_WIN81_32, ", PCI\\VEN_7E2D&DEV_4D04, \"{" + guidFields + "}\"", true},
        {"Windows 8.1 64-bit", OS_WIN81_64, ", PCI\\VEN_7E2D&DEV_4D04, \"{" + guidFields + "}\"", false},
        {"Windows 10", OS_WIN10_64, ", PCI\\VEN_7E2D&DEV_4D04, \"{" + guidFields + "}\"", false},
        {"Vista", OS_WINVISTA, ", PCI\\VEN_7E2D&DEV_4D04, \"{" + guidFields + "}\"", false},
        {"hardware ID without GUID", OS_WIN7_32, ", PCI\\VEN_7E2D&DEV_4D04", false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        testbed::FakeEnginePlatform platform(row.dwPlatform, true);
        testbed::ScratchService service;
        testbed::IniFolder folder;
        const std::string ini = folder.Add(
            "setup.ini", {{"TASKS", {"Dummy = 1"}},
                          {"Service", {"Service = " + service.Name() + ", \"" + service.Name() + " d\", \"" +
                                       program.exe + "\", , 3, 0" + row.triggerFields}}});
        // The trigger is judged by what the run writes to the log, so the capture has to begin
        // before the install pass.
        testbed::ScopedRunLog log;
        CINIService().ProcessServicesInstall(ini.c_str(), "TASKS");
        // Expected on every row: ignoring the trigger fields must not cost the service itself.
        EXPECT_TRUE(testbed::RawServiceExists(service.Name()));
        // The service control receives the class without its braces, commas kept.
        EXPECT_EQ(log.Contains("CService::ConvertCStringToGUID : szGuidClass = " + guidFields), row.bTrigger);
        EXPECT_FALSE(log.Contains("szGuidClass = {"));
    }
}
