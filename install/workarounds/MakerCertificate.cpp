// The carried maker certificate, its pin, and certificate files read from a package.
#include "install/workarounds/MakerCertificate.h"

#include "foundation/core/OwnedHandles.h"

#include <cstring>
#include <vector>

namespace {

// The maker's publisher certificate (X.509, PEM), self-signed. Its private key is not kept with the
// source: nothing that can be built from this tree signs as the maker, so the certificate the
// program adds to a machine's trusted publishers vouches only for packages the maker signed.
const char kMakerCertificatePem[] =
    "-----BEGIN CERTIFICATE-----\n"
    "MIIDjTCCAnWgAwIBAgIUXTem7ACS5AmN3EUhqKIN4mI5qu0wDQYJKoZIhvcNAQEL\n"
    "BQAwRDELMAkGA1UEBhMCVVMxETAPBgNVBAoMCFRlbHZvcmljMSIwIAYDVQQDDBlU\n"
    "ZWx2b3JpYyBEcml2ZXIgUHVibGlzaGVyMCAXDTI2MTIxNTE1MjU1OVoYDzIwNTYx\n"
    "MjA3MTUyNTU5WjBEMQswCQYDVQQGEwJVUzERMA8GA1UECgwIVGVsdm9yaWMxIjAg\n"
    "BgNVBAMMGVRlbHZvcmljIERyaXZlciBQdWJsaXNoZXIwggEiMA0GCSqGSIb3DQEB\n"
    "AQUAA4IBDwAwggEKAoIBAQCy9GGtrLX6rj0HJCzj9CddEMGVGcLfWG99E8C/FZ+3\n"
    "QPM76l3rAJWCAlxtZ0mN+773UKzrYagJHWQ9jIehETM3iGuMFsGkdyEWzjVL+mnF\n"
    "XBccRDszB2sfFDv27epwJ22M4af+BycmgDGKEAQrzF4L26vJwpWFFlu3TQf656Hh\n"
    "8uNfXbcZJfrPmQlpXG8lC1Y+PY8roIZmvAgENuxCUUSvq/yP9zXU/wx0j7P7gAwb\n"
    "1m/J6b8tPX7ChX5JU9wzfAGErvpigMMYS+eMEkDR9njulhCuFEFXlUilZrMS6y8N\n"
    "uyJAwDFKhgGTTN+UqJllu2bN4rh+LlsL7u0JjIQpQdDHAgMBAAGjdTBzMB0GA1Ud\n"
    "DgQWBBRhTcc0ubDzVNC2mqzDL0qg5KqCpTAfBgNVHSMEGDAWgBRhTcc0ubDzVNC2\n"
    "mqzDL0qg5KqCpTAPBgNVHRMBAf8EBTADAQH/MAsGA1UdDwQEAwIHgDATBgNVHSUE\n"
    "DDAKBggrBgEFBQcDAzANBgkqhkiG9w0BAQsFAAOCAQEAISDn32SITj4vds1RcFHH\n"
    "XteXGl4DoFmTBVRyldzbRbj4ic4aoSRqIFBg41mrCuVYSSg8kmPGO2KnNdBZbz63\n"
    "U0AQZZpdkHwF04lBFvcilqaYI17f6+QnEvYJRWsHSjDn0o9kqRKVS6z3LyN/7sv8\n"
    "6BMxa4bIHr4VYIO8i9rDyui2qUyT3ketQ9P/QBzGdV5/YUtlZPeH+UNNjnXr7eu1\n"
    "FO0ZNFklW/8M8BY9lg5xxwRlMABf8vi2WjayIvuHsGLDxmxzhcKZrtjXEIoj4MNM\n"
    "Fi/RghTr8TozxKL5B3YTun8n03zum5usoAYvmvVKRnL7pBMfUxwMMX+Mb3h+q4ys\n"
    "4g==\n"
    "-----END CERTIFICATE-----\n";

// A certificate from DER bytes or from PEM text.
PCCERT_CONTEXT CreateCertificate(const BYTE* pbData, DWORD cbData)
{
    const CERT_STORE_API* pApi = GetCertStoreApi();
    if (pApi == NULL || cbData == 0)
        return NULL;
    std::vector<BYTE> der;
    static const char kPemMark[] = "-----BEGIN";
    if (cbData > sizeof kPemMark && memcmp(pbData, kPemMark, sizeof kPemMark - 1) == 0) {
        DWORD cbDer = 0;
        if (!pApi->pfnCryptStringToBinaryA(reinterpret_cast<LPCSTR>(pbData), cbData, CRYPT_STRING_BASE64HEADER, NULL,
                                           &cbDer, NULL, NULL) ||
            cbDer == 0)
            return NULL;
        der.resize(cbDer);
        if (!pApi->pfnCryptStringToBinaryA(reinterpret_cast<LPCSTR>(pbData), cbData, CRYPT_STRING_BASE64HEADER,
                                           der.data(), &cbDer, NULL, NULL))
            return NULL;
        der.resize(cbDer);
        pbData = der.data();
        cbData = cbDer;
    }
    return pApi->pfnCertCreateCertificateContext(X509_ASN_ENCODING | PKCS_7_ASN_ENCODING, pbData, cbData);
}

const BYTE* GetBuiltInCertificate(DWORD* pcbData)
{
    *pcbData = static_cast<DWORD>(sizeof kMakerCertificatePem - 1);
    return reinterpret_cast<const BYTE*>(kMakerCertificatePem);
}

const BYTE* GetBuiltInThumbprint() { return BUILT_IN_MAKER_CERT_THUMBPRINT; }

} // namespace

const BYTE BUILT_IN_MAKER_CERT_THUMBPRINT[CERT_THUMBPRINT_SIZE] = {0xC3, 0xCD, 0x06, 0x74, 0x51, 0x58, 0xE3,
                                                                   0x1D, 0x83, 0x3B, 0xBE, 0xCE, 0xB4, 0x93,
                                                                   0xAA, 0xFB, 0xBB, 0xAE, 0x6E, 0xFC};

MAKER_CERT_SOURCE_TABLE& GetMakerCertSource()
{
    static MAKER_CERT_SOURCE_TABLE table = {GetBuiltInCertificate, GetBuiltInThumbprint};
    return table;
}

BOOL IsMakerCertificate(PCCERT_CONTEXT pCert)
{
    const CERT_STORE_API* pApi = GetCertStoreApi();
    if (pApi == NULL || pCert == NULL)
        return FALSE;
    BYTE abHash[CERT_THUMBPRINT_SIZE] = {};
    DWORD cbHash = sizeof abHash;
    return pApi->pfnCertGetCertificateContextProperty(pCert, CERT_SHA1_HASH_PROP_ID, abHash, &cbHash) &&
           cbHash == CERT_THUMBPRINT_SIZE &&
           memcmp(abHash, GetMakerCertSource().pfnGetThumbprint(), CERT_THUMBPRINT_SIZE) == 0;
}

PCCERT_CONTEXT CreateMakerCertificate()
{
    DWORD cbData = 0;
    const BYTE* pbData = GetMakerCertSource().pfnGetCertificate(&cbData);
    CCertContext cert(CreateCertificate(pbData, cbData));
    return IsMakerCertificate(cert.Get()) ? cert.Release() : NULL;
}

PCCERT_CONTEXT ReadCertificateFile(LPCSTR pszPath)
{
    CKernelHandle hFile(CreateFileA(pszPath, GENERIC_READ, FILE_SHARE_READ, NULL, OPEN_EXISTING,
                                    FILE_ATTRIBUTE_NORMAL, NULL));
    if (!hFile.IsValid())
        return NULL;
    LARGE_INTEGER size = {};
    if (!GetFileSizeEx(hFile.Get(), &size) || size.QuadPart <= 0 || size.QuadPart > CERT_FILE_MAX_BYTES)
        return NULL;
    std::vector<BYTE> data(static_cast<size_t>(size.QuadPart));
    DWORD dwRead = 0;
    if (!ReadFile(hFile.Get(), data.data(), static_cast<DWORD>(data.size()), &dwRead, NULL) || dwRead != data.size())
        return NULL;
    return CreateCertificate(data.data(), dwRead);
}
