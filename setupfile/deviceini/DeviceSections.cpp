// The [DEVICE<n>] sections of a package's setup INI files: the renumbered copy that numbers the
// sections headed "[DEVICE]", the device IDs the copy names, and one device's install data.
#include "setupfile/facade/CINIFile.h"

#include "foundation/files/EncodedText.h"
#include "foundation/files/HeldFileWrites.h"
#include "foundation/files/PathText.h"
#include "foundation/log/LogScope.h"
#include "foundation/registry/CRegistryKey.h"
#include "foundation/registry/RegistryViews.h"
#include "setupfile/deviceini/DeviceWorkFiles.h"

namespace {

#define DEVICE_SECTION_STEM "DEVICE"
#define DEVICE_SECTION_FORMAT "%s%d"
#define DEVICE_HEADER_PLAIN "[DEVICE]"
#define DEVICE_HEADER_FORMAT "[%s%d]"
#define DRIVER_SECTION_STEM "DRIVER"
#define KEY_DEVICEID "DEVICEID"
#define KEY_INSTALL_PATH "INSTALL_PATH"
#define KEY_QZ_SETUP "QZ_SETUP"
#define KEY_OCP_SETUP "OCP_SETUP"
#define KEY_FRIENDLY_NAME "FRIENDLY_NAME"
#define KEY_CABFILE "CABFILE"
#define KEY_HOMOLFILE "HOMOLFILE"
#define SETUP_PROGRAM_EXTENSION ".EXE"
#define CURRENT_VERSION_KEY "Software\\Microsoft\\Windows\\CurrentVersion"
#define PROGRAM_FILES_DIR_VALUE "ProgramFilesDir"

// A value of these sections holds up to 999 characters.
constexpr DWORD DEVICE_VALUE_SIZE = 1000;

// SectionName(0) is DEVICE0, the name FixINIFileWA1 puts in brackets for the first section. Both
// formats have to stay in step, or the sections would not be found.
CString SectionName(int n)
{
    CString csSection;
    csSection.Format(DEVICE_SECTION_FORMAT, DEVICE_SECTION_STEM, n);
    return csSection;
}

// The key's value; FALSE when the section lacks it (or it is too long, which counts the same).
BOOL ReadValue(LPCSTR pszINIFile, LPCSTR pszSection, LPCSTR pszKey, CString& csValue)
{
    char szValue[DEVICE_VALUE_SIZE] = {};
    if (!KINIFile::GetSectionKeyValue(pszINIFile, pszSection, pszKey, szValue, sizeof(szValue))) {
        return FALSE;
    }
    // Set only on success: after FALSE, csValue still holds what an earlier read left, so callers
    // use it only behind a TRUE.
    csValue = szValue;
    return TRUE;
}

// The Program Files folder of the program's own registry view (the 32-bit one on 64-bit Windows).
BOOL ReadProgramFilesFolder(CString& csFolder)
{
    CRegistryKey key(HKEY_LOCAL_MACHINE, GetProgramOwnView());
    // An empty folder counts as a failure, since a destination joined to it would have no root.
    return key.ReadBoundedString(CURRENT_VERSION_KEY, PROGRAM_FILES_DIR_VALUE, MAX_PATH + 1, csFolder) &&
           !csFolder.IsEmpty();
}

// A decimal number of 32 bits, nothing else.
BOOL ParseMode(const CString& csText, DWORD& dwMode)
{
    // Digits only, so signs and blanks, which _strtoui64 would accept, are refused. Ten characters
    // are enough for 4294967295; a larger number of ten digits, such as 9999999999, gets past this
    // test and is stopped by the range check below.
    if (csText.IsEmpty() || csText.GetLength() > 10 || csText.SpanIncluding("0123456789") != csText) {
        return FALSE;
    }
    const unsigned long long ullMode = _strtoui64(csText, NULL, 10);
    if (ullMode > 0xFFFFFFFFull) {
        return FALSE;
    }
    dwMode = static_cast<DWORD>(ullMode);
    return TRUE;
}

// The program part of a setup value (up to and including ".EXE", the whole value without it), the
// part that must stay inside the package.
CString ProgramPart(const CString& csValue)
{
    // "\QZ\SETUP.EXE -S" gives "\QZ\SETUP.EXE". The search is for upper case, as in the later
    // split of the same value into program and arguments.
    const int nExe = csValue.Find(SETUP_PROGRAM_EXTENSION);
    return nExe < 0 ? csValue : csValue.Left(nExe + (int)strlen(SETUP_PROGRAM_EXTENSION));
}

} // namespace

// On TRUE, csINIFileName names a copy in a work folder, and the caller has to delete it with
// DeleteDeviceWorkFile. On FALSE the name is unchanged and no copy is left for the caller to
// handle. Plain device headers are numbered from 0 in the order they appear.
BOOL CINIFile::FixINIFileWA1(CString& csINIFileName)
{
    LOG_SCOPE("CINIFile::FixINIFileWA1 : pcsINIFileName = %s", csINIFileName.GetString());
    BOOL bRetVal = FALSE;
    CEncodedTextFile source;
    CString csFolder;
    const CString csName = csINIFileName.Mid(csINIFileName.ReverseFind('\\') + 1);
    if (!source.Read(csINIFileName)) {
        _log.Failure("%s cannot be read, GetLastError() = %lu", csINIFileName.GetString(), GetLastError());
    } else if (CreateDeviceWorkFolder(csFolder)) {
        const CString csCopy = csFolder + "\\" + csName;
        CEncodedTextWriter copy;
        if (copy.Create(csCopy, source.IsUnicode())) {
            int nDevice = 0;
            for (int i = 0; i < source.GetLineCount(); ++i) {
                CString csTest = source.GetLineText(i);
                csTest.Trim();
                csTest.MakeUpper();
                // Compared as a prefix, trimmed and in upper case: "[Device] ; first" is
                // renumbered too and loses the rest of its line. "[DEVICE1]" does not match,
                // because the bracket has to follow the word directly.
                if (csTest.Left((int)strlen(DEVICE_HEADER_PLAIN)) == DEVICE_HEADER_PLAIN) {
                    CString csHeader;
                    csHeader.Format(DEVICE_HEADER_FORMAT, DEVICE_SECTION_STEM, nDevice++);
                    copy.WriteLine(csHeader);
                } else {
                    // The other lines are copied as bytes, so their text and encoding stay exactly
                    // as in the source.
                    copy.WriteBytes(source.GetLineBytes(i));
                }
            }
        }
        if (copy.Close()) {
            _log.Detail("pcsINIFileName = %s", csCopy.GetString());
            csINIFileName = csCopy;
            bRetVal = TRUE;
        } else {
            _log.Failure("%s cannot be written, GetLastError() = %lu", csCopy.GetString(), GetLastError());
            DeleteDeviceWorkFile(csCopy);
            // The file is deleted before its folder, which has to be empty to be removed.
            HeldRemoveFolder(csFolder);
        }
    }
    _log.Exit("CINIFile::FixINIFileWA1 : bRetVal = %d", bRetVal);
    return bRetVal;
}

// Goes through the INI files in order and stops at the first that names a device ID; later files
// are not looked at. The IDs are added to the caller's list in upper case. On TRUE, pcsINIFileName
// names the renumbered copy, which GetDeviceSpecificInstallInfo expects and deletes.
BOOL CINIFile::GetDefinedDeviceIDS(CStringList* pDeviceIDs, CString* pcsINIFileName)
{
    LOG_SCOPE("CINIFile::GetDefinedDeviceIDS");
    BOOL bRetVal = FALSE;
    CStringList files;
    GetINIFileSet(m_szINIPath, files);
    for (POSITION pos = files.GetHeadPosition(); pos != NULL && !bRetVal;) {
        CString csCopy = files.GetNext(pos);
        if (!FixINIFileWA1(csCopy)) {
            continue;
        }
        CString csDeviceID;
        // The sections are read from number 0 up to the first one without the key. A key that is
        // present but empty is skipped and does not end the search.
        for (int n = 0; n < (int)INI_LIST_LIMIT && ReadValue(csCopy, SectionName(n), KEY_DEVICEID, csDeviceID); ++n) {
            if (csDeviceID.IsEmpty()) {
                continue;
            }
            // The count includes entries the caller's list held before the call.
            if ((DWORD)pDeviceIDs->GetCount() >= INI_LIST_LIMIT) {
                _log.Failure("more than %lu device IDs: %s and the later ones are left out", INI_LIST_LIMIT,
                             csDeviceID.GetString());
                break;
            }
            csDeviceID.MakeUpper();
            pDeviceIDs->AddTail(csDeviceID);
            bRetVal = TRUE;
        }
        if (bRetVal) {
            *pcsINIFileName = csCopy;
            _log.Detail("pcsINIFileName = %s", csCopy.GetString());
        } else {
            // A copy that named no device is of no use to the caller, so it is removed before the
            // next file is tried.
            DeleteDeviceWorkFile(csCopy);
        }
    }
    _log.Exit("CINIFile::GetDefinedDeviceIDS : bRetVal = %d", bRetVal);
    return bRetVal;
}

// TRUE says only that a section matched the device; single values may still be missing from pData.
// The INI passed in has to be a work copy, because it is deleted at the end whether or not a
// section matched. Another device therefore needs a new copy.
BOOL CINIFile::GetDeviceSpecificInstallInfo(CString& csINIFileName, CString& csDeviceID, SETUP_PARMS* pSetupParms,
                                            _DEVICE_INI_INSTALL_DATA* pData)
{
    LOG_SCOPE("CINIFile::GetDeviceSpecificInstallInfo");
    _log.Detail("csINIFileName = %s, csDeviceID = %s", csINIFileName.GetString(), csDeviceID.GetString());
    // Stored before the generated files are made: SetupInstallAppFile looks here for the silent
    // mode.
    m_pSetupParms = pSetupParms;
    CString csFolder(m_szINIPath);
    csFolder.TrimRight('\\');
    const CString& csINI = csINIFileName;

    // An empty ID would be contained in every value.
    CString csSection;
    BOOL bRetVal = FALSE;
    CString csValue;
    for (int n = 0; !csDeviceID.IsEmpty() && n < (int)INI_LIST_LIMIT; ++n) {
        if (!ReadValue(csINI, SectionName(n), KEY_DEVICEID, csValue)) {
            break;
        }
        // Either ID may contain the other: a section for PCI\VEN_1234 matches the device
        // PCI\VEN_1234&DEV_5678, and the reverse holds too. The lowest section number that matches
        // wins, so a more specific section has to come before a general one.
        if (!csValue.IsEmpty() && (csValue.Find(csDeviceID) >= 0 || csDeviceID.Find(csValue) >= 0)) {
            csSection = SectionName(n);
            bRetVal = TRUE;
            break;
        }
    }

    if (bRetVal) {
        pData->csDeviceID = csDeviceID;
        CString csOSSection;
        SetupOSTag(DRIVER_SECTION_STEM, "_", &csOSSection);
        CString csPath;

        // The device's own section goes before the driver section. A value found there ends the
        // search even if JoinPackagePath then refuses it; the path is left unset in that case.
        if ((ReadValue(csINI, csSection, KEY_INSTALL_PATH, csValue) ||
             ReadValue(csINI, csOSSection, KEY_INSTALL_PATH, csValue)) &&
            JoinPackagePath(csFolder, KEY_INSTALL_PATH, csValue, csPath)) {
            pData->csDeviceInstallPath = csPath;
        }
        _log.Detail("pDeviceINIInstallData->csDeviceInstallPath = %s", pData->csDeviceInstallPath.GetString());

        // The two setup values carry their arguments after the program.
        if (ReadValue(csINI, csOSSection, KEY_QZ_SETUP, csValue) &&
            JoinPackagePath(csFolder, KEY_QZ_SETUP, ProgramPart(csValue), csPath)) {
            // The path check covers the program alone, but the whole value is kept. With the
            // folder C:\PKG, "\QZ\SETUP.EXE -S" becomes "C:\PKG\QZ\SETUP.EXE -S"; its leading
            // backslash is dropped so that it is not doubled.
            pData->csNWInstallSetupExe = csFolder + "\\" + csValue.Mid(csValue[0] == '\\' ? 1 : 0);
            _log.Detail("pDeviceINIInstallData->csQZInstallSetupExe = %s", pData->csNWInstallSetupExe.GetString());
        }
        if (ReadValue(csINI, csOSSection, KEY_OCP_SETUP, csValue) &&
            JoinPackagePath(csFolder, KEY_OCP_SETUP, ProgramPart(csValue), csPath)) {
            pData->csOCPInstallSetupExe = csFolder + "\\" + csValue.Mid(csValue[0] == '\\' ? 1 : 0);
            _log.Detail("pDeviceINIInstallData->csOCPInstallSetupExe = %s", pData->csOCPInstallSetupExe.GetString());
        }
        if (ReadValue(csINI, csOSSection, KEY_FRIENDLY_NAME, csValue)) {
            pData->csInstallFriendlyName = csValue;
            _log.Detail("pDeviceINIInstallData->csInstallFriendlyName = %s", csValue.GetString());
        }

        CString csOSKey;
        SetupOSTag(KEY_CABFILE, ".", &csOSKey);
        // The key with the system's tag goes before the plain one. A value without a comma names
        // no destination and is ignored.
        if ((ReadValue(csINI, csSection, csOSKey, csValue) || ReadValue(csINI, csSection, KEY_CABFILE, csValue)) &&
            csValue.Find(',') >= 0) {
            CString csCab = csValue.Left(csValue.Find(','));
            CString csDest = csValue.Mid(csValue.Find(',') + 1);
            csCab.Trim();
            csDest.Trim();
            csDest.TrimRight('\\');
            CString csProgramFiles;
            CString csCabPath;
            CString csDestPath;
            if (!ReadProgramFilesFolder(csProgramFiles)) {
                _log.Failure("%s of HKLM\\%s cannot be read: the cabinet %s is left out", PROGRAM_FILES_DIR_VALUE,
                             CURRENT_VERSION_KEY, csCab.GetString());
            } else if (JoinPackagePath(csFolder, KEY_CABFILE, csCab, csCabPath) &&
                       JoinPackagePath(csProgramFiles.TrimRight('\\'), KEY_CABFILE, csDest, csDestPath)) {
                pData->csCabFileName = csCabPath;
                pData->csCabFileDestPath = csDestPath + "\\";
            }
            _log.Detail("pDeviceINIInstallData->csCabFileName = %s", pData->csCabFileName.GetString());
            _log.Detail("pDeviceINIInstallData->csCabFileDestPath = %s", pData->csCabFileDestPath.GetString());
        }

        SetupOSTag(KEY_HOMOLFILE, ".", &csOSKey);
        if (ReadValue(csINI, csSection, csOSKey, csValue) || ReadValue(csINI, csSection, KEY_HOMOLFILE, csValue)) {
            const int nComma = csValue.Find(',');
            CString csName = nComma < 0 ? csValue : csValue.Left(nComma);
            // A name alone means mode 0. "CTY.INI, 2" gives CTY.INI and mode 2, while "CTY.INI,"
            // has an empty mode, which ParseMode refuses.
            CString csMode = nComma < 0 ? CString("0") : csValue.Mid(nComma + 1);
            csName.Trim();
            csMode.Trim();
            DWORD dwMode = 0;
            if (ParseMode(csMode, dwMode)) {
                // Still the name as written in the INI; SetupHomolFile below checks it and makes
                // it a full path.
                pData->csHomolFileName = csName;
                pData->dwHomolMode = dwMode;
            } else {
                _log.Failure("%s = %s has no mode number after its comma: the file is left out", KEY_HOMOLFILE,
                             csValue.GetString());
            }
            _log.Detail("pDeviceINIInstallData->csHomolFileName = %s", pData->csHomolFileName.GetString());
        }

        // A tagged key in the device's section replaces the path found above. The first spelling
        // present ends the loop even if its path is refused, and then the earlier path stays.
        for (LPCSTR pszSeparator : {"_", "."}) {
            SetupOSTag(KEY_INSTALL_PATH, pszSeparator, &csOSKey);
            if (ReadValue(csINI, csSection, csOSKey, csValue)) {
                if (JoinPackagePath(csFolder, csOSKey, csValue, csPath)) {
                    pData->csDeviceInstallPath = csPath;
                    _log.Detail("pDeviceINIInstallData->csDeviceInstallPath = %s", csPath.GetString());
                }
                break;
            }
        }

        // Both calls come after the fields they read have been filled. Their results are not used:
        // a device whose files could not be generated still counts as found.
        SetupHomolFile(pData);
        SetupInstallAppFile(pData);
    }

    DeleteDeviceWorkFile(csINIFileName);
    _log.Exit("CINIFile::GetDeviceSpecificInstallInfo : bRetVal = %d", bRetVal);
    return bRetVal;
}
