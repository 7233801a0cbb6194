// The local machine's trusted publishers, read and cleaned through crypt32 itself.
#include "testbed/TrustedPublishers.h"

#include "testbed/RawRegistry.h"
#include "testbed/TestBed.h"
#include "testbed/TestPrograms.h"

#include <windows.h>
#include <wincrypt.h>

#include <cstdio>

namespace testbed {

namespace {

// Counts, adds and deletes certificates in a machine-wide store. Certificate files are turned into
// contexts and the contexts into raw SHA-1 bytes, which are what Count compares and RemoveAll
// deletes by. TrustedPublishers runs RemoveAll at both ends of its life, with its lock member held
// throughout.
HCERTSTORE OpenTrustedPublishers()
{
    return CertOpenStore(CERT_STORE_PROV_SYSTEM_A, 0, 0, CERT_SYSTEM_STORE_LOCAL_MACHINE, "trustedpublisher");
}

// Returns null when the file cannot be read, is empty or does not parse; otherwise the caller owns
// the context and must free it.
PCCERT_CONTEXT LoadCertificate(const std::string& certFileName)
{
    std::string data;
    if (!ReadTextFile(TestProgramPath(certFileName), data) || data.empty())
        return nullptr;
    return CertCreateCertificateContext(X509_ASN_ENCODING, reinterpret_cast<const BYTE*>(data.data()),
                                        static_cast<DWORD>(data.size()));
}

constexpr DWORD THUMBPRINT_SIZE = 20;

std::string ThumbprintOf(PCCERT_CONTEXT pCert)
{
    BYTE abHash[THUMBPRINT_SIZE] = {};
    DWORD cbHash = sizeof abHash;
    if (pCert == nullptr || !CertGetCertificateContextProperty(pCert, CERT_SHA1_HASH_PROP_ID, abHash, &cbHash))
        return std::string();
    return std::string(reinterpret_cast<const char*>(abHash), cbHash);
}

void RemoveThumbprint(const std::string& thumbprint)
{
    // Wine keeps the store in the registry, one key per thumbprint, and does not always take a
    // deletion through the store API into it: the key goes as well.
    std::string keyName;
    char szByte[3];
    for (unsigned char b : thumbprint) {
        // b is unsigned so that bytes from 0x80 up still print as two digits: 0x0A gives "0A" and
        // 0xF3 gives "F3", where a negative char would widen to eight.
        snprintf(szByte, sizeof szByte, "%02X", b);
        keyName += szByte;
    }
    RawDeleteTree(HKEY_LOCAL_MACHINE,
                  "SOFTWARE\\Microsoft\\SystemCertificates\\TrustedPublisher\\Certificates\\" + keyName, 0);
    HCERTSTORE hStore = OpenTrustedPublishers();
    if (hStore == nullptr)
        return;
    CRYPT_HASH_BLOB hash = {static_cast<DWORD>(thumbprint.size()),
                            reinterpret_cast<BYTE*>(const_cast<char*>(thumbprint.data()))};
    PCCERT_CONTEXT pFound = nullptr;
    // Deleting frees the found context, so it cannot serve as the starting point of the next
    // search; each round searches from the beginning until nothing matches.
    while ((pFound = CertFindCertificateInStore(hStore, X509_ASN_ENCODING, 0, CERT_FIND_SHA1_HASH, &hash, nullptr)) !=
           nullptr)
        CertDeleteCertificateFromStore(pFound); // frees the context
    CertCloseStore(hStore, 0);
}

} // namespace

std::string CertificateThumbprint(const std::string& certFileName)
{
    PCCERT_CONTEXT pCert = LoadCertificate(certFileName);
    std::string thumbprint = ThumbprintOf(pCert);
    if (pCert != nullptr)
        CertFreeCertificateContext(pCert);
    return thumbprint;
}

TrustedPublishers::TrustedPublishers(const std::string& programThumbprint) : m_programThumbprint(programThumbprint)
{
    RemoveAll();
}

TrustedPublishers::~TrustedPublishers() { RemoveAll(); }

int TrustedPublishers::Count(const std::string& certFileName) const
{
    const std::string thumbprint = CertificateThumbprint(certFileName);
    // An unreadable file counts as 0 without a comparison, since its empty thumbprint would equal
    // that of a store certificate whose hash cannot be read.
    return thumbprint.empty() ? 0 : CountThumbprint(thumbprint);
}

int TrustedPublishers::CountThumbprint(const std::string& thumbprint) const
{
    HCERTSTORE hStore = OpenTrustedPublishers();
    if (hStore == nullptr)
        return 0;
    int nCount = 0;
    PCCERT_CONTEXT pCert = nullptr;
    // Each call frees the context passed in, so the loop needs no free of its own.
    while ((pCert = CertEnumCertificatesInStore(hStore, pCert)) != nullptr) {
        if (ThumbprintOf(pCert) == thumbprint)
            ++nCount;
    }
    CertCloseStore(hStore, 0);
    return nCount;
}

bool TrustedPublishers::Add(const std::string& certFileName)
{
    PCCERT_CONTEXT pCert = LoadCertificate(certFileName);
    HCERTSTORE hStore = OpenTrustedPublishers();
    // CERT_STORE_ADD_NEW refuses a certificate the store already holds, so adding one twice
    // returns false the second time.
    bool bAdded = pCert != nullptr && hStore != nullptr &&
                  CertAddCertificateContextToStore(hStore, pCert, CERT_STORE_ADD_NEW, nullptr);
    if (hStore != nullptr)
        CertCloseStore(hStore, 0);
    if (pCert != nullptr)
        CertFreeCertificateContext(pCert);
    return bAdded;
}

void TrustedPublishers::RemoveAll()
{
    const std::string thumbprints[] = {CertificateThumbprint(MAKER_CERT_DER), CertificateThumbprint(FOREIGN_CERT_DER),
                                       m_programThumbprint};
    for (const std::string& thumbprint : thumbprints) {
        // An empty thumbprint, from a file that could not be read, must not get through:
        // RemoveThumbprint would build a registry path with no key name and aim the tree deletion
        // at Certificates itself.
        if (thumbprint.size() == THUMBPRINT_SIZE)
            RemoveThumbprint(thumbprint);
    }
}

} // namespace testbed
