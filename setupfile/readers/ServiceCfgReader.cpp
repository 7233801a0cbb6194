// [Service] of the setup INI files: the Windows services to stop or start before or after an
// install or an uninstall, collected over every file of every folder read.
#include "setupfile/facade/CINIFile.h"

#include "device/inf/CInf.h"
#include "foundation/log/LogScope.h"

#include <cstring>

namespace {

#define SERVICE_LINE_KEY "Service"
#define SERVICE_START_WORD "start"
#define SERVICE_STOP_WORD "stop"

// The flags that make a service line worth keeping: one of the moments it acts at.
const DWORD kServiceMomentFlags = SERVICE_INI_BEFOREINSTALLATION | SERVICE_INI_AFTERINSTALLATION |
                                  SERVICE_INI_BEFOREUNINSTALLATION | SERVICE_INI_AFTERUNINSTALLATION;

// [Service] field 3 words and their flags.
struct SERVICE_WORD {
    LPCSTR pszWord;
    DWORD dwFlag;
};
const SERVICE_WORD kServiceWords[] = {
    {"WINDOWSSERVICE", SERVICE_INI_WINDOWSSERVICE},
    {"BEFOREINSTALLATION", SERVICE_INI_BEFOREINSTALLATION},
    {"AFTERINSTALLATION", SERVICE_INI_AFTERINSTALLATION},
    {"BEFOREUNINSTALLATION", SERVICE_INI_BEFOREUNINSTALLATION},
    {"AFTERUNINSTALLATION", SERVICE_INI_AFTERUNINSTALLATION},
};

} // namespace

void CINIFile::GetServiceCfgParms(SETUP_PARMS* pSetupParms)
{
    LOG_SCOPE("CINIFile::GetServiceCfgParms : m_szINIPath = %s", m_szINIPath);
    CStringList files;
    GetINIFileSet(m_szINIPath, files);
    _SERVICE_INI_DATA service;
    for (POSITION pos = files.GetHeadPosition(); pos != NULL;) {
        CInf inf(files.GetNext(pos));
        char szField[INF_FIELD_SIZE];
        for (DWORD k = 0; inf.GetLineFieldWhere(INI_SECTION_SERVICE, SERVICE_LINE_KEY, 0, szField, 1, k); ++k) {
            service.csServiceName = szField;
            service.dwServiceFlags = 0;
            if (!inf.GetLineFieldWhere(INI_SECTION_SERVICE, SERVICE_LINE_KEY, 0, szField, 2, k))
                continue;
            if (lstrcmpiA(szField, SERVICE_START_WORD) == 0)
                service.dwServiceFlags = SERVICE_INI_START;
            else if (lstrcmpiA(szField, SERVICE_STOP_WORD) == 0)
                service.dwServiceFlags = SERVICE_INI_STOP;
            else
                continue;
            if (!inf.GetLineFieldWhere(INI_SECTION_SERVICE, SERVICE_LINE_KEY, 0, szField, 3, k))
                continue;
            CharUpperA(szField);
            for (const SERVICE_WORD& word : kServiceWords)
                if (strstr(szField, word.pszWord) != NULL)
                    service.dwServiceFlags |= word.dwFlag;
            if (service.dwServiceFlags & kServiceMomentFlags) {
                pSetupParms->lstServiceIniData.AddTail(service);
                _log.Detail("Service %s : dwServiceFlags = %x", service.csServiceName.GetString(),
                            (unsigned)service.dwServiceFlags);
            }
        }
    }
    _log.Exit("CINIFile::GetServiceCfgParms : count = %d", pSetupParms->lstServiceIniData.GetCount());
}
