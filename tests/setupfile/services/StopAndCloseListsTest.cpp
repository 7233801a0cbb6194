// The stop-list names of the setup INI files and the close requests of an application folder's
// INI files: order, typed files only, "SM" and "SWTM" records with their messages.
#include "setupfile/facade/CINIFile.h"
#include "testbed/IniFolder.h"
#include "testbed/RunLog.h"
#include "testbed/TestBed.h"
#include "testbed/TestPrograms.h"

#include "foundation/launch/LaunchServices.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using testbed::IniFolder;

// A switch reader of the application's shape: "-NAME=value" up to the next " -", blanks after it cut.
BOOL TakeSwitchValue(CString& csText, LPCSTR pszSwitch, CString& csValue)
{
    // Each call cuts one switch out of csText and returns its value, so calling again with the
    // same name yields the next one. From "-SM=a.exe -SM=b.exe" the first call takes "a.exe" and
    // leaves " -SM=b.exe".
    std::string text = csText.GetString();
    const std::string head = std::string("-") + pszSwitch + "=";
    size_t nAt = text.find(head);
    // The name counts only at the start of the text or after a blank, so a "-SM=" in the middle of
    // a word is passed over.
    while (nAt != std::string::npos && nAt > 0 && text[nAt - 1] != ' ')
        nAt = text.find(head, nAt + 1);
    if (nAt == std::string::npos)
        return FALSE;
    // A value may hold blanks: in "-SWTM=Main Window -SM=first.exe,16" it ends only at the " -"
    // and is "Main Window".
    size_t nEnd = text.find(" -", nAt + head.size());
    if (nEnd == std::string::npos)
        nEnd = text.size();
    std::string value = text.substr(nAt + head.size(), nEnd - nAt - head.size());
    // For an empty or all-blank value find_last_not_of gives npos, and npos + 1 wraps to 0, so the
    // whole value is erased.
    value.erase(value.find_last_not_of(' ') + 1);
    csValue = value.c_str();
    text.erase(nAt, nEnd - nAt);
    csText = text.c_str();
    return TRUE;
}

// Puts TakeSwitchValue into the process-wide launch table and restores the previous pointer on
// leaving. The initializer list saves that pointer before the constructor's body overwrites it.
struct SwitchReader {
    SwitchReader() : saved(GetLaunchServices().pfnTakeSwitchValue) { GetLaunchServices().pfnTakeSwitchValue = TakeSwitchValue; }
    ~SwitchReader() { GetLaunchServices().pfnTakeSwitchValue = saved; }
    BOOL (*saved)(CString&, LPCSTR, CString&);
};

// Whether the file system lists the first name before the second in the folder.
bool FirstListed(const IniFolder& folder, const std::string& first, const std::string& second)
{
    // Walks the folder until either name turns up; that first hit decides. The result is also
    // false when neither name is there.
    WIN32_FIND_DATAA data;
    HANDLE hFind = FindFirstFileA((folder / "*.INI").c_str(), &data);
    EXPECT_NE(hFind, INVALID_HANDLE_VALUE);
    bool bFirst = false;
    if (hFind != INVALID_HANDLE_VALUE) {
        do {
            if (_stricmp(data.cFileName, first.c_str()) == 0 || _stricmp(data.cFileName, second.c_str()) == 0) {
                bFirst = _stricmp(data.cFileName, first.c_str()) == 0;
                break;
            }
        } while (FindNextFileA(hFind, &data));
        FindClose(hFind);
    }
    return bFirst;
}

} // namespace

TEST(StopAndCloseLists, StopNamesComeFromTypedFilesOnly)
{
    IniFolder folder;
    // The section name selects INSTALL over UNINSTALL, and within it the key is matched without
    // regard to case, while the value keeps its case ("Two.EXE").
    folder.Add("A.INI", {{"STOPAPP.INSTALL", {"STOPAPP = one.exe", "stopapp = Two.EXE", "OTHER = x.exe"}},
                         {"STOPAPP.UNINSTALL", {"STOPAPP = gone.exe"}}});
    folder.Add("B.INI", {{"STOPAPP.INSTALL", {"STOPAPP = untyped.exe"}}}, testbed::INI_FILE_UNTYPED);
    CINIFile ini(folder.Path().c_str());
    CStringList names;
    names.AddTail("earlier");
    // The result is the length of the whole list, not the number of names added: "earlier" plus
    // two new ones makes 3.
    EXPECT_EQ(ini.GetStopApp("STOPAPP.INSTALL", &names), 3);
    std::string got;
    for (POSITION pos = names.GetHeadPosition(); pos != NULL;)
        got += std::string(names.GetNext(pos).GetString()) + ";";
    EXPECT_EQ(got, "earlier;one.exe;Two.EXE;");
}

TEST(StopAndCloseLists, CloseRequestsKeepTheirOrderAndMessages)
{
    SwitchReader reader;
    IniFolder folder;
    // The "-SM" records come out before the "-SWTM" one although the switch stands first in the
    // line, and "-SM=,5" gives no record because its name is empty.
    folder.Add("A.INI", {{"YORSetupCfg", {"COMMAND_LINE = \"-SWTM=Main Window -SM=first.exe,16 -SM=second.exe -SM=,5\""}}});
    // The message "x" is no number and ends up as 0.
    folder.Add("B.INI", {{"YORSetupCfg", {"COMMAND_LINE = \"-SM=third.exe, x\""}}});
    folder.Add("C.INI", {{"YORSetupCfg", {"OTHER = 1"}}});
    CINIFile ini(folder.Path().c_str());
    CList<_CLOSE_APP_WINDOW_DATA> list;
    ini.GetSendMessageParms((folder.PathWithBackslash()).c_str(), &list);
    std::string got;
    for (POSITION pos = list.GetHeadPosition(); pos != NULL;) {
        const _CLOSE_APP_WINDOW_DATA& d = list.GetNext(pos);
        // One record reads name|message|flags; the flags are 0 for "-SM" and 1 for "-SWTM", and
        // the names come back in upper case.
        got += std::string(d.csAppName.GetString()) + "|" + std::to_string(d.uExitMsg) + "|" + std::to_string(d.dwFlags) + ";";
    }
    // The files contribute in the order the file system lists them.
    const std::string a = "FIRST.EXE|16|0;SECOND.EXE|0|0;MAIN WINDOW|0|1;", b = "THIRD.EXE|0|0;";
    // No fixed order is assumed between the two files, so the expected text follows what
    // FirstListed finds in the same folder.
    EXPECT_EQ(got, FirstListed(folder, "A.INI", "B.INI") ? a + b : b + a);
}

TEST(StopAndCloseLists, AStopListStopsGrowingAtItsLimitWithALogLine)
{
    std::vector<std::string> lines;
    // The names run from app0.exe to app1500.exe, one more than the limit, so app1499.exe is the
    // last one kept and app1500.exe is dropped.
    for (int i = 0; i < 1501; ++i)
        lines.push_back("STOPAPP = app" + std::to_string(i) + ".exe");
    IniFolder folder;
    folder.Add("A.INI", {{"STOPAPP.INSTALL", lines}});
    testbed::ScopedRunLog log;
    CINIFile ini(folder.Path().c_str());
    CStringList names;
    EXPECT_EQ(ini.GetStopApp("STOPAPP.INSTALL", &names), 1500);
    EXPECT_STREQ(names.GetTail().GetString(), "app1499.exe");
    EXPECT_EQ(log.CountContaining("more than 1500 stop-list names: the later ones are left out"), 1);
}

TEST(StopAndCloseLists, CloseRequestsComeFromTheFoldersOfThisProductsPrograms)
{
    SwitchReader reader;
    IniFolder folder;
    // Both programs get the same file name, so only their contents can tell this product's program
    // from the other one.
    ASSERT_TRUE(testbed::CopyTestProgram("OwnRecorder6.exe", folder / "Own\\Setup.exe"));
    ASSERT_TRUE(testbed::CopyTestProgram("ToolRecorder.exe", folder / "Other\\Setup.exe"));
    folder.Add("Own\\App.INI", {{"YORSetupCfg", {"COMMAND_LINE = \"-SM=tray.exe,16 -SWTM=Panel\""}}});
    folder.Add("Other\\App.INI", {{"YORSetupCfg", {"COMMAND_LINE = \"-SM=foreign.exe\""}}});
    // The main INI names no close requests itself; it only leads to the two subfolders through its
    // InstallApp lines.
    const std::string ini = folder.Add("Main.INI", {{"TASKS", {"CopyFiles = x"}},
                                                    {"InstallApp", {"InstallApp = Own\\Setup.exe",
                                                                    "InstallApp = Other\\Setup.exe"}}});
    SETUP_PARMS parms;
    lstrcpynA(parms.szSetupSrcDir, folder.PathWithBackslash().c_str(), SETUP_PARMS_PATH_SIZE);
    CINIFile engine(&parms);
    CList<_CLOSE_APP_WINDOW_DATA> list;
    // No device of this name has to exist for the close requests to be collected.
    engine.GetCloseAppWindowParms(ini.c_str(), "NO\\SUCH\\DEVICE", &list);
    std::string got;
    for (POSITION pos = list.GetHeadPosition(); pos != NULL;) {
        const _CLOSE_APP_WINDOW_DATA& d = list.GetNext(pos);
        got += std::string(d.csAppName.GetString()) + "|" + std::to_string(d.uExitMsg) + "|" + std::to_string(d.dwFlags) + ";";
    }
    EXPECT_EQ(got, "TRAY.EXE|16|0;PANEL|0|1;");
    EXPECT_TRUE(engine.m_bInitialized);
}
