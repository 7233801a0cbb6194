// The maker's certificate among the local machine's trusted publishers.
#include "install/workarounds/CVistaCertWA.h"

#include "foundation/core/OwnedHandles.h"
#include "foundation/files/PathText.h"
#include "foundation/log/LogScope.h"
#include "foundation/system/OSVersion.h"
#include "install/workarounds/MakerCertificate.h"

#include <cstring>

namespace {

// The folder with one trailing backslash, then the name.
CString InFolder(LPCSTR pszFolder, LPCSTR pszName)
{
    CString csPath(pszFolder != NULL ? pszFolder : "");
    // The test for empty comes first, as an empty text has no last character. The folders "C:\Drv"
    // and "C:\Drv\" both give "C:\Drv\a.cat", and an empty or NULL folder gives the bare name.
    if (!csPath.IsEmpty() && csPath[csPath.GetLength() - 1] != '\\')
        csPath += '\\';
    return csPath + pszName;
}

// A name of the folder itself: no folder part, drive, stream or parent.
BOOL IsPlainFileName(LPCSTR pszName)
{
    // The two dot names hold no separator, so the character search below would let them through.
    if (pszName == NULL || *pszName == '\0' || strcmp(pszName, ".") == 0 || strcmp(pszName, "..") == 0)
        return FALSE;
    // The colon stands for drives and streams alike: "C:a.cer" and "a.cer:x" are refused, "a.cer"
    // passes.
    return strpbrk(pszName, "\\/:") == NULL;
}

} // namespace

// The certificate that gets added is the one built in memory, whatever the package holds. With
// bMatchCATFile set, a catalog in the install folder must carry the same certificate first, or
// nothing is added.
BOOL CVistaCertWA::Run(LPCSTR pszInstallPath, BOOL bMatchCATFile, LPCSTR pszCertFileName)
{
    LOG_SCOPE("CVistaCertWA::Run : pszInstallPath = %s, bMatchCATFile = %d", pszInstallPath != NULL ? pszInstallPath : "",
              bMatchCATFile);
    if (!IsVistaOrGreater()) {
        _log.Detail("Windows before Vista: no trusted publishers to add to");
        return FALSE;
    }
    CCertContext maker(CreateMakerCertificate());
    if (!maker.IsValid()) {
        _log.Failure("Failed to open embedded cert : GetLastError() = %lu", GetLastError());
        return FALSE;
    }
    // This gives no result: a missing, different or refused file shows in the log and does not
    // stop the run.
    CheckPackageCertificateFile(pszInstallPath, pszCertFileName);
    // Without bMatchCATFile the search is not made and no catalog is opened.
    if (bMatchCATFile && !FindValidTlvrCrossSignedCATFileInInstallPackage(pszInstallPath, maker.Get())) {
        _log.Failure("No catalog of the package holds the maker's certificate: nothing added");
        return FALSE;
    }
    BOOL bRetVal = AddToTrustedPublishers(maker.Get());
    _log.Exit("CVistaCertWA::Run : bRetVal = %d", bRetVal);
    return bRetVal;
}

void CVistaCertWA::CheckPackageCertificateFile(LPCSTR pszInstallPath, LPCSTR pszCertFileName)
{
    LOG_SCOPE("CVistaCertWA::CheckPackageCertificateFile");
    // The name is tested before it is joined to the folder, so one like "..\a.cer" is not opened.
    if (!IsPlainFileName(pszCertFileName)) {
        _log.Failure("Certificate file name refused (not a plain file name) : %s",
                     pszCertFileName != NULL ? pszCertFileName : "");
        return;
    }
    const CString csPath = InFolder(pszInstallPath, pszCertFileName);
    _log.Detail("External Cert File = %s", csPath.GetString());
    CCertContext cert(ReadCertificateFile(csPath));
    if (!cert.IsValid())
        _log.Detail("Failed to open external cert file = %s : the embedded cert is used", csPath.GetString());
    else if (!IsMakerCertificate(cert.Get()))
        _log.Failure("External cert file %s is not the maker's certificate: ignored, the embedded cert is used",
                     csPath.GetString());
    else
        _log.Detail("External cert file is the maker's certificate");
}

// Looks only at files directly in the folder that match CAT_FILE_PATTERN, and stops at the first
// one that holds the certificate. A folder without such files gives FALSE.
BOOL CVistaCertWA::FindValidTlvrCrossSignedCATFileInInstallPackage(LPCSTR pszInstallPath, PCCERT_CONTEXT pCert)
{
    LOG_SCOPE("CVistaCertWA::FindValidTlvrCrossSignedCATFileInInstallPackage");
    BOOL bRetVal = FALSE;
    WIN32_FIND_DATAA findData = {};
    CFindHandle hFind(FindFirstFileA(InFolder(pszInstallPath, CAT_FILE_PATTERN), &findData));
    if (hFind.IsValid()) {
        // In a do-while loop, continue jumps to the condition, so a skipped entry still moves the
        // search on to the next file.
        do {
            // A link could lead anywhere: only the package's own files count.
            if (IsFolderEntry(findData) || (findData.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT))
                continue;
            bRetVal = CompareWithTlvrSignature(InFolder(pszInstallPath, findData.cFileName), pCert);
        } while (!bRetVal && FindNextFileA(hFind.Get(), &findData));
    }
    _log.Exit("CVistaCertWA::FindValidTlvrCrossSignedCATFileInInstallPackage : bRetVal = %d", bRetVal);
    return bRetVal;
}

// Opens the catalog as a certificate store and looks for pCert among its certificates by SHA-1
// thumbprint. TRUE means that the file carries the certificate, and no more than that.
BOOL CVistaCertWA::CompareWithTlvrSignature(LPCSTR pszCATFile, PCCERT_CONTEXT pCert)
{
    LOG_SCOPE("CVistaCertWA::CompareWithTlvrSignature : %s", pszCATFile);
    const CERT_STORE_API* pApi = GetCertStoreApi();
    if (pApi == NULL)
        return FALSE;
    // The flags demand an existing file and open it for reading, so the package's catalog is
    // neither created nor changed.
    CCertStore store(pApi->pfnCertOpenStore(CERT_STORE_PROV_FILENAME_A, X509_ASN_ENCODING | PKCS_7_ASN_ENCODING, 0,
                                            CERT_STORE_OPEN_EXISTING_FLAG | CERT_STORE_READONLY_FLAG, pszCATFile));
    if (!store.IsValid()) {
        _log.Failure("Failed to open CAT File : GetLastError() = %lu", GetLastError());
        return FALSE;
    }
    BYTE abWanted[CERT_THUMBPRINT_SIZE] = {};
    DWORD cbWanted = sizeof abWanted;
    if (!pApi->pfnCertGetCertificateContextProperty(pCert, CERT_SHA1_HASH_PROP_ID, abWanted, &cbWanted))
        return FALSE;
    BOOL bRetVal = FALSE;
    PCCERT_CONTEXT pCatCert = NULL;
    // bRetVal is tested before the next call, so after a match pCatCert stays held instead of
    // being passed back in. When the list simply ends, pCatCert is NULL.
    while (!bRetVal && (pCatCert = pApi->pfnCertEnumCertificatesInStore(store.Get(), pCatCert)) != NULL) {
        _log.Detail("Found Cert in CAT File");
        BYTE abHash[CERT_THUMBPRINT_SIZE] = {};
        DWORD cbHash = sizeof abHash;
        // The lengths are compared first, so memcmp looks only at bytes that both calls have
        // filled.
        if (pApi->pfnCertGetCertificateContextProperty(pCatCert, CERT_SHA1_HASH_PROP_ID, abHash, &cbHash) &&
            cbHash == cbWanted && memcmp(abHash, abWanted, cbHash) == 0) {
            _log.Detail("Found Matching Tlvr Cert in File");
            bRetVal = TRUE;
        }
    }
    // The enumeration frees each context when it moves on; one left over is freed here.
    if (pCatCert != NULL)
        pApi->pfnCertFreeCertificateContext(pCatCert);
    return bRetVal;
}

BOOL CVistaCertWA::AddToTrustedPublishers(PCCERT_CONTEXT pCert)
{
    LOG_SCOPE("CVistaCertWA::AddToTrustedPublishers");
    // Used without a NULL test: Run comes here only with a certificate that was itself made
    // through this table.
    const CERT_STORE_API* pApi = GetCertStoreApi();
    // Writing to the local machine's store normally takes administrator rights; without them the
    // open fails and the result is FALSE.
    CCertStore store(pApi->pfnCertOpenStore(CERT_STORE_PROV_SYSTEM_A, 0, 0, CERT_SYSTEM_STORE_LOCAL_MACHINE,
                                            TRUSTED_PUBLISHER_STORE));
    if (!store.IsValid()) {
        _log.Failure("Failed to open System Store : GetLastError() = %lu", GetLastError());
        return FALSE;
    }
    // CERT_STORE_ADD_NEW fails when the certificate is there already, so an existing entry and its
    // properties are not replaced.
    if (pApi->pfnCertAddCertificateContextToStore(store.Get(), pCert, CERT_STORE_ADD_NEW, NULL)) {
        _log.Line("Certificate Successfully Added!");
        return TRUE;
    }
    // Taken at once, before a log call could change the last error.
    const DWORD dwError = GetLastError();
    // An entry that exists is the wanted end state, so a repeated run gives TRUE although the log
    // line says ERROR.
    if (dwError == static_cast<DWORD>(CRYPT_E_EXISTS)) {
        _log.Line("ERROR : Certificate Already Exist!");
        return TRUE;
    }
    _log.Failure("ERROR : Failed to Add Certificate : GetLastError() = %lu", dwError);
    return FALSE;
}
