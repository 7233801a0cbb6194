// CInf: the decoration scan (generated names tried until one is present), the device-tag step
// that applies the chosen decoration to an install section, and the hardware-ID step.
#include "device/inf/CInf.h"

#include "device/inf/InfPlatform.h"
#include "device/inf/InfText.h"
#include "foundation/log/LogScope.h"
#include "foundation/system/OSPlatform.h"

#include <stdio.h>

#include <string>

using inftext::CopyBounded;
using inftext::Trim;
using inftext::Upper;

namespace {

// Joins base, suffix and a version tail: "Mfg", ".NTamd64" and ".%ld.%ld" with 10 and 0 give
// "Mfg.NTamd64.10.0". The format must take exactly two long values.
std::string Join(LPCSTR pszBase, LPCSTR pszSuffix, const char* pszFormat, long a, long b)
{
    char szTail[64];
    snprintf(szTail, sizeof szTail, pszFormat, a, b);
    return std::string(pszBase) + pszSuffix + szTail;
}

std::string Join(LPCSTR pszBase, LPCSTR pszSuffix, long nMajor)
{
    return std::string(pszBase) + pszSuffix + "." + std::to_string(nMajor);
}

// The text is a build number as "%d" writes it (no sign, no leading zero).
bool CanonicalBuild(const std::string& text, DWORD* pdwBuild)
{
    // The name is later rebuilt from the parsed number, so only spellings that survive the round
    // trip may count. "022000" would parse as 22000, but the rebuilt name would not be in the set.
    return !text.empty() && (text[0] != '0' || text.size() == 1) &&
           text.find_first_not_of("0123456789") == std::string::npos &&
           inftext::ParseDecimal(text, pdwBuild);
}

} // namespace

// Goes from the most exact name to the least: with a build number on version 10, with major and
// minor, with the major alone, the same for each lower major, and last the base and suffix alone.
// The first name present is copied to pszOut, which needs INF_NAME_SIZE characters.
BOOL CInf::TryDecoratedSection(LPCSTR pszBase, LPCSTR pszSuffix, DWORD dwMajor, DWORD dwMinor,
                               DWORD dwBuild, LPSTR pszOut)
{
    const std::unordered_set<std::string>& names = SectionNames();
    auto present = [&](const std::string& name) {
        // The lookup is made in upper case, as the set's names must be for it to work, but pszOut
        // receives the name with the case of the base as passed in.
        if (names.find(Upper(name.c_str())) == names.end()) {
            return false;
        }
        CopyBounded(pszOut, name.c_str(), INF_NAME_SIZE);
        return true;
    };
    long nMinor = static_cast<long>(dwMinor);
    if (dwMajor == 10) {
        if (dwBuild >= INF_SCAN_FIRST_BUILD) {
            // The highest present build from the running one down to the first band: the same
            // name as trying every build in turn, found in one pass over the names per minor.
            for (long n = nMinor; n >= 0; --n) {
                // The three dots leave the product type and suite fields of an INF decoration
                // empty, as in ".10.0...22000", where the build follows the minor version.
                std::string prefix = Upper(Join(pszBase, pszSuffix, ".%ld.%ld...", 10, n).c_str());
                DWORD dwBest = 0;
                for (const std::string& name : names) {
                    DWORD b = 0;
                    // Sections for a build newer than the running one are passed over. On build
                    // 22631 with sections for 19041, 22000 and 26100, 22000 wins, provided the
                    // first build is no higher than that. The set has no order, so the highest is
                    // kept while all names are read.
                    if (name.compare(0, prefix.size(), prefix) == 0 &&
                        CanonicalBuild(name.substr(prefix.size()), &b) && b >= INF_SCAN_FIRST_BUILD &&
                        b <= dwBuild && b > dwBest) {
                        dwBest = b;
                    }
                }
                // 0 stands for no match at this minor version, and the next lower one is tried.
                if (dwBest != 0 &&
                    present(Join(pszBase, pszSuffix, ".%ld.%ld...", 10, n) + std::to_string(dwBest))) {
                    return TRUE;
                }
            }
        }
        const DWORD adwBands[] = {INF_SCAN_BUILD_15063, INF_SCAN_BUILD_14310};
        for (DWORD dwBand : adwBands) {
            // A band above the running build belongs to a newer system and is skipped.
            if (dwBuild < dwBand) {
                continue;
            }
            for (long n = nMinor; n >= 0; --n) {
                if (present(Join(pszBase, pszSuffix, ".%ld.%ld...", 10, n) + std::to_string(dwBand))) {
                    return TRUE;
                }
            }
        }
    }
    // For 6.3 this tries .6.3, .6.2, .6.1 and .6.0, and the bare .6 follows after the loop.
    for (long n = nMinor; n >= 0; --n) {
        if (present(Join(pszBase, pszSuffix, ".%ld.%ld", static_cast<long>(dwMajor), n))) {
            return TRUE;
        }
    }
    if (present(Join(pszBase, pszSuffix, static_cast<long>(dwMajor)))) {
        return TRUE;
    }
    // The running minor says nothing about an older major, so each one is tried from minor 10
    // down: after version 6 come .5.10 to .5.0, then .5, then .4.10 and so on to .0. With major 0
    // the loop does not run.
    for (long j = static_cast<long>(dwMajor) - 1; j >= 0; --j) {
        for (long n = 10; n >= 0; --n) {
            if (present(Join(pszBase, pszSuffix, ".%ld.%ld", j, n))) {
                return TRUE;
            }
        }
        if (present(Join(pszBase, pszSuffix, j))) {
            return TRUE;
        }
    }
    return present(std::string(pszBase) + pszSuffix);
}

BOOL CInf::ScanForDecoration(LPCSTR pszBase, LPCSTR pszArchitecture, DWORD dwMajor, DWORD dwMinor,
                             DWORD dwBuild, LPSTR pszOut)
{
    LOG_SCOPE("CInf::ScanForDecoration");
    _log.Detail("pszManufacturerTag = %s, pszArchitecture = %s", pszBase, pszArchitecture);
    BOOL bRetVal = FALSE;
    if (IsOpen()) {
        std::string arch(pszArchitecture);
        // One suffix goes through all its versions before the next is tried, so architecture
        // outweighs version: on 10.0, a section ending in .NTamd64.6.1 is chosen before one ending
        // in .NT.10.0.
        const std::string suffixes[] = {".NT" + arch, ".NT", "." + arch, ""};
        for (const std::string& suffix : suffixes) {
            if (TryDecoratedSection(pszBase, suffix.c_str(), dwMajor, dwMinor, dwBuild, pszOut)) {
                bRetVal = TRUE;
                _log.Line("CInf::ScanForDecoration : pszFoundTag = %s", pszOut);
                break;
            }
        }
    }
    _log.Exit("CInf::ScanForDecoration : bRetVal = %d", bRetVal);
    return bRetVal;
}

BOOL CInf::FindDecoratedSection(LPCSTR pszBase, LPSTR pszOut)
{
    if (!IsOpen()) {
        return FALSE;
    }
    DWORD dwMajor = 0, dwMinor = 0, dwBuild = 0;
    // If the version cannot be read, zeros are used, which leaves the scan only the .0.0, .0 and
    // unversioned names.
    if (!GetInfPlatform().pfnGetVersion(&dwMajor, &dwMinor, &dwBuild)) {
        dwMajor = dwMinor = dwBuild = 0;
    }
    char szArch[INF_NAME_SIZE] = "";
    if (!GetInfPlatform().pfnGetArchitecture(szArch)) {
        szArch[0] = '\0';
    }
    DWORD dwPlatform = InfPlatformCode(dwMajor, dwMinor, szArch);
    // Windows 8.1 is version 6.3, yet the version call can report an earlier minor. Setting it to
    // 3 puts sections such as .NTamd64.6.3 first in the scan.
    if (dwPlatform == OS_WIN81_32 || dwPlatform == OS_WIN81_64) {
        dwMinor = 3;
    }
    if (ScanForDecoration(pszBase, szArch, dwMajor, dwMinor, dwBuild, pszOut)) {
        return TRUE;
    }
    // The last resort is written to pszOut before it is tested, so after a FALSE from this point
    // the buffer holds a name without lines.
    CopyBounded(pszOut, (std::string(pszBase) + ".NT" + szArch).c_str(), INF_NAME_SIZE);
    return HasLines(pszOut);
}

// pszDeviceTag is both input and output and needs INF_NAME_SIZE characters. The decoration is
// added and then cut from the right: "Inst" with ".NTamd64.10.0" is tried as "Inst.NTamd64.10.0",
// "Inst.NTamd64.10" and so on, as far as INF_DECORATION_CUTS allows.
BOOL CInf::SetupForDeviceTagDecoration(LPSTR pszDeviceTag)
{
    LOG_SCOPE("CInf::SetupForDeviceTagDecoration : pszDeviceTag = %s", pszDeviceTag);
    BOOL bRetVal = FALSE;
    std::string tag(pszDeviceTag);
    std::string test = tag + m_szDecorationTag;
    _log.Detail("csTestDeviceTag = %s", test.c_str());
    bRetVal = HasLines(test.c_str());
    for (int i = 0; !bRetVal && i < INF_DECORATION_CUTS; ++i) {
        size_t dot = test.rfind('.');
        if (dot != std::string::npos) {
            test = Trim(test.substr(0, dot));
        }
        if (test.empty()) {
            break;
        }
        bRetVal = HasLines(test.c_str());
    }
    if (!bRetVal && HasLines((tag + ".NT").c_str())) {
        test = tag + ".NT";
        bRetVal = TRUE;
    }
    if (bRetVal) {
        CopyBounded(pszDeviceTag, test.c_str(), INF_NAME_SIZE);
        _log.Detail("pszDeviceTag = %s", pszDeviceTag);
    } else {
        // No variant had lines, so the tag stays as it came and the result tells whether it has
        // lines itself.
        bRetVal = HasLines(pszDeviceTag);
    }
    _log.Exit("CInf::SetupForDeviceTagDecoration : bRetVal = %d", bRetVal);
    return bRetVal;
}

// The longest ID contained in the device's hardware ID decides. For a device
// PCI\VEN_1234&DEV_5678&REV_01, a line with PCI\VEN_1234&DEV_5678 (21 characters) beats one with
// PCI\VEN_1234 (12), wherever the two lines stand.
BOOL CInf::SetupForHardwareID(LPCSTR pszHardwareID, LPSTR pszOut)
{
    std::string device = Upper(pszHardwareID);
    size_t nBest = 0;
    BOOL bFound = FALSE;
    ForEachLine(m_szInstallSectionTag, [&](INFCONTEXT& line) {
        char szField[INF_FIELD_SIZE];
        char szSection[INF_FIELD_SIZE];
        for (DWORD n = 2; ReadField(line, n, szField); ++n) {
            std::string id = Trim(Upper(szField));
            // An empty ID has to be skipped, since it would be found in any device. Field 1 is
            // read afresh for each match because the steps below rewrite szSection in place.
            if (id.empty() || device.find(id) == std::string::npos || !ReadField(line, 1, szSection)) {
                continue;
            }
            bFound = TRUE;
            SetupForDecorationA(szSection);
            SetupForDeviceTagDecoration(szSection);
            // Only a strictly longer ID replaces the choice, so among equal lengths the earlier
            // line stays.
            if (id.size() > nBest) {
                CopyBounded(pszOut, szSection, INF_NAME_SIZE);
                nBest = id.size();
                break;
            }
        }
        return false;
    });
    return bFound;
}
