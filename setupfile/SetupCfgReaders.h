// The readers of the setup INI files' configuration sections: what a folder's "*.INI" files say
// about the run before it is parsed. Missing folders, files, sections and keys change nothing;
// nothing is reported.
#pragma once

#include "foundation/setup/SetupParms.h"
#include "framework/CString.h"
#include "framework/CStringList.h"

#include <windows.h>

// The sections read here.
#define INI_SECTION_YORSETUPCFG "YORSetupCfg"
#define INI_SECTION_YORSETUPCFG_AMD64 "YORSetupCfg.NTAMD64"
#define INI_SECTION_FILECFG "FileCfg"
#define INI_SECTION_SERVICE "Service"
#define INI_SECTION_FLAGS "FLAGS"

// The three [FLAGS] values, in the order GetFlagsSectionParms fills them.
enum : int {
    INI_FLAGS_DISABLE_APPROLLBACK = 0,
    INI_FLAGS_DISABLE_LOGGING,
    INI_FLAGS_DISABLE_INSTALLAPP_SECTION,
    INI_FLAGS_COUNT
};

// The file set of a folder: its "*.INI" files (not those of sub-folders) as full paths in upper
// case, in the order the folder listing gives.
void GetINIFileSet(LPCSTR pszINIPath, CStringList& list);

// [YORSetupCfg] of every file of the folder (pszINIPath ends with a backslash), and on 64-bit
// Windows then [YORSetupCfg.NTAMD64] of the same file: record fields and bits are set, and the
// switch texts the keys make are appended to csCmdLine.
void GetYORSetupCfgParms(LPCSTR pszINIPath, CString& csCmdLine, SETUP_PARMS* pSetupParms);
// One section of one file.
void GetYORSetupCfgSection(LPCSTR pszINIPath, LPCSTR pszFile, LPCSTR pszSection, CString& csCmdLine,
                           SETUP_PARMS* pSetupParms);
// [YORSetupCfg] FriendlyName, resp. YORNAME, of the first file of the folder (no trailing
// backslash) that has it, as written.
void GetFriendlyName(LPCSTR pszFolder, SETUP_PARMS* pSetupParms);
void GetYORName(LPCSTR pszFolder, SETUP_PARMS* pSetupParms);
// [FileCfg] of every file of the folder; the last line of a key over all files wins.
void GetFileCfgParms(LPCSTR pszINIPath, FILE_CFG_PARMS* pFileCfgParms, BOOL b64BitOS);
// The "Service" lines of [Service] of every file of the folder, appended to lstServiceIniData.
void GetServiceCfgParms(LPCSTR pszINIPath, SETUP_PARMS* pSetupParms);
// The three [FLAGS] values (2: not given) from every file of the folder (no trailing backslash)
// and of its sub-folders whose path holds ".INI"; a later entry or file wins.
void GetFlagsSectionParms(LPCSTR pszFolder, DWORD adwFlags[INI_FLAGS_COUNT]);
