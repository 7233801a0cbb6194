// The throwaway maker certificate handed to the maker-certificate source.
#include "testbed/TestMakerCertificate.h"

#include "testbed/TestBed.h"
#include "testbed/TestPrograms.h"
#include "testbed/TrustedPublishers.h"

#include <string>

namespace testbed {

namespace {

// The source table takes plain functions without a context argument, so their data lives here. The
// pointers they give out stay valid until the next TestMakerCertificate refills these strings.
std::string s_certificate;
std::string s_thumbprint;

const BYTE* Certificate(DWORD* pcbData)
{
    *pcbData = static_cast<DWORD>(s_certificate.size());
    return reinterpret_cast<const BYTE*>(s_certificate.data());
}

const BYTE* Thumbprint() { return reinterpret_cast<const BYTE*>(s_thumbprint.data()); }

} // namespace

TestMakerCertificate::TestMakerCertificate() : m_saved(GetMakerCertSource())
{
    s_thumbprint = CertificateThumbprint(MAKER_CERT_DER);
    m_bReady = ReadTextFile(TestProgramPath(MAKER_CERT_DER), s_certificate) && s_thumbprint.size() == CERT_THUMBPRINT_SIZE;
    // Padded only after m_bReady has judged the true size; from here Thumbprint points at
    // CERT_THUMBPRINT_SIZE bytes even when no thumbprint was found.
    s_thumbprint.resize(CERT_THUMBPRINT_SIZE);
    GetMakerCertSource() = {Certificate, Thumbprint};
}

TestMakerCertificate::~TestMakerCertificate() { GetMakerCertSource() = m_saved; }

} // namespace testbed
