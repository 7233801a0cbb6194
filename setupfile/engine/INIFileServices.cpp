// The engine's service passes over a setup INI file: each hands the file and install section to a
// service-section reader of its own.
#include "setupfile/engine/KINIFile.h"

#include "foundation/log/LogScope.h"
#include "setupfile/services/INIService.h"

void KINIFile::ProcessServicesPreInstall(LPCSTR pszINIFileName, LPCSTR pszInstallSection)
{
    LOG_SCOPE("KINIFile::ProcessServicesPreInstall : %s", pszInstallSection ? pszInstallSection : "");
    CINIService services;
    services.ProcessServicesPreInstall(pszINIFileName, pszInstallSection);
}

void KINIFile::ProcessServicesInstall(LPCSTR pszINIFileName, LPCSTR pszInstallSection)
{
    LOG_SCOPE("KINIFile::ProcessServicesInstall : %s", pszInstallSection ? pszInstallSection : "");
    CINIService services;
    services.ProcessServicesInstall(pszINIFileName, pszInstallSection);
}

void KINIFile::ProcessServicesUninstall(LPCSTR pszINIFileName, LPCSTR pszInstallSection)
{
    LOG_SCOPE("KINIFile::ProcessServicesUninstall : %s", pszInstallSection ? pszInstallSection : "");
    CINIService services;
    services.ProcessServicesUninstall(pszINIFileName, pszInstallSection);
}
