// The maker's publisher certificate that the program carries (its source and pin: MakerCertSource.h):
// the only certificate it ever puts among the machine's trusted publishers. It is built in memory;
// a certificate file from a package counts only when it is this one.
#pragma once

#include "foundation/versions/MakerCertSource.h"
#include "install/workarounds/CertStoreApi.h"

#include "framework/CString.h"

#include <windows.h>

// A certificate file read from a package is at most this long.
constexpr DWORD CERT_FILE_MAX_BYTES = 65536;

// The maker's certificate as a context of its own; NULL when crypt32 is missing or the source's
// bytes do not give its pinned certificate.
PCCERT_CONTEXT CreateMakerCertificate();
// TRUE when the certificate's thumbprint is the maker certificate's pinned one.
BOOL IsMakerCertificate(PCCERT_CONTEXT pCert);
// The certificate of a file (DER, or PEM text) as a context of its own; NULL when the file is
// missing, too long or holds no certificate.
PCCERT_CONTEXT ReadCertificateFile(LPCSTR pszPath);
