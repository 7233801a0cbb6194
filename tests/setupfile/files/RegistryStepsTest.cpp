// The per-INI registry steps on the install section's HKLM AddReg lines, checked in Wine's
// registry: the device's hardware ID with its revision fills an empty "HardwareID" value, and
// values named by a path in the system account's profile move to the installing user's profile.
#include "setupfile/engine/KINIFile.h"

#include "testbed/DeviceFixture.h"
#include "testbed/IniFolder.h"
#include "testbed/RawRegistry.h"
#include "testbed/RunLog.h"
#include "testbed/TestBed.h"

#include <gtest/gtest.h>

#include <string>

// The engine is started with the ID without a revision and has to find the device's fuller ID by
// itself. It fills in a value whose AddReg line gives empty data; a line with no data field, or
// with data of its own, is left as it is.
TEST(RegistrySteps, AnEmptyHardwareIDValueGetsTheIDWithItsRevision)
{
    testbed::DeviceFixture devices;
    const std::string base = testbed::UniqueName("PCI\\VEN_7E2D&DEV_4D04&SUBSYS_7E2D");
    const std::string withRev = base + "&REV_01";
    const std::string noRevBase = testbed::UniqueName("PCI\\VEN_7E2D&DEV_4D05&SUBSYS_7E2D");
    // The first device lists two hardware IDs, with the revision and without; the second has just
    // the one without, so there is no revision to be found for it.
    ASSERT_FALSE(devices.Add({withRev, base}).empty());
    ASSERT_FALSE(devices.Add({noRevBase}).empty());
    // The first row puts the line without data ahead of the empty one, which shows that the scan
    // goes on behind a line it cannot use. Its second line also writes the name in small letters.
    struct Row {
        const char* pszRow;
        std::string device;
        const char* pszLines;  // lines of the AddReg section; %K stands for the scratch key
        bool bMissingWritten;
        bool bEmptyWritten;
    } rows[] = {
        {"missing data first, then empty", base, "HKLM, \"%K\\Missing\", HardwareID\nHKLM, \"%K\\Empty\", hardwareid,, \"\"",
         false, true},
        {"device without a revision", noRevBase, "HKLM, \"%K\\Empty\", HardwareID,, \"\"", false, false},
        {"data given", base, "HKLM, \"%K\\Empty\", HardwareID,, \"PCI\\VEN_7E2D\"", false, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.pszRow);
        testbed::ScratchRegKey scratch;
        std::string lines = row.pszLines;
        // Each turn searches from the start again, so the loop ends because the name of the
        // scratch key holds no %K itself.
        for (size_t at; (at = lines.find("%K")) != std::string::npos;) {
            lines.replace(at, 2, scratch.SubKey());
        }
        std::vector<std::string> addReg;
        // Cuts the text at line ends. For "A\nB", of length 3, the first turn adds "A" and moves
        // to 2; the second finds no line end, adds the rest "B" and sets the start to 4, past the
        // length, which ends the loop.
        for (size_t start = 0; start <= lines.size();) {
            size_t end = lines.find('\n', start);
            addReg.push_back(lines.substr(start, end - start));
            start = end == std::string::npos ? lines.size() + 1 : end + 1;
        }
        testbed::IniFolder folder;
        const std::string ini = folder.Add("setup.ini", {{"TASKS", {"AddReg = Tasks.Reg"}}, {"Tasks.Reg", addReg}});
        KINIFile engine;
        engine.Initialize(NULL, row.device.c_str(), 0, NULL);
        ASSERT_TRUE(engine.CInf::Initialize(ini.c_str(), TRUE));

        // As in the install of the file: the section's lines are in place first.
        ASSERT_EQ(engine.ProcessINIFile("TASKS", 0) & INI_PROCESS_DONE, INI_PROCESS_DONE);

        engine.WriteHardwareIDValue("TASKS");

        // The ID is expected in capitals, whatever the letter case of the unique name it was built
        // from.
        std::string expected = withRev;
        for (char& c : expected) {
            c = static_cast<char>(toupper(static_cast<unsigned char>(c)));
        }
        std::string text;
        // The result of the read is not needed: if the value is not there, the text does not equal
        // the expected ID.
        testbed::RawGetString(HKEY_LOCAL_MACHINE, scratch.SubKey() + "\\Missing", 0, "HardwareID", text);
        EXPECT_EQ(text == expected, row.bMissingWritten);
        // Cleared so that a failed second read cannot show the text of the first.
        text.clear();
        testbed::RawGetString(HKEY_LOCAL_MACHINE, scratch.SubKey() + "\\Empty", 0, "hardwareid", text);
        EXPECT_EQ(text == expected, row.bEmptyWritten) << text;
    }
}

TEST(RegistrySteps, SystemProfileValueNamesMoveToTheUsersProfile)
{
    char szWindows[MAX_PATH] = {};
    GetWindowsDirectoryA(szWindows, MAX_PATH);
    const std::string windows(szWindows);
    struct Row {
        const char* pszRow;
        bool bUserName;          // "UserName" in the 64-bit view
        bool bUserName32Only;    // in the program's own view only
        std::string valueName;
        std::string newName;     // empty: the value stays as it was
    } rows[] = {
        {"letter case kept", true, false, windows + "\\System32\\config\\systemprofile\\AppData\\X.exe",  // text, no folder
         "C:\\USERS\\OPERATOR\\AppData\\X.exe"},
        {"search ignores case", true, false, windows + "\\SYSTEM32\\Config\\SystemProfile\\Tlvr\\Y.dat",  // text, no folder
         "C:\\USERS\\OPERATOR\\Tlvr\\Y.dat"},
        {"no system profile in the name", true, false, "C:\\Users\\Public\\X.exe", ""},
        {"no UserName", false, false, windows + "\\System32\\config\\systemprofile\\AppData\\X.exe", ""},  // text, no folder
        {"UserName in the other view only", false, true,
         windows + "\\System32\\config\\systemprofile\\AppData\\X.exe", ""},  // text, no folder
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.pszRow);
        // The parameters key is made in the 64-bit view, while the key for the values below uses
        // the program's own view.
        testbed::ScratchRegKey parms64(KEY_WOW64_64KEY);
        testbed::ScratchRegKey values;
        SETUP_PARMS parms;
        // The other view's twin of the parameters key holds the value in the last row.
        lstrcpynA(parms.szParmsRegKey, parms64.SubKey().c_str(), sizeof(parms.szParmsRegKey));
        if (row.bUserName) {
            ASSERT_TRUE(testbed::RawSetValue(HKEY_LOCAL_MACHINE, parms64.SubKey(), KEY_WOW64_64KEY, "UserName", REG_SZ,
                                             "C:\\USERS\\OPERATOR\\"));
        }
        // UserName is put where a read without the 64-bit flag would find it. The value must stay
        // unmoved, which shows that the engine looks in the 64-bit view.
        if (row.bUserName32Only) {
            ASSERT_TRUE(testbed::RawSetValue(HKEY_LOCAL_MACHINE, parms64.SubKey(), KEY_WOW64_32KEY, "UserName", REG_SZ,
                                             "C:\\USERS\\OPERATOR\\"));
        }
        // The value is written directly and ProcessINIFile is not called, so the step finds the
        // state that the AddReg line would have left.
        ASSERT_TRUE(testbed::RawSetValue(HKEY_LOCAL_MACHINE, values.SubKey(), 0, row.valueName, REG_SZ, "data"));
        // No AddReg line names this value, so it has to survive the move.
        ASSERT_TRUE(testbed::RawSetValue(HKEY_LOCAL_MACHINE, values.SubKey(), 0, "Other", REG_SZ, "kept"));
        testbed::IniFolder folder;
        const std::string ini = folder.Add(
            "setup.ini", {{"TASKS", {"AddReg = Tasks.Reg"}},
                          {"Tasks.Reg", {"HKLM, \"" + values.SubKey() + "\", \"" + row.valueName + "\",, \"data\""}}});
        KINIFile engine;
        // The parameters are needed here, as they name the key that UserName is read from.
        engine.Initialize(&parms, "PCI\\VEN_7E2D&DEV_NONE", 0, NULL);
        ASSERT_TRUE(engine.CInf::Initialize(ini.c_str(), TRUE));

        engine.ReplaceSystemRegWithUserReg("TASKS");

        std::string text;
        // The old name must be gone exactly when a new one is expected, so the value is moved and
        // not copied.
        EXPECT_EQ(testbed::RawGetString(HKEY_LOCAL_MACHINE, values.SubKey(), 0, row.valueName, text), row.newName.empty());
        if (!row.newName.empty()) {
            EXPECT_TRUE(testbed::RawGetString(HKEY_LOCAL_MACHINE, values.SubKey(), 0, row.newName, text));
            EXPECT_EQ(text, "data");
        }
        EXPECT_TRUE(testbed::RawGetString(HKEY_LOCAL_MACHINE, values.SubKey(), 0, "Other", text));
        // The scratch key was made for the 64-bit view, so its twin in the 32-bit view is deleted
        // by hand.
        testbed::RawDeleteTree(HKEY_LOCAL_MACHINE, parms64.SubKey(), KEY_WOW64_32KEY);
    }
}
