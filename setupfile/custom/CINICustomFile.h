// CINICustomFile: the custom preprocessing of a setup INI file. Lines continued with a trailing
// backslash are joined, and registry lines whose flags carry one of the program's own bits in
// their highest hex digit are rewritten into lines the system's INF installer understands; bit-field
// edits of existing values are carried out after the install. Keeps the rewritten lines that must
// survive an uninstall. One of the engine object's bases.
#pragma once

#include "device/devnode/CDevNode.h"
#include "foundation/core/KStringList.h"
#include "framework/CString.h"
#include "framework/CStringList.h"

#include <windows.h>
#include <setupapi.h>

// ---- Custom registry lines ----
// The program's own bits: the value of the third character of a line's flags field.
constexpr DWORD CUSTOM_KEEP_ON_UNINSTALL = 0x1;
constexpr DWORD CUSTOM_EXPAND_SUBKEYS = 0x2;
constexpr DWORD CUSTOM_BIT_FIELD = 0x4;
constexpr DWORD CUSTOM_ADD_IF_MISSING = 0x8;
// The same bits in the flags as a number.
constexpr DWORD CUSTOM_FLAGS_MASK = 0xF0000000;
constexpr DWORD CUSTOM_KEEP_ON_UNINSTALL_FLAG = 0x10000000;
constexpr DWORD CUSTOM_EXPAND_SUBKEYS_FLAG = 0x20000000;
// A flags field is "0x" and eight hex digits.
constexpr int CUSTOM_FLAGS_FIELD_LENGTH = 10;
// Results of CheckForCustomBitMappedRegValue.
constexpr DWORD CUSTOM_LINE_CHANGED = 0x1;
constexpr DWORD CUSTOM_LINE_BIT_FIELD = 0x2;
// The waits for a driver key's value before a bit-field edit: the first read, then the retries.
constexpr DWORD CUSTOM_HKR_FIRST_WAIT_MS = 2000;
constexpr DWORD CUSTOM_HKR_RETRY_WAIT_MS = 500;
constexpr int CUSTOM_HKR_RETRIES = 6;
// The pause around applying one bit-field edit.
constexpr DWORD CUSTOM_BIT_EDIT_PAUSE_MS = 100;
// The largest value a custom line reads (bytes).
constexpr DWORD CUSTOM_VALUE_MAX = 64 * 1024;
// The one-line INF file of a bit-field edit, in the Windows temporary folder.
#define CUSTOM_BIT_EDIT_INI "BM.INI"

class CINICustomFile {
public:
    CINICustomFile();
    ~CINICustomFile();
    CINICustomFile(const CINICustomFile&) = delete;
    CINICustomFile& operator=(const CINICustomFile&) = delete;

    // Rewrites the file into a copy in a fresh private folder when one of its lines needs it;
    // TRUE with pszINIFileName (MAX_PATH) naming the copy. *pbBitMapped is set when bit-field
    // edits were found (never cleared). The device's driver key stands for "HKR".
    BOOL SetupInstallINIFile(LPSTR pszINIFileName, HDEVINFO hDevInfo, PSP_DEVINFO_DATA pDevInfoData,
                             BOOL* pbBitMapped, LPCSTR pszInstallSection);
    // One joined line: CUSTOM_LINE_ bits; the lines that replace it go to *pOutput (empty: the line
    // itself, possibly rewritten, stands).
    DWORD CheckForCustomBitMappedRegValue(CString& csLine, CStringList* pOutput);
    // TRUE when the registry line is one that the last preprocessing kept on uninstall.
    BOOL IsDisableOnUninstallRegValue(LPCSTR pszINIData);
    // Carries out the bit-field edits of the AddReg lines of the install section, one at a time,
    // with hDriverKey as the root of "HKR"; TRUE when one was applied.
    BOOL ApplyBitMappedRegLines(LPCSTR pszINIFileName, LPCSTR pszInstallSection, HKEY hDriverKey);

    // Field n (from 1) of a line, trimmed and with its first string token expanded; bRest: the
    // whole rest of the line from field n on. FALSE when the line has fewer fields.
    // (Named apart from the INF reader's GetLineField: both are bases of the engine object.)
    BOOL GetCustomLineField(const CString& csLine, int nField, CString& csField, BOOL bRest);
    // Replaces the first %token% of the text by its [Strings] value of the INI file.
    void ExpandStringToken(CString& csText);
    // One of the five roots a custom line may name.
    static BOOL IsCustomRoot(const CString& csRoot);
    // The custom bits of a flags field; 0 without "0x".
    static DWORD GetCustomFlags(const CString& csFlags);

    BOOL SetKeepOnUninstall(CString& csLine);
    BOOL ExpandToSubKeys(const CString& csLine, CStringList* pOutput);
    BOOL AddValueIfMissing(CString& csLine);
    BOOL EditBitField(CString& csLine, BOOL bCheckOnly);

protected:
    // The root and flags test of a custom line: fields 1 and 4 into the texts.
    BOOL ReadRootAndFlags(const CString& csLine, CString& csRoot, CString& csFlags);
    // Fields 1 to 4 of a registry line and the rest from field 5; FALSE when one is missing.
    BOOL ReadRegLineFields(const CString& csLine, CString& csRoot, CString& csSubKey, CString& csName,
                           CString& csFlags, CString& csRest);
    // Reads a value of the line's root (the driver key for "HKR"), key and name taken without their
    // quotes; FALSE when it cannot be read.
    BOOL ReadLineValue(const CString& csRoot, const CString& csSubKey, const CString& csName, DWORD* pdwType,
                       BYTE* pData, DWORD* pdwSize);

    CDevNode m_DevNode;
    char m_szINIFileName[MAX_PATH];
    KStringList m_kslDisableOnUninstall;
};
