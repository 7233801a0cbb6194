// The helper services and their pipes: names, programs, resource ids, the requests and how a
// request message looks. Shared by the program, which installs the services and sends requests,
// and by the helper programs themselves, which serve the pipes.
#pragma once

#include "foundation/helpersvc/HelperResourceIds.h"

#include <windows.h>

// The requests a pipe message can carry; a service serves a set of them.
constexpr DWORD HELPER_REQUEST_NONE = 0;
constexpr DWORD HELPER_REQUEST_RUN_COMMAND = 0x1;       // "c"
constexpr DWORD HELPER_REQUEST_REMOVE_ENDPOINTS = 0x2;  // "l:" + device identifier
constexpr DWORD HELPER_REQUEST_DELETE_ROLLBACK = 0x4;   // "d"

#define HELPER_REQUEST_TEXT_RUN_COMMAND "c"
#define HELPER_REQUEST_TEXT_REMOVE_ENDPOINTS "l:"
#define HELPER_REQUEST_TEXT_DELETE_ROLLBACK "d"

// One message per connection: the request text, then zero bytes up to this size.
constexpr DWORD HELPER_PIPE_MESSAGE_SIZE = 1024;
// The longest device identifier an "l:" request carries (its text is built in 260 bytes).
constexpr DWORD HELPER_DEVICE_ID_MAX = 257;

#define HELPER_PIPE_YORCHANNEL "\\\\.\\pipe\\YORChannel"
#define HELPER_PIPE_YORCHANNEL2 "\\\\.\\pipe\\YORChannel2"
// Only the system and administrators may open a helper service's pipe.
#define HELPER_PIPE_SDDL "D:P(A;;GA;;;SY)(A;;GA;;;BA)"

// The helper services: "yorservice" and, in its second generation, "yormpservice" serve the same
// pipe and requests; "yorservice2" is the update-package service with a pipe of its own.
enum HELPER_SERVICE_ID {
    HELPER_YORSERVICE = 0,
    HELPER_YORSERVICE2 = 1,
    HELPER_YORMPSERVICE = 2,
    HELPER_SERVICE_COUNT = 3
};

struct HELPER_SERVICE_INFO {
    LPCSTR pszServiceName;   // the name "net" starts and stops
    LPCSTR pszDisplayName;
    LPCSTR pszExeName;       // its program in the system folder
    WORD wResourceId;        // its "FILES" resource in the program
    LPCSTR pszPipeName;      // the pipe it serves (and by which its presence is tested)
    DWORD dwRequests;        // HELPER_REQUEST_* it takes
};

const HELPER_SERVICE_INFO& GetHelperServiceInfo(HELPER_SERVICE_ID id);

// The helper services' switches.
#define HELPER_SWITCH_INSTALL "-install"
#define HELPER_SWITCH_REMOVE "-remove"

// The reboot prompt, started in the logged-on user's session through the "c" request.
#define REBOOT_PROMPT_EXE "RebootPrompt.exe"
// Its argument that closes the maker's third-generation audio control panel.
#define REBOOT_PROMPT_CLOSE_AL3 "closeal3"
#define AL3_PROCESS_NAME "Auralith3.exe"

// The command of a "c" request, under HKLM in the view of the program's own accesses.
#define RUN_AS_USER_KEY "SOFTWARE\\Telvoric"
#define RUN_AS_USER_CMD_VALUE "RunAsLoggedOnUser_cmd"
#define RUN_AS_USER_ARG_VALUE "RunAsLoggedOnUser_arg"
#define RUN_AS_USER_DIR_VALUE "RunAsLoggedOnUser_dir"

// Audio endpoints of an "l:" request, in the 64-bit view on 64-bit Windows.
#define MMDEVICES_AUDIO_KEY "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\MMDevices\\Audio\\"
#define MMDEVICES_RENDER "Render"
#define MMDEVICES_CAPTURE "Capture"
#define MMDEVICES_PROPERTIES "Properties"
#define MMDEVICE_NAME_PROPERTY "{a45c254e-df1c-4efd-8020-67d146a850e0},2"
#define MMDEVICE_PATH_PROPERTY "{b3f8fa53-0004-438e-9003-51a46e139bfc},2"
#define MMDEVICE_SPEAKERS "Speakers"
#define MMDEVICE_MICROPHONE "Microphone"

// Where the update-package service finds the driver rollback files of a "d" request (below the
// Windows folder).
#define HELPER_ROLLBACK_FOLDER "Telvoric\\DriverRollback"

// The request of a message: exactly HELPER_PIPE_MESSAGE_SIZE bytes with a zero byte among them,
// whose text is "c", "d", or "l:" followed by a device identifier (IsDeviceIdText). The identifier
// goes to pszDeviceId (at least HELPER_DEVICE_ID_MAX + 1 characters) when one is wanted.
// HELPER_REQUEST_NONE for anything else.
DWORD ParseHelperRequest(const BYTE* pMessage, DWORD cbMessage, LPSTR pszDeviceId, DWORD cchDeviceId);

// 1 to HELPER_DEVICE_ID_MAX characters of letters, digits and \ & _ - . # { }.
BOOL IsDeviceIdText(LPCSTR pszText);

// The message of a request text: the text, then zeros up to HELPER_PIPE_MESSAGE_SIZE bytes. FALSE
// when the text leaves no room for a zero byte.
BOOL BuildHelperMessage(LPCSTR pszRequest, BYTE* pMessage);
