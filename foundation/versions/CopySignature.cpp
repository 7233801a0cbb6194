// A copy's Authenticode signature: found through the image's security directory, verified by the
// system's generic verification policy, its signer compared with the maker's pinned certificate.
#include "foundation/versions/CopySignature.h"

#include "foundation/core/OwnedHandles.h"
#include "foundation/core/SystemExports.h"
#include "foundation/log/LogScope.h"
#include "foundation/versions/MakerCertSource.h"

#include <softpub.h>
#include <wintrust.h>

#include <cstddef>

namespace {

typedef LONG(WINAPI* WIN_VERIFY_TRUST)(HWND, GUID*, LPVOID);
typedef CRYPT_PROVIDER_DATA*(WINAPI* WT_PROV_DATA_FROM_STATE_DATA)(HANDLE);
typedef CRYPT_PROVIDER_SGNR*(WINAPI* WT_PROV_SIGNER_FROM_CHAIN)(CRYPT_PROVIDER_DATA*, DWORD, BOOL, DWORD);
typedef CRYPT_PROVIDER_CERT*(WINAPI* WT_PROV_CERT_FROM_CHAIN)(CRYPT_PROVIDER_SGNR*, DWORD);
typedef BOOL(WINAPI* CERT_GET_CONTEXT_PROPERTY)(PCCERT_CONTEXT, DWORD, void*, DWORD*);

// The part of the optional header up to and with the data directories, in either image kind.
template <typename TOptionalHeader>
BOOL ReadSecurityDirectory(HANDLE hFile, LONG nOptionalAt, WORD cbOptional, IMAGE_DATA_DIRECTORY& directory)
{
    TOptionalHeader optional = {};
    if (cbOptional < offsetof(TOptionalHeader, DataDirectory) + (IMAGE_DIRECTORY_ENTRY_SECURITY + 1) * sizeof(IMAGE_DATA_DIRECTORY))
        return FALSE;
    DWORD cbRead = 0;
    if (SetFilePointer(hFile, nOptionalAt, NULL, FILE_BEGIN) == INVALID_SET_FILE_POINTER ||
        !ReadFile(hFile, &optional, sizeof(optional), &cbRead, NULL) || cbRead != sizeof(optional))
        return FALSE;
    if (optional.NumberOfRvaAndSizes <= IMAGE_DIRECTORY_ENTRY_SECURITY) {
        directory = IMAGE_DATA_DIRECTORY();
        return TRUE;
    }
    directory = optional.DataDirectory[IMAGE_DIRECTORY_ENTRY_SECURITY];
    return TRUE;
}

BOOL ReadAt(HANDLE hFile, LONG nAt, void* pBuffer, DWORD cbBuffer)
{
    DWORD cbRead = 0;
    return SetFilePointer(hFile, nAt, NULL, FILE_BEGIN) != INVALID_SET_FILE_POINTER &&
           ReadFile(hFile, pBuffer, cbBuffer, &cbRead, NULL) && cbRead == cbBuffer;
}

// TRUE when the first signer of a verified signature signed with the maker's certificate. A policy
// verifies a signature of anyone whose chain it trusts (Wine's of anyone at all): only the maker's
// own certificate makes a copy the maker's.
BOOL IsSignedByMaker(CLogScope& log, HANDLE hStateData)
{
    auto pfnProvData = GetKeptSystemLibraryExportAs<WT_PROV_DATA_FROM_STATE_DATA>("wintrust.dll",
                                                                                  "WTHelperProvDataFromStateData");
    auto pfnSigner = GetKeptSystemLibraryExportAs<WT_PROV_SIGNER_FROM_CHAIN>("wintrust.dll",
                                                                            "WTHelperGetProvSignerFromChain");
    auto pfnCert = GetKeptSystemLibraryExportAs<WT_PROV_CERT_FROM_CHAIN>("wintrust.dll", "WTHelperGetProvCertFromChain");
    auto pfnProperty = GetKeptSystemLibraryExportAs<CERT_GET_CONTEXT_PROPERTY>("crypt32.dll",
                                                                              "CertGetCertificateContextProperty");
    if (pfnProvData == NULL || pfnSigner == NULL || pfnCert == NULL || pfnProperty == NULL) {
        log.Failure("the signer cannot be read: a wintrust or crypt32 function is missing");
        return FALSE;
    }
    CRYPT_PROVIDER_DATA* pProvider = pfnProvData(hStateData);
    CRYPT_PROVIDER_SGNR* pSigner = pProvider != NULL ? pfnSigner(pProvider, 0, FALSE, 0) : NULL;
    // The chain's first certificate is the one that signed.
    CRYPT_PROVIDER_CERT* pCert = pSigner != NULL ? pfnCert(pSigner, 0) : NULL;
    if (pCert == NULL || pCert->pCert == NULL) {
        log.Failure("the verified signature names no signer certificate");
        return FALSE;
    }
    BYTE abHash[CERT_THUMBPRINT_SIZE] = {};
    DWORD cbHash = sizeof abHash;
    if (!pfnProperty(pCert->pCert, CERT_SHA1_HASH_PROP_ID, abHash, &cbHash)) {
        log.Failure("the signer's thumbprint cannot be read, error = %lu", GetLastError());
        return FALSE;
    }
    if (!IsMakerThumbprint(abHash, cbHash)) {
        log.Failure("the signer is not the maker's certificate");
        return FALSE;
    }
    return TRUE;
}

// TRUE when the signature of the image open as hFile verifies under the system's Authenticode
// policy and its signer is the maker's certificate; the reason is logged otherwise.
BOOL VerifyMakerSignature(CLogScope& log, HANDLE hFile, LPCSTR pszPath)
{
    auto pfnVerify = GetKeptSystemLibraryExportAs<WIN_VERIFY_TRUST>("wintrust.dll", "WinVerifyTrust");
    if (pfnVerify == NULL) {
        log.Failure("the signature of %s cannot be checked: WinVerifyTrust is missing", pszPath);
        return FALSE;
    }
    WCHAR wszPath[MAX_PATH] = L"";
    if (MultiByteToWideChar(CP_ACP, 0, pszPath, -1, wszPath, MAX_PATH) == 0) {
        log.Failure("the path %s does not convert, error = %lu", pszPath, GetLastError());
        return FALSE;
    }
    WINTRUST_FILE_INFO file = {};
    file.cbStruct = sizeof(file);
    file.pcwszFilePath = wszPath;
    // The file the headers were read from is the file verified.
    file.hFile = hFile;
    WINTRUST_DATA data = {};
    data.cbStruct = sizeof(data);
    data.dwUIChoice = WTD_UI_NONE;
    // The uninstall runs offline as often as not: a revocation check there would only fail.
    data.fdwRevocationChecks = WTD_REVOKE_NONE;
    data.dwUnionChoice = WTD_CHOICE_FILE;
    data.pFile = &file;
    data.dwStateAction = WTD_STATEACTION_VERIFY;
    GUID action = WINTRUST_ACTION_GENERIC_VERIFY_V2;
    const LONG lResult = pfnVerify(reinterpret_cast<HWND>(INVALID_HANDLE_VALUE), &action, &data);
    // The signer is read from the verification's state, which the close frees.
    const BOOL bMaker = lResult == ERROR_SUCCESS && IsSignedByMaker(log, data.hWVTStateData);
    data.dwStateAction = WTD_STATEACTION_CLOSE;
    pfnVerify(reinterpret_cast<HWND>(INVALID_HANDLE_VALUE), &action, &data);
    if (lResult != ERROR_SUCCESS) {
        log.Failure("the signature of %s does not verify, result = 0x%08lX", pszPath, static_cast<unsigned long>(lResult));
        return FALSE;
    }
    if (!bMaker) {
        log.Failure("the signature of %s verifies but is not the maker's", pszPath);
        return FALSE;
    }
    return TRUE;
}

} // namespace

COPY_SIGNATURE_PRESENCE GetCopySignaturePresence(HANDLE hFile)
{
    LOG_SCOPE("GetCopySignaturePresence");
    IMAGE_DOS_HEADER dos = {};
    if (!ReadAt(hFile, 0, &dos, sizeof(dos)) || dos.e_magic != IMAGE_DOS_SIGNATURE || dos.e_lfanew <= 0) {
        _log.Exit("GetCopySignaturePresence : no program image");
        return COPY_SIGNATURE_UNREADABLE;
    }
    DWORD dwSignature = 0;
    IMAGE_FILE_HEADER fileHeader = {};
    WORD wMagic = 0;
    const LONG nFileHeaderAt = dos.e_lfanew + static_cast<LONG>(sizeof(dwSignature));
    const LONG nOptionalAt = nFileHeaderAt + static_cast<LONG>(sizeof(fileHeader));
    if (!ReadAt(hFile, dos.e_lfanew, &dwSignature, sizeof(dwSignature)) || dwSignature != IMAGE_NT_SIGNATURE ||
        !ReadAt(hFile, nFileHeaderAt, &fileHeader, sizeof(fileHeader)) ||
        !ReadAt(hFile, nOptionalAt, &wMagic, sizeof(wMagic))) {
        _log.Exit("GetCopySignaturePresence : no program image");
        return COPY_SIGNATURE_UNREADABLE;
    }
    IMAGE_DATA_DIRECTORY directory = {};
    BOOL bRead = FALSE;
    if (wMagic == IMAGE_NT_OPTIONAL_HDR32_MAGIC)
        bRead = ReadSecurityDirectory<IMAGE_OPTIONAL_HEADER32>(hFile, nOptionalAt, fileHeader.SizeOfOptionalHeader, directory);
    else if (wMagic == IMAGE_NT_OPTIONAL_HDR64_MAGIC)
        bRead = ReadSecurityDirectory<IMAGE_OPTIONAL_HEADER64>(hFile, nOptionalAt, fileHeader.SizeOfOptionalHeader, directory);
    if (!bRead) {
        _log.Exit("GetCopySignaturePresence : headers unreadable");
        return COPY_SIGNATURE_UNREADABLE;
    }
    // The security directory is the one whose address is a file offset: the signature lies
    // behind the image, and an image without one leaves both fields 0.
    const BOOL bPresent = directory.VirtualAddress != 0 || directory.Size != 0;
    _log.Exit("GetCopySignaturePresence : offset = %lu, size = %lu", directory.VirtualAddress, directory.Size);
    return bPresent ? COPY_SIGNATURE_PRESENT : COPY_SIGNATURE_NONE;
}

BOOL IsCopySignatureSoundWhereSigned(LPCSTR pszPath)
{
    LOG_SCOPE("IsCopySignatureSoundWhereSigned : pszPath = %s", pszPath != NULL ? pszPath : "");
    CKernelHandle hFile(CreateFileA(pszPath, GENERIC_READ, FILE_SHARE_READ, NULL, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, NULL));
    if (!hFile.IsValid()) {
        _log.Failure("cannot open %s, error = %lu", pszPath != NULL ? pszPath : "", GetLastError());
        return FALSE;
    }
    const COPY_SIGNATURE_PRESENCE presence = GetCopySignaturePresence(hFile.Get());
    if (presence == COPY_SIGNATURE_NONE) {
        _log.Exit("IsCopySignatureSoundWhereSigned : bRetVal = 1 (not signed)");
        return TRUE;
    }
    if (presence == COPY_SIGNATURE_UNREADABLE) {
        _log.Failure("%s is no program image whose headers can be read", pszPath);
        return FALSE;
    }
    const BOOL bRetVal = VerifyMakerSignature(_log, hFile.Get(), pszPath);
    _log.Exit("IsCopySignatureSoundWhereSigned : bRetVal = %d", bRetVal);
    return bRetVal;
}

BOOL IsImageSignedByMaker(HANDLE hFile, LPCSTR pszPath)
{
    LOG_SCOPE("IsImageSignedByMaker : pszPath = %s", pszPath != NULL ? pszPath : "");
    const COPY_SIGNATURE_PRESENCE presence = GetCopySignaturePresence(hFile);
    if (presence != COPY_SIGNATURE_PRESENT) {
        _log.Failure("%s carries no signature", pszPath != NULL ? pszPath : "");
        return FALSE;
    }
    const BOOL bRetVal = VerifyMakerSignature(_log, hFile, pszPath);
    _log.Exit("IsImageSignedByMaker : bRetVal = %d", bRetVal);
    return bRetVal;
}
