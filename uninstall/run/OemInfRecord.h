// The record of the OEM INFs that the INF install directive made (HKLM
// "SOFTWARE\Telvoric\VRDQ\InstallInf", one value per OEM INF, named by its path, with the identity
// of its package: OemInfIdentity.h): a value goes once its package is gone. A value is a path
// another program could have written: it counts only when it names an "oem<n>.inf" directly in the
// Windows INF folder; and a published name is Windows' to give to another package once ours went:
// it is ours only while the machine shows the recorded identity.
#pragma once

#include "framework/CString.h"
#include "framework/CStringList.h"
#include "setupfile/directives/OemInfIdentity.h"

#include <windows.h>

// TRUE when the path is "<Windows>\INF\oem<digits>.inf" (any case).
BOOL IsRecordedOemInfPath(const CString& csPath);

// Deletes every value of the record whose OEM INF is gone (its package was removed); the record's
// keys go with their last value. A value whose OEM INF is still there, or whose path is no OEM INF
// of the INF folder, stays.
void ForgetGoneOemInfs();

// What the machine shows under a recorded OEM INF's published name, against its record.
enum OEM_INF_VERDICT {
    OEM_INF_OURS,             // the recorded package and text: ours to remove
    OEM_INF_GONE,             // no OEM INF under the name: the package went
    OEM_INF_NO_IDENTITY,      // an earlier install's value: the path alone proves nothing
    OEM_INF_OTHER_PACKAGE,    // the driver database names another store package for the name
    OEM_INF_OTHER_TEXT,       // the INF under the name is not the recorded one
};

// Judges the recorded OEM INF by its identity (the package the database names for the published
// name now and the INF's digest now, against the record; a record that names no package, by its
// digest alone); csWhy says why when it is not ours.
OEM_INF_VERDICT JudgeRecordedOemInf(const OEM_INF_IDENTITY& recorded, CString& csWhy);

// The record's value for an OEM INF (by its name or its path, any case): TRUE and its identity
// when the record holds one.
BOOL FindOemInfRecord(const CString& csOemInf, OEM_INF_IDENTITY& recorded);

// An earlier install's value (the path alone) counts for the OEM INF as the one candidate of its
// text counts where nothing is recorded: TRUE when its store package is the one the driver database
// names for it or the one store package of its text, that package's INF is named in cslOurInfNames
// (the INFs this product installs on the caller's road), that text is published under this name
// alone, and the package is the maker's (MakerPackage.h). csWhy says why not.
BOOL IsSoleCopyOfMakerPackage(const CString& csOemInf, const CStringList& cslOurInfNames, CString& csWhy);
