// Whether a copy of this program that is about to be started carries a signature that holds. A
// copy without a signature is judged by where it lies alone; one whose image carries a signature
// must have it verify, or someone changed the file after it was signed, and must be signed by the
// maker's certificate, or it is someone else's program.
#pragma once

#include <windows.h>

// What the image's own headers say about its signature.
enum COPY_SIGNATURE_PRESENCE {
    COPY_SIGNATURE_NONE,        // a program image without a signature
    COPY_SIGNATURE_PRESENT,     // its security directory names a signature
    COPY_SIGNATURE_UNREADABLE,  // no program image whose headers could be read
};

// Reads the image's headers through the open file.
COPY_SIGNATURE_PRESENCE GetCopySignaturePresence(HANDLE hFile);

// TRUE for a program image without a signature, or one whose signature the system's Authenticode
// policy verifies and whose signer is the maker's certificate (MakerCertSource.h); FALSE (logged)
// for an image that cannot be read, or whose signature does not verify, cannot be checked or is
// another signer's.
BOOL IsCopySignatureSoundWhereSigned(LPCSTR pszPath);

// TRUE for an image open as hFile (at pszPath) that carries a signature the system's Authenticode
// policy verifies and whose signer is the maker's certificate; FALSE (logged) for any other file,
// an unsigned image among them. For code that is to run inside the program from a place whose
// files someone else may have put there.
BOOL IsImageSignedByMaker(HANDLE hFile, LPCSTR pszPath);
