// The scheduled task: the HKCU queue under HKLM (numbering, once per file per run, a fresh start
// after PreInstallTask, DWORD, text and "EMPTY" items, at most 99), the task installed only with
// queued items and really registered with Wine's schtasks, the clean-up also without a task, and
// the task program applying the queue to HKCU. HKLM "SOFTWARE\YORTask", the Windows folder's
// "YORTask" and the task exist once per prefix: every test holds the "YORTask" lock.
#include "foundation/task/CYORTask.h"

#include "foundation/registry/RegistryViews.h"
#include "foundation/task/YORTaskCodes.h"
#include "testbed/FakeClock.h"
#include "testbed/HelperPrograms.h"
#include "testbed/RawRegistry.h"
#include "testbed/RealTaskInfReader.h"
#include "testbed/RunLog.h"
#include "testbed/SharedStateLock.h"
#include "testbed/TestBed.h"

#include <gtest/gtest.h>

#include <stdio.h>

#include <string>
#include <vector>

using testbed::RawGetString;
using testbed::ScratchFolder;

namespace {

// The tests read and write HKLM through the view that belongs to this program's bitness. With
// another view a 32-bit program on 64-bit Windows could look at a different copy of the key.
const REGSAM kView = GetProgramOwnView();

// Reads one field of a queued item, whose value is named by number and field, such as "1_Key". A
// missing value gives "<missing>", so it cannot be confused with an empty text.
std::string Item(int n, const char* pszField)
{
    std::string text;
    char szName[32];
    snprintf(szName, sizeof szName, "%d_%s", n, pszField);
    if (!RawGetString(HKEY_LOCAL_MACHINE, YORTASK_QUEUE_KEY, kView, szName, text)) {
        return "<missing>";
    }
    return text;
}

// Joins the four fields so that one comparison covers a whole item, for example
// "Software\\Maker|Level|REG_DWORD|5".
std::string ItemText(int n)
{
    return Item(n, "Key") + "|" + Item(n, "Name") + "|" + Item(n, "Type") + "|" + Item(n, "Data");
}

// Wraps the given registry lines in a small INF file whose [Install] section refers to them
// through AddReg, which is why the tests pass "Install" as the section. Each "\n" becomes "\r\n"
// on the way.
std::string WriteIni(const ScratchFolder& folder, const std::string& name, const std::string& lines)
{
    std::string text = "[Version]\r\nSignature=\"$Windows NT$\"\r\n[Install]\r\nAddReg = Task.Reg\r\n[Task.Reg]\r\n";
    for (char c : lines) {
        text += c == '\n' ? std::string("\r\n") : std::string(1, c);
    }
    std::string path = folder / name;
    testbed::WriteTextFile(path, text);
    return path;
}

// Where schtasks keeps a registered task: in the native system folder.
std::string RegisteredTaskFile()
{
    // The task name is appended without a separator, so it has to begin with a backslash itself.
    return testbed::NativeSystemFolder() + "\\Tasks" + YORTASK_TASK_NAME;
}

// Runs before and after each test, so it has to cope with a queue and a folder that do not exist.
void CleanMachine()
{
    CYORTask cleaner;
    cleaner.DeleteTaskRegistry();
    testbed::RemoveTree(GetYORTaskFolder().GetString());
}

class YORTaskState : public ::testing::Test {
protected:
    void SetUp() override { CleanMachine(); }
    void TearDown() override { CleanMachine(); }

    // As the first member, the lock is taken before SetUp and released after TearDown, so both
    // clean-ups also run while other test processes are kept out.
    testbed::SharedStateLock m_lock{"YORTask"};
    testbed::RealTaskInfReader m_reader;
    testbed::FakeClock m_clock;
};

} // namespace

TEST_F(YORTaskState, QueueNumbersItemsOncePerFileAndRestartsAfterPreInstall)
{
    ScratchFolder folder("task");
    // Four of the five lines are queued. The HKLM line is passed over without using up a number,
    // so "Big" becomes item 4. The flag 0x10001 means REG_DWORD with either case of the "x", no
    // flag means REG_SZ, and missing data is stored as "EMPTY". Numbers are stored as unsigned
    // decimal text, so 0xFFFFFFFF becomes 4294967295.
    std::string first = WriteIni(folder, "first.ini",
                                 "HKCU,Software\\Maker,Level,0x10001,5\n"
                                 "HKCU,Software\\Maker,Name,,text\n"
                                 "HKCU,Software\\Maker,Short\n"
                                 "HKLM,Software\\Maker,NotForUsers,,x\n"
                                 "HKCU,Software\\Maker,Big,0X10001,0xFFFFFFFF\n");
    std::string second = WriteIni(folder, "second.ini", "HKCU,Software\\Other,Flag,0x10001,1\n");

    CYORTask task;
    // Has to come before the items are added, because it deletes the queue.
    task.PreInstallTask();
    task.AddHKCURegItems(first.c_str(), "Install");
    EXPECT_EQ(YORTASK_STATUS_QUEUED, task.GetTaskStatus());
    EXPECT_EQ("Software\\Maker|Level|REG_DWORD|5", ItemText(1));
    EXPECT_EQ("Software\\Maker|Name|REG_SZ|text", ItemText(2));
    EXPECT_EQ("Software\\Maker|Short|REG_SZ|EMPTY", ItemText(3));
    EXPECT_EQ("Software\\Maker|Big|REG_DWORD|4294967295", ItemText(4));

    // The same file in another letter case queues nothing; the next file goes on from item 5.
    std::string upper = first;
    for (char& c : upper) {
        // toupper is undefined for negative values, which a plain char from a path can hold, hence
        // the unsigned cast.
        c = static_cast<char>(toupper(static_cast<unsigned char>(c)));
    }
    task.AddHKCURegItems(upper.c_str(), "Install");
    EXPECT_EQ("<missing>", Item(5, "Key"));
    task.AddHKCURegItems(second.c_str(), "Install");
    EXPECT_EQ("Software\\Other|Flag|REG_DWORD|1", ItemText(5));

    // Besides deleting the queue this forgets which files were read: second.ini was refused
    // nowhere but already used, and now it is taken again, starting from number 1.
    task.PreInstallTask();
    EXPECT_FALSE(testbed::RawKeyExists(HKEY_LOCAL_MACHINE, YORTASK_QUEUE_KEY, kView));
    task.AddHKCURegItems(second.c_str(), "Install");
    EXPECT_EQ("Software\\Other|Flag|REG_DWORD|1", ItemText(1));
    EXPECT_EQ("<missing>", Item(2, "Key"));

    // A file without HKCU lines changes nothing.
    CYORTask other;
    std::string none = WriteIni(folder, "none.ini", "HKLM,Software\\Maker,X,,y\n");
    other.AddHKCURegItems(none.c_str(), "Install");
    // The status belongs to the object: the queue written by the first one is still in the
    // registry, yet this one reports 0.
    EXPECT_EQ(0u, other.GetTaskStatus());
}

// The limit applies to the whole queue and not to each file. Of the 101 lines in many.ini the last
// two are refused, and the single line of more.ini finds the queue still full, which makes the
// three log entries expected at the end.
TEST_F(YORTaskState, QueueHoldsAtMost99ItemsAndLogsTheRest)
{
    ScratchFolder folder("task");
    std::string lines;
    for (int i = 1; i <= 101; ++i) {
        lines += "HKCU,Software\\Maker,V" + std::to_string(i) + ",,d" + std::to_string(i) + "\n";
    }
    std::string many = WriteIni(folder, "many.ini", lines);
    std::string more = WriteIni(folder, "more.ini", "HKCU,Software\\Late,L,,late\n");
    // Has to exist before the items are added, since the refusals are counted from it.
    testbed::ScopedRunLog log;
    CYORTask task;
    task.AddHKCURegItems(many.c_str(), "Install");
    task.AddHKCURegItems(more.c_str(), "Install");
    EXPECT_EQ("Software\\Maker|V1|REG_SZ|d1", ItemText(1));
    EXPECT_EQ("Software\\Maker|V99|REG_SZ|d99", ItemText(99));
    EXPECT_EQ("<missing>", Item(100, "Key"));
    EXPECT_EQ(3, log.CountContaining("queue full"));
}

// With an empty queue there is nothing for a task to apply, so not even its folder may be created.
TEST_F(YORTaskState, InstallTaskWithoutQueuedItemsDoesNothing)
{
    CYORTask task;
    task.InstallTask();
    EXPECT_EQ(0u, task.GetTaskStatus());
    EXPECT_FALSE(testbed::FolderExists(GetYORTaskFolder().GetString()));
}

TEST_F(YORTaskState, InstallRegistersTheTaskAndUninstallRemovesEverything)
{
    ScratchFolder folder("task");
    std::string ini = WriteIni(folder, "t.ini", "HKCU,Software\\Maker,Level,0x10001,5\n");
    CYORTask task;
    // Queuing comes first, because InstallTask does nothing without an item.
    task.AddHKCURegItems(ini.c_str(), "Install");
    task.InstallTask();

    std::string taskFolder = GetYORTaskFolder().GetString();
    EXPECT_TRUE(testbed::FileExists(taskFolder + "\\YORTask.exe"));
    std::string definition;
    ASSERT_TRUE(testbed::ReadTextFile(taskFolder + "\\YORTask.xml", definition));
    ASSERT_GT(definition.size(), 2u);
    // The definition is UTF-16 in little-endian order and starts with the byte order mark FF FE.
    // The text below therefore begins after two bytes and has half as many characters as the
    // remaining bytes.
    EXPECT_EQ("\xFF\xFE", definition.substr(0, 2));
    std::wstring wide(reinterpret_cast<const wchar_t*>(definition.data() + 2), (definition.size() - 2) / 2);
    std::wstring program(taskFolder.begin(), taskFolder.end());
    program = L"\"" + program + L"\\YORTask.exe\"";
    // The Windows folder's letter case may differ from the carried path's: the path counts.
    CharLowerW(&wide[0]);
    // Both strings are lowered in place, so the search ignores case.
    CharLowerW(&program[0]);
    EXPECT_NE(std::wstring::npos, wide.find(program)) << taskFolder;

    // This file is written by schtasks and not by the class, so it shows that the registration
    // really took place.
    EXPECT_TRUE(testbed::FileExists(RegisteredTaskFile())) << RegisteredTaskFile();
    // The created bit is added to the queued bit and does not replace it.
    EXPECT_EQ(YORTASK_STATUS_CREATED | YORTASK_STATUS_QUEUED, task.GetTaskStatus());
    std::string status;
    EXPECT_TRUE(RawGetString(HKEY_LOCAL_MACHINE, YORTASK_KEY, kView, YORTASK_STATUS_VALUE, status));
    EXPECT_EQ("1", status);

    // Has to undo each trace checked above: status, registered task, folder and the registry key
    // as a whole.
    task.UninstallTask();
    EXPECT_EQ(0u, task.GetTaskStatus());
    EXPECT_FALSE(testbed::FileExists(RegisteredTaskFile()));
    EXPECT_FALSE(testbed::FolderExists(taskFolder));
    EXPECT_FALSE(testbed::RawKeyExists(HKEY_LOCAL_MACHINE, YORTASK_KEY, kView));
}

TEST_F(YORTaskState, UninstallCleansUpAlsoWithoutATask)
{
    std::string taskFolder = GetYORTaskFolder().GetString();
    // CreateDirectoryA fails on an existing folder, so this also confirms that the test starts
    // clean. The files and values that follow imitate an installation whose task is not
    // registered.
    ASSERT_TRUE(CreateDirectoryA(taskFolder.c_str(), NULL));
    testbed::WriteTextFile(taskFolder + "\\YORTask.exe", "x");
    testbed::WriteTextFile(taskFolder + "\\YORTask.xml", "x");
    ASSERT_TRUE(testbed::RawSetValue(HKEY_LOCAL_MACHINE, YORTASK_QUEUE_KEY, kView, "1_Key", REG_SZ, "Software\\M"));
    ASSERT_TRUE(testbed::RawSetValue(HKEY_LOCAL_MACHINE, YORTASK_KEY, kView, YORTASK_STATUS_VALUE, REG_SZ, "1"));

    CYORTask task;
    task.UninstallTask();
    EXPECT_FALSE(testbed::FolderExists(taskFolder));
    EXPECT_FALSE(testbed::RawKeyExists(HKEY_LOCAL_MACHINE, YORTASK_KEY, kView));
}

// Writes the queue by hand and runs the real task program, so the format of the values is checked
// from the reader's side, independently of AddHKCURegItems.
TEST_F(YORTaskState, TaskProgramAppliesTheQueueToTheUser)
{
    std::string userKey = "Software\\TelvoricTest\\" + testbed::UniqueName("yortask");
    // "EMPTY" has a meaning in two fields. As a name it stands for the key's default value; as
    // data it stands for an empty string with REG_SZ and for 0 with REG_DWORD.
    struct Item {
        const char* name;
        const char* type;
        const char* data;
    } items[] = {
        {"Level", "REG_DWORD", "5"},
        {"EMPTY", "REG_SZ", "default"},
        {"Text", "REG_SZ", "EMPTY"},
        {"Zero", "REG_DWORD", "EMPTY"},
    };
    int n = 0;
    for (const Item& item : items) {
        // Queue numbers start at 1, so the counter is raised before it is used.
        ++n;
        std::string prefix = std::to_string(n) + "_";
        testbed::RawSetValue(HKEY_LOCAL_MACHINE, YORTASK_QUEUE_KEY, kView, prefix + "Key", REG_SZ, userKey);
        testbed::RawSetValue(HKEY_LOCAL_MACHINE, YORTASK_QUEUE_KEY, kView, prefix + "Name", REG_SZ, item.name);
        testbed::RawSetValue(HKEY_LOCAL_MACHINE, YORTASK_QUEUE_KEY, kView, prefix + "Type", REG_SZ, item.type);
        testbed::RawSetValue(HKEY_LOCAL_MACHINE, YORTASK_QUEUE_KEY, kView, prefix + "Data", REG_SZ, item.data);
    }
    std::string program = "\"" + testbed::HelperProgramPath("YORTask.exe") + "\"";
    ASSERT_EQ(0, testbed::RunProgram(program));

    DWORD dwValue = 0;
    std::string text;
    EXPECT_TRUE(testbed::RawGetDword(HKEY_CURRENT_USER, userKey, 0, "Level", dwValue));
    EXPECT_EQ(5u, dwValue);
    // An empty value name addresses the default value of the key.
    EXPECT_TRUE(RawGetString(HKEY_CURRENT_USER, userKey, 0, "", text));
    EXPECT_EQ("default", text);
    EXPECT_TRUE(RawGetString(HKEY_CURRENT_USER, userKey, 0, "Text", text));
    EXPECT_EQ("", text);
    EXPECT_TRUE(testbed::RawGetDword(HKEY_CURRENT_USER, userKey, 0, "Zero", dwValue));
    EXPECT_EQ(0u, dwValue);
    // The program also leaves its status under HKCU, separately for each user it ran for.
    EXPECT_TRUE(RawGetString(HKEY_CURRENT_USER, YORTASK_KEY, 0, YORTASK_STATUS_VALUE, text));
    EXPECT_EQ("1", text);

    // During an uninstall the program applies nothing.
    testbed::RawDeleteTree(HKEY_CURRENT_USER, userKey, 0);
    // The queue is still in HKLM and the user's key has just been deleted, so if the key stays
    // away after the second run, the uninstall mark was what stopped the program.
    testbed::RawSetValue(HKEY_LOCAL_MACHINE, YORTASK_KEY, kView, YORTASK_UNINSTALL_VALUE, REG_SZ, "1");
    ASSERT_EQ(0, testbed::RunProgram(program));
    EXPECT_FALSE(testbed::RawKeyExists(HKEY_CURRENT_USER, userKey, 0));

    // The clean-up removes the user's status too.
    CYORTask task;
    task.DeleteTaskRegistry();
    EXPECT_FALSE(testbed::RawKeyExists(HKEY_CURRENT_USER, YORTASK_KEY, 0));
}

// Writes only into a scratch folder, so it needs neither the fixture nor its lock.
TEST(YORTaskDefinition, NamesTheProgramWhereverTheWindowsFolderIs)
{
    struct Row {
        const char* program;
        const wchar_t* expected;
    } rows[] = {
        {"D:\\WINNT\\YORTask\\YORTask.exe", L"<Command>\"D:\\WINNT\\YORTask\\YORTask.exe\"</Command>"},
        {"c:\\windows\\YORTask\\YORTask.exe", L"<Command>\"C:\\Windows\\YORTask\\YORTask.exe\"</Command>"},
    };
    ScratchFolder folder("def");
    for (const Row& row : rows) {
        std::string path = folder / "YORTask.xml";
        // Both rows use the same file, so the second call also has to replace an existing
        // definition.
        ASSERT_TRUE(CYORTask::WriteDefinition(CString(path.c_str()), CString(row.program))) << row.program;
        std::string bytes;
        ASSERT_TRUE(testbed::ReadTextFile(path, bytes));
        ASSERT_EQ("\xFF\xFE", bytes.substr(0, 2)) << row.program;
        std::wstring text(reinterpret_cast<const wchar_t*>(bytes.data() + 2), (bytes.size() - 2) / 2);
        EXPECT_NE(std::wstring::npos, text.find(row.expected)) << row.program;
        // S-1-5-32-545 is the built-in Users group. The SID is the same on every Windows, whereas
        // the group's name depends on the system language.
        EXPECT_NE(std::wstring::npos, text.find(L"<GroupId>S-1-5-32-545</GroupId>")) << row.program;
    }
}
