// CShortCut: the shortcuts that setup INI files name on their "CreateShortCut" lines: created
// through the shell on install, deleted again on uninstall. One of the engine object's bases.
#pragma once

#include "device/inf/CInf.h"

#include <windows.h>

// The shell call that gives a file a localized display name; tests replace it (Wine's own call
// succeeds without recording anything) and must restore it.
struct SHORTCUT_SHELL_TABLE {
    HRESULT (*pfnSetLocalizedName)(PCWSTR pszPath, PCWSTR pszResModule, int idsRes);
};
SHORTCUT_SHELL_TABLE& GetShortcutShell();
const SHORTCUT_SHELL_TABLE& GetRealShortcutShell();

class CShortCut {
public:
    // Creates every shortcut of the file's shortcut section, with its folder and localized name.
    void CreateShortcut(LPCSTR pszINIFileName, LPCSTR pszInstallSection);
    // Saves folder\name.lnk starting the target (working folder: the target's folder); TRUE when
    // the file was saved. pszDescription may be NULL.
    BOOL CreateShortcut(LPCWSTR pszName, LPCWSTR pszPath, LPCSTR pszIcon, LPCSTR pszFilePath,
                        LPCSTR pszFileArgs, LPCSTR pszDescription);
    // Deletes the shortcut of every line with a folder from that folder (removing the folder when
    // left empty, unless it is a shell folder or a drive root) and from the common Programs
    // folders; TRUE when at least one file was deleted.
    BOOL DeleteShortcut(LPCSTR pszINIFileName, LPCSTR pszInstallSection);

private:
    // The section of the "CreateShortCut" lines into pszSection (INF_FIELD_SIZE); FALSE when none.
    BOOL GetShortcutSection(CInf& inf, LPCSTR pszInstallSection, LPSTR pszSection);
};
