// The package modes of the install engine: building a self-extracting package from the program's
// folder ("-COMPRESS") and extracting the running package into its fixed folder. CInstall takes
// them over as its members.
#pragma once

#include "foundation/core/KRecords.h"
#include "foundation/setup/SetupParms.h"
#include "install/package/SelfExtractArchive.h"
#include "install/package/UpdatePackageExtract.h"

// The folder a package is extracted into, below the Windows folder.
#define SELF_EXTRACT_FOLDER_TAIL "\\Tlvr\\yor_self_extract_path"
// The sub-folder of the program's folder that receives a built package.
#define SELF_EXTRACT_OUTPUT_FOLDER "BIN\\"
// The package sections naming what "EXTRACT" copies and what it leaves out.
#define EXTRACT_PATHS_SECTION "EXTRACTDRIVERS_PATHS"
#define EXTRACT_EXCEPT_PATHS_SECTION "EXTRACTDRIVERS_EXCEPTPATHS"
// A raw extraction puts the signed setup in place of the plain one.
#define SIGNED_SETUP_NAME "Setup_Signed.exe"
#define PLAIN_SETUP_NAME "Setup.exe"
// Room for one section of a package INI file.
constexpr DWORD INI_SECTION_BUFFER = 32767;

// Builds szSetupSrcDir + "BIN\" + the program's file name from every file under szSetupSrcDir.
// TRUE (and nRetVal 0) when the package was written.
BOOL SelfExtractCreateMode(SETUP_PARMS* pSetupParms, ISelfExtractArchive* pArchive);

// Extracts the running package into the extraction folder, which then becomes the setup folder;
// with "EXTRACT" also copies it where the switch says, and for an update framework's
// "EXTRACTDRIVERS" into the framework's folders (through pMUP; without it that extraction fails).
// FALSE when the extraction failed.
BOOL SelfExtractExtractMode(SETUP_PARMS* pSetupParms, ISelfExtractArchive* pArchive,
                            const MUP_EXTRACT_ACCESS* pMUP = nullptr);

// The extraction folder: the Windows folder + SELF_EXTRACT_FOLDER_TAIL.
CString GetSelfExtractFolder();

// The {source, destination} lines of [EXTRACTDRIVERS_PATHS] / [EXTRACTDRIVERS_EXCEPTPATHS] of every
// *.INI in the folder, appended to the list; TRUE when at least one line was found.
BOOL GetExtractPathsFromINI(const CString& csFolder, KStringPairList* pList);
BOOL GetExtractExceptPathsFromINI(const CString& csFolder, KStringPairList* pList);
// Copies each named, non-empty package folder to the target folder (ending in a backslash) + its
// destination; TRUE when at least one copy succeeded.
BOOL CopyINIExtractPaths(const CString& csExtractFolder, const CString& csTarget);
// Deletes the target's sub-folders that the package leaves out; TRUE when a line was found.
BOOL DeleteINIExceptPaths(const CString& csExtractFolder, const CString& csTarget);
