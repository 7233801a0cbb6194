// The certificate functions of crypt32.dll, which is no library Windows always takes from its own
// folder: looked up at run time from the system folder. A missing function reads as NULL, and the
// certificate work then does nothing.
#pragma once

#include "foundation/core/OwnedHandles.h"

#include <windows.h>
#include <wincrypt.h>

struct CERT_STORE_API {
    decltype(&CertOpenStore) pfnCertOpenStore;
    decltype(&CertCloseStore) pfnCertCloseStore;
    decltype(&CertEnumCertificatesInStore) pfnCertEnumCertificatesInStore;
    decltype(&CertCreateCertificateContext) pfnCertCreateCertificateContext;
    decltype(&CertFreeCertificateContext) pfnCertFreeCertificateContext;
    decltype(&CertAddCertificateContextToStore) pfnCertAddCertificateContextToStore;
    decltype(&CertGetCertificateContextProperty) pfnCertGetCertificateContextProperty;
    decltype(&CryptStringToBinaryA) pfnCryptStringToBinaryA;
};

// The table; NULL when crypt32.dll or one of these functions is missing.
const CERT_STORE_API* GetCertStoreApi();

struct CertStoreTraits {
    using HandleType = HCERTSTORE;
    static HCERTSTORE Invalid() { return NULL; }
    static bool IsValid(HCERTSTORE h) { return h != NULL; }
    static void Close(HCERTSTORE h) { GetCertStoreApi()->pfnCertCloseStore(h, 0); }
};

struct CertContextTraits {
    using HandleType = PCCERT_CONTEXT;
    static PCCERT_CONTEXT Invalid() { return NULL; }
    static bool IsValid(PCCERT_CONTEXT p) { return p != NULL; }
    static void Close(PCCERT_CONTEXT p) { GetCertStoreApi()->pfnCertFreeCertificateContext(p); }
};

using CCertStore = COwnedHandle<CertStoreTraits>;
using CCertContext = COwnedHandle<CertContextTraits>;
