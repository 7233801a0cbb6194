// The files generated for one device from its setup INI data, the region INI of its homologation
// file and the application-install INI of its companion applications, and their installation on
// the device (or the country file's copy into the system folder).
#include "setupfile/facade/CINIFile.h"

#include "foundation/files/CFileUtils.h"
#include "foundation/files/EncodedText.h"
#include "foundation/files/PathText.h"
#include "foundation/log/LogScope.h"
#include "foundation/setup/SetupBits.h"
#include "foundation/system/FsRedirection.h"
#include "setupfile/deviceini/DeviceWorkFiles.h"

#include <cstring>

namespace {

#define INI_TASKS_TAG "TASKS"
#define REGION_SECTION "REGION"
#define REGION_SUB_KEY "REGION"
#define REGION_LIST_VALUE "REGIONLIST"
#define UNSUPPORTED_REGIONS_HEADER "[UNSUPPORTED_REGIONS]"
// Both formats end in a four-digit name: region 5 has one hex digit and gives 0005, region 181 has
// two and gives 00B5.
#define UNSUPPORTED_REGION_LOW_FORMAT "HKR,REGION\\000%X"
#define UNSUPPORTED_REGION_HIGH_FORMAT "HKR,REGION\\00%X"
#define INSTALL_APP_FILE_NAME "InstApp.ini"
#define INSTALL_APP_LINE_QZ "InstallApp = %s,%s,1,LinePause,,LINEPAUSE.EXE"
#define INSTALL_APP_LINE_OCP "InstallApp = %s,%s,1,Linecheck,,LCK.EXE"
#define SETUP_PROGRAM_EXTENSION ".EXE"
#define SILENT_ARGUMENT " -S"
#define DRIVER_REGION_SUB_KEY "Region"
#define DRIVER_COPY_CTY_VALUE "COPY_CTY"
#define DRIVER_CTY_FILE_NAME_VALUE "CtyFileName"
// Characters that would shift the fields of an InstallApp line or cut it.
#define INSTALL_APP_FIELD_BREAKERS ",;\""
// Characters that make a name more than one plain file name.
#define FILE_NAME_FORBIDDEN_CHARS "\\/:*?\"<>|"

// REGIONLIST holds one bit per region, regions 0 to 255.
constexpr DWORD REGION_LIST_BYTES = 32;
// Eight regions for each of the REGION_LIST_BYTES bytes; the two constants have to change
// together, or the loop over the regions would leave the array.
constexpr int REGION_COUNT = 256;
constexpr int REGION_LOW_FORMAT_LIMIT = 16;
constexpr DWORD COPY_CTY_DONE = 1;

// The header of a region INI, line by line: installed with the tag "TASKS", it adds the
// homologation file's [REGION] lines under the driver key and deletes the unsupported regions.
const LPCSTR kHomolHeader[] = {
    "[Version]", "Signature = $CHICAGO$", "DEVTYPE_YOR_INI_FILE = 1", "", "[FLAGS]", "CTY_PARMS = 1", "",
    "[TASKS]",   "AddReg = REGION",       "DelReg = UNSUPPORTED_REGIONS", "",
};
const LPCSTR kInstallAppHeader[] = {"[Version]", "Signature = $CHICAGO$", "DEVTYPE_YOR_INI_FILE = 1", "",
                                    "[InstallApp]"};

// Accepts CTY.DAT and refuses an empty name, the two dot names, and names such as a:b or a/b,
// which a cut at the last backslash would let through.
BOOL IsPlainFileName(const CString& csName)
{
    return !csName.IsEmpty() && csName.FindOneOf(FILE_NAME_FORBIDDEN_CHARS) < 0 && csName != "." && csName != "..";
}

// Appends a "HKR,REGION\<nnnn>" line for each region whose bit REGIONLIST leaves clear.
BOOL AppendUnsupportedRegions(const CString& csFile, BOOL bUnicode, const BYTE (&abRegions)[REGION_LIST_BYTES])
{
    // The encoding has to be the one the file was created with, or the appended lines would be
    // unreadable beside the earlier ones.
    CEncodedTextWriter file;
    if (!file.OpenToAppend(csFile, bUnicode)) {
        return FALSE;
    }
    for (int nRegion = 0; nRegion < REGION_COUNT; ++nRegion) {
        // Region n is bit n % 8 of byte n / 8, lowest bit first: region 10 is tested in byte 1
        // with the mask 4.
        if ((abRegions[nRegion / 8] & (1 << (nRegion % 8))) == 0) {
            CString csLine;
            csLine.Format(nRegion < REGION_LOW_FORMAT_LIMIT ? UNSUPPORTED_REGION_LOW_FORMAT
                                                            : UNSUPPORTED_REGION_HIGH_FORMAT,
                          nRegion);
            file.WriteLine(csLine);
        }
    }
    // The results of the single writes are not looked at; the result of Close decides for all of
    // them.
    return file.Close();
}

// Program and arguments of a setup value: split after the first ".EXE" (as written: upper case);
// both empty without one.
void SplitSetupValue(const CString& csValue, CString& csProgram, CString& csArguments)
{
    // Cleared first, so a value without the extension does not leave the caller with old text.
    csProgram.Empty();
    csArguments.Empty();
    const int nExe = csValue.Find(SETUP_PROGRAM_EXTENSION);
    if (nExe < 0) {
        return;
    }
    // "C:\PKG\APP.EXE /L" is cut behind the extension into "C:\PKG\APP.EXE" and "/L"; the trims
    // take the space between them.
    const int nEnd = nExe + (int)strlen(SETUP_PROGRAM_EXTENSION);
    csProgram = csValue.Left(nEnd);
    csArguments = csValue.Mid(nEnd);
    csProgram.Trim();
    csArguments.Trim();
}

// A plain substring search, so a longer switch that begins alike, such as -Silent, counts as a
// silent switch too.
BOOL HasSilentSwitch(const CString& csArguments)
{
    for (LPCSTR pszSwitch : {"-S", "-s", "/S", "/s"}) {
        if (csArguments.Find(pszSwitch) >= 0) {
            return TRUE;
        }
    }
    return FALSE;
}

} // namespace

// Takes csHomolFileName as the INI gives it, relative to the package, and on TRUE leaves a full
// path there: the package's own file, or for HOMOL_MODE_REGION_INI a generated INI in a work
// folder, which InstallMiscINIFiles installs and deletes. FALSE is also the answer for a device
// without such a file.
BOOL CINIFile::SetupHomolFile(_DEVICE_INI_INSTALL_DATA* pData)
{
    LOG_SCOPE("CINIFile::SetupHomolFile");
    BOOL bRetVal = FALSE;
    CString csINIFolder(m_szINIPath);
    csINIFolder.TrimRight('\\');
    CString csOldFile;
    if (pData->csHomolFileName.IsEmpty()) {
        _log.Detail("no homologation file");
    } else if (!JoinPackagePath(csINIFolder, "HOMOLFILE", pData->csHomolFileName, csOldFile)) {
        // An empty name makes InstallMiscINIFiles pass over the file.
        pData->csHomolFileName.Empty();
    } else if (pData->dwHomolMode != HOMOL_MODE_REGION_INI) {
        // In the other modes the file is used where it lies, and only its name becomes a full
        // path. InstallMiscINIFiles then acts on it only for HOMOL_MODE_COUNTRY_FILE.
        pData->csHomolFileName = csOldFile;
        bRetVal = TRUE;
    } else {
        CEncodedTextFile source;
        CString csFolder;
        if (!source.Read(csOldFile)) {
            _log.Failure("%s cannot be read, GetLastError() = %lu", csOldFile.GetString(), GetLastError());
        } else if (CreateDeviceWorkFolder(csFolder)) {
            const CString csNewFile = csFolder + "\\" + csOldFile.Mid(csOldFile.ReverseFind('\\') + 1);
            _log.Detail("csOldFile = %s, csNewFile = %s", csOldFile.GetString(), csNewFile.GetString());
            CEncodedTextWriter newFile;
            // The new file takes over the source's encoding because the source lines are copied
            // below as raw bytes; a different one would mix two encodings in one file.
            if (newFile.Create(csNewFile, source.IsUnicode())) {
                for (LPCSTR pszLine : kHomolHeader) {
                    newFile.WriteLine(pszLine);
                }
                for (int i = 0; i < source.GetLineCount(); ++i) {
                    newFile.WriteBytes(source.GetLineBytes(i));
                }
                newFile.WriteLine("");
                // This header has to stay the last line written here: AppendUnsupportedRegions
                // adds its lines at the end of the file, and they belong to this section.
                newFile.WriteLine(UNSUPPORTED_REGIONS_HEADER);
            }
            // Close is asked even when Create failed, so this one test covers creating and
            // writing, and a half-written file is deleted.
            if (!newFile.Close()) {
                _log.Failure("%s cannot be written, GetLastError() = %lu", csNewFile.GetString(), GetLastError());
                DeleteDeviceWorkFile(csNewFile);
            } else {
                pData->csHomolFileName = csNewFile;
                // The file counts as made from here on. If the region list is missing or cannot be
                // evaluated, the section of unsupported regions simply stays empty.
                bRetVal = TRUE;
                BYTE abRegions[REGION_LIST_BYTES];
                // Bytes the list does not give count as supported: a short list deletes nothing more.
                memset(abRegions, 0xFF, sizeof(abRegions));
                CInf inf;
                if (inf.Initialize(csNewFile, FALSE) &&
                    inf.GetAddRegData(REGION_SECTION, REGION_SUB_KEY, REGION_LIST_VALUE, abRegions, sizeof(abRegions))) {
                    // The INI is closed before the same file is opened again for appending.
                    inf.CloseInf();
                    if (!AppendUnsupportedRegions(csNewFile, source.IsUnicode(), abRegions)) {
                        _log.Failure("the unsupported regions cannot be added to %s, GetLastError() = %lu",
                                     csNewFile.GetString(), GetLastError());
                    }
                }
            }
        }
    }
    _log.Exit("CINIFile::SetupHomolFile : bRetVal = %d", bRetVal);
    return bRetVal;
}

// Writes the INI even when neither companion program is named, then with its header alone, and
// still returns TRUE. csInstallAppFile is set only on success, which is what InstallMiscINIFiles
// goes by.
BOOL CINIFile::SetupInstallAppFile(_DEVICE_INI_INSTALL_DATA* pData)
{
    LOG_SCOPE("CINIFile::SetupInstallAppFile");
    BOOL bRetVal = FALSE;
    CString csFolder;
    if (CreateDeviceWorkFolder(csFolder)) {
        const CString csFile = csFolder + "\\" + INSTALL_APP_FILE_NAME;
        // m_pSetupParms may be NULL, which counts as not silent.
        const BOOL bSilent = m_pSetupParms != NULL && (m_pSetupParms->dwMode & SILENT_MODE) != 0;
        CEncodedTextWriter file;
        if (file.Create(csFile, FALSE)) {
            for (LPCSTR pszLine : kInstallAppHeader) {
                file.WriteLine(pszLine);
            }
            const struct {
                const CString* pcsValue;
                LPCSTR pszFormat;
            } apps[] = {{&pData->csNWInstallSetupExe, INSTALL_APP_LINE_QZ},
                        {&pData->csOCPInstallSetupExe, INSTALL_APP_LINE_OCP}};
            for (const auto& app : apps) {
                if (app.pcsValue->IsEmpty()) {
                    continue;
                }
                CString csProgram;
                CString csArguments;
                SplitSetupValue(*app.pcsValue, csProgram, csArguments);
                if (bSilent && !HasSilentSwitch(csArguments)) {
                    // Arguments of "/L" become "/L -S"; empty ones become " -S", with the leading
                    // space kept in the line.
                    csArguments += SILENT_ARGUMENT;
                }
                // Checked after the split and the added switch, on the very texts that go into the
                // line. A refused program loses only its own line; the other one is still written.
                if (csProgram.FindOneOf(INSTALL_APP_FIELD_BREAKERS) >= 0 ||
                    csArguments.FindOneOf(INSTALL_APP_FIELD_BREAKERS) >= 0) {
                    _log.Failure("%s holds a comma, semicolon or double quote: no InstallApp line for it",
                                 app.pcsValue->GetString());
                    continue;
                }
                CString csLine;
                csLine.Format(app.pszFormat, csProgram.GetString(), csArguments.GetString());
                file.WriteLine(csLine);
            }
        }
        // As with the region INI, Close also reports a failed Create, and the name reaches pData
        // only for a complete file.
        if (file.Close()) {
            pData->csInstallAppFile = csFile;
            bRetVal = TRUE;
        } else {
            _log.Failure("%s cannot be written, GetLastError() = %lu", csFile.GetString(), GetLastError());
            DeleteDeviceWorkFile(csFile);
        }
    }
    _log.Exit("CINIFile::SetupInstallAppFile : bRetVal = %d", bRetVal);
    return bRetVal;
}

// Uses the names that SetupHomolFile and SetupInstallAppFile left in pData, so it has to run after
// them. The result says whether a reboot is needed, not whether the installs worked. The generated
// files are deleted but their names stay in pData, so it is meant for one run per preparation.
BOOL CINIFile::InstallMiscINIFiles(_DEVICE_INI_INSTALL_DATA* pData)
{
    LOG_SCOPE("CINIFile::InstallMiscINIFiles");
    Initialize(m_pSetupParms, pData->csDeviceID, 0, NULL);
    BOOL bRebootRequired = FALSE;
    DWORD dwReboot = 0;

    if (!pData->csHomolFileName.IsEmpty()) {
        _log.Detail("DeviceINIInstallData->csHomolFileName = %s", pData->csHomolFileName.GetString());
        if (pData->dwHomolMode == HOMOL_MODE_REGION_INI) {
            InstallSingleINIFile(pData->csHomolFileName, INI_TASKS_TAG, &dwReboot, TRUE, TRUE, 0);
            bRebootRequired |= dwReboot != 0;
            // Only the generated region INI is deleted. The country file of the other branch lies
            // in the package and stays.
            DeleteDeviceWorkFile(pData->csHomolFileName);
        } else if (pData->dwHomolMode == HOMOL_MODE_COUNTRY_FILE) {
            InstallCountryFile(pData->csHomolFileName);
        }
    }
    if (!pData->csInstallAppFile.IsEmpty()) {
        // Reset so that the answer of the first install is not taken for that of the second.
        dwReboot = 0;
        InstallSingleINIFile(pData->csInstallAppFile, INI_TASKS_TAG, &dwReboot, TRUE, TRUE, 0);
        bRebootRequired |= dwReboot != 0;
        DeleteDeviceWorkFile(pData->csInstallAppFile);
    }
    _log.Exit("CINIFile::InstallMiscINIFiles : bRebootRequired = %d", bRebootRequired);
    return bRebootRequired;
}

// The registry values are written only after a successful copy, so they do not announce a file
// that was not placed. FALSE can still mean that the file was copied and one of the values was not
// stored.
BOOL CINIFile::InstallCountryFile(const CString& csCountryFile)
{
    LOG_SCOPE("CINIFile::InstallCountryFile : csCountryFile = %s", csCountryFile.GetString());
    BOOL bRetVal = FALSE;
    const CString csName = csCountryFile.Mid(csCountryFile.ReverseFind('\\') + 1);
    char szSystem[MAX_PATH] = {};
    const UINT nSystem = GetSystemDirectoryA(szSystem, MAX_PATH);
    const CString csTarget = CString(szSystem) + "\\" + csName;
    if (!IsPlainFileName(csName)) {
        _log.Failure("the country file name %s is no plain file name: not copied", csName.GetString());
    } else if (nSystem == 0 || nSystem >= MAX_PATH || csTarget.GetLength() >= MAX_PATH) {
        _log.Failure("no system folder for %s: not copied", csName.GetString());
    } else {
        // The 64-bit driver reads the native system folder, not the 32-bit program's view of it.
        CRedirectionOff redirectionOff;
        // The last argument FALSE lets the copy replace a file of that name from an earlier
        // installation.
        bRetVal = CopyFileA(csCountryFile, csTarget, FALSE);
        if (!bRetVal) {
            _log.Failure("CopyFileA(%s, %s) : GetLastError() = %lu", csCountryFile.GetString(), csTarget.GetString(),
                         GetLastError());
        }
    }
    if (bRetVal) {
        const DWORD dwCopied = COPY_CTY_DONE;
        // The DWORD 1 is stored as four raw bytes, 01 00 00 00. A failure here does not keep the
        // second value from being tried.
        if (!SetDevRegSubKeyValue(DRIVER_REGION_SUB_KEY, DRIVER_COPY_CTY_VALUE, REG_BINARY,
                                  reinterpret_cast<const BYTE*>(&dwCopied), sizeof(dwCopied))) {
            _log.Failure("%s cannot be written under the sub-key %s of the driver key of %s", DRIVER_COPY_CTY_VALUE,
                         DRIVER_REGION_SUB_KEY, m_szDeviceID);
            bRetVal = FALSE;
        }
        // The text with its terminating zero, as a REG_SZ value must be stored.
        if (!SetDevRegValue(DRIVER_CTY_FILE_NAME_VALUE, REG_SZ, reinterpret_cast<const BYTE*>(csName.GetString()),
                            csName.GetLength() + 1)) {
            _log.Failure("%s cannot be written in the driver key of %s", DRIVER_CTY_FILE_NAME_VALUE, m_szDeviceID);
            bRetVal = FALSE;
        }
    }
    _log.Exit("CINIFile::InstallCountryFile : bRetVal = %d", bRetVal);
    return bRetVal;
}
