// Placing the recording stand-in in the system folder and reading back what it recorded.
#include "testbed/ToolStandIns.h"

#include "testbed/RawRegistry.h"
#include "testbed/TestBed.h"
#include "testbed/TestPrograms.h"

#include <windows.h>

namespace testbed {

// Puts a recording program in a system tool's place and steers it through environment variables,
// which child processes inherit when they start. Each scoped class sets its variable in the
// constructor and deletes it in the destructor without restoring an earlier value, so two live
// objects of one class would disturb each other. ToolRecord names the file the runs write to and
// reads it back line by line.
bool InstallToolStandIn(const std::string& toolFile)
{
    std::string target = NativeSystemFolder() + "\\" + toolFile;
    // Another test may be copying it at the same moment: a failed copy is fine once it is there.
    CopyFileA(TestProgramPath("ToolRecorder.exe").c_str(), target.c_str(), TRUE);
    // TRUE above makes the copy fail rather than overwrite, so a file already there is kept and
    // still counts as success; only its presence decides.
    return FileExists(target);
}

ScopedToolNoEffect::ScopedToolNoEffect()
{
    SetEnvironmentVariableA("TESTBED_TOOL_NO_EFFECT", "1");
}

ScopedToolNoEffect::~ScopedToolNoEffect()
{
    SetEnvironmentVariableA("TESTBED_TOOL_NO_EFFECT", NULL);
}

ScopedPnpUtilAdditions::ScopedPnpUtilAdditions()
{
    SetEnvironmentVariableA("TESTBED_PNPUTIL_ADD", "1");
}

ScopedPnpUtilAdditions::~ScopedPnpUtilAdditions()
{
    SetEnvironmentVariableA("TESTBED_PNPUTIL_ADD", NULL);
}

ScopedToolExit::ScopedToolExit(const char* pszCode)
{
    SetEnvironmentVariableA("TESTBED_TOOL_EXIT", pszCode);
}

ScopedToolExit::~ScopedToolExit()
{
    SetEnvironmentVariableA("TESTBED_TOOL_EXIT", NULL);
}

ScopedToolHWRetVal::ScopedToolHWRetVal(const std::string& key, unsigned long ulValue)
{
    // Key and number travel in one value, parted by a comma: "Software\X" and 1603 give
    // "Software\X,1603".
    SetEnvironmentVariableA("TESTBED_TOOL_HWRETVAL", (key + "," + std::to_string(ulValue)).c_str());
}

ScopedToolHWRetVal::ScopedToolHWRetVal(const std::string& key, const char* pszPerRun)
{
    SetEnvironmentVariableA("TESTBED_TOOL_HWRETVAL", (key + "," + pszPerRun).c_str());
}

ScopedToolHWRetVal::~ScopedToolHWRetVal()
{
    SetEnvironmentVariableA("TESTBED_TOOL_HWRETVAL", NULL);
}

ScopedToolAppStatus::ScopedToolAppStatus(unsigned long ulStatus, const std::string& requiredDotNet)
{
    SetEnvironmentVariableA("TESTBED_TOOL_APP_STATUS", (std::to_string(ulStatus) + "," + requiredDotNet).c_str());
}

ScopedToolAppStatus::~ScopedToolAppStatus()
{
    SetEnvironmentVariableA("TESTBED_TOOL_APP_STATUS", NULL);
    RawDeleteTree(HKEY_LOCAL_MACHINE, "Software\\Tlvr_Yor_Parms2", KEY_WOW64_64KEY);
}

ToolRecord::ToolRecord(const std::string& recordPath) : m_path(recordPath)
{
    // A file left from before would put its lines ahead of those of this object's runs, so it goes
    // first.
    DeleteFileA(m_path.c_str());
    SetEnvironmentVariableA("TESTBED_TOOL_RECORD", m_path.c_str());
}

ToolRecord::~ToolRecord()
{
    SetEnvironmentVariableA("TESTBED_TOOL_RECORD", NULL);
    SetEnvironmentVariableA("TESTBED_TOOL_COPY_XML", NULL);
    SetEnvironmentVariableA("TESTBED_TOOL_SAVED_LISTS", NULL);
    DeleteFileA((m_path + ".lists").c_str());
    // Runs are numbered from 1, as in CopiedXml; deleting a copy that no run made simply fails.
    for (int nRun = 1; nRun <= 20; ++nRun)
        DeleteFileA(CopiedXml(nRun).c_str());
    DeleteFileA(m_path.c_str());
}

void ToolRecord::CopyXmlFiles()
{
    SetEnvironmentVariableA("TESTBED_TOOL_COPY_XML", "1");
}

std::string ToolRecord::CopiedXml(int nRun) const
{
    return m_path + "." + std::to_string(nRun) + ".xml";
}

void ToolRecord::RecordSavedLists(const std::string& key)
{
    // Drops lines noted before this call, perhaps under another key, so that SavedLists starts
    // afresh.
    DeleteFileA((m_path + ".lists").c_str());
    SetEnvironmentVariableA("TESTBED_TOOL_SAVED_LISTS", key.c_str());
}

std::vector<std::string> ToolRecord::SavedLists() const
{
    return LinesOf(m_path + ".lists");
}

std::vector<std::string> ToolRecord::Lines() const
{
    return LinesOf(m_path);
}

std::vector<std::string> ToolRecord::LinesOf(const std::string& path)
{
    std::vector<std::string> lines;
    std::string text;
    if (!ReadTextFile(path, text))
        return lines;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find("\r\n", start);
        if (end == std::string::npos)
            end = text.size();
        // Empty lines are skipped, and a last line without a line break still counts: "a\r\n\r\nb"
        // gives "a" and "b", with start going 0, 3, 5, 8.
        if (end > start)
            lines.push_back(text.substr(start, end - start));
        start = end + 2;
    }
    return lines;
}

} // namespace testbed
