// The maker's publisher certificate that the program carries: the only certificate it ever puts
// among the machine's trusted publishers. It is built in memory and pinned by its SHA-1
// thumbprint; a certificate file from a package counts only when it is this one.
#pragma once

#include "install/workarounds/CertStoreApi.h"

#include "framework/CString.h"

#include <windows.h>

constexpr DWORD CERT_THUMBPRINT_SIZE = 20;
// The pinned thumbprint of the certificate built into the program.
extern const BYTE BUILT_IN_MAKER_CERT_THUMBPRINT[CERT_THUMBPRINT_SIZE];
// A certificate file read from a package is at most this long.
constexpr DWORD CERT_FILE_MAX_BYTES = 65536;

// Where the maker's certificate comes from. Its entries start as the certificate built into the
// program; tests, which need catalogs signed by the maker's key, put a certificate of their own in
// its place and must restore the entries.
struct MAKER_CERT_SOURCE_TABLE {
    // The certificate (DER, or PEM text); *pcbData receives its length.
    const BYTE* (*pfnGetCertificate)(DWORD* pcbData);
    // Its pinned SHA-1 thumbprint, CERT_THUMBPRINT_SIZE bytes.
    const BYTE* (*pfnGetThumbprint)();
};

// The table in use.
MAKER_CERT_SOURCE_TABLE& GetMakerCertSource();

// The maker's certificate as a context of its own; NULL when crypt32 is missing or the source's
// bytes do not give its pinned certificate.
PCCERT_CONTEXT CreateMakerCertificate();
// TRUE when the certificate's thumbprint is the maker certificate's pinned one.
BOOL IsMakerCertificate(PCCERT_CONTEXT pCert);
// The certificate of a file (DER, or PEM text) as a context of its own; NULL when the file is
// missing, too long or holds no certificate.
PCCERT_CONTEXT ReadCertificateFile(LPCSTR pszPath);
