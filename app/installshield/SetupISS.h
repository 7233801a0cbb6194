// The InstallShield conventions that frame an install run: the restart choice of the "SETUP.ISS"
// response files the run can see, and the "setup.log" result file an InstallShield caller reads.
// A base of the application object.
#pragma once

#include "foundation/setup/SetupParms.h"
#include "framework/CString.h"
#include "framework/CStringList.h"

// The result file's fixed texts.
#define IS_SETUP_ISS_NAME "SETUP.ISS"
#define IS_SETUP_LOG_NAME "Setup.log"
#define IS_SETUP_LOG_FALLBACK "C:\\Setup.log"
#define IS_SETUP_LOG_APP_NAME "Haldimere YOR Application"
#define IS_SETUP_LOG_COMPANY "Haldimere Incorporated"
// The bits of nRetVal the result file reports: failure, no device, restart required.
constexpr DWORD IS_SETUP_LOG_RESULT_MASK = 0x403;
// Larger than any result file this program writes.
constexpr DWORD IS_SETUP_LOG_MAX_SIZE = 4096;

class CSetupISS {
public:
    explicit CSetupISS(SETUP_PARMS* pSetupParms);

    // Every response file of the "PPATH" parent folders, then the program folder's.
    void ReadSetupISS();
    // A response file whose answered dialogs chose "BootOption=3" asks for a restart.
    void ReadDlgOrder(const CString& csPath);
    // The "setup.log" result file at the end of a normal run (see the file for when and where).
    void WriteSetupLog();

    SETUP_PARMS* m_pSetupParms;
    // The running program's folder with its trailing backslash (tests give another).
    CString m_csISProgramFolder;
};

// The folders the run reads its setup INI files and response files from: the "PPATH" parents (each
// trimmed, empty ones skipped, each given a trailing backslash), then the program's folder.
void GetSetupFolders(const SETUP_PARMS& sp, CStringList& folders);

