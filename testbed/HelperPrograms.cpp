// The helper programs in tests, through plain Win32 calls only.
#include "testbed/HelperPrograms.h"
#include "foundation/registry/RegistryViews.h"

#include "helpers/HelperJournal.h"
#include "testbed/RawRegistry.h"
#include "testbed/TestBed.h"
#include "testbed/TestPrograms.h"
#include "testbed/TestServices.h"
#include "testbed/WaitScale.h"

#include <shlobj.h>

#include <sstream>

namespace testbed {

std::string SystemHelperProgramPath(const std::string& fileName)
{
    return OwnBitnessSystemFolder() + "\\" + fileName;
}

std::string HelperProgramPath(const std::string& fileName)
{
    return WineFolder(TESTBED_HELPER_PROGRAMS_DIR) + "\\" + fileName;
}

std::string ProgramOfBitness(bool b64Bit)
{
    // For true this gives "x86_64\ZbYORExtSvc.exe" below the helper programs' folder, for false
    // the same name below "i686".
    return HelperProgramPath(std::string(b64Bit ? "x86_64" : "i686") + "\\ZbYORExtSvc.exe");
}

std::string HelperVersionProgramPath(const std::string& fileName) { return TestProgramPath(fileName); }

std::string FileVersionText(const std::string& path)
{
    DWORD handle = 0;
    DWORD size = GetFileVersionInfoSizeA(path.c_str(), &handle);
    if (size == 0)
        return std::string();
    std::vector<BYTE> block(size);
    char* text = nullptr;
    UINT length = 0;
    // Only the 040904b0 string table is asked, so a program with its version strings under another
    // table gives an empty text.
    if (!GetFileVersionInfoA(path.c_str(), 0, size, block.data()) ||
        !VerQueryValueA(block.data(), "\\StringFileInfo\\040904b0\\FileVersion", reinterpret_cast<void**>(&text), &length) ||
        text == nullptr)
        return std::string();
    // The text points into block, so it is copied into the returned string before block is freed.
    return text;
}

std::string HelperJournalPath(const std::string& fileName)
{
    char szCommon[MAX_PATH] = "";
    SHGetFolderPathA(nullptr, CSIDL_COMMON_APPDATA, nullptr, SHGFP_TYPE_CURRENT, szCommon);
    return std::string(szCommon) + HELPER_JOURNAL_FOLDER "\\" + fileName + ".journal";
}

std::vector<std::string> HelperJournal(const std::string& fileName)
{
    std::vector<std::string> lines;
    std::string text;
    if (!ReadTextFile(HelperJournalPath(fileName), text))
        return lines;
    std::istringstream stream(text);
    std::string line;
    while (std::getline(stream, line)) {
        // getline splits at the line feed only, so a CR LF ending leaves a carriage return to take
        // off.
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        lines.push_back(line);
    }
    return lines;
}

bool WaitForJournalLine(const std::string& fileName, size_t skipLines, const std::string& needle, DWORD timeoutMs)
{
    const DWORD dwBound = ScaledWait(timeoutMs);
    // The journal is read afresh on each pass, and the time is checked after the search, so even a
    // timeout of 0 looks once. Only the sleeps are counted, not the time the reads take.
    for (DWORD waited = 0;; waited += 50) {
        std::vector<std::string> lines = HelperJournal(fileName);
        // A caller that passes the line count from before its action is not answered by an older
        // line with the same text; a journal shorter than skipLines simply has no match yet.
        for (size_t i = skipLines; i < lines.size(); ++i)
            if (lines[i].find(needle) != std::string::npos)
                return true;
        if (waited >= dwBound)
            return false;
        Sleep(50);
    }
}

DWORD SendPipeMessage(const std::string& pipeName, const std::string& bytes, DWORD timeoutMs)
{
    HANDLE pipe = INVALID_HANDLE_VALUE;
    DWORD error = ERROR_SUCCESS;
    const DWORD dwBound = ScaledWait(timeoutMs);
    for (DWORD waited = 0; pipe == INVALID_HANDLE_VALUE; waited += 50) {
        // SECURITY_IDENTIFICATION counts only together with SECURITY_SQOS_PRESENT; the pipe's
        // server can then learn who the client is but not act as it.
        pipe = CreateFileA(pipeName.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                           SECURITY_SQOS_PRESENT | SECURITY_IDENTIFICATION, nullptr);
        if (pipe != INVALID_HANDLE_VALUE)
            break;
        error = GetLastError();
        // The one instance is busy with another client until the service lets it go.
        if (error != ERROR_PIPE_BUSY || waited >= dwBound)
            return error;
        Sleep(50);
    }
    DWORD written = 0;
    BOOL ok = WriteFile(pipe, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
    // The error is taken before CloseHandle, which could change it, and replaces an
    // ERROR_PIPE_BUSY left from an earlier pass.
    error = ok ? ERROR_SUCCESS : GetLastError();
    CloseHandle(pipe);
    return error;
}

std::string PipeMessage(const std::string& text, size_t size)
{
    std::string message = text;
    // A longer text is cut as well as a shorter one padded: with size 4, "abcdef" becomes "abcd".
    message.resize(size, '\0');
    return message;
}

void RemoveHelperServices()
{
    // The services go before their programs, because Windows does not delete the file of a program
    // that is still running.
    const char* const services[] = {"yorservice", "yorservice2", "yormpservice"};
    for (const char* service : services)
        RawRemoveService(service);
    const char* const programs[] = {"YORSrv.exe", "YORSrv2.exe", "YORMPSrv.exe", "RebootPrompt.exe"};
    for (const char* program : programs) {
        // A service process that was just ended may hold its program a little longer on a busy
        // machine: the next test must not find the old program in its place.
        const std::string path = SystemHelperProgramPath(program);
        const DWORD dwBound = ScaledWait(10000);
        // The wait ends when the delete succeeds, when the file is not there, or at the bound. The
        // attributes check matters because DeleteFile also fails for a missing file, which would
        // otherwise cost the full wait.
        for (DWORD waited = 0; waited < dwBound && !DeleteFileA(path.c_str()) &&
                               GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES;
             waited += 50)
            Sleep(50);
        DeleteFileA(HelperJournalPath(program).c_str());
    }
    const char* const values[] = {"RunAsLoggedOnUser_cmd", "RunAsLoggedOnUser_arg", "RunAsLoggedOnUser_dir"};
    for (const char* value : values)
        RawDeleteValue(HKEY_LOCAL_MACHINE, "SOFTWARE\\Telvoric", GetProgramOwnView(), value);
}

} // namespace testbed
