// The program's side of the helper services: where their programs go, installing one from the
// program's own resources, the tools runs that install and remove them, and a pipe whose server is
// checked before a request is written to it.
#pragma once

#include "foundation/helpersvc/HelperServiceProtocol.h"
#include "foundation/core/OwnedHandles.h"
#include "framework/CString.h"

#include <windows.h>

// The folder the helper programs are written to and started from: the system folder. Under WOW64
// it is named as the folder where this 32-bit program's system files land (SysWOW64), so that the
// launcher, which sends system-folder programs to the native folder, starts the copy written.
BOOL GetHelperProgramFolder(CString& csFolder);
BOOL GetHelperProgramPath(LPCSTR pszExeName, CString& csPath);

// Writes the service's program from its resource into the helper folder, runs it with "-install",
// then "net start" with the service name. dwResourceSource 1: the module of the code, otherwise
// the program file. TRUE when all three went.
BOOL InstallHelperService(const HELPER_SERVICE_INFO& service, DWORD dwResourceSource);
// Runs the system's net.exe with "stop" or "start" and the quoted service name, waited for as a
// service installation is; TRUE when it ran.
BOOL RunNetForHelperService(LPCSTR pszVerb, LPCSTR pszServiceName);
// Runs a helper program with a switch ("-install", "-remove") as an installation does; TRUE when
// it ran.
BOOL RunHelperProgram(LPCSTR pszProgramPath, LPCSTR pszSwitch);

// The launcher's start as the logged-on user (LAUNCH_SERVICES_TABLE): CFileUtils::RunAsLoggedOnUser.
BOOL RunAsLoggedOnUserThroughHelperService(LPCSTR pszExeName, LPCSTR pszCmdArg, DWORD dwResourceSource);

// Removes the "c" request's "RunAsLoggedOnUser_" values (the key goes with the last of them).
void DeleteRunAsUserValues();

// A helper service's pipe, closed when the object goes.
class CHelperPipe {
public:
    CHelperPipe() = default;
    CHelperPipe(const CHelperPipe&) = delete;
    CHelperPipe& operator=(const CHelperPipe&) = delete;

    // Opens the pipe for reading and writing, unshared, as an existing object, lending the server
    // nothing but the caller's identity. TRUE only when the server process is the running process
    // of a helper service that serves this pipe, started from that service's installed program;
    // any other server (a process that took the name first) counts as no answer.
    BOOL Open(LPCSTR pszPipeName);
    // Open, tried again for a while: a service that was just started creates its pipe only after
    // it reported its start, and the service it replaces may still hold the name for a moment.
    BOOL OpenWhenServed(LPCSTR pszPipeName);
    // Writes the request text as one message of HELPER_PIPE_MESSAGE_SIZE bytes.
    BOOL Send(LPCSTR pszRequest);
    void Close() { m_hPipe.Reset(); }

private:
    CKernelHandle m_hPipe;
};

// Compares two version texts as four numbers ("7.10.0.0" comes after "7.9.0.0"); missing fields
// count as 0. Negative, zero or positive as the first comes before, equals or comes after the
// second.
int CompareVersionTexts(LPCSTR pszFirst, LPCSTR pszSecond);
