// The pieces of the install's uninstall records.
#include "install/uninstallsetup/UninstallRecordTexts.h"

#include "foundation/log/LogScope.h"
#include "foundation/registry/CRegistryKey.h"
#include "foundation/registry/RegistryViews.h"
#include "foundation/setup/SwitchListElements.h"
#include "foundation/setup/UninstallerRecords.h"

#include <cstdio>
#include <vector>

namespace {

#define PROGRAM_FILES_DIR_KEY "Software\\Microsoft\\Windows\\CurrentVersion"
#define PROGRAM_FILES_DIR_VALUE "ProgramFilesDir"

} // namespace

BOOL ReadRecordsProgramFilesDir(CLogScope& log, CString& csFolder)
{
    // The 32-bit program and its x86-64 build find each other's copies in one folder.
    CRegistryKey registry(HKEY_LOCAL_MACHINE, GetProgramOwnView());
    // An empty value counts as a failure like an unreadable one, since paths built on it would
    // otherwise start at a bare backslash.
    if (!registry.ReadBoundedString(PROGRAM_FILES_DIR_KEY, PROGRAM_FILES_DIR_VALUE, MAX_PATH, csFolder) ||
        csFolder.IsEmpty()) {
        log.Failure("ProgramFilesDir cannot be read");
        return FALSE;
    }
    // Callers append their own backslash, so one left here would be doubled in the paths they
    // build.
    csFolder.TrimRight('\\');
    return TRUE;
}

BOOL IsPlainFolderName(const CString& csName)
{
    // Separators and the colon could lead to another place, "." and ".." name the folder itself or
    // its parent, and the comparison with the cleaned text turns away control characters. The ".."
    // test looks anywhere in the name, so "a..b" is refused as well.
    return !csName.IsEmpty() && csName.FindOneOf("\\/:*?\"<>|") < 0 && csName.Find("..") < 0 &&
           csName != "." && CleanEmbeddedText(csName) == csName;
}

// Both name parts are checked before the registry is read, and csFolder is assigned only at the
// end, so every FALSE leaves it unchanged.
BOOL GetProgramCopyFolder(CLogScope& log, const SETUP_PARMS* pSetupParms, const CString& csDeviceID, CString& csFolder)
{
    CString csMaker = pSetupParms->FileCfgParms.csProgramFileSubPath;
    // The default stands in only for an empty maker folder; a name that is set but not plain is
    // refused below, not replaced.
    if (csMaker.IsEmpty())
        csMaker = MAKER_PROGRAM_FOLDER;
    if (!IsPlainFolderName(csMaker)) {
        log.Failure("the maker folder %s is no plain folder name: no program copy", csMaker.GetString());
        return FALSE;
    }
    if (!IsPlainFolderName(csDeviceID)) {
        log.Failure("csDeviceID = %s is no plain folder name: no program copy", csDeviceID.GetString());
        return FALSE;
    }
    CString csProgramFiles;
    if (!ReadRecordsProgramFilesDir(log, csProgramFiles))
        return FALSE;
    csFolder = csProgramFiles + "\\" + csMaker + "\\" + csDeviceID;
    return TRUE;
}

CString FormatEntryVersion(const DWORD adwVersion[4])
{
    char szVersion[64] = {};
    std::snprintf(szVersion, sizeof szVersion, "%lu.%lu.%lu.%lu", static_cast<unsigned long>(adwVersion[0]),
                  static_cast<unsigned long>(adwVersion[1]), static_cast<unsigned long>(adwVersion[2]),
                  static_cast<unsigned long>(adwVersion[3]));
    return szVersion;
}

CString CleanEmbeddedText(const CString& csText)
{
    CString csClean;
    for (int i = 0; i < csText.GetLength(); ++i) {
        // Where char is signed, bytes from 0x80 up would be negative and fail the test against
        // 0x20; the cast keeps such letters in the text.
        const unsigned char ch = static_cast<unsigned char>(csText[i]);
        if (ch != '"' && ch >= 0x20 && ch != 0x7F)
            csClean += static_cast<char>(ch);
    }
    return csClean;
}

CString MakeYORNamePart(const SETUP_PARMS* pSetupParms)
{
    // Cleaning comes before the empty test, so a name made only of quotes yields no switch at all.
    // It also keeps a quote inside the name from ending the quoted value early.
    const CString csName = CleanEmbeddedText(pSetupParms->csYORName);
    if (csName.IsEmpty())
        return CString();
    return CString(" -" UNINSTALL_SWITCH_YORNAME "=\"") + csName + "\"";
}

BOOL GetStorableOEMInfList(CLogScope& log, const CString& csOEMInfList, CString& csList)
{
    // The output is cleared before the input is split, so csList and csOEMInfList must not be the
    // same object.
    csList.Empty();
    const std::vector<CString> names = SplitUninstallList(csOEMInfList, "OI");
    for (const CString& csName : names) {
        // One bad element discards the whole list, including the good names already joined, so a
        // stored command never carries part of it.
        if (!IsOEMInfNameElement(csName)) {
            log.Failure("\"OI\" names %s, which is no plain INF file name: the value is left out", csName.GetString());
            csList.Empty();
            return FALSE;
        }
        // The comma goes before each name but the first: oem1.inf and oem2.inf become
        // "oem1.inf,oem2.inf", with no comma at the end.
        if (!csList.IsEmpty())
            csList += ",";
        csList += csName;
    }
    if (csList.IsEmpty()) {
        log.Failure("\"OI\" names no INF file: the value is left out");
        return FALSE;
    }
    return TRUE;
}

CString QuoteProgramPath(const CString& csProgram)
{
    // The quotes are added without looking for existing ones, so the path must come in unquoted.
    return "\"" + csProgram + "\"";
}

void WriteStoredUninstaller(CLogScope& log, LPCSTR pszParmsRegKey, const CString& csPath, const CString& csArgs)
{
    CRegistryKey registry(HKEY_LOCAL_MACHINE, GetSavedInstallRecordView());
    registry.CreateKey(pszParmsRegKey);
    // The two writes are independent: the second is tried even when the first fails, and the
    // caller learns of neither result, which go only to the log.
    const BOOL bPath = registry.WriteString(CString(pszParmsRegKey), SAVED_UNINSTALL_PATH_VALUE, csPath);
    const BOOL bArgs = registry.WriteString(CString(pszParmsRegKey), SAVED_UNINSTALL_CMDLINE_VALUE, csArgs);
    log.Line("UninstallPath = %s, UninstallCmdline = %s : %d, %d", csPath.GetString(), csArgs.GetString(), bPath, bArgs);
}
