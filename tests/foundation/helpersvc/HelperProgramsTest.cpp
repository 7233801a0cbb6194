// The helper programs themselves: their install and remove switches, their pipes (first and only
// instance, closed to everyone but the system and administrators), the checks of their request
// messages and what they do for each request. They carry fixed service, pipe and file names.
#include "foundation/helpersvc/HelperServiceProtocol.h"
#include "foundation/registry/RegistryViews.h"

#include "testbed/AccessLists.h"
#include "testbed/HelperPrograms.h"
#include "testbed/RawRegistry.h"
#include "testbed/TestBed.h"
#include "testbed/TestPrograms.h"
#include "testbed/TestServices.h"

#include <shlobj.h>

#include <gtest/gtest.h>

namespace {

// Service, pipe and program names are fixed, so what one test leaves installed would meet the
// next. Removing the services before each test also covers a run that was cut off before its own
// clean-up.
class HelperPrograms : public testing::Test {
protected:
    void SetUp() override { testbed::RemoveHelperServices(); }
    void TearDown() override { testbed::RemoveHelperServices(); }

    // Copies the built program to the system folder (or elsewhere), installs and starts it.
    void InstallAndStart(HELPER_SERVICE_ID id, std::string path = std::string())
    {
        const HELPER_SERVICE_INFO& service = GetHelperServiceInfo(id);
        // An empty path means the system folder; a test that needs another place, such as a folder
        // with a blank in its name, passes the full path.
        if (path.empty())
            path = testbed::SystemHelperProgramPath(service.pszExeName);
        // FALSE lets the copy overwrite a program file that is still there from before.
        ASSERT_TRUE(CopyFileA(testbed::HelperProgramPath(service.pszExeName).c_str(), path.c_str(), FALSE));
        // The quotes keep a path with blanks together as one program name. A failed ASSERT here
        // ends only this function, not the calling test.
        ASSERT_EQ(testbed::RunProgram("\"" + path + "\" -install"), 0);
        ASSERT_TRUE(testbed::RawStartService(service.pszServiceName));
        ASSERT_TRUE(testbed::WaitForServiceState(service.pszServiceName, SERVICE_RUNNING));
        // The running state alone does not say that the pipe exists yet. Waiting for this line
        // lets the tests open the pipe or send to it straight after the call.
        ASSERT_TRUE(testbed::WaitForJournalLine(service.pszExeName, 0, "pipe: serving"));
    }
};

} // namespace

TEST(HelperRequestMessages, OnlyWellFormedRequestsAreRecognised)
{
    // This is the boundary case: an id of exactly HELPER_DEVICE_ID_MAX characters is accepted, and
    // the same id with one more 'A' is refused.
    const std::string longId(HELPER_DEVICE_ID_MAX, 'A');
    // The refused rows differ from an accepted one in a single point: the id's length or
    // characters, text after the letter, the missing zero byte or the message size. "cmd" shows
    // that a request letter must stand alone, not merely come first.
    struct Row {
        const char* what;
        std::string message;
        DWORD request;
    } rows[] = {
        {"c", testbed::PipeMessage("c"), HELPER_REQUEST_RUN_COMMAND},
        {"d", testbed::PipeMessage("d"), HELPER_REQUEST_DELETE_ROLLBACK},
        {"l: usb id", testbed::PipeMessage("l:USB\\VID_7E2D&PID_5678&MI_00\\7&2B5C&0&0000"), HELPER_REQUEST_REMOVE_ENDPOINTS},
        {"l: endpoint id", testbed::PipeMessage("l:SWD\\MMDEVAPI\\{0.0.0.00000000}.{a1b2-c3}#x"), HELPER_REQUEST_REMOVE_ENDPOINTS},
        {"l: longest id", testbed::PipeMessage("l:" + longId), HELPER_REQUEST_REMOVE_ENDPOINTS},
        {"l: id too long", testbed::PipeMessage("l:" + longId + "A"), HELPER_REQUEST_NONE},
        {"l: empty id", testbed::PipeMessage("l:"), HELPER_REQUEST_NONE},
        {"l: blank", testbed::PipeMessage("l:USB\\VID 1"), HELPER_REQUEST_NONE},
        {"l: quote", testbed::PipeMessage("l:USB\"x"), HELPER_REQUEST_NONE},
        {"l: semicolon", testbed::PipeMessage("l:USB;x"), HELPER_REQUEST_NONE},
        {"c with more text", testbed::PipeMessage("cmd"), HELPER_REQUEST_NONE},
        {"other letter", testbed::PipeMessage("x"), HELPER_REQUEST_NONE},
        {"empty", testbed::PipeMessage(""), HELPER_REQUEST_NONE},
        {"no zero byte", std::string(HELPER_PIPE_MESSAGE_SIZE, 'c'), HELPER_REQUEST_NONE},
        {"short", testbed::PipeMessage("c", 1000), HELPER_REQUEST_NONE},
        {"long", testbed::PipeMessage("c", 1100), HELPER_REQUEST_NONE},
    };
    for (const Row& row : rows) {
        // One byte more than the longest id leaves room for the terminating zero.
        char id[HELPER_DEVICE_ID_MAX + 1];
        // The size comes from the string object, not from a search for the zero byte, so the
        // padding counts. That is how the 1000 and 1100 byte rows are refused although their text
        // is a plain "c".
        EXPECT_EQ(ParseHelperRequest(reinterpret_cast<const BYTE*>(row.message.data()),
                                     static_cast<DWORD>(row.message.size()), id, sizeof id),
                  row.request)
            << "row " << row.what;
    }
}

TEST(HelperRequestMessages, BuiltMessagesAreZeroPaddedToTheFullSize)
{
    BYTE message[HELPER_PIPE_MESSAGE_SIZE];
    // The filling makes bytes that the builder leaves untouched visible; on a buffer that happened
    // to be zero the padding check would prove nothing.
    memset(message, 0x55, sizeof message);
    ASSERT_TRUE(BuildHelperMessage("l:HDAUDIO\\FUNC_01", message));
    EXPECT_EQ(std::string(reinterpret_cast<char*>(message)), "l:HDAUDIO\\FUNC_01");
    // The loop starts at the terminating zero, index 17 for this text, and runs to the last byte
    // of the message.
    for (size_t i = strlen("l:HDAUDIO\\FUNC_01"); i < sizeof message; ++i)
        ASSERT_EQ(message[i], 0) << "byte " << i;
    // A text as long as the whole message leaves no room for a zero byte, so it is refused rather
    // than cut.
    EXPECT_FALSE(BuildHelperMessage(std::string(HELPER_PIPE_MESSAGE_SIZE, 'x').c_str(), message));
}

TEST_F(HelperPrograms, EachServiceInstallsItselfQuotedServesItsPipeAndRemovesItself)
{
    testbed::ScratchFolder folder("helpers");
    const HELPER_SERVICE_ID ids[] = {HELPER_YORSERVICE, HELPER_YORSERVICE2, HELPER_YORMPSERVICE};
    for (HELPER_SERVICE_ID id : ids) {
        const HELPER_SERVICE_INFO& service = GetHelperServiceInfo(id);
        SCOPED_TRACE(service.pszServiceName);
        // The result is not checked because the folder already exists from the second service on.
        CreateDirectoryA((folder / "Program Files").c_str(), nullptr);
        // The blank in "Program Files" is the point of this path: it makes the quotes in the
        // registered image path matter.
        const std::string path = folder / ("Program Files\\" + std::string(service.pszExeName));
        InstallAndStart(id, path);

        std::string imagePath, displayName;
        ASSERT_TRUE(testbed::RawServiceConfig(service.pszServiceName, imagePath, displayName));
        // Without the quotes Windows could take the part before the blank, ending in "Program", as
        // the program to start.
        EXPECT_EQ(imagePath, "\"" + path + "\"");
        EXPECT_EQ(displayName, service.pszDisplayName);
        // WaitNamedPipe only waits until an instance is free for a client. It does not connect, so
        // the service gets no request from this check.
        EXPECT_TRUE(WaitNamedPipeA(service.pszPipeName, 5000)) << "no pipe";

        // The service is still running here, so the switch has to stop it as well as unregister
        // it; the journal line below shows the stop.
        EXPECT_EQ(testbed::RunProgram("\"" + path + "\" -remove"), 0);
        EXPECT_FALSE(testbed::RawServiceExists(service.pszServiceName));
        EXPECT_TRUE(testbed::WaitForJournalLine(service.pszExeName, 0, "service: " + std::string(service.pszServiceName) + " stopped"));
        // Removing what is not there is no failure.
        EXPECT_EQ(testbed::RunProgram("\"" + path + "\" -remove"), 0);
    }
}

TEST_F(HelperPrograms, NoOtherProcessCanServeTheSamePipeName)
{
    InstallAndStart(HELPER_YORSERVICE);
    // The call does not ask to be the first instance, so a refusal comes from the way the service
    // created its pipe and not from a flag given here.
    HANDLE squatter = CreateNamedPipeA(HELPER_PIPE_YORCHANNEL, PIPE_ACCESS_DUPLEX, PIPE_TYPE_MESSAGE, 1, 0, 1024, 0, nullptr);
    EXPECT_EQ(squatter, INVALID_HANDLE_VALUE);
    // If the call did succeed, an open handle would keep the pipe name taken for the tests that
    // follow.
    if (squatter != INVALID_HANDLE_VALUE)
        CloseHandle(squatter);
}

TEST_F(HelperPrograms, ThePipeAdmitsOnlyTheSystemAndAdministrators)
{
    InstallAndStart(HELPER_YORSERVICE2);
    // READ_CONTROL is enough to read the access list; no right to read or write data is asked for,
    // and nothing is sent.
    HANDLE pipe = CreateFileA(HELPER_PIPE_YORCHANNEL2, READ_CONTROL, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(pipe, INVALID_HANDLE_VALUE);
    std::vector<testbed::AccessEntry> entries;
    bool read = testbed::ReadObjectAccessList(pipe, entries);
    // The handle is closed before the result is asserted, so that a failed read does not keep the
    // pipe instance occupied.
    CloseHandle(pipe);
    ASSERT_TRUE(read);
    std::vector<std::string> trustees;
    for (const testbed::AccessEntry& entry : entries)
        trustees.push_back(entry.first);
    // These are the well-known SIDs of the local system and of the Administrators group. Comparing
    // whole vectors also fails on an additional entry or another order; the rights in the entries
    // are not compared.
    EXPECT_EQ(trustees, (std::vector<std::string>{"S-1-5-18", "S-1-5-32-544"}));
}

TEST_F(HelperPrograms, EachPipeTakesOnlyItsOwnWellFormedRequests)
{
    // Both services run at the same time, so a request sent to the wrong pipe meets a live service
    // that has to refuse it.
    InstallAndStart(HELPER_YORSERVICE);
    InstallAndStart(HELPER_YORSERVICE2);
    struct Row {
        const char* what;
        const char* pipe;
        const char* program;
        std::string message;
        // The text expected in the journal of the row's program. Accepted requests are logged as
        // "request ... from", the others as refused with their size.
        const char* journal;
    } rows[] = {
        {"l: on YORChannel", HELPER_PIPE_YORCHANNEL, "YORSrv.exe", testbed::PipeMessage("l:ROOT\\MEDIA\\0042"),
         "request l:ROOT\\MEDIA\\0042 from"},
        {"d on YORChannel", HELPER_PIPE_YORCHANNEL, "YORSrv.exe", testbed::PipeMessage("d"), "refused request of 1024 bytes"},
        {"c on YORChannel2", HELPER_PIPE_YORCHANNEL2, "YORSrv2.exe", testbed::PipeMessage("c"),
         "refused request of 1024 bytes"},
        {"d on YORChannel2", HELPER_PIPE_YORCHANNEL2, "YORSrv2.exe", testbed::PipeMessage("d"), "request d from"},
        {"no zero byte", HELPER_PIPE_YORCHANNEL, "YORSrv.exe", std::string(1024, 'c'), "refused request of 1024 bytes"},
        {"too long", HELPER_PIPE_YORCHANNEL, "YORSrv.exe", testbed::PipeMessage("c", 1500), "refused request of more than 1024 bytes"},
        {"too short", HELPER_PIPE_YORCHANNEL, "YORSrv.exe", testbed::PipeMessage("c", 10), "refused request of 10 bytes"},
        {"bad id", HELPER_PIPE_YORCHANNEL, "YORSrv.exe", testbed::PipeMessage("l:X & del"), "refused request of 1024 bytes"},
    };
    for (const Row& row : rows) {
        // Several rows expect the same refusal text from the same program. Counting the lines
        // first keeps a line written for an earlier row from satisfying the wait.
        size_t before = testbed::HelperJournal(row.program).size();
        // Sending succeeds for refused messages too, so the sender's result says nothing about
        // acceptance; only the journal does.
        EXPECT_EQ(testbed::SendPipeMessage(row.pipe, row.message), (DWORD)ERROR_SUCCESS) << "row " << row.what;
        EXPECT_TRUE(testbed::WaitForJournalLine(row.program, before, row.journal)) << "row " << row.what;
    }
}

TEST_F(HelperPrograms, CommandRequestStartsTheRegisteredCommandInTheUserSession)
{
    InstallAndStart(HELPER_YORSERVICE);
    const std::string prompt = testbed::SystemHelperProgramPath("RebootPrompt.exe");
    ASSERT_TRUE(CopyFileA(testbed::HelperProgramPath("RebootPrompt.exe").c_str(), prompt.c_str(), FALSE));
    // The "c" message carries no program name. The service takes program, arguments and folder
    // from these three values, so they must be written before the request is sent.
    ASSERT_TRUE(testbed::RawSetValue(HKEY_LOCAL_MACHINE, "SOFTWARE\\Telvoric", GetProgramOwnView(), "RunAsLoggedOnUser_cmd", REG_SZ, prompt));
    // The two leading blanks match what RunAsLoggedOnUser itself writes for an argument.
    ASSERT_TRUE(testbed::RawSetValue(HKEY_LOCAL_MACHINE, "SOFTWARE\\Telvoric", GetProgramOwnView(), "RunAsLoggedOnUser_arg", REG_SZ, "  closeal3"));
    ASSERT_TRUE(testbed::RawSetValue(HKEY_LOCAL_MACHINE, "SOFTWARE\\Telvoric", GetProgramOwnView(), "RunAsLoggedOnUser_dir", REG_SZ,
                                     testbed::SystemFolderName()));

    ASSERT_EQ(testbed::SendPipeMessage(HELPER_PIPE_YORCHANNEL, testbed::PipeMessage("c")), (DWORD)ERROR_SUCCESS);

    EXPECT_TRUE(testbed::WaitForJournalLine("YORSrv.exe", 0, "c: started"));
    // The service's journal shows only that it started something. This line comes from the prompt
    // itself and shows that the argument arrived; the zeros mean that it found no control panel to
    // close.
    EXPECT_TRUE(testbed::WaitForJournalLine("RebootPrompt.exe", 0, "closeal3: asked 0 windows of 0 processes to close"));
}

TEST_F(HelperPrograms, EndpointRequestRemovesOnlyThatDevicesSpeakersAndMicrophone)
{
    InstallAndStart(HELPER_YORSERVICE);
    // Two devices of one maker whose hardware IDs differ in the device field only.
    const std::string device = "FUNC_01&VEN_7E2D&DEV_" + testbed::UniqueProgramName("D");
    const std::string other = "FUNC_01&VEN_7E2D&DEV_" + testbed::UniqueProgramName("E");
    // An endpoint goes only if both its device and its name match: Headphones of the same device
    // stay, and so do Speakers and Microphone of the other device.
    struct Endpoint {
        const char* direction;
        const char* name;
        std::string deviceId;
        bool removed;
        std::string key;
    } endpoints[] = {
        {"Render", "Speakers", device, true, ""},
        {"Capture", "Microphone", device, true, ""},
        {"Render", "Headphones", device, false, ""},
        {"Render", "Speakers", other, false, ""},
        {"Capture", "Microphone", other, false, ""},
    };
    for (Endpoint& e : endpoints) {
        // The key is made here and kept in the row, which is why the loop takes the rows by plain
        // reference; the checks and the clean-up below need the same name.
        e.key = std::string(MMDEVICES_AUDIO_KEY) + e.direction + "\\{" + testbed::UniqueName("ep") + "}";
        const std::string properties = e.key + "\\Properties";
        // The 64-bit view is named explicitly, because a 32-bit program would otherwise be
        // redirected to its own part of the registry.
        ASSERT_TRUE(testbed::RawSetValue(HKEY_LOCAL_MACHINE, properties, KEY_WOW64_64KEY, MMDEVICE_NAME_PROPERTY, REG_SZ, e.name));
        ASSERT_TRUE(testbed::RawSetValue(HKEY_LOCAL_MACHINE, properties, KEY_WOW64_64KEY, MMDEVICE_PATH_PROPERTY, REG_SZ,
                                         "{1}.HDAUDIO\\" + e.deviceId + "\\4&1&0&0001"));
    }

    // The request holds only the middle part of the path value, without "HDAUDIO\" before it or
    // the instance part behind it.
    ASSERT_EQ(testbed::SendPipeMessage(HELPER_PIPE_YORCHANNEL, testbed::PipeMessage("l:" + device)), (DWORD)ERROR_SUCCESS);
    // This also sets the order: the keys are looked at only after the service has reported its two
    // removals.
    EXPECT_TRUE(testbed::WaitForJournalLine("YORSrv.exe", 0, "l: 2 endpoints removed"));

    for (const Endpoint& e : endpoints) {
        EXPECT_EQ(testbed::RawKeyExists(HKEY_LOCAL_MACHINE, e.key, KEY_WOW64_64KEY), !e.removed)
            << e.direction << " " << e.name << " of " << e.deviceId;
        // Every key is deleted after its check, since three of the five are meant to survive the
        // request.
        testbed::RawDeleteTree(HKEY_LOCAL_MACHINE, e.key, KEY_WOW64_64KEY);
    }
}

TEST_F(HelperPrograms, RollbackRequestEmptiesTheRollbackFolder)
{
    InstallAndStart(HELPER_YORSERVICE2);
    const std::string folder = testbed::WindowsFolder() + "\\" + HELPER_ROLLBACK_FOLDER;
    // The call creates missing parent folders too, so the rollback folder and its subfolder come
    // from one call.
    SHCreateDirectoryExA(nullptr, (folder + "\\pkg1").c_str(), nullptr);
    ASSERT_TRUE(testbed::WriteTextFile(folder + "\\old.inf", "x"));
    ASSERT_TRUE(testbed::WriteTextFile(folder + "\\pkg1\\old.sys", "x"));

    ASSERT_EQ(testbed::SendPipeMessage(HELPER_PIPE_YORCHANNEL2, testbed::PipeMessage("d")), (DWORD)ERROR_SUCCESS);
    // The count is of files: one in the folder and one in pkg1. The removed subfolder is not
    // counted.
    EXPECT_TRUE(testbed::WaitForJournalLine("YORSrv2.exe", 0, "d: deleted 2 files"));
    EXPECT_FALSE(testbed::FileExists(folder + "\\old.inf"));
    EXPECT_FALSE(testbed::FolderExists(folder + "\\pkg1"));
    // Only the contents go; the folder itself has to remain.
    EXPECT_TRUE(testbed::FolderExists(folder));
    testbed::RemoveTree(folder);
}

TEST_F(HelperPrograms, RestartPromptClosesTheAudioControlPanelsWindows)
{
    testbed::ScratchFolder folder("al3");
    const std::string al3 = folder / "Auralith3.exe";
    const std::string prompt = folder / "RebootPrompt.exe";
    ASSERT_TRUE(testbed::CopyTestProgram("Victim.exe", al3));
    ASSERT_TRUE(CopyFileA(testbed::HelperProgramPath("RebootPrompt.exe").c_str(), prompt.c_str(), FALSE));
    testbed::RunningProgram panel;
    ASSERT_TRUE(panel.Start(al3, "-window \"Auralith 3\""));

    // The prompt is run directly, without a service, so its exit code can be checked as well.
    EXPECT_EQ(testbed::RunProgram("\"" + prompt + "\" closeal3"), 0);

    EXPECT_EQ(panel.WaitForExit(), 0) << "the control panel did not close";
    // The text begins after the number of windows, so only the number of processes is fixed by
    // this check.
    EXPECT_TRUE(testbed::WaitForJournalLine("RebootPrompt.exe", 0, "windows of 1 processes to close"));
    // An argument the prompt does not know gives exit code 1 and a journal line, and nothing is
    // restarted.
    EXPECT_EQ(testbed::RunProgram("\"" + prompt + "\" reboot"), 1);
    EXPECT_TRUE(testbed::WaitForJournalLine("RebootPrompt.exe", 0, "unknown argument \"reboot\""));
}
