// CVistaCertWA: driver packages signed by the maker install without a prompt once the maker's
// certificate is among the local machine's trusted publishers (Windows Vista and later). Only the
// certificate the program carries is ever added; a package's certificate file and catalogs decide
// only whether it is. Used as a local object.
#pragma once

#include "install/workarounds/CertStoreApi.h"

#include <windows.h>

// The system store the certificate goes to, in the local machine's stores.
#define TRUSTED_PUBLISHER_STORE "trustedpublisher"
// The package's catalogs.
#define CAT_FILE_PATTERN "*.CAT"
#define DEFAULT_CERT_FILE_NAME "telvoric.cer"

class CVistaCertWA {
public:
    // Adds the maker's certificate to the trusted publishers. pszCertFileName names the package's
    // certificate file in the folder (a plain file name; anything else is refused with a log line):
    // it is used only when it is the maker's certificate. With bMatchCATFile, nothing is added unless
    // a catalog of the folder holds the maker's certificate. TRUE when the store holds it afterwards.
    BOOL Run(LPCSTR pszInstallPath, BOOL bMatchCATFile, LPCSTR pszCertFileName = DEFAULT_CERT_FILE_NAME);
    // TRUE when one of the folder's catalogs holds the certificate.
    BOOL FindValidTlvrCrossSignedCATFileInInstallPackage(LPCSTR pszInstallPath, PCCERT_CONTEXT pCert);
    // TRUE when the catalog holds the certificate (the same thumbprint).
    BOOL CompareWithTlvrSignature(LPCSTR pszCATFile, PCCERT_CONTEXT pCert);

private:
    void CheckPackageCertificateFile(LPCSTR pszInstallPath, LPCSTR pszCertFileName);
    BOOL AddToTrustedPublishers(PCCERT_CONTEXT pCert);
};
