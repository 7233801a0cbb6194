// The maker's support service "QvYORSvc" and the UWP control-panel package it installs: the names
// of the hand-shake with the service and of the package's services, and the lookup of the
// installed package folder under the native Program Files folder's "WindowsApps".
#pragma once

#include <windows.h>

// The services: the one that carries out the package install, and the two the package brings.
#define QVYOR_SERVICE "QvYORSvc"
#define QVYOR_AUDIO_SERVICE "QvAudioSvc"
#define QVYOR_ZUVEDEVAR_SERVICE "ZuVedeVar"

// The hand-shake, under HKLM in both registry views: this program writes the install request,
// the service answers with the done state.
#define QVYOR_STATE_KEY "SOFTWARE\\QvYORSvc"
#define QVYOR_STATE_VALUE "SvcState"
constexpr DWORD QVYOR_STATE_INSTALL = 2;
constexpr DWORD QVYOR_STATE_DONE = 7;

// The follow-up of a package install: the wait before anything, the wait after starting the
// support service, the wait between polls, and how often the answer and the services are polled.
constexpr DWORD UWP_FIRST_WAIT_MS = 10000;
constexpr DWORD UWP_AFTER_START_MS = 2000;
constexpr DWORD UWP_POLL_MS = 1000;
constexpr DWORD UWP_POLL_COUNT = 61;
// Where the run's friendly name is recorded for the package's uninstall.
#define UWP_FRIENDLY_NAME_KEY "Software\\Telvoric"
#define UWP_FRIENDLY_NAME_VALUE "UninstallFriendlyNameDCHU"

// The installed package: a folder of the package root that holds the program and whose path names
// one of the maker's publisher ids.
#define QVYOR_PACKAGE_ROOT "\\WindowsApps"
#define QVYOR_PACKAGE_PROGRAM "QvYORExe.exe"
#define QVYOR_PUBLISHER_ID "m4x8r2kw7tnpd"
#define QVYOR_PUBLISHER_ID_ALT "w9c3h6vbq5zte"
// The size of the folder buffer of FindInstalledUWPPackageFolder, in characters.
constexpr DWORD QVYOR_FOLDER_SIZE = MAX_PATH;

// The last folder of the package root (in search order) that holds the program and names a
// publisher id, into pszFolder (QVYOR_FOLDER_SIZE characters). FALSE when none is found, also when
// the native Program Files folder cannot be read.
BOOL FindInstalledUWPPackageFolder(char* pszFolder);
// TRUE when the path names one of the publisher ids, without regard to case.
BOOL HasTelvoricPublisherId(const char* pszPath);
// The first occurrence of the pattern in the text, without regard to case, as a pointer into the
// text; NULL when absent or when the compared copies cannot be made.
const char* StrStrNoCase(const char* pszText, const char* pszPattern);
// TRUE when a wide-character search finds the path and it is no folder.
BOOL IsExistingFileW(const char* pszPath);
