// The run-time table of crypt32.dll's certificate functions.
#include "install/workarounds/CertStoreApi.h"

#include "foundation/core/SystemExports.h"

namespace {

// The one name supplies both the pointer type and the export string, so the two cannot drift
// apart.
#define CRYPT32_EXPORT(name) GetKeptSystemLibraryExportAs<decltype(&name)>("crypt32.dll", #name)

// Lookups are stored untested; IsComplete judges them together afterwards.
CERT_STORE_API LoadCertStoreApi()
{
    CERT_STORE_API api = {};
    api.pfnCertOpenStore = CRYPT32_EXPORT(CertOpenStore);
    api.pfnCertCloseStore = CRYPT32_EXPORT(CertCloseStore);
    api.pfnCertEnumCertificatesInStore = CRYPT32_EXPORT(CertEnumCertificatesInStore);
    api.pfnCertCreateCertificateContext = CRYPT32_EXPORT(CertCreateCertificateContext);
    api.pfnCertFreeCertificateContext = CRYPT32_EXPORT(CertFreeCertificateContext);
    api.pfnCertAddCertificateContextToStore = CRYPT32_EXPORT(CertAddCertificateContextToStore);
    api.pfnCertGetCertificateContextProperty = CRYPT32_EXPORT(CertGetCertificateContextProperty);
    api.pfnCryptStringToBinaryA = CRYPT32_EXPORT(CryptStringToBinaryA);
    return api;
}

// A function added to the table must be added here too, or callers could meet a NULL pointer
// behind a table reported as complete.
bool IsComplete(const CERT_STORE_API& api)
{
    return api.pfnCertOpenStore && api.pfnCertCloseStore && api.pfnCertEnumCertificatesInStore &&
           api.pfnCertCreateCertificateContext && api.pfnCertFreeCertificateContext &&
           api.pfnCertAddCertificateContextToStore && api.pfnCertGetCertificateContextProperty &&
           api.pfnCryptStringToBinaryA;
}

} // namespace

const CERT_STORE_API* GetCertStoreApi()
{
    // Both statics are set once, on the first call, and the table must come first because the
    // check reads it. The answer then stays the same for the whole run, which the Close functions
    // of the handle traits need: they use the returned pointer without testing it.
    static const CERT_STORE_API api = LoadCertStoreApi();
    static const bool bComplete = IsComplete(api);
    return bComplete ? &api : NULL;
}
