// Creating a service with its description and device-interface start trigger, and reading the
// trigger's interface class from its text form.
#include "foundation/services/CService.h"

#include "foundation/core/CAnsiToWide.h"
#include "foundation/log/LogScope.h"
#include "foundation/core/Conversions.h"
#include "foundation/services/ServiceApiLibrary.h"
#include "foundation/services/ServiceCodes.h"
#include "foundation/services/ServiceTriggerInfo.h"

namespace {

// Registers a new service and then adds its optional extras through the handle that the creation
// returned. DoCreateAService opens the manager, creates the service and only then calls
// SetDescription and SetStartTrigger, because both change an existing service. Those two log their
// failures but return nothing, so the creation still counts as done. ConvertCStringToGUID supplies
// the trigger's interface class, and QuoteServiceImagePath prepares the path before it is
// registered. Text is held in wide-character objects that have to live until the call that points
// into them has returned.
void SetDescription(const SERVICE_API& api, SC_HANDLE hService, const CString& csDescription,
                    CLogScope& log)
{
    CAnsiToWide description(csDescription);
    SERVICE_DESCRIPTIONW info = {};
    info.lpDescription = const_cast<LPWSTR>(description.Get());
    if (!api.pfnChangeServiceConfig2(hService, SERVICE_CONFIG_DESCRIPTION, &info))
        log.Failure("ChangeServiceConfig2(SERVICE_CONFIG_DESCRIPTION) failed : GetLastError() = %d",
                    (int)GetLastError());
}

// One trigger: start the service when a device interface of the class arrives whose device
// carries the identifier.
void SetStartTrigger(CService& service, const SERVICE_API& api, SC_HANDLE hService,
                     const _SERVICE_INI_DATA& trigger, CLogScope& log)
{
    GUID guidClass = {};
    // A class text that does not parse leaves the service in place without a trigger.
    if (!service.ConvertCStringToGUID(trigger.szGuidClass, &guidClass)) {
        log.Failure("ChangeServiceConfig2(SERVICE_CONFIG_TRIGGER_INFO) failed : szGuidClass = %s",
                    trigger.szGuidClass.GetString());
        return;
    }
    CAnsiToWide hwid(trigger.szHWID);
    svctrigger::SPECIFIC_DATA_ITEM item = {};
    item.dwDataType = SERVICE_TRIGGER_DATA_TYPE_STRING;
    // The size is in bytes and includes the terminator: an identifier of 5 characters gives 2 * (5
    // + 1) = 12.
    item.cbData = static_cast<DWORD>(sizeof(WCHAR) * (hwid.GetLength() + 1));
    item.pData = reinterpret_cast<PBYTE>(const_cast<LPWSTR>(hwid.Get()));
    svctrigger::TRIGGER triggerRecord = {};
    triggerRecord.dwTriggerType = SERVICE_TRIGGER_TYPE_DEVICE_INTERFACE_ARRIVAL;
    triggerRecord.dwAction = svctrigger::ACTION_SERVICE_START;
    triggerRecord.pTriggerSubtype = &guidClass;
    triggerRecord.cDataItems = 1;
    triggerRecord.pDataItems = &item;
    // The records form a chain of pointers, from info to triggerRecord and on to guidClass and
    // item, whose data lies in hwid. All of them are locals, so they must stay in scope until the
    // call below has returned.
    svctrigger::TRIGGER_INFO info = {};
    info.cTriggers = 1;
    info.pTriggers = &triggerRecord;
    if (api.pfnChangeServiceConfig2(hService, SERVICE_CONFIG_TRIGGER_INFO, &info))
        log.Detail("ChangeServiceConfig2(SERVICE_CONFIG_TRIGGER_INFO) SUCCESS");
    else
        log.Failure("ChangeServiceConfig2(SERVICE_CONFIG_TRIGGER_INFO) failed : GetLastError() = %d",
                    (int)GetLastError());
}

// TRUE as soon as the service exists, whatever becomes of its description and trigger. Each
// failure up to the creation itself answers FALSE.
BOOL DoCreateAService(CService& service, const _SERVICE_INI_DATA& serviceData, CLogScope& log)
{
    const SERVICE_API* pApi = GetServiceApi(SERVICE_API_FOR_CREATE, &log);
    if (pApi == NULL)
        return FALSE;
    const SERVICE_API& api = *pApi;
    CAnsiToWide serviceName(serviceData.csServiceName);
    CAnsiToWide displayName(serviceData.csServiceDisplayName);
    CString csImagePath = QuoteServiceImagePath(serviceData.csServiceFileName);
    CAnsiToWide imagePath(csImagePath);
    if (csImagePath != serviceData.csServiceFileName)
        log.Detail("csServiceFileName = %s", csImagePath.GetString());

    CServiceHandle hManager(api.pfnCloseServiceHandle);
    CServiceHandle hService(api.pfnCloseServiceHandle);
    // Asks for no more than the rights to connect and to create a service.
    hManager.Reset(api.pfnOpenSCManager(NULL, NULL, SC_MANAGER_CONNECT | SC_MANAGER_CREATE_SERVICE));
    if (!hManager.IsOpen()) {
        log.Failure("ERROR: OpenSCManager() : GetLastError() = %d", (int)GetLastError());
        return FALSE;
    }
    // Without a display name the service shows its key name.
    LPCWSTR pszDisplayName = displayName.GetLength() > 0 ? displayName.Get() : NULL;
    // The empty string means no dependencies, and the NULL account after it means LocalSystem. The
    // full access asked for here also covers the configuration changes made through this handle
    // below.
    hService.Reset(api.pfnCreateService(hManager.Get(), serviceName, pszDisplayName, SERVICE_ALL_ACCESS,
                                        SERVICE_WIN32_OWN_PROCESS, serviceData.dwServiceStartType,
                                        SERVICE_ERROR_NORMAL, imagePath, NULL, NULL, L"", NULL, NULL));
    if (!hService.IsOpen()) {
        log.Failure("Failed CreateService : GetLastError() = %d", (int)GetLastError());
        return FALSE;
    }
    if (!serviceData.csServiceDescription.IsEmpty())
        SetDescription(api, hService.Get(), serviceData.csServiceDescription, log);
    // The trigger needs both parts, the device identifier and the interface class; with only one
    // of them none is set.
    if (!serviceData.szHWID.IsEmpty() && !serviceData.szGuidClass.IsEmpty())
        SetStartTrigger(service, api, hService.Get(), serviceData, log);
    return TRUE;
}

} // namespace

CString QuoteServiceImagePath(LPCSTR pszImagePath)
{
    // NULL becomes an empty path. An empty path holds no blank, so the test below never reaches
    // GetAt(0) for it.
    CString csPath(pszImagePath != NULL ? pszImagePath : "");
    // Unquoted, "C:\Program Files\x\svc.exe" would let the system try "C:\Program.exe" first.
    if (csPath.Find(' ') >= 0 && csPath.GetAt(0) != '"')
        csPath = "\"" + csPath + "\"";
    return csPath;
}

BOOL CService::CreateAService(const _SERVICE_INI_DATA& serviceData)
{
    LOG_SCOPE("CService::CreateAService : csServiceName = %s, csServiceFileName = %s",
              serviceData.csServiceName.GetString(), serviceData.csServiceFileName.GetString());
    BOOL bRetVal = DoCreateAService(*this, serviceData, _log);
    _log.Exit("CService::CreateAService : bRetVal = %d", bRetVal);
    return bRetVal;
}

// Counts the fields first and converts only when the number is right, so a wrong count leaves the
// zeroed GUID and no half-filled one. A NULL target is refused before anything is written.
BOOL CService::ConvertCStringToGUID(LPCSTR szGuidClass, GUID* pguidClass)
{
    LOG_SCOPE("CService::ConvertCStringToGUID : szGuidClass = %s", szGuidClass != NULL ? szGuidClass : "");
    if (pguidClass == NULL)
        return FALSE;
    *pguidClass = GUID();
    CString csText(szGuidClass != NULL ? szGuidClass : "");
    // Fields are one more than commas: ten commas give eleven fields, and an empty text counts as
    // one field and is refused.
    int nFields = 1;
    for (int i = 0; i < csText.GetLength(); ++i)
        if (csText.GetAt(i) == ',')
            nFields++;
    // A class text of any other shape names no interface class; a trigger built from a guessed
    // GUID would wait for the wrong devices.
    if (nFields != SERVICE_GUID_TEXT_FIELDS) {
        _log.Failure("szGuidClass has %d fields instead of %d", nFields, SERVICE_GUID_TEXT_FIELDS);
        _log.Exit("CService::ConvertCStringToGUID : bRetVal = 0");
        return FALSE;
    }
    DWORD adwFields[SERVICE_GUID_TEXT_FIELDS] = {};
    int iStart = 0;
    for (int n = 0; n < SERVICE_GUID_TEXT_FIELDS; ++n) {
        // The count was checked above, so Find misses only on the last field, which then takes the
        // rest of the text. iStart falls back to 0 after that, but the loop has ended.
        int iComma = csText.Find(',', iStart);
        CString csField = iComma >= 0 ? csText.Mid(iStart, iComma - iStart) : csText.Mid(iStart);
        // Blanks around the commas are allowed: "1, 2" reads like "1,2".
        csField.Trim();
        adwFields[n] = ConvertHexStrToDecNum(csField);
        iStart = iComma + 1;
    }
    // For "1,2,3,4,5,6,7,8,9,A,B" Data1 is 1, Data2 is 2 and Data3 is 3, while Data4 runs from 4
    // to 0xB.
    pguidClass->Data1 = adwFields[0];
    // The mask keeps the low 16 bits, so a field of 12345 (hexadecimal) is stored as 0x2345.
    pguidClass->Data2 = static_cast<WORD>(adwFields[1] & 0xFFFF);
    pguidClass->Data3 = static_cast<WORD>(adwFields[2] & 0xFFFF);
    // Fields 3 to 10 fill the eight bytes, each cut to its low 8 bits.
    for (int i = 0; i < 8; ++i)
        pguidClass->Data4[i] = static_cast<BYTE>(adwFields[3 + i] & 0xFF);
    _log.Detail("pguidClass->Data1 = %lX", pguidClass->Data1);
    _log.Detail("pguidClass->Data2 = %X", pguidClass->Data2);
    _log.Detail("pguidClass->Data3 = %X", pguidClass->Data3);
    for (int i = 0; i < 8; ++i)
        _log.Detail("pguidClass->Data4[%d] = %X", i, pguidClass->Data4[i]);
    _log.Exit("CService::ConvertCStringToGUID : bRetVal = 1");
    return TRUE;
}
