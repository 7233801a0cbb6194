// The services of setup INI files: section choice, the "Service" lines and the three passes. The
// class stays in this one file: its source name keeps it silent in the log.
#include "setupfile/services/INIService.h"

#include "device/inf/InfCodes.h"
#include "foundation/core/SystemClock.h"
#include "foundation/log/LogScope.h"
#include "foundation/services/CService.h"
#include "foundation/services/ServiceCodes.h"
#include "foundation/system/OSPlatform.h"
#include "setupfile/engine/EnginePlatform.h"

#include <cstring>

namespace {

// Carries out the service part of an INI file in one of three modes: remove what is already there,
// create and start, or stop and remove. The public passes differ only in the mode they hand to
// ProcessServiceSection, which finds the service sections and gives each to InstallService. That
// method reads line after line through ReadServiceLine and sends each complete record to the
// method for the mode. Failures are logged and not returned, so one bad service does not hold up
// the next. The removal pass has to run before the creating one, or it would find the new
// services.
const char kServiceKey[] = "Service";
// The same text as the key, but used as a section name: the shared section taken when the install
// section has none of its own.
const char kDefaultServiceSection[] = "Service";
const char kTasksSection[] = "TASKS";
constexpr DWORD kWaitAfterCreateMs = 1000;
constexpr DWORD kWaitAfterRemoveMs = 500;

// A trimmed field of digits only, at most nine of them (no overflow); FALSE for anything else.
BOOL ParseDecimal(CString csText, DWORD* pdwValue)
{
    // Works on its own copy, so the caller's text keeps its blanks. *pdwValue is written only on
    // success, which lets callers put a default there first.
    csText.Trim();
    const char* psz = csText.GetString();
    size_t nLength = strlen(psz);
    // Leading zeros count towards the nine digits. The largest result, 999999999, is well within a
    // DWORD, while ten digits might not be.
    if (nLength == 0 || nLength > 9) {
        return FALSE;
    }
    DWORD dwValue = 0;
    for (const char* p = psz; *p; ++p) {
        if (*p < '0' || *p > '9') {
            return FALSE;
        }
        // For "12" the value goes from 0 to 1 and then to 1 * 10 + 2 = 12. Signs and hexadecimal
        // prefixes never get this far.
        dwValue = dwValue * 10 + static_cast<DWORD>(*p - '0');
    }
    *pdwValue = dwValue;
    return TRUE;
}

BOOL IsBlank(const char* psz)
{
    CString cs(psz);
    cs.Trim();
    return cs.IsEmpty();
}

BOOL IsTriggerPlatform()
{
    // A range test with both ends included; it relies on the numeric order of the platform
    // constants, so a constant placed between these two would count as well.
    DWORD dwPlatform = GetEnginePlatform().pfnGetOSPlatform();
    return dwPlatform >= OS_WIN7_32 && dwPlatform <= OS_WIN81_32;
}

} // namespace

void CINIService::ProcessServicesPreInstall(LPCSTR pszINIFileName, LPCSTR pszInstallSection)
{
    LOG_SCOPE("CINIService::ProcessServicesPreInstall");
    ProcessServiceSection(pszINIFileName, pszInstallSection, INI_SERVICE_MODE_REMOVE_EXISTING);
}

void CINIService::ProcessServicesInstall(LPCSTR pszINIFileName, LPCSTR pszInstallSection)
{
    LOG_SCOPE("CINIService::ProcessServicesInstall");
    ProcessServiceSection(pszINIFileName, pszInstallSection, INI_SERVICE_MODE_CREATE_START);
}

void CINIService::ProcessServicesUninstall(LPCSTR pszINIFileName, LPCSTR pszInstallSection)
{
    LOG_SCOPE("CINIService::ProcessServicesUninstall");
    ProcessServiceSection(pszINIFileName, pszInstallSection, INI_SERVICE_MODE_STOP_REMOVE);
}

void CINIService::ProcessServiceSection(LPCSTR pszINIFileName, LPCSTR pszInstallSection, DWORD dwMode)
{
    LOG_SCOPE("CINIService::ProcessServiceSection : pszINIFileName = %s, pszInstallSection = %s",
              pszINIFileName ? pszINIFileName : "", pszInstallSection ? pszInstallSection : "");
    if (pszINIFileName == NULL || pszInstallSection == NULL) {
        return;
    }
    CInf inf;
    if (!inf.Initialize(pszINIFileName, TRUE)) {
        _log.Failure("CINIService::ProcessServiceSection : cannot open %s", pszINIFileName);
        return;
    }
    char szField[INF_FIELD_SIZE];
    // This first read only decides which way to go: a "Service" line in the install section names
    // the service sections itself, and the default sections are then not looked at.
    if (inf.GetLineFieldWhere(pszInstallSection, kServiceKey, 0, szField, 1, 0)) {
        for (DWORD dwLine = 0; inf.GetLineFieldWhere(pszInstallSection, kServiceKey, 0, szField, 1, dwLine); ++dwLine) {
            // A line may name several sections: "Service = A, B" runs A and then B. InstallService
            // gets szField itself as the section name, which works because the next read
            // overwrites it only after that call has returned.
            for (DWORD dwField = 1;
                 inf.GetLineFieldWhere(pszInstallSection, kServiceKey, 0, szField, dwField, dwLine); ++dwField) {
                InstallService(&inf, szField, dwMode);
            }
        }
    } else {
        CString csSection = kDefaultServiceSection;
        // For an install section X, the section X.Service is taken if it has a "Service" line,
        // otherwise the shared one. TASKS goes straight to the shared section.
        if (lstrcmpiA(pszInstallSection, kTasksSection) != 0) {
            CString csOwn = CString(pszInstallSection) + "." + kServiceKey;
            if (inf.GetLineFieldWhere(csOwn, kServiceKey, 0, szField, 1, 0)) {
                csSection = csOwn;
            }
        }
        InstallService(&inf, csSection, dwMode);
    }
    inf.CloseInf();
}

BOOL CINIService::ReadServiceLine(CInf* pInf, LPCSTR pszServiceSection, DWORD dwLine, _SERVICE_INI_DATA* pData,
                                  BOOL* pbEnd)
{
    LOG_SCOPE("CINIService::ReadServiceLine : dwLine = %lu", dwLine);
    char szField[INF_FIELD_SIZE];
    *pbEnd = FALSE;
    // An empty name ends the whole section just as a missing line does, so lines below it are not
    // read.
    if (!pInf->GetLineFieldWhere(pszServiceSection, kServiceKey, 0, szField, 1, dwLine) || szField[0] == '\0') {
        *pbEnd = TRUE;
        return FALSE;
    }
    *pData = _SERVICE_INI_DATA();
    pData->csServiceName = szField;
    _log.Detail("csServiceName = %s", pData->csServiceName.GetString());
    // A second buffer is needed because szField still holds the display name when the file name is
    // read.
    char szFileName[INF_FIELD_SIZE];
    if (!pInf->GetLineFieldWhere(pszServiceSection, kServiceKey, 0, szField, 2, dwLine) ||
        !pInf->GetLineFieldWhere(pszServiceSection, kServiceKey, 0, szFileName, 3, dwLine)) {
        // Returned with *pbEnd still FALSE, which tells InstallService to skip this line and go on
        // with the next.
        return FALSE;
    }
    pData->csServiceDisplayName = szField;
    pData->csServiceFileName = szFileName;
    _log.Detail("csServiceDisplayName = %s", pData->csServiceDisplayName.GetString());
    _log.Detail("csServiceFileName = %s", pData->csServiceFileName.GetString());
    if (pInf->GetLineFieldWhere(pszServiceSection, kServiceKey, 0, szField, 4, dwLine) && !IsBlank(szField)) {
        pData->csServiceDescription = szField;
        pData->csServiceDescription.Trim();
        _log.Detail("csServiceDescription = %s", pData->csServiceDescription.GetString());
    }
    // Only the service control manager's own start types are taken: other text must not turn into
    // 0, the boot start.
    pData->dwServiceStartType = SERVICE_AUTO_START;
    // A missing or blank field keeps the automatic start. "3" is taken as it is, while "1" or
    // "auto" rejects the whole line instead of falling back to the default.
    if (pInf->GetLineFieldWhere(pszServiceSection, kServiceKey, 0, szField, 5, dwLine) && !IsBlank(szField)) {
        DWORD dwStartType = 0;
        if (!ParseDecimal(szField, &dwStartType) || dwStartType < SERVICE_AUTO_START || dwStartType > SERVICE_DISABLED) {
            return FALSE;
        }
        pData->dwServiceStartType = dwStartType;
    }
    _log.Detail("dwServiceStartType = %lu", pData->dwServiceStartType);
    pData->dwServiceFlags = 0;
    if (pInf->GetLineFieldWhere(pszServiceSection, kServiceKey, 0, szField, 6, dwLine)) {
        // The result can be ignored: text that is not a number leaves the 0 set above.
        ParseDecimal(szField, &pData->dwServiceFlags);
        _log.Detail("dwServiceFlags = %lu", pData->dwServiceFlags);
    }
    // On platforms outside the range, fields 7 and 8 are not read and the record keeps its
    // defaults for them. The class GUID is read only when there is a hardware ID field.
    if (IsTriggerPlatform() && pInf->GetLineFieldWhere(pszServiceSection, kServiceKey, 0, szField, 7, dwLine)) {
        pData->szHWID = szField;
        _log.Detail("ServiceTriggerINIDate.szHWID = %s", pData->szHWID.GetString());
        if (pInf->GetLineFieldWhere(pszServiceSection, kServiceKey, 0, szField, 8, dwLine)) {
            pData->szGuidClass = szField;
            pData->szGuidClass.Remove('{');
            pData->szGuidClass.Remove('}');
            _log.Detail("ServiceTriggerINIDate.szGuidClass = %s", pData->szGuidClass.GetString());
        }
    }
    return TRUE;
}

void CINIService::InstallService(CInf* pInf, LPCSTR pszServiceSection, DWORD dwMode)
{
    LOG_SCOPE("CINIService::InstallService : pszServiceSection = %s", pszServiceSection);
    // One record serves all lines; ReadServiceLine resets it once a line has a name, so optional
    // fields do not carry over from the line before.
    _SERVICE_INI_DATA data;
    // The loop has no limit of its own and ends only when ReadServiceLine sets bEnd.
    for (DWORD dwLine = 0;; ++dwLine) {
        BOOL bEnd = FALSE;
        if (!ReadServiceLine(pInf, pszServiceSection, dwLine, &data, &bEnd)) {
            if (bEnd) {
                break;
            }
            continue;
        }
        // The modes are compared as whole values, not as bits: 1 and 2 combined would be 3, which
        // matches no case, and the lines would be read without effect.
        switch (dwMode) {
        case INI_SERVICE_MODE_STOP_REMOVE:
            StopRemoveService(&data);
            break;
        case INI_SERVICE_MODE_REMOVE_EXISTING:
            RemoveExistingService(&data);
            break;
        case INI_SERVICE_MODE_CREATE_START:
            CreateStartService(&data);
            break;
        default:
            break;
        }
    }
    _log.Exit("ProcessServiceSection::InstallService");
}

void CINIService::CreateStartService(_SERVICE_INI_DATA* pData)
{
    LOG_SCOPE("CINIService::CreateStartService : %s", pData->csServiceName.GetString());
    CService service;
    if (!service.CreateAService(*pData)) {
        _log.Failure("CreateAService Error : GetLastError() = %lu", GetLastError());
        return;
    }
    // Waits only after a successful creation, so each service created adds a second to the
    // install.
    ClockSleep(kWaitAfterCreateMs);
    if (service.StartAService(pData->csServiceName)) {
        // A failed first start is tried once more at once; only a second failure is logged, with
        // the error code left after that attempt.
        _log.Detail("Success");
    } else if (!service.StartAService(pData->csServiceName)) {
        _log.Failure("StartAService Error : GetLastError() = %lu", GetLastError());
    }
}

void CINIService::StopRemoveService(_SERVICE_INI_DATA* pData)
{
    LOG_SCOPE("CINIService::StopRemoveService : %s", pData->csServiceName.GetString());
    CService service;
    // Goes by the service name alone, unlike RemoveExistingService. TRUE asks for the service to
    // be deleted as well as stopped.
    if (service.StopAService(pData->csServiceName, TRUE)) {
        _log.Detail("Success");
    } else {
        _log.Failure("StopAService Error : GetLastError() = %lu", GetLastError());
    }
}

void CINIService::RemoveExistingService(_SERVICE_INI_DATA* pData)
{
    LOG_SCOPE("CINIService::RemoveExistingService : %s", pData->csServiceName.GetString());
    CService service;
    _SERVICE_INI_DATA found;
    // A program path is also looked for as this program registers it, quoted when it has a blank.
    CString csQuoted = QuoteServiceImagePath(pData->csServiceFileName);
    // The searches stop at the first hit, so a match by name wins over one by display name or
    // path. The quoted path is tried only if quoting changed it, which saves a second identical
    // search.
    BOOL bFound = service.LocateAService(pData->csServiceName, LOCATE_SERVICE_BY_NAME, found) ||
                  service.LocateAService(pData->csServiceDisplayName, LOCATE_SERVICE_BY_DISPLAY_NAME, found) ||
                  service.LocateAService(pData->csServiceFileName, LOCATE_SERVICE_BY_IMAGE_PATH, found) ||
                  (csQuoted.Compare(pData->csServiceFileName) != 0 &&
                   service.LocateAService(csQuoted, LOCATE_SERVICE_BY_IMAGE_PATH, found));
    if (bFound) {
        // Uses the name from the found record: a match by display name or path may be registered
        // under another name than the INI line gives. The wait follows whether or not the removal
        // succeeded.
        service.StopAService(found.csServiceName, TRUE);
        ClockSleep(kWaitAfterRemoveMs);
    }
}
