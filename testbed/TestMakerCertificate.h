// The test bed's throwaway certificate in the place of the maker's: while one of these lives, the
// maker-certificate source (foundation/versions/MakerCertSource.h) gives the certificate whose key
// signed MAKER_SIGNED_CAT and MAKER_SIGNED_EXE, and pins its thumbprint; it restores the source after.
#pragma once

#include "foundation/versions/MakerCertSource.h"

namespace testbed {

class TestMakerCertificate {
public:
    TestMakerCertificate();
    ~TestMakerCertificate();
    TestMakerCertificate(const TestMakerCertificate&) = delete;
    TestMakerCertificate& operator=(const TestMakerCertificate&) = delete;

    // FALSE when the certificate file could not be read.
    bool IsReady() const { return m_bReady; }

private:
    MAKER_CERT_SOURCE_TABLE m_saved;
    bool m_bReady = false;
};

} // namespace testbed
