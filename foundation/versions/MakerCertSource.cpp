// The carried maker certificate and its pin.
#include "foundation/versions/MakerCertSource.h"

#include <cstring>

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

BOOL IsMakerThumbprint(const BYTE* pbHash, DWORD cbHash)
{
    return pbHash != NULL && cbHash == CERT_THUMBPRINT_SIZE &&
           memcmp(pbHash, GetMakerCertSource().pfnGetThumbprint(), CERT_THUMBPRINT_SIZE) == 0;
}
