// The install records' test bed: "ProgramFilesDir" of the program's own view and the removal guards'
// Program Files folder both pointed at a scratch folder (machine-wide: the tests run in the solo
// prefix), the Add/Remove entries a test makes or expects removed from both views afterwards, and
// readers of the values where the install writes them.
#pragma once

#include "foundation/registry/RegistryView.h"
#include "foundation/registry/RegistryViews.h"
#include "foundation/setup/UninstallerRecords.h"
#include "testbed/OwnViewProgramFiles.h"
#include "testbed/ProgramFilesStandIn.h"
#include "testbed/RawRegistry.h"
#include "testbed/TestBed.h"

#include <windows.h>

#include <string>
#include <utility>
#include <vector>

namespace recordstest {

// A Program Files folder of the test's own, as the records and the guards see it.
struct RecordsProgramFiles {
    testbed::ScratchFolder folder{"rpf"};
    testbed::OwnViewProgramFiles dir{folder.Path()};
    testbed::ScratchProgramFiles guards{folder.Path()};
    std::string Maker(const std::string& sub) const { return folder / ("Telvoric\\" + sub); }
};

inline std::string EntryKey(const std::string& name)
{
    return std::string(UNINSTALL_ENTRIES_ROOT "\\") + name;
}

// Entries removed from both views when the object goes.
class EntryKeys {
public:
    ~EntryKeys()
    {
        for (const std::string& name : m_names) {
            testbed::RawDeleteTree(HKEY_LOCAL_MACHINE, EntryKey(name), GetAddRemoveEntriesView());
            testbed::RawDeleteTree(HKEY_LOCAL_MACHINE, EntryKey(name), GetSystemKeyView());
        }
    }
    std::string Add(const std::string& name)
    {
        m_names.push_back(name);
        return m_names.back();
    }

private:
    std::vector<std::string> m_names;
};

// A driver INF for the hardware ID (DriverVer 6.0.9.4242) whose device writes the Add/Remove entry
// at entryKey with these values (none when empty), as INF strings with their quotes doubled.
inline std::string WriteEntryInf(const std::string& path, const std::string& hardwareId, const std::string& entryKey,
                                 const std::vector<std::pair<std::string, std::string>>& values)
{
    std::string text = "[Version]\r\nSignature=\"$Windows NT$\"\r\nClass=MEDIA\r\nProvider=Telvoric\r\n"
                       "DriverVer=01/01/2020,6.0.9.4242\r\n\r\n[Manufacturer]\r\nTelvoric=Models\r\n\r\n"
                       "[Models]\r\n\"Telvoric Audio\"=Inst," +
                       hardwareId + "\r\n\r\n[Inst]\r\nAddReg=Inst.AddReg\r\n\r\n[Inst.AddReg]\r\n"
                       "HKR,,DriverDesc,,\"Telvoric Audio\"\r\n";
    for (const auto& value : values) {
        std::string quoted;
        for (char c : value.second)
            quoted += c == '"' ? std::string("\"\"") : std::string(1, c);
        text += "HKLM," + entryKey + "," + value.first + ",,\"" + quoted + "\"\r\n";
    }
    return testbed::WriteTextFile(path, text) ? path : std::string();
}

// A string value of an entry in the view given (the records' own unless told); "<absent>" when missing.
inline std::string EntryText(const std::string& name, const std::string& value, REGSAM view = GetAddRemoveEntriesView())
{
    std::string text;
    return testbed::RawGetString(HKEY_LOCAL_MACHINE, EntryKey(name), view, value, text) ? text : "<absent>";
}

// A string value under the parameter key where the install keeps its records; "<absent>" when missing.
inline std::string StoredText(const std::string& parmsKey, const std::string& value)
{
    std::string text;
    return testbed::RawGetString(HKEY_LOCAL_MACHINE, parmsKey, GetSavedInstallRecordView(), value, text) ? text
                                                                                                         : "<absent>";
}

} // namespace recordstest
