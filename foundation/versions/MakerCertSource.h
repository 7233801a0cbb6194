// The maker's publisher certificate that the program carries, pinned by its SHA-1 thumbprint. It is
// the only certificate the program puts among the machine's trusted publishers, and the only signer
// it accepts on a copy of itself that it is about to start. The certificate work that needs crypt32
// lies with the install engine; the pin lies here, where the copies are judged.
#pragma once

#include <windows.h>

constexpr DWORD CERT_THUMBPRINT_SIZE = 20;
// The pinned thumbprint of the certificate built into the program.
extern const BYTE BUILT_IN_MAKER_CERT_THUMBPRINT[CERT_THUMBPRINT_SIZE];

// Where the maker's certificate comes from. Its entries start as the certificate built into the
// program; tests, which need catalogs and programs signed by the maker's key, put a certificate of
// their own in its place and must restore the entries.
struct MAKER_CERT_SOURCE_TABLE {
    // The certificate (DER, or PEM text); *pcbData receives its length.
    const BYTE* (*pfnGetCertificate)(DWORD* pcbData);
    // Its pinned SHA-1 thumbprint, CERT_THUMBPRINT_SIZE bytes.
    const BYTE* (*pfnGetThumbprint)();
};

// The table in use.
MAKER_CERT_SOURCE_TABLE& GetMakerCertSource();

// TRUE when the SHA-1 thumbprint is the maker certificate's pinned one.
BOOL IsMakerThumbprint(const BYTE* pbHash, DWORD cbHash);
