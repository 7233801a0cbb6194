// The maker's certificate among the trusted publishers: only the carried certificate is added, a
// package's certificate file and catalogs decide only whether it is. The tests hand the workaround
// a throwaway certificate whose key signs their catalogs; that the program's own certificate is
// the one taken otherwise is checked on its own. The store is machine-wide: these tests run in the
// private prefix (and before Vista in a Windows XP prefix).
#include "install/workarounds/CVistaCertWA.h"

#include "install/workarounds/MakerCertificate.h"
#include "testbed/RunLog.h"
#include "testbed/TestBed.h"
#include "testbed/TestMakerCertificate.h"
#include "testbed/TestPrograms.h"
#include "testbed/TrustedPublishers.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using testbed::TestMakerCertificate;

std::string BuiltInThumbprint()
{
    return std::string(reinterpret_cast<const char*>(BUILT_IN_MAKER_CERT_THUMBPRINT), CERT_THUMBPRINT_SIZE);
}

std::string ThumbprintOf(PCCERT_CONTEXT pCert)
{
    BYTE abHash[CERT_THUMBPRINT_SIZE] = {};
    DWORD cbHash = sizeof abHash;
    if (!CertGetCertificateContextProperty(pCert, CERT_SHA1_HASH_PROP_ID, abHash, &cbHash))
        return std::string();
    return std::string(reinterpret_cast<const char*>(abHash), cbHash);
}

enum class CertFile { Maker, MakerPem, Foreign, Missing, Damaged };
enum class Catalog { Maker, Foreign, None };

// A package folder with the certificate file and catalog a row asks for.
void PlacePackageFiles(const testbed::ScratchFolder& package, CertFile certFile, Catalog catalog)
{
    const std::string cer = package / DEFAULT_CERT_FILE_NAME;
    switch (certFile) {
    case CertFile::Maker: ASSERT_TRUE(testbed::CopyTestProgram(testbed::MAKER_CERT_DER, cer)); break;
    case CertFile::MakerPem: ASSERT_TRUE(testbed::CopyTestProgram(testbed::MAKER_CERT_PEM, cer)); break;
    case CertFile::Foreign: ASSERT_TRUE(testbed::CopyTestProgram(testbed::FOREIGN_CERT_DER, cer)); break;
    case CertFile::Damaged: {
        std::string data;
        ASSERT_TRUE(testbed::ReadTextFile(testbed::TestProgramPath(testbed::MAKER_CERT_DER), data));
        ASSERT_TRUE(testbed::WriteTextFile(cer, data.substr(0, data.size() / 2)));
        break;
    }
    case CertFile::Missing: break;
    }
    if (catalog == Catalog::Maker) {
        ASSERT_TRUE(testbed::CopyTestProgram(testbed::MAKER_SIGNED_CAT, package / "tlvraud.cat"));
    }
    if (catalog == Catalog::Foreign) {
        ASSERT_TRUE(testbed::CopyTestProgram(testbed::FOREIGN_SIGNED_CAT, package / "tlvraud.cat"));
    }
}

struct CertRow {
    const char* pszName;
    CertFile certFile;
    Catalog catalog;
    BOOL bMatchCATFile;
    bool bAdded;
    const char* pszLogged;
};

TEST(VistaCertWA, OnlyTheCarriedCertificateIsAddedAndOnlyWhenThePackageAllows)
{
    if (!testbed::RunsInPrefix(testbed::SOLO_PREFIX))
        GTEST_SKIP() << "changes the machine's trusted publishers: private prefix only";
    TestMakerCertificate maker;
    ASSERT_TRUE(maker.IsReady());
    const CertRow rows[] = {
        {"maker's file, no catalog match asked", CertFile::Maker, Catalog::None, FALSE, true,
         "External cert file is the maker's certificate"},
        {"maker's file as PEM text", CertFile::MakerPem, Catalog::None, FALSE, true,
         "External cert file is the maker's certificate"},
        {"foreign file: the carried one instead", CertFile::Foreign, Catalog::None, FALSE, true,
         "is not the maker's certificate: ignored"},
        {"no file: the carried one", CertFile::Missing, Catalog::None, FALSE, true, "Failed to open external cert file"},
        {"damaged file: the carried one", CertFile::Damaged, Catalog::None, FALSE, true,
         "Failed to open external cert file"},
        {"catalog of the maker", CertFile::Maker, Catalog::Maker, TRUE, true, "Found Matching Tlvr Cert in File"},
        {"catalog of the maker, foreign file", CertFile::Foreign, Catalog::Maker, TRUE, true,
         "Found Matching Tlvr Cert in File"},
        {"catalog of the maker, no file", CertFile::Missing, Catalog::Maker, TRUE, true,
         "Found Matching Tlvr Cert in File"},
        {"foreign catalog", CertFile::Maker, Catalog::Foreign, TRUE, false, "Found Cert in CAT File"},
        {"foreign catalog and file", CertFile::Foreign, Catalog::Foreign, TRUE, false,
         "No catalog of the package holds the maker's certificate"},
        {"no catalog", CertFile::Maker, Catalog::None, TRUE, false,
         "No catalog of the package holds the maker's certificate"},
        {"damaged file, no catalog", CertFile::Damaged, Catalog::None, TRUE, false,
         "No catalog of the package holds the maker's certificate"},
    };
    for (const CertRow& row : rows) {
        SCOPED_TRACE(row.pszName);
        testbed::TrustedPublishers store(BuiltInThumbprint());
        testbed::ScratchFolder package("cert");
        PlacePackageFiles(package, row.certFile, row.catalog);
        testbed::ScopedRunLog log;
        CVistaCertWA wa;
        EXPECT_EQ(wa.Run(package.Path().c_str(), row.bMatchCATFile), row.bAdded ? TRUE : FALSE);
        EXPECT_EQ(store.Count(testbed::MAKER_CERT_DER), row.bAdded ? 1 : 0);
        EXPECT_EQ(store.Count(testbed::FOREIGN_CERT_DER), 0);
        EXPECT_EQ(store.CountThumbprint(BuiltInThumbprint()), 0);
        EXPECT_TRUE(log.Contains(row.pszLogged));
        EXPECT_EQ(log.Contains("Certificate Successfully Added!"), row.bAdded);
    }
}

TEST(VistaCertWA, AlreadyTrustedCountsAsDone)
{
    if (!testbed::RunsInPrefix(testbed::SOLO_PREFIX))
        GTEST_SKIP() << "changes the machine's trusted publishers: private prefix only";
    TestMakerCertificate maker;
    testbed::TrustedPublishers store(BuiltInThumbprint());
    ASSERT_TRUE(store.Add(testbed::MAKER_CERT_DER));
    testbed::ScratchFolder package("cert");
    testbed::ScopedRunLog log;
    EXPECT_TRUE(CVistaCertWA().Run((package.Path() + "\\").c_str(), FALSE));
    EXPECT_EQ(store.Count(testbed::MAKER_CERT_DER), 1);
    EXPECT_TRUE(log.Contains("ERROR : Certificate Already Exist!"));
}

// The certificate file's name comes from the command line or a setup INI file: it must name a
// file of the folder itself.
TEST(VistaCertWA, ACertificateFileNameOutsideTheFolderIsRefused)
{
    if (!testbed::RunsInPrefix(testbed::SOLO_PREFIX))
        GTEST_SKIP() << "changes the machine's trusted publishers: private prefix only";
    testbed::TrustedPublishers store(BuiltInThumbprint());
    testbed::ScratchFolder package("cert");
    const char* names[] = {"..\\telvoric.cer", "C:\\telvoric.cer", "sub/telvoric.cer", "telvoric.cer:stream", ".."};
    for (const char* pszName : names) {
        SCOPED_TRACE(pszName);
        testbed::ScopedRunLog log;
        CVistaCertWA().Run(package.Path().c_str(), FALSE, pszName);
        EXPECT_TRUE(log.Contains("Certificate file name refused"));
        EXPECT_FALSE(log.Contains("External Cert File"));
    }
}

// Without a certificate of the tests' in its place, the program's own goes to the store.
TEST(VistaCertWA, TheBuiltInCertificateIsTheOneAddedByDefault)
{
    if (!testbed::RunsInPrefix(testbed::SOLO_PREFIX))
        GTEST_SKIP() << "changes the machine's trusted publishers: private prefix only";
    testbed::TrustedPublishers store(BuiltInThumbprint());
    testbed::ScratchFolder package("cert");
    PlacePackageFiles(package, CertFile::Maker, Catalog::None);
    testbed::ScopedRunLog log;
    EXPECT_TRUE(CVistaCertWA().Run(package.Path().c_str(), FALSE));
    EXPECT_EQ(store.CountThumbprint(BuiltInThumbprint()), 1);
    EXPECT_EQ(store.Count(testbed::MAKER_CERT_DER), 0);
    // The tests' certificate is a stranger to the program's own pin.
    EXPECT_TRUE(log.Contains("is not the maker's certificate: ignored"));
}

// Which certificate is the maker's: the built-in one, or the source's when a source is set; a
// source whose bytes are not the certificate it pins gives none.
const BYTE* ForeignCertificateBytes(DWORD* pcbData)
{
    static std::string data;
    testbed::ReadTextFile(testbed::TestProgramPath(testbed::FOREIGN_CERT_DER), data);
    *pcbData = static_cast<DWORD>(data.size());
    return reinterpret_cast<const BYTE*>(data.data());
}

TEST(VistaCertWA, TheMakerCertificateComesFromItsSource)
{
    PCCERT_CONTEXT pTest = ReadCertificateFile(testbed::TestProgramPath(testbed::MAKER_CERT_DER).c_str());
    PCCERT_CONTEXT pForeign = ReadCertificateFile(testbed::TestProgramPath(testbed::FOREIGN_CERT_DER).c_str());
    PCCERT_CONTEXT pBuiltIn = CreateMakerCertificate();
    ASSERT_NE(pTest, nullptr);
    ASSERT_NE(pForeign, nullptr);
    ASSERT_NE(pBuiltIn, nullptr);
    {
        SCOPED_TRACE("no source set: the built-in certificate");
        EXPECT_EQ(ThumbprintOf(pBuiltIn), BuiltInThumbprint());
        EXPECT_TRUE(IsMakerCertificate(pBuiltIn));
        EXPECT_FALSE(IsMakerCertificate(pTest));
        EXPECT_FALSE(IsMakerCertificate(pForeign));
    }
    {
        SCOPED_TRACE("the tests' certificate set");
        TestMakerCertificate maker;
        ASSERT_TRUE(maker.IsReady());
        PCCERT_CONTEXT pCert = CreateMakerCertificate();
        ASSERT_NE(pCert, nullptr);
        EXPECT_EQ(ThumbprintOf(pCert), testbed::CertificateThumbprint(testbed::MAKER_CERT_DER));
        CertFreeCertificateContext(pCert);
        EXPECT_TRUE(IsMakerCertificate(pTest));
        EXPECT_FALSE(IsMakerCertificate(pBuiltIn));
        EXPECT_FALSE(IsMakerCertificate(pForeign));
    }
    {
        SCOPED_TRACE("bytes of another certificate than the pinned one");
        TestMakerCertificate maker;
        GetMakerCertSource().pfnGetCertificate = ForeignCertificateBytes;
        EXPECT_EQ(CreateMakerCertificate(), nullptr);
    }
    SCOPED_TRACE("the built-in source is back");
    EXPECT_TRUE(IsMakerCertificate(pBuiltIn));
    CertFreeCertificateContext(pBuiltIn);
    CertFreeCertificateContext(pTest);
    CertFreeCertificateContext(pForeign);
}

TEST(VistaCertWABeforeVista, NothingIsAdded)
{
    if (!testbed::RunsInPrefix("win64-winxp64"))
        GTEST_SKIP() << "Windows XP prefix only";
    TestMakerCertificate maker;
    testbed::TrustedPublishers store(BuiltInThumbprint());
    testbed::ScratchFolder package("cert");
    PlacePackageFiles(package, CertFile::Maker, Catalog::Maker);
    EXPECT_FALSE(CVistaCertWA().Run(package.Path().c_str(), TRUE));
    EXPECT_EQ(store.Count(testbed::MAKER_CERT_DER), 0);
    EXPECT_EQ(store.CountThumbprint(BuiltInThumbprint()), 0);
}

} // namespace
