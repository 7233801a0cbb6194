// CVistaWaveRT: the WaveRT endpoint registry edits of a setup INI file. Windows names the endpoint
// keys itself, so the file's WaveRT lines are turned into plain AddReg and DelReg lines for the
// endpoints found for the device, written to two INI files in a work folder of the run's own and
// applied from there. One of the engine object's bases.
#pragma once

#include "device/inf/CInf.h"
#include "foundation/core/KRecords.h"
#include "foundation/core/KStringList.h"
#include "framework/CList.h"
#include "framework/CString.h"

#include <windows.h>

// ---- WaveRT endpoint edits ----
#define WAVERT_ADDREG_KEY "AddRegWaveRT"
#define WAVERT_DELREG_KEY "DelRegWaveRT"
#define WAVERT_NUMBERED_SECTION "VistaWaveRTEdit"
// kValueType of a qualifier line.
#define WAVERT_QUALIFIER_TYPE "0x11111111"
#define WAVERT_RENDER_ROOT "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\MMDevices\\Audio\\Render"
#define WAVERT_CAPTURE_ROOT "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\MMDevices\\Audio\\Capture"
// The two endpoint property values that hold the device's PnP ID.
#define WAVERT_PNPID_VALUE_1 "{b3f8fa53-0004-438e-9003-51a46e139bfc},2"
#define WAVERT_PNPID_VALUE_2 "{83da6326-97a6-4088-9453-a1923f573b29},3"
#define WAVERT_ADDREG_INI "RTWaveTempAddRegINI.ini"
#define WAVERT_DELREG_INI "RTWaveTempDelkRegINI.ini"
// The prefix of the work folder the two files are written to.
#define WAVERT_WORK_FOLDER_PREFIX "WaveRT"
// The endpoint search: rounds and the pause before each.
constexpr int WAVERT_FIND_ROUNDS = 10;
constexpr DWORD WAVERT_FIND_PAUSE_MS = 1000;
// The longest PnP-ID value read from an endpoint.
constexpr DWORD WAVERT_PNPID_VALUE_SIZE = 260;

class CVistaWaveRT {
public:
    CVistaWaveRT();
    ~CVistaWaveRT();
    CVistaWaveRT(const CVistaWaveRT&) = delete;
    CVistaWaveRT& operator=(const CVistaWaveRT&) = delete;

    // Every "*.INI" file of the folder (ending with a backslash) for the device; TRUE when any
    // file's edits were applied.
    BOOL ProcessINIFile(LPCSTR pszINIFilePath, LPCSTR pszDeviceID);
    // One file with its install section for the listed device IDs.
    BOOL ProcessINIFile(LPCSTR pszINIFileName, LPCSTR pszInstallSection, CStringList* pDeviceIDs);
    int LocateRTWaveINIFiles(LPCSTR pszINIFilePath, CStringList* pcslINIFileList);
    // The install section of the file for the device (INF_NAME_SIZE); FALSE when only the
    // undecorated "TASKS" is left.
    BOOL GetInstallSection(LPCSTR pszINIFileName, LPCSTR pszDeviceID, LPSTR pszInstallSection);
    BOOL GetINIWaveRTSectionTags2(LPCSTR pszINIFileName, LPCSTR pszInstallSection,
                                  CList<_WAVERT_SECTION_TAGS>& tags);
    BOOL GetINIWaveRTSectionTags1(LPCSTR pszINIFileName, CList<_WAVERT_SECTION_TAGS>& tags);
    // The endpoints of the devices that the entries' qualifiers accept; TRUE when any was found.
    BOOL DetermineWinVistaRegPaths(CStringList* pDeviceIDs, KRegEntryList* pEntries, KStringTripleList* pPaths);
    // The qualifier check on one endpoint's "Properties" key.
    BOOL VerifyRegWinVistaPath(LPCSTR pszRegKey, KRegEntryList* pEntries);
    // Starts the texts of the two files.
    BOOL SetupTempINIFile();
    // Appends the lines of one directive for one endpoint to the text of its temporary file.
    BOOL RegWriteSectionDataThroughINI(LPCSTR pszDirective, CString& csFileText, KRegEntryList* pEntries,
                                       const KStringTriple& paths);
    BOOL ProcessWriteSectionDataThroughINI();

protected:
    // The texts of the two files, from their headers on; written out when they are applied.
    CString m_csAddRegText;
    CString m_csDelRegText;
    BOOL m_bTempFilesReady;
};
