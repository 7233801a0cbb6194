// Shortcuts of setup INI files: the saved .lnk files read back through the shell link object, the
// localized name seen at the shell seam, and the removal on uninstall.
#include "setupfile/shortcuts/CShortCut.h"

#include "device/audio/ComRef.h"
#include "setupfile/engine/KINIFile.h"
#include "testbed/IniFolder.h"
#include "testbed/TestBed.h"

#include <gtest/gtest.h>

#include <shlobj.h>

#include <string>
#include <vector>

namespace {

// True for folders as well as files, which the deletion test relies on when it checks that emptied
// folders are gone.
bool Exists(const std::string& path)
{
    return GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

std::string Narrow(const wchar_t* psz)
{
    // With a length of -1 the terminator is converted too, so a successful call leaves a closed
    // string.
    char sz[MAX_PATH * 2] = "";
    WideCharToMultiByte(CP_ACP, 0, psz, -1, sz, sizeof sz, NULL, NULL);
    return sz;
}

// The tests fill this with a braced list, so the order of the members is part of its use; a new
// member in the middle would shift the expected values. The defaults differ from what a saved link
// holds: loaded is false and iconIndex is -1.
struct LinkFields {
    bool loaded = false;
    std::string path, arguments, description, workingFolder, icon;
    int iconIndex = -1;
    int showCmd = 0;
};

// Opens the .lnk through the shell's own link object and copies its fields out. When any COM step
// up to the load fails, the result keeps loaded == false, which tells an unreadable link from one
// with empty fields.
LinkFields ReadLink(const std::string& lnk)
{
    LinkFields fields;
    // Declared before the two interface references, so it is destroyed after them; interfaces have
    // to be released while COM is still up.
    CComApartment apartment;
    CComRef<IShellLinkW> link;
    if (FAILED(CoCreateInstance(CLSID_ShellLink, NULL, CLSCTX_INPROC_SERVER, IID_IShellLinkW, link.ReceiveVoid())))
        return fields;
    CComRef<IPersistFile> file;
    std::wstring wlnk(lnk.begin(), lnk.end());
    if (FAILED(link->QueryInterface(IID_IPersistFile, file.ReceiveVoid())) || FAILED(file->Load(wlnk.c_str(), STGM_READ)))
        return fields;
    wchar_t sz[MAX_PATH * 2];
    fields.loaded = true;
    // The buffer is emptied before each getter, so a getter that writes nothing yields an empty
    // field and not the text of the one before.
    sz[0] = 0;
    // SLGP_RAWPATH asks for the path as stored, with environment variables left unexpanded.
    link->GetPath(sz, MAX_PATH, NULL, SLGP_RAWPATH);
    fields.path = Narrow(sz);
    sz[0] = 0;
    link->GetArguments(sz, MAX_PATH);
    fields.arguments = Narrow(sz);
    sz[0] = 0;
    link->GetDescription(sz, MAX_PATH);
    fields.description = Narrow(sz);
    sz[0] = 0;
    link->GetWorkingDirectory(sz, MAX_PATH);
    fields.workingFolder = Narrow(sz);
    sz[0] = 0;
    link->GetIconLocation(sz, MAX_PATH, &fields.iconIndex);
    fields.icon = Narrow(sz);
    link->GetShowCmd(&fields.showCmd);
    return fields;
}

// Records the localized-name calls instead of Wine's stub.
struct RecordedNames {
    // Replaces just this one entry of the shell table; links are still saved through the other,
    // real ones. The destructor puts the whole real table back.
    RecordedNames() { GetShortcutShell().pfnSetLocalizedName = Record; }
    ~RecordedNames() { GetShortcutShell() = GetRealShortcutShell(); }
    // Static because the table holds a plain function pointer without an object, and so the list
    // of calls has to be static too.
    static HRESULT Record(PCWSTR pszPath, PCWSTR pszModule, int idsRes)
    {
        // One call becomes "path|module|id", for example "...\Full.lnk|C:\windows\res.dll|104".
        calls.push_back(Narrow(pszPath) + "|" + Narrow(pszModule) + "|" + std::to_string(idsRes));
        return S_OK;
    }
    // Outlives the RecordedNames objects, so a test clears it before the calls it wants to count.
    static std::vector<std::string> calls;
};
std::vector<std::string> RecordedNames::calls;

std::string CommonPrograms()
{
    // The result code is not looked at here; a failed call shows as an empty string, which the
    // caller checks for.
    char sz[MAX_PATH] = "";
    SHGetFolderPathA(NULL, CSIDL_COMMON_PROGRAMS, NULL, SHGFP_TYPE_CURRENT, sz);
    return sz;
}

} // namespace

TEST(ShortCut, SectionIsTheNamedOneThenTheGlobalOneThenTheInstallSectionsOwn)
{
    struct Row {
        const char* what;
        bool bNamed, bGlobal, bOwn;
        const char* created;  // which section's shortcut exists; "" none
    } rows[] = {
        {"named wins", true, true, true, "Named"},
        {"global before own", false, true, true, "Global"},
        {"own", false, false, true, "Own"},
        {"none", false, false, false, ""},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        // A new target folder for each row keeps a link saved by one row from satisfying the next.
        testbed::ScratchFolder target("lnk");
        auto line = [&](const std::string& name) {
            return "CreateShortCut = " + name + ", \"" + target.Path() + "\", , C:\\windows\\notepad.exe";
        };
        // [NamedSection] is present in all rows, even where [Inst] does not point to it. Those
        // rows show that a section counts only when the install section names it.
        std::vector<testbed::IniSection> sections = {
            {"Inst", {row.bNamed ? "CreateShortCut = NamedSection" : "Dummy = 1"}}, {"NamedSection", {line("Named")}}};
        if (row.bGlobal)
            sections.push_back({"CreateShortCut", {line("Global")}});
        if (row.bOwn)
            sections.push_back({"Inst.CreateShortCut", {line("Own")}});
        testbed::IniFolder folder;
        const std::string ini = folder.Add("setup.ini", sections);
        KINIFile engine;
        engine.CreateShortcut(ini.c_str(), "Inst");
        // Looks for all three links, so a row fails both when the wanted one is missing and when a
        // second section was carried out as well.
        for (const char* name : {"Named", "Global", "Own"}) {
            EXPECT_EQ(Exists(target / (std::string(name) + ".lnk")), std::string(name) == row.created) << name;
        }
    }
}

TEST(ShortCut, LinesAreSavedWithEverythingTheyGiveAndTheLocalizedNameGoesOnTheFile)
{
    RecordedNames names;
    testbed::ScratchFolder root("lnk");
    // Neither "Telvoric" nor "Tools" exists yet.
    const std::string folder = root / "Telvoric\\Tools";  // parents made as needed
    struct Row {
        const char* name;
        // Fields 3 to 8 are icon, target, arguments, module and id of the localized name, and
        // description. In "Full" the working folder "C:\windows" is not given but taken from the
        // target's path.
        std::string fields;  // from field 3 on
        LinkFields wanted;
        std::string localized;  // recorded call; "" none
    } rows[] = {
        {"Full", "C:\\windows\\notepad.exe, C:\\windows\\notepad.exe, /p x.txt, C:\\windows\\res.dll, 104, \"Edits text\"",
         {true, "C:\\windows\\notepad.exe", "/p x.txt", "Edits text", "C:\\windows", "C:\\windows\\notepad.exe", 0, SW_SHOWNORMAL},
         folder + "\\Full.lnk|C:\\windows\\res.dll|104"},
        {"NoFolderInTarget", ", notepad.exe",
         // the shell finds the bare name on the search path; the working folder stays empty
         {true, "C:\\windows\\system32\\notepad.exe", "", "", "", "", 0, SW_SHOWNORMAL}, ""},  // text, no folder
        {"ModuleWithoutId", ", C:\\windows\\notepad.exe, , C:\\windows\\res.dll",
         {true, "C:\\windows\\notepad.exe", "", "", "C:\\windows", "", 0, SW_SHOWNORMAL}, ""},
        {"BlankModule", ", C:\\windows\\notepad.exe, , \"  \", 5",
         {true, "C:\\windows\\notepad.exe", "", "", "C:\\windows", "", 0, SW_SHOWNORMAL}, ""},
    };
    std::vector<std::string> lines;
    for (const Row& row : rows)
        lines.push_back(std::string("CreateShortCut = ") + row.name + ", \"" + folder + "\", " + row.fields);
    // [TASKS] names no shortcut section, so the lines are found through the global
    // [CreateShortCut].
    testbed::IniFolder ini;
    const std::string path = ini.Add("setup.ini", {{"TASKS", {"Dummy = 1"}}, {"CreateShortCut", lines}});
    RecordedNames::calls.clear();
    CShortCut().CreateShortcut(path.c_str(), "TASKS");
    std::vector<std::string> wantedCalls;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        LinkFields got = ReadLink(folder + "\\" + row.name + ".lnk");
        // Stops the test here, since the remaining fields of an unread link are only defaults.
        ASSERT_TRUE(got.loaded);
        EXPECT_EQ(got.path, row.wanted.path);
        EXPECT_EQ(got.arguments, row.wanted.arguments);
        EXPECT_EQ(got.description, row.wanted.description);
        EXPECT_EQ(got.workingFolder, row.wanted.workingFolder);
        EXPECT_EQ(got.icon, row.wanted.icon);
        // ReadLink starts from -1, so 0 shows that the index was really read.
        EXPECT_EQ(got.iconIndex, 0);
        EXPECT_EQ(got.showCmd, SW_SHOWNORMAL);
        if (!row.localized.empty())
            wantedCalls.push_back(row.localized);
    }
    // Compares the complete list: "Full" alone gives a call, while a module without an id and a
    // blank module give none.
    EXPECT_EQ(RecordedNames::calls, wantedCalls);
}

TEST(ShortCut, DeletionTakesTheLinesFolderAndTheCommonProgramsFoldersAndLeavesNoEmptyFolder)
{
    testbed::ScratchFolder root("lnk");
    const std::string programs = CommonPrograms();
    ASSERT_FALSE(programs.empty());
    const std::string sub = programs + "\\Music, Photos and Videos";
    // The result is ignored because the folder may already be there.
    CreateDirectoryA(sub.c_str(), NULL);
    // The common programs folder belongs to the whole system, so the name has to be unique to this
    // run.
    const std::string name = testbed::UniqueName("TlvrLink");
    const std::string own = root / "Telvoric";
    const std::string shared = root / "Shared";
    CreateDirectoryA(own.c_str(), NULL);
    CreateDirectoryA(shared.c_str(), NULL);
    const std::string keep = shared + "\\other.txt";
    // Empty files will do, as deletion goes by path. They are made read-only because such a file
    // cannot be deleted until the attribute is cleared.
    for (const std::string& file : {own + "\\" + name + ".lnk", shared + "\\" + name + "2.lnk", keep,
                                    programs + "\\" + name + ".lnk", sub + "\\" + name + ".lnk",
                                    programs + "\\" + name + "3.lnk", root / "escape.lnk"}) {
        HANDLE h = CreateFileA(file.c_str(), GENERIC_WRITE, 0, NULL, CREATE_ALWAYS, FILE_ATTRIBUTE_READONLY, NULL);
        ASSERT_NE(h, INVALID_HANDLE_VALUE) << file;
        CloseHandle(h);
    }
    testbed::IniFolder ini;
    // Name and folder are enough for a deletion. The first name is also looked up in the common
    // programs folder and its "Music, Photos and Videos" subfolder, where no line points.
    const std::string path = ini.Add(
        "setup.ini", {{"TASKS", {"Dummy = 1"}},
                      {"CreateShortCut",
                       {"CreateShortCut = " + name + ", \"" + own + "\"", "CreateShortCut = " + name + "2, \"" + shared + "\"",
                        "CreateShortCut = " + name + "3, \"" + programs + "\"", "CreateShortCut = ..\\escape, \"" + own + "\""}}});
    EXPECT_TRUE(CShortCut().DeleteShortcut(path.c_str(), "TASKS"));
    struct Row {
        std::string path;
        bool bExists;
    } rows[] = {
        {own + "\\" + name + ".lnk", false}, {programs + "\\" + name + ".lnk", false}, {sub + "\\" + name + ".lnk", false},
        {own, false},  // emptied: removed
        {shared + "\\" + name + "2.lnk", false}, {keep, true}, {shared, true},
        {programs + "\\" + name + "3.lnk", false}, {programs, true},  // a shell folder stays
        {root / "escape.lnk", true},  // a name is never a path
    };
    for (const Row& row : rows)
        EXPECT_EQ(Exists(row.path), row.bExists) << row.path;
    // These two files are meant to survive; the attribute is cleared so that they can be deleted
    // with the scratch folder.
    SetFileAttributesA(keep.c_str(), FILE_ATTRIBUTE_NORMAL);
    SetFileAttributesA((root / "escape.lnk").c_str(), FILE_ATTRIBUTE_NORMAL);
}

TEST(ShortCut, ALineWithoutFolderGoesToTheCurrentDrivesRootAndIsNotDeleted)
{
    char szSaved[MAX_PATH];
    GetCurrentDirectoryA(MAX_PATH, szSaved);
    // The link's place depends on the current drive, so the test fixes it to C: and restores the
    // saved folder at the end.
    ASSERT_TRUE(SetCurrentDirectoryA("C:\\"));
    const std::string name = testbed::UniqueName("TlvrRoot");
    testbed::IniFolder ini;
    const std::string path = ini.Add(
        "setup.ini", {{"TASKS", {"Dummy = 1"}}, {"CreateShortCut", {"CreateShortCut = " + name + ", , , C:\\windows\\notepad.exe"}}});
    CShortCut().CreateShortcut(path.c_str(), "TASKS");
    const std::string lnk = "C:\\" + name + ".lnk";
    EXPECT_TRUE(ReadLink(lnk).loaded);
    // With no folder in its line the shortcut is left where it is and the call reports FALSE, so
    // the test deletes the file itself.
    EXPECT_FALSE(CShortCut().DeleteShortcut(path.c_str(), "TASKS"));
    EXPECT_TRUE(Exists(lnk));
    DeleteFileA(lnk.c_str());
    SetCurrentDirectoryA(szSaved);
}
