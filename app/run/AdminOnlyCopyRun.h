// A run of this program from a copy of its own file in a fresh administrators-only folder: what a
// run would take from the folder it was started from (a download folder anyone may write to) is
// then never there to take.
#pragma once

#include "framework/CString.h"

#include <windows.h>

// What goes into the copy's folder beside the program.
enum ADMIN_ONLY_COPY_CONTENT {
    // Nothing: a packed program carries its package.
    ADMIN_ONLY_COPY_PROGRAM_ALONE,
    // The files and folders of the program's folder: an unpacked package is the folder. Links in
    // it (and files of more than one name) are left out, and so is the patch library.
    ADMIN_ONLY_COPY_WITH_PACKAGE,
    // The files and folders of the program's folder for a package built from them: every file,
    // the patch library too (as data: a run that builds a package loads none), and a link or a
    // file of more than one name, which cannot be copied as itself, fails the copy.
    ADMIN_ONLY_COPY_PACKAGE_TO_BUILD,
};

// Copies the file behind hOwnFile (the program's own file, held) under its file name into a fresh
// administrators-only folder of the Windows temporary folder, named after the folder the program
// lies in, with what eContent names beside it; starts the copy there with the arguments and waits
// for it to end; then removes the copy and its folder. The copy is marked as held by this run for as
// long as it may be there, and the folders that ended runs' copies left go first
// (EndedRunCopies.h). TRUE with the copy's exit code in
// *pdwExitCode once the copy has run; FALSE when no copy could be made (for a package: a link on
// the way to its folder, or a folder that does not hold the running file), the copy does not lie
// in an administrators-only tree, or it could not be started (the reason is logged).
// The copy learns the path it stands in for (its log says which folder was not read). What was
// not copied goes into *pcsLeftOut (when given), for the run log that starts later.
BOOL RunFromAdminOnlyCopy(HANDLE hOwnFile, LPCSTR pszProgramPath, LPCSTR pszArgs, ADMIN_ONLY_COPY_CONTENT eContent,
                          DWORD* pdwExitCode, CString* pcsLeftOut = NULL);

// In the copy (pszProgramPath lies in a folder of its own in the Windows temporary folder): the
// program path the run was started as, which that copy's start handed down; empty in any other
// run. Read once: the hand-down is taken away, so that no program this run starts in turn takes
// itself for such a copy. With it, *pcsRemoved gets the folders of ended runs' copies that the
// copy's start removed (RemoveCopiesOfEndedRuns' answer), for this run's log.
CString TakeAdminOnlyCopyOrigin(LPCSTR pszProgramPath, CString* pcsRemoved = NULL);
