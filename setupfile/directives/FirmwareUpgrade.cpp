// The firmware directive: "UpgradeFW" lines name codec firmware files beside the setup INI file,
// which the firmware upgrader writes to the maker's codec.
#include "setupfile/engine/KINIFile.h"

#include "foundation/core/Conversions.h"
#include "foundation/files/CFileUtils.h"
#include "foundation/log/LogScope.h"
#include "setupfile/engine/EngineServices.h"

// Carries firmware images named by setup INI files to the firmware engine, one level per method:
// the setup INI files, the directive sections of the chosen install section, the lines of a
// section, and the single image. Each level passes its result up, and TRUE means that at least one
// image was upgraded, even when others were skipped or failed.
BOOL KINIFile::InstallDirectiveUpgradeFW(LPCSTR pszINIPath, LPCSTR pszTag)
{
    LOG_SCOPE("KINIFile::InstallDirectiveUpgradeFW : pszINIPath = %s", pszINIPath);
    // Without a tag the install section is chosen from the default one.
    LPCSTR pszSectionTag = pszTag != NULL && *pszTag != '\0' ? pszTag : DIRECTIVE_DEFAULT_INSTALL_SECTION;
    BOOL bRetVal = FALSE;
    KStringList files;
    if (LocateINIFileNames(pszINIPath, &files)) {
        SortINIFiles(&files, INI_SORT_ASCENDING);
    }
    for (KPOSITION pos = files.GetHeadPosition(); pos != NULL;) {
        LPCSTR pszFile = files.GetNext(pos);
        char szInstallSection[INI_TEXT_SIZE] = "";
        DWORD dwFlags = 0;
        // The order of the three tests matters: Initialize loads the file into this object,
        // GetINIInfo then picks the install section from it and fills in dwFlags, and
        // IsValidINIFile judges those flags. The section walks below also read the file loaded
        // here.
        if (!CInf::Initialize(pszFile, TRUE) || !GetINIInfo(pszSectionTag, szInstallSection, &dwFlags, 0) ||
            !IsValidINIFile(dwFlags, pszFile)) {
            _log.Line("not a valid setup INI file here, skipped: %s", pszFile);
            continue;
        }
        // A success is kept: a later file without an upgrade does not set the result back to
        // FALSE.
        if (InstallDirectiveUpgradeFW(szInstallSection)) {
            bRetVal = TRUE;
        }
    }
    _log.Exit("KINIFile::InstallDirectiveUpgradeFW : bRetVal = %d", bRetVal);
    return bRetVal;
}

BOOL KINIFile::InstallDirectiveUpgradeFW(LPCSTR pszInstallSection)
{
    LOG_SCOPE("KINIFile::InstallDirectiveUpgradeFW : pszInstallSection = %s", pszInstallSection);
    BOOL bRetVal = FALSE;
    ForEachDirectiveSection(pszInstallSection, DIRECTIVE_KEY_UPGRADE_FW, DIRECTIVE_FALLBACK_FULL, [&](LPCSTR pszSection) {
        if (InstallDirectiveUpgradeFW1(pszSection)) {
            bRetVal = TRUE;
        }
    });
    _log.Exit("KINIFile::InstallDirectiveUpgradeFW : bRetVal = %d", bRetVal);
    return bRetVal;
}

BOOL KINIFile::InstallDirectiveUpgradeFW1(LPCSTR pszInstallInfSection)
{
    LOG_SCOPE("KINIFile::InstallDirectiveUpgradeFW1 : pszInstallInfSection = %s", pszInstallInfSection);
    BOOL bRetVal = FALSE;
    CFileUtils fileUtils;
    ForEachDirectiveLine(pszInstallInfSection, DIRECTIVE_KEY_UPGRADE_FW, [&](INFCONTEXT& line) {
        char szField[INF_FIELD_SIZE];
        ReadField(line, 1, szField);
        // The two parts are joined without a separator, so the folder text must bring its own
        // trailing backslash.
        CString csFWFilePath = CString(GetINFFilePath()) + szField;
        _log.Line("szFWFilePath = %s", csFWFilePath.GetString());
        char szBuffer[INF_FIELD_SIZE];
        if (ReadField(line, 2, szBuffer)) {
            _log.Line("Flags: szBuffer = %s, dwFlags = %X", szBuffer, (unsigned)ConvertStrToNum(szBuffer));
        }
        // The field is tested rather than the joined path: "fw\x.bin" passes and "fw\..\..\x.bin"
        // is refused. The return leaves only the callback, so the following lines are still
        // handled.
        if (HasParentStep(szField)) {
            // The image must come from the package itself.
            _log.Failure("the firmware file must stay in the setup INI file's folder, line skipped");
            return;
        }
        // The engine is not called for a file that does not exist; such a line leaves the result
        // as it was.
        if (fileUtils.IsFileExist(csFWFilePath.GetString()) && InstallDirectiveUpgradeFW2(csFWFilePath.GetString())) {
            bRetVal = TRUE;
        }
    });
    _log.Exit("KINIFile::InstallDirectiveUpgradeFW1 : bRetVal = %d", bRetVal);
    return bRetVal;
}

// Expects a path that the caller has already tested for parent steps and existence, and returns
// the engine's answer unchanged.
BOOL KINIFile::InstallDirectiveUpgradeFW2(LPCSTR pszFWFilePath)
{
    LOG_SCOPE("KINIFile::InstallDirectiveUpgradeFW2 : pszFWFilePath = %s", pszFWFilePath);
    BOOL bRetVal = UpgradeFirmwareThroughEngine(pszFWFilePath);
    _log.Exit("KINIFile::InstallDirectiveUpgradeFW2 : bRetVal = %d", bRetVal);
    return bRetVal;
}
