// The rewriters of custom registry lines: reading their fields, and turning each of the program's
// own flag bits into lines the system's INF installer understands (keep on uninstall, expand over
// sub-keys, add only if missing, bit-field edit). Lines are built in growing strings.
#include "setupfile/custom/CINICustomFile.h"

#include "foundation/core/Conversions.h"
#include "foundation/core/SystemClock.h"
#include "foundation/log/LogScope.h"
#include "foundation/registry/CRegistryKey.h"
#include "foundation/registry/RegistryViews.h"

#include <stdlib.h>

#include <vector>

namespace {

// The flags field as a number; FALSE when it is not "0x" and eight hex digits.
BOOL ParseFlags(const CString& csFlags, DWORD& dwFlags)
{
    // The length is tested first, so the characters indexed after it exist.
    if (csFlags.GetLength() != CUSTOM_FLAGS_FIELD_LENGTH || csFlags[0] != '0' || (csFlags[1] != 'x' && csFlags[1] != 'X'))
        return FALSE;
    char* pszEnd = NULL;
    // strtoul stops at the first character that is no hex digit: "0x1000000G" leaves pszEnd on the
    // G and is refused. dwFlags has been overwritten by then, so callers must not use it after
    // FALSE.
    dwFlags = strtoul(csFlags.GetString() + 2, &pszEnd, 16);
    return pszEnd != NULL && *pszEnd == '\0';
}

CString FormatFlags(DWORD dwFlags)
{
    CString csFlags;
    // Padding to eight digits gives the ten characters that ParseFlags and ReadRootAndFlags
    // require: 0x2 becomes "0x00000002".
    csFlags.Format("0x%08X", (unsigned)dwFlags);
    return csFlags;
}

BOOL IsQuoted(const CString& csField)
{
    // The minimum of two keeps a lone quote character from counting as both the opening and the
    // closing one.
    return csField.GetLength() >= 2 && csField[0] == '"' && csField[csField.GetLength() - 1] == '"';
}

// A key or value name field as the registry knows it: INF fields may be quoted, and the quotes
// are no part of the name (read with them, an existing value counts as missing and is overwritten).
CString Unquoted(const CString& csField)
{
    return IsQuoted(csField) ? csField.Mid(1, csField.GetLength() - 2) : csField;
}

} // namespace

BOOL CINICustomFile::IsCustomRoot(const CString& csRoot)
{
    for (const char* pszRoot : {"HKCR", "HKCU", "HKLM", "HKU", "HKR"}) {
        if (csRoot.CompareNoCase(pszRoot) == 0)
            return TRUE;
    }
    return FALSE;
}

DWORD CINICustomFile::GetCustomFlags(const CString& csFlags)
{
    // Three characters are enough here; the full field length is checked separately in
    // ReadRootAndFlags.
    if (csFlags.GetLength() < 3 || csFlags[0] != '0' || (csFlags[1] != 'x' && csFlags[1] != 'X'))
        return 0;
    // In a full field the third character is the highest hex digit: "0x20000000" gives 2, which is
    // CUSTOM_EXPAND_SUBKEYS. A character that is no hex digit gives 0.
    char szDigit[2] = {csFlags[2], '\0'};
    return strtoul(szDigit, NULL, 16);
}

BOOL CINICustomFile::GetCustomLineField(const CString& csLine, int nField, CString& csField, BOOL bRest)
{
    CString csText = csLine;
    csText.Remove('\r');
    csText.Remove('\n');
    int nStart = 0;
    // For field 3 of "HKR,,Name,0x1" the start moves from 0 to 4 and then to 5, and the text up to
    // the next comma is "Name". An empty field counts as present.
    for (int n = 1; n < nField; ++n) {
        int nComma = csText.Find(',', nStart);
        if (nComma < 0)
            return FALSE;
        nStart = nComma + 1;
    }
    // With bRest the end stays open, so the commas inside a list of data bytes are kept.
    int nEnd = bRest ? -1 : csText.Find(',', nStart);
    csField = nEnd < 0 ? csText.Mid(nStart) : csText.Mid(nStart, nEnd - nStart);
    csField.Trim(" \t");
    // Expanding after the split means that a comma in a token's value does not shift the field
    // numbers.
    ExpandStringToken(csField);
    return TRUE;
}

void CINICustomFile::ExpandStringToken(CString& csText)
{
    int nFirst = csText.Find('%');
    int nSecond = nFirst >= 0 ? csText.Find('%', nFirst + 1) : -1;
    // Text without a pair of percent signs stays as it is, and so does any text while no INI file
    // name is set.
    if (nSecond < 0 || m_szINIFileName[0] == '\0')
        return;
    CString csToken = csText.Mid(nFirst + 1, nSecond - nFirst - 1);
    std::vector<char> section(32767);
    // The section arrives as "key=value" strings, each closed by a zero, with one more zero after
    // the last; the loop steps from string to string.
    DWORD dwLength = GetPrivateProfileSectionA("Strings", section.data(), (DWORD)section.size(), m_szINIFileName);
    for (const char* pszEntry = section.data(); pszEntry < section.data() + dwLength && *pszEntry != '\0';
         pszEntry += lstrlenA(pszEntry) + 1) {
        CString csEntry = pszEntry;
        int nEquals = csEntry.Find('=');
        if (nEquals < 0)
            continue;
        CString csKey = csEntry.Left(nEquals);
        csKey.Trim();
        if (csKey.CompareNoCase(csToken) != 0)
            continue;
        CString csValue = csEntry.Mid(nEquals + 1);
        csValue.Trim();
        // Quotes are removed throughout the value, not just around it.
        csValue.Remove('"');
        // With Prod = "Tool" in the section, "%Prod%\Run" becomes "Tool\Run". A token without an
        // entry leaves the text unchanged.
        csText = csText.Left(nFirst) + csValue + csText.Mid(nSecond + 1);
        return;
    }
}

BOOL CINICustomFile::ReadRootAndFlags(const CString& csLine, CString& csRoot, CString& csFlags)
{
    return GetCustomLineField(csLine, 1, csRoot, FALSE) && IsCustomRoot(csRoot) && GetCustomLineField(csLine, 4, csFlags, FALSE) &&
           csFlags.GetLength() == CUSTOM_FLAGS_FIELD_LENGTH;
}

BOOL CINICustomFile::ReadRegLineFields(const CString& csLine, CString& csRoot, CString& csSubKey, CString& csName,
                                       CString& csFlags, CString& csRest)
{
    // Field 5 must exist but may be empty: a line that ends after its flags is refused, while one
    // with a trailing comma passes.
    return GetCustomLineField(csLine, 1, csRoot, FALSE) && GetCustomLineField(csLine, 2, csSubKey, FALSE) &&
           GetCustomLineField(csLine, 3, csName, FALSE) && GetCustomLineField(csLine, 4, csFlags, FALSE) &&
           GetCustomLineField(csLine, 5, csRest, TRUE);
}

BOOL CINICustomFile::SetKeepOnUninstall(CString& csLine)
{
    CString csRoot, csSubKey, csName, csFlags, csRest;
    DWORD dwFlags = 0;
    // A line that cannot be taken apart is returned unchanged with FALSE.
    if (!ReadRegLineFields(csLine, csRoot, csSubKey, csName, csFlags, csRest) || !ParseFlags(csFlags, dwFlags))
        return FALSE;
    // Only the keep bit is cleared: 0x10000001 becomes 0x00000001, while 0x30000000 still carries
    // the expand bit as 0x20000000.
    csLine = csRoot + "," + csSubKey + "," + csName + "," + FormatFlags(dwFlags & ~CUSTOM_KEEP_ON_UNINSTALL_FLAG) + "," +
             csRest;
    return TRUE;
}

BOOL CINICustomFile::ExpandToSubKeys(const CString& csLine, CStringList* pOutput)
{
    CString csRoot, csSubKey, csName, csFlags, csRest;
    DWORD dwFlags = 0;
    if (!ReadRegLineFields(csLine, csRoot, csSubKey, csName, csFlags, csRest) || !ParseFlags(csFlags, dwFlags))
        return FALSE;
    // The quotes have to enclose the complete new path, so they are taken off here and put back
    // after the sub-key is appended: "A B" with child C becomes "A B\C" in one pair of quotes.
    const BOOL bQuoted = IsQuoted(csSubKey);
    csSubKey = Unquoted(csSubKey);
    KStringList kslNames;
    // HKR has no fixed place in the registry; its sub-keys are listed through the device node,
    // those of the other roots through the registry view for setup file lines.
    if (csRoot.CompareNoCase("HKR") == 0) {
        if (csSubKey.IsEmpty())
            m_DevNode.EnumDevRegKeyNames(&kslNames);
        else
            m_DevNode.EnumDevRegSubKeyNames(csSubKey, &kslNames);
    } else {
        CRegistryKey registry(csRoot, NULL, GetSetupFileLinesView(), FALSE);
        registry.EnumSubKeys(csSubKey, &kslNames);
    }
    dwFlags &= ~CUSTOM_EXPAND_SUBKEYS_FLAG;
    // Flags of zero are written as an empty field, which an INF AddReg line reads as a string
    // value. 0x20000000 thus becomes empty and 0x20010001 becomes 0x00010001.
    CString csNewFlags = dwFlags != 0 ? FormatFlags(dwFlags) : CString();
    BOOL bAdded = FALSE;
    KPOSITION pos = kslNames.GetHeadPosition();
    while (pos != NULL) {
        CString csName1 = kslNames.GetNext(pos);
        // Registry key names ignore case, so the upper-case name still addresses the same key.
        if (csRoot.CompareNoCase("HKR") != 0)
            csName1.MakeUpper();
        // Without a sub-key the child name stands alone, as a leading backslash would not belong
        // to the path.
        CString csKey = csSubKey.IsEmpty() ? csName1 : csSubKey + "\\" + csName1;
        if (bQuoted)
            csKey = "\"" + csKey + "\"";
        pOutput->AddTail(csRoot + "," + csKey + "," + csName + "," + csNewFlags + "," + csRest);
        bAdded = TRUE;
    }
    // Without sub-keys pOutput gains nothing and the result is FALSE.
    return bAdded;
}

BOOL CINICustomFile::ReadLineValue(const CString& csRoot, const CString& csSubKeyField, const CString& csNameField,
                                   DWORD* pdwType, BYTE* pData, DWORD* pdwSize)
{
    const CString csSubKey = Unquoted(csSubKeyField);
    const CString csName = Unquoted(csNameField);
    if (csRoot.CompareNoCase("HKR") == 0) {
        DWORD dwRead = csSubKey.IsEmpty() ? m_DevNode.GetDevRegValueEx(csName, pdwType, pData, pdwSize)
                                          : m_DevNode.GetDevRegSubKeyValueEx(csSubKey, csName, pdwType, pData, pdwSize);
        return dwRead != 0;
    }
    CRegistryKey registry(csRoot, NULL, GetSetupFileLinesView(), FALSE);
    return registry.ReadValueEx(csSubKey, csName, pdwType, pData, pdwSize) != 0;
}

BOOL CINICustomFile::AddValueIfMissing(CString& csLine)
{
    CString csRoot, csSubKey, csName, csFlags, csRest;
    DWORD dwFlags = 0;
    if (!ReadRegLineFields(csLine, csRoot, csSubKey, csName, csFlags, csRest))
        return FALSE;
    std::vector<BYTE> data(CUSTOM_VALUE_MAX);
    DWORD dwType = REG_NONE;
    DWORD dwSize = (DWORD)data.size();
    // When the value can be read, a semicolon turns the line into an INF comment, so the installer
    // leaves the existing value alone.
    if (ReadLineValue(csRoot, csSubKey, csName, &dwType, data.data(), &dwSize)) {
        csLine = ";" + csLine;
        return TRUE;
    }
    // The line keeps its own value type; only the program's digit goes.
    CString csType;
    // Both named cases yield the number the mask would give, in short form: 1 for binary and
    // 0x10001 for DWORD. Flags that do not parse leave the type empty, which means a string.
    if (csFlags.CompareNoCase("0x80000001") == 0)
        csType = "1";
    else if (csFlags.CompareNoCase("0x80010001") == 0)
        csType = "0x10001";
    else if (ParseFlags(csFlags, dwFlags))
        csType = FormatFlags(dwFlags & ~CUSTOM_FLAGS_MASK);
    csLine = csRoot + "," + csSubKey + "," + csName + "," + csType + "," + csRest;
    return TRUE;
}

BOOL CINICustomFile::EditBitField(CString& csLine, BOOL bCheckOnly)
{
    CString csRoot, csSubKey, csName, csFlags, csIndex, csFirst, csLast, csBits;
    // All eight fields are needed: root, key, name, flags, DWORD index, first bit, last bit and
    // the new bits.
    if (!GetCustomLineField(csLine, 1, csRoot, FALSE) || !GetCustomLineField(csLine, 2, csSubKey, FALSE) ||
        !GetCustomLineField(csLine, 3, csName, FALSE) || !GetCustomLineField(csLine, 4, csFlags, FALSE) ||
        !GetCustomLineField(csLine, 5, csIndex, FALSE) || !GetCustomLineField(csLine, 6, csFirst, FALSE) ||
        !GetCustomLineField(csLine, 7, csLast, FALSE) || !GetCustomLineField(csLine, 8, csBits, FALSE))
        return FALSE;
    LOG_SCOPE("CINICustomFile::EditBitField : pszINIData = %s", csLine.GetString());
    std::vector<BYTE> data(CUSTOM_VALUE_MAX);
    DWORD dwType = REG_NONE;
    DWORD dwSize = 0;
    BOOL bRead = FALSE;
    if (csRoot.CompareNoCase("HKR") == 0) {
        // The driver key's values appear some time after the device's install.
        ClockSleep(CUSTOM_HKR_FIRST_WAIT_MS);
        for (int nTry = 0; !bRead; ++nTry) {
            // The size is both capacity and result, so it must be reset before each read. Up to
            // seven reads with six pauses of 500 ms follow the first wait, about 5 seconds of
            // waiting in all.
            dwSize = (DWORD)data.size();
            bRead = ReadLineValue(csRoot, csSubKey, csName, &dwType, data.data(), &dwSize);
            if (bRead || nTry == CUSTOM_HKR_RETRIES)
                break;
            _log.Detail("Registry entry not ready..");
            ClockSleep(CUSTOM_HKR_RETRY_WAIT_MS);
        }
    } else {
        dwSize = (DWORD)data.size();
        bRead = ReadLineValue(csRoot, csSubKey, csName, &dwType, data.data(), &dwSize);
    }
    if (!bRead) {
        _log.Exit("CINICustomFile::EditBitField : bRetVal = 0");
        return FALSE;
    }
    // The check has already read the value, waits included. It blanks the line for the installer,
    // and the bit range is not examined until the real edit.
    if (bCheckOnly) {
        csLine = ";;";
        _log.Exit("CINICustomFile::EditBitField : bRetVal = 1");
        return TRUE;
    }
    // Index and bit positions are decimal while the new bits are hexadecimal: "10" is ten as a
    // position but sixteen as bits.
    DWORD dwIndex = strtoul(csIndex, NULL, 10);
    DWORD dwFirst = strtoul(csFirst, NULL, 10);
    DWORD dwLast = strtoul(csLast, NULL, 10);
    DWORD dwBits = strtoul(csBits, NULL, 16);
    BOOL bBinary = dwType == REG_BINARY;
    // The field as absolute bit numbers of the data; only DWORD 0 of other types is written back.
    ULONGLONG qwFirst = (bBinary ? (ULONGLONG)dwIndex * 32 : 0) + dwFirst;
    // For binary data, index 1 with bits 4 to 7 gives 36 to 39, the upper half of byte 4.
    ULONGLONG qwLast = (bBinary ? (ULONGLONG)dwIndex * 32 : 0) + dwLast;
    // The order test precedes the subtraction, which would wrap around for a reversed range. A
    // field holds at most 32 bits because dwBits has no more, and the limit on the last bit keeps
    // the writes inside the buffer.
    if (dwFirst > dwLast || qwLast - qwFirst >= 32 || qwLast >= (ULONGLONG)CUSTOM_VALUE_MAX * 8 ||
        (!bBinary && dwIndex != 0)) {
        _log.Failure("Refused bit field %s..%s of DWORD %s", csFirst.GetString(), csLast.GetString(), csIndex.GetString());
        _log.Exit("CINICustomFile::EditBitField : bRetVal = 0");
        return FALSE;
    }
    if (!bBinary) {
        // Treated as a DWORD whatever its type; shorter data reads as zero bytes.
        for (DWORD i = dwSize; i < sizeof(DWORD); ++i)
            data[i] = 0;
        // Longer data of another type is cut to its first four bytes, so the loop below drops bits
        // past 31.
        dwSize = sizeof(DWORD);
    } else if (dwSize < qwLast / 8 + 1) {
        // Two bytes of data with a last bit of 39 grow to 39 / 8 + 1 = 5 bytes, of which bytes 2
        // to 4 start as zero.
        for (DWORD i = dwSize; i < qwLast / 8 + 1; ++i)
            data[i] = 0;
        dwSize = (DWORD)(qwLast / 8 + 1);
    }
    // Bit by bit: the new bits replace the field and nothing outside it; a field that crosses into
    // the next DWORD continues there from its bit 0.
    for (ULONGLONG qwBit = qwFirst; qwBit <= qwLast && qwBit / 8 < dwSize; ++qwBit) {
        // Writing 0x5 to bits 4 to 7 of a byte 0xFF sets bits 4 and 6 and clears 5 and 7, which
        // gives 0x5F.
        BYTE bMask = (BYTE)(1 << (qwBit % 8));
        if ((dwBits >> (qwBit - qwFirst)) & 1)
            data[qwBit / 8] |= bMask;
        else
            data[qwBit / 8] &= (BYTE)~bMask;
    }
    // Key and name go back with the quotes they came with, since ReadLineValue strips them from
    // its own copies.
    CString csNewLine = csRoot + "," + csSubKey + "," + csName + ",";
    if (bBinary) {
        // Type 1 is binary in an AddReg line, and the complete value is written: bytes 0A and FF
        // give "1,0A,FF".
        csNewLine += "1";
        for (DWORD i = 0; i < dwSize; ++i)
            csNewLine.AppendFormat(",%02X", (unsigned)data[i]);
    } else {
        // The lowest byte comes first, so 78 56 34 12 gives 0x12345678. The cast keeps a top byte
        // of 0x80 or more from being shifted into the sign bit of an int.
        DWORD dwValue = data[0] | (data[1] << 8) | (data[2] << 16) | ((DWORD)data[3] << 24);
        csNewLine.AppendFormat("0x10001,0x%X", (unsigned)dwValue);
    }
    // The caller's line is replaced at the very end, so each earlier FALSE leaves it as it was.
    csLine = csNewLine;
    _log.Exit("CINICustomFile::EditBitField : bRetVal = 1");
    return TRUE;
}
