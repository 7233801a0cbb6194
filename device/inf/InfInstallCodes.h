// The flags and results of applying an INF section (CInf::InstallRegistryAndFiles), named once for
// the reader and its callers.
#pragma once

#include <windows.h>
#include <setupapi.h>

// The program writes the section's HKLM AddReg entries and applies its HKLM DelReg lines itself;
// SetupAPI's registry pass is not run.
constexpr DWORD INF_INSTALL_OWN_REGISTRY = 0x400;
// Without INF_INSTALL_OWN_REGISTRY: the program applies the HKLM DelReg lines, then SetupAPI's
// registry pass runs.
constexpr DWORD INF_INSTALL_OWN_DELREG = 0x800;
// Either bit: the program copies and deletes the section's files itself.
constexpr DWORD INF_INSTALL_OWN_FILES = 0x100 | 0x200;

// Result bits.
constexpr DWORD INF_INSTALL_DONE = 0x1;
constexpr DWORD INF_INSTALL_RESTART = 0x2;

// How SetupAPI's file pass copies: never over a newer file, never skipping one.
constexpr DWORD INF_INSTALL_COPY_STYLE = SP_COPY_NEWER_OR_SAME | SP_COPY_NOSKIP;
// The DeleteAFile flags of a DelFiles entry, with and without DELFLG_IN_USE1.
constexpr DWORD INF_DELFILES_FLAGS = 0x2;
constexpr DWORD INF_DELFILES_IN_USE_FLAGS = 0x22;
// The pause after SetupAPI registered a section's DLLs.
constexpr DWORD INF_REGISTER_DLLS_PAUSE_MS = 100;
