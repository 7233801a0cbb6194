// The local machine's "trustedpublisher" certificate store as the certificate tests see it: which
// of the test bed's certificates, or the one the program carries, it holds, and taking them out
// again. The store is machine-wide: tests that change it hold the "TrustedPublisher" lock.
#pragma once

#include "testbed/SharedStateLock.h"

#include <string>

namespace testbed {

// The test programs' folder's certificate files (testbed/certificates). "Maker" is a throwaway
// certificate that the tests hand the certificate workaround in the place of the one the program
// carries, whose key nobody here holds; its key signs MAKER_SIGNED_CAT and MAKER_SIGNED_EXE. The
// signed programs are the victim program, signed with osslsigncode by either key.
inline constexpr const char* MAKER_CERT_DER = "MakerCert.cer";
inline constexpr const char* MAKER_CERT_PEM = "MakerCert.pem";
inline constexpr const char* FOREIGN_CERT_DER = "ForeignCert.cer";
inline constexpr const char* MAKER_SIGNED_CAT = "MakerSigned.cat";
inline constexpr const char* FOREIGN_SIGNED_CAT = "ForeignSigned.cat";
inline constexpr const char* MAKER_SIGNED_EXE = "MakerSigned.exe";
inline constexpr const char* FOREIGN_SIGNED_EXE = "ForeignSigned.exe";
// The helper-library stand-in (StandInYORDLL.dll) signed by either key, and the co-installer
// stand-in (StandInCoInstaller.dll) signed by the maker's.
inline constexpr const char* MAKER_SIGNED_YORDLL = "MakerSignedYORDLL.dll";
inline constexpr const char* FOREIGN_SIGNED_YORDLL = "ForeignSignedYORDLL.dll";
inline constexpr const char* MAKER_SIGNED_COINSTALLER = "MakerSignedCoInstaller.dll";

// The SHA-1 thumbprint (20 bytes) of a test-program certificate file; empty when it cannot be read.
std::string CertificateThumbprint(const std::string& certFileName);

class TrustedPublishers {
public:
    // Takes the lock and removes the test bed's certificates and the program's own (its SHA-1
    // thumbprint, 20 bytes), so that a test starts from none of them.
    explicit TrustedPublishers(const std::string& programThumbprint);
    // Removes them again.
    ~TrustedPublishers();
    TrustedPublishers(const TrustedPublishers&) = delete;
    TrustedPublishers& operator=(const TrustedPublishers&) = delete;

    // How many certificates of the store carry the certificate of this test-program file.
    int Count(const std::string& certFileName) const;
    // How many certificates of the store carry this SHA-1 thumbprint (20 bytes).
    int CountThumbprint(const std::string& thumbprint) const;
    // Adds the file's certificate, as an earlier run would have.
    bool Add(const std::string& certFileName);
    void RemoveAll();

private:
    SharedStateLock m_lock{"TrustedPublisher"};
    std::string m_programThumbprint;
};

} // namespace testbed
