// The program's own AddReg writer: one INF registry line written with CRegistryKey.
#include "device/inf/InfAddRegWriter.h"

#include "device/inf/CInf.h"
#include "device/inf/InfCodes.h"
#include "foundation/core/Conversions.h"
#include "foundation/log/LogScope.h"
#include "foundation/registry/CRegistryKey.h"

#include <setupapi.h>

#include <string>

namespace {

// Turns one parsed AddReg line into a registry value. WriteAddRegEntry reads the line's flags,
// builds the bytes for the chosen type, creates the key and then writes the value, unless the
// flags or a missing name and data end the work earlier. Fields that are empty or hold the
// INF_EMPTY_FIELD mark count as missing throughout. Data is checked and converted before the
// registry is touched, except for multi-strings, which may first need the strings already stored.
BOOL IsMissing(const KString& ks)
{
    return *ks.GetText() == '\0' || lstrcmpiA(ks.GetText(), INF_EMPTY_FIELD) == 0;
}

// The pointer belongs to ks, so it is valid only while ks lives unchanged.
LPCSTR TextOf(const KString& ks) { return IsMissing(ks) ? "" : ks.GetText(); }

std::string Trimmed(const std::string& text)
{
    size_t first = text.find_first_not_of(" \t");
    if (first == std::string::npos) {
        return std::string();
    }
    // first is known to exist here, so the search from the end finds a character too and the
    // length is at least 1.
    return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

// The comma-separated parts of a text, in order.
std::vector<std::string> SplitAtCommas(LPCSTR pszText)
{
    std::vector<std::string> parts;
    std::string text = pszText;
    size_t start = 0;
    for (;;) {
        size_t comma = text.find(',', start);
        // Empty parts are kept: "a,,b" gives three parts and an empty text gives one. The callers
        // decide what an empty part means.
        parts.push_back(text.substr(start, comma == std::string::npos ? std::string::npos : comma - start));
        if (comma == std::string::npos) {
            return parts;
        }
        start = comma + 1;
    }
}

// Adds a text with its terminating zero. One call makes a whole REG_SZ or REG_EXPAND_SZ value; a
// multi-string takes one call per string and a further zero at the end.
void AppendMultiSzString(std::vector<BYTE>& bytes, const std::string& text)
{
    bytes.insert(bytes.end(), text.begin(), text.end());
    bytes.push_back(0);
}

// The strings of an existing multi-string value; empty when there is none.
std::vector<std::string> ReadMultiSz(CRegistryKey& registry, LPCSTR pszSubKey, LPCSTR pszName)
{
    std::vector<std::string> strings;
    DWORD dwType = 0;
    DWORD dwSize = 0;
    // The first call, without a buffer, asks for type and size only. A value of another type
    // counts as having no strings, so an append then starts from an empty list.
    if (registry.ReadValueEx(pszSubKey, pszName, &dwType, NULL, &dwSize) == 0 || dwType != REG_MULTI_SZ) {
        return strings;
    }
    // The two extra zero bytes let strlen stop inside the buffer even when the stored data lacks
    // its terminators.
    std::vector<char> buffer(dwSize + 2, '\0');
    if (registry.ReadValueEx(pszSubKey, pszName, &dwType, buffer.data(), &dwSize) == 0) {
        return strings;
    }
    for (const char* psz = buffer.data(); psz < buffer.data() + dwSize && *psz != '\0'; psz += strlen(psz) + 1) {
        strings.push_back(psz);
    }
    return strings;
}

} // namespace

// Missing or blank data is a valid empty list. One bad part refuses the whole text and leaves
// bytes empty, so no caller gets half a value.
BOOL ParseHexByteList(LPCSTR pszData, std::vector<BYTE>& bytes)
{
    bytes.clear();
    if (pszData == NULL || Trimmed(pszData).empty()) {
        return TRUE;
    }
    for (const std::string& raw : SplitAtCommas(pszData)) {
        std::string part = Trimmed(raw);
        // "1F, a" gives the bytes 1F and 0A, while "0x1F" is refused as too long and "1,,2" for
        // its empty middle part.
        if (part.empty() || part.size() > 2 || part.find_first_not_of("0123456789abcdefABCDEF") != std::string::npos) {
            bytes.clear();
            return FALSE;
        }
        bytes.push_back(static_cast<BYTE>(strtoul(part.c_str(), NULL, 16)));
    }
    return TRUE;
}

// TRUE means the line is dealt with, not that a value was written: markers, key-only lines and
// kept values also answer TRUE.
BOOL WriteAddRegEntry(const KRegEntry& entry, REGSAM samView)
{
    LOG_SCOPE("CInf::WriteAddRegEntry : %s\\%s : %s", entry.ksRoot.GetText(), entry.ksSubKey.GetText(),
              entry.ksValueName.GetText());
    if (CInf::ConvertRegFlagToType(entry.ksFlags.GetText()) == INF_REG_MARKER_TYPE) {
        _log.Exit("CInf::WriteAddRegEntry : marker, nothing written");
        return TRUE;
    }
    if (IsMissing(entry.ksSubKey)) {
        _log.Failure("AddReg line without a key refused");
        return FALSE;
    }
    LPCSTR pszSubKey = entry.ksSubKey.GetText();
    // A missing name becomes "", which in the registry stands for the key's default value.
    LPCSTR pszName = TextOf(entry.ksValueName);
    LPCSTR pszData = TextOf(entry.ksData);
    DWORD dwFlags = IsMissing(entry.ksFlags) ? 0 : ConvertStrToNum(entry.ksFlags.GetText());

    std::vector<BYTE> bytes;
    DWORD dwType = REG_SZ;
    switch (dwFlags & FLG_ADDREG_TYPE_MASK) {
    case FLG_ADDREG_TYPE_DWORD: {
        dwType = REG_DWORD;
        DWORD dwValue = IsMissing(entry.ksData) ? 0 : ConvertStrToNum(pszData);
        // The value's four bytes are copied as they lie in memory, low byte first, so 1 becomes 01
        // 00 00 00.
        bytes.assign(reinterpret_cast<BYTE*>(&dwValue), reinterpret_cast<BYTE*>(&dwValue) + sizeof dwValue);
        break;
    }
    case FLG_ADDREG_TYPE_BINARY:
        dwType = REG_BINARY;
        // Refused before CreateKey, so a bad line leaves no empty key behind.
        if (!ParseHexByteList(pszData, bytes)) {
            _log.Failure("binary data \"%s\" is no list of hex bytes: line refused", pszData);
            return FALSE;
        }
        break;
    // The bytes are built further down, as an append has to read the existing value first.
    case FLG_ADDREG_TYPE_MULTI_SZ:
        dwType = REG_MULTI_SZ;
        break;
    case FLG_ADDREG_TYPE_EXPAND_SZ:
        dwType = REG_EXPAND_SZ;
        AppendMultiSzString(bytes, pszData);
        break;
    // Other types are written as REG_SZ; missing data gives a single zero byte, the empty string.
    default:
        AppendMultiSzString(bytes, pszData);
        break;
    }

    CRegistryKey registry(HKEY_LOCAL_MACHINE, samView);
    registry.CreateKey(pszSubKey);
    // The key's presence decides, whether it was just created or was there before.
    if (!registry.IsKeyPresent(pszSubKey)) {
        _log.Failure("the key could not be created");
        return FALSE;
    }
    // A line that names neither value nor data, or asks for the key only, is done now.
    if ((dwFlags & FLG_ADDREG_KEYONLY) || (IsMissing(entry.ksValueName) && IsMissing(entry.ksData))) {
        return TRUE;
    }
    // This comes after the key's creation, so the key exists even when the value is left alone.
    if ((dwFlags & FLG_ADDREG_NOCLOBBER) && registry.IsValueNamePresent(pszSubKey, pszName)) {
        _log.Exit("CInf::WriteAddRegEntry : kept the existing value");
        return TRUE;
    }
    if (dwType == REG_MULTI_SZ) {
        std::vector<std::string> strings;
        // Without the append flag the list starts empty and the new strings replace the old value.
        if (dwFlags & FLG_ADDREG_APPEND) {
            strings = ReadMultiSz(registry, pszSubKey, pszName);
        }
        if (!IsMissing(entry.ksData)) {
            for (const std::string& part : SplitAtCommas(pszData)) {
                bool bHeld = false;
                for (const std::string& held : strings) {
                    bHeld = bHeld || lstrcmpiA(held.c_str(), part.c_str()) == 0;
                }
                // With "A" and "b" held, the data "B,c" adds only "c", as case is ignored. An
                // empty part is dropped because an empty string would end the multi-string early.
                if (!part.empty() && !bHeld) {
                    strings.push_back(part);
                }
            }
        }
        for (const std::string& text : strings) {
            AppendMultiSzString(bytes, text);
        }
        // The closing zero ends the list: "A" and "c" are stored as 41 00 63 00 00.
        bytes.push_back(0);
    }
    if (!registry.WriteValue(pszSubKey, pszName, bytes.data(), dwType, static_cast<DWORD>(bytes.size()))) {
        _log.Failure("writing the value failed");
        return FALSE;
    }
    return TRUE;
}
