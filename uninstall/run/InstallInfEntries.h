// The InstallInf record as the uninstall reads it: one REG_SZ value per INF a setup INI file's
// directive installed, named by the INF as the directive named it ("field3,name.inf" or
// "name.inf"), its data the install's decimal sequence number. Device-class INFs (Media, System)
// are numbered below 100, all others from 100 on; a later uninstall goes largest number first.
#pragma once

#include "foundation/core/KRecords.h"
#include "framework/CString.h"
#include "framework/CStringList.h"

#include <windows.h>

// The numbers that the directive writes; anything else is no entry of ours.
constexpr long INSTALL_INF_NUMBER_MIN = 1;
constexpr long INSTALL_INF_NUMBER_MAX = 9999;
// Numbers from here on belong to the Extension pass, below it to the Media pass.
constexpr long INSTALL_INF_EXTENSION_PASS_FROM = 100;
// The most values read from the record.
constexpr DWORD INSTALL_INF_MAX_ENTRIES = 1500;
// The identifier of "-UA" that removes the InstallInf record's packages.
#define INSTALL_INF_APP_ID "IINF"
// The Add/Remove entry that belongs to the record.
#define INSTALL_INF_ADD_REMOVE_KEY "Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\IINF"
// The class texts the two passes describe their entries with.
#define INSTALL_INF_PASS_CLASS_MEDIA "Media"
#define INSTALL_INF_PASS_CLASS_EXTENSION "Extension"

// The entry's number: its data read as a decimal number of INSTALL_INF_NUMBER_MIN to _MAX with
// nothing else around it; 0 for any other data (such an entry is left in place).
long InstallInfEntryNumber(const KRegValue& entry);
long InstallInfEntryNumber(LPCSTR pszData);

// The INF file name of an entry's value name: the text after its last comma, when that is one
// plain file name ending in ".INF" (letters, digits, "_", "-", "." only, no ".." and no path).
// FALSE, csInfName empty, otherwise.
BOOL InstallInfEntryInfName(LPCSTR pszValueName, CString& csInfName);

// Orders the record's values by number, largest first (an exchange sort: the order of equal
// numbers is not kept).
void SortInstallInfEntries(KRegValueList* pList);

// The INF file names of the record's entries that the install writes (a number and a plain INF
// name): the INFs this product installed through the directive. Nothing when there is no record.
void ListInstallInfRecordInfNames(CStringList& cslInfNames);
