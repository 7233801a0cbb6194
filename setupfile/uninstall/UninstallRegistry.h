// Where the uninstall records and the applications' entries are looked for in the registry: the
// views a setup INI file's HKLM lines may have landed in, and the entries' own view.
#pragma once

#include "foundation/registry/CRegistryKey.h"
#include "foundation/registry/RegistryView.h"
#include "foundation/registry/RegistryViews.h"
#include "framework/CString.h"
#include "framework/CStringList.h"
#include "setupfile/uninstall/UninstallRecordCodes.h"

#include <windows.h>

#include <vector>

// The system's view, where the program writes a section's HKLM lines itself, and the view the
// system's INF installer writes them in (one view on 32-bit Windows and in the x86_64 build).
inline std::vector<REGSAM> GetSectionKeyViews()
{
    std::vector<REGSAM> views = {GetSystemKeyView()};
    if (GetSetupFileLinesView() != views[0])
        views.push_back(GetSetupFileLinesView());
    return views;
}

// HKLM in the view of the applications' Add/Remove entries (the system's).
inline CRegistryKey EntriesRegistry() { return CRegistryKey(HKEY_LOCAL_MACHINE, GetSystemKeyView()); }

// An entry's key under its root.
inline CString EntryKey(LPCSTR pszRoot, const CString& csSubKey) { return CString(pszRoot) + "\\" + csSubKey; }

// Visits each MSI product record under HKCR Installer\Products with HKCR and the record's key.
template <typename VISIT>
void ForEachProductRecord(VISIT visit)
{
    CRegistryKey classes(HKEY_CLASSES_ROOT, GetSystemKeyView());
    CStringList cslProducts;
    classes.GetSubKeyList(UNINSTALL_PRODUCTS_KEY, cslProducts);
    for (POSITION pos = cslProducts.GetHeadPosition(); pos != NULL;)
        visit(classes, EntryKey(UNINSTALL_PRODUCTS_KEY, cslProducts.GetNext(pos)));
}
