// The helper programs (helpers/) in tests: where the built ones are, their journals, raw pipe
// clients, and the clean-up of everything they install under their fixed names.
#pragma once

#include <windows.h>
#include <string>
#include <vector>

namespace testbed {

// The built helper program, e.g. HelperProgramPath("YORSrv.exe").
std::string HelperProgramPath(const std::string& fileName);
// A built Windows program of the given bitness, whatever the test build's own: the extension
// service's build for that Windows. A test that must never start it may still copy it anywhere.
std::string ProgramOfBitness(bool b64Bit);
// A build of a helper program with another version block (testbed/helperversions), e.g.
// HelperVersionProgramPath("YORMPSrv_7_99_0_0.exe").
std::string HelperVersionProgramPath(const std::string& fileName);
// Where a helper program lies as the 64-bit service manager sees it: SysWOW64 for a 32-bit program
// on 64-bit Windows (its "system32" is redirected there), else the system folder.
std::string SystemHelperProgramPath(const std::string& fileName);
// The FileVersion text of a program; empty when it has none.
std::string FileVersionText(const std::string& path);
// The journal a helper program writes when it runs as fileName.
std::string HelperJournalPath(const std::string& fileName);
// The journal's lines; empty when there is none.
std::vector<std::string> HelperJournal(const std::string& fileName);
// Waits (real time) until a journal line after the first skipLines contains needle; true when one
// does.
bool WaitForJournalLine(const std::string& fileName, size_t skipLines, const std::string& needle,
                        DWORD timeoutMs = 10000);

// Opens the pipe as the program does (identification only) and writes the bytes as one message.
// The system error code; ERROR_SUCCESS when the message went.
DWORD SendPipeMessage(const std::string& pipeName, const std::string& bytes, DWORD timeoutMs = 10000);
// A request text padded with zero bytes to the pipe message size.
std::string PipeMessage(const std::string& text, size_t size = 1024);

// Removes the helper services, their programs in the system folder, their journals and the
// "RunAsLoggedOnUser_" values, so that a test starts and ends with none of them.
void RemoveHelperServices();

} // namespace testbed
