// The carried maker certificate as a context, and certificate files read from a package.
#include "install/workarounds/MakerCertificate.h"

#include "foundation/core/OwnedHandles.h"

#include <cstring>
#include <vector>

namespace {

// A certificate from DER bytes or from PEM text.
PCCERT_CONTEXT CreateCertificate(const BYTE* pbData, DWORD cbData)
{
    const CERT_STORE_API* pApi = GetCertStoreApi();
    if (pApi == NULL || cbData == 0)
        return NULL;
    std::vector<BYTE> der;
    static const char kPemMark[] = "-----BEGIN";
    // With its terminator the mark takes 11 bytes, so 10 characters are compared and shorter data
    // goes on as DER.
    if (cbData > sizeof kPemMark && memcmp(pbData, kPemMark, sizeof kPemMark - 1) == 0) {
        DWORD cbDer = 0;
        // The first call, without a buffer, gives the length; the second one fills the buffer.
        if (!pApi->pfnCryptStringToBinaryA(reinterpret_cast<LPCSTR>(pbData), cbData, CRYPT_STRING_BASE64HEADER, NULL,
                                           &cbDer, NULL, NULL) ||
            cbDer == 0)
            return NULL;
        der.resize(cbDer);
        if (!pApi->pfnCryptStringToBinaryA(reinterpret_cast<LPCSTR>(pbData), cbData, CRYPT_STRING_BASE64HEADER,
                                           der.data(), &cbDer, NULL, NULL))
            return NULL;
        // The second call sets cbDer to the bytes it wrote, so the buffer is cut to that length.
        der.resize(cbDer);
        pbData = der.data();
        cbData = cbDer;
    }
    // The new context keeps its own copy of the bytes, so der may go when the function returns.
    return pApi->pfnCertCreateCertificateContext(X509_ASN_ENCODING | PKCS_7_ASN_ENCODING, pbData, cbData);
}

} // namespace

BOOL IsMakerCertificate(PCCERT_CONTEXT pCert)
{
    const CERT_STORE_API* pApi = GetCertStoreApi();
    if (pApi == NULL || pCert == NULL)
        return FALSE;
    BYTE abHash[CERT_THUMBPRINT_SIZE] = {};
    DWORD cbHash = sizeof abHash;
    // A thumbprint that cannot be read counts as no match.
    return pApi->pfnCertGetCertificateContextProperty(pCert, CERT_SHA1_HASH_PROP_ID, abHash, &cbHash) &&
           IsMakerThumbprint(abHash, cbHash);
}

PCCERT_CONTEXT CreateMakerCertificate()
{
    DWORD cbData = 0;
    const BYTE* pbData = GetMakerCertSource().pfnGetCertificate(&cbData);
    CCertContext cert(CreateCertificate(pbData, cbData));
    // Only a certificate with the pinned thumbprint is released to the caller, who then has to
    // free it.
    return IsMakerCertificate(cert.Get()) ? cert.Release() : NULL;
}

PCCERT_CONTEXT ReadCertificateFile(LPCSTR pszPath)
{
    CKernelHandle hFile(CreateFileA(pszPath, GENERIC_READ, FILE_SHARE_READ, NULL, OPEN_EXISTING,
                                    FILE_ATTRIBUTE_NORMAL, NULL));
    if (!hFile.IsValid())
        return NULL;
    LARGE_INTEGER size = {};
    // Both bounds are tested on the 64-bit size, before it is narrowed to size_t and DWORD.
    if (!GetFileSizeEx(hFile.Get(), &size) || size.QuadPart <= 0 || size.QuadPart > CERT_FILE_MAX_BYTES)
        return NULL;
    std::vector<BYTE> data(static_cast<size_t>(size.QuadPart));
    DWORD dwRead = 0;
    // A short read is a failure, so a partly filled buffer is not parsed.
    if (!ReadFile(hFile.Get(), data.data(), static_cast<DWORD>(data.size()), &dwRead, NULL) || dwRead != data.size())
        return NULL;
    return CreateCertificate(data.data(), dwRead);
}
