// CInf: the decoration search. From the decorations written in [Manufacturer] and the file's
// section names it chooses the models (or install) section that fits the running Windows
// version, build and architecture, preferring the highest build the running Windows has reached.
#include "device/inf/CInf.h"

#include "device/inf/InfPlatform.h"
#include "device/inf/InfText.h"
#include "foundation/log/LogScope.h"

#include <stdarg.h>
#include <stdio.h>

#include <string>

using inftext::CopyBounded;
using inftext::Trim;
using inftext::Upper;

namespace {

// The build after the first "..." of a name or decoration; FALSE when there is none or it is not
// a number.
BOOL BuildOf(const std::string& text, DWORD* pdwBuild)
{
    // For "MODELS.NTAMD64.10.0...17763" the text after the three dots is "17763", which becomes
    // the build number.
    size_t dots = text.find("...");
    return dots != std::string::npos && inftext::ParseDecimal(text.substr(dots + 3), pdwBuild);
}

std::string Format(const char* pszFormat, ...) __attribute__((format(ms_printf, 1, 2)));
std::string Format(const char* pszFormat, ...)
{
    char szText[INF_NAME_SIZE * 2];
    va_list args;
    va_start(args, pszFormat);
    // _vsnprintf writes no terminator when the text fills the space it is given, so the last byte
    // is set by hand below; longer text is cut, not refused.
    _vsnprintf(szText, sizeof szText - 1, pszFormat, args);
    va_end(args);
    szText[sizeof szText - 1] = '\0';
    return szText;
}

} // namespace

// Takes candidate builds from the [Manufacturer] entries but accepts one only if the section named
// for the running architecture and version has lines. The outputs are written at each improvement,
// so they end up holding the highest accepted build.
BOOL CInf::ChooseByListedBuilds(const CStringList& cslDecorations, LPCSTR pszBase, LPCSTR pszArch,
                                DWORD dwMajor, DWORD dwMinor, DWORD dwBuild, LPSTR pszSection,
                                LPSTR pszDecoration)
{
    DWORD dwBest = 0;
    for (POSITION pos = cslDecorations.GetHeadPosition(); pos != NULL;) {
        const CString& csEntry = cslDecorations.GetNext(pos);
        DWORD b = 0;
        // Passes over entries without a build, builds no better than the best so far, and builds
        // newer than the running Windows. On build 19045 with 16299, 17763 and 22000 listed, 16299
        // is taken, 17763 replaces it and 22000 is skipped.
        if (!BuildOf(csEntry.GetString(), &b) || b <= dwBest || b > dwBuild) {
            continue;
        }
        // Only the listed build counts: the running architecture and version name the section.
        std::string section = Format("%s.NT%s.%lu.%lu...%lu", pszBase, pszArch, dwMajor, dwMinor, b);
        if (HasLines(section.c_str())) {
            CopyBounded(pszSection, section.c_str(), INF_NAME_SIZE);
            CopyBounded(pszDecoration, Format(".NT%s.%lu.%lu...%lu", pszArch, dwMajor, dwMinor, b).c_str(),
                        INF_NAME_SIZE);
            // The best build rises only once a section was found, so a listed build without a
            // section does not hide a lower one that has it. Zero keeps meaning that nothing was
            // chosen.
            dwBest = b;
        }
    }
    return dwBest != 0;
}

// Searches the file's section names themselves, for builds that the listed entries did not lead
// to. The version in the chosen name is taken as it stands there; only base, platform and build
// are tested.
BOOL CInf::ChooseBySectionBuilds(LPCSTR pszBase, LPCSTR pszArch, DWORD dwBuild, LPSTR pszSection,
                                 LPSTR pszDecoration)
{
    std::string prefix = Upper(pszBase) + ".";
    std::string ownPlatform = Upper((std::string(".NT") + pszArch).c_str());
    DWORD dwBest = 0;
    for (const std::string& name : SectionNamesAsWritten()) {
        std::string upper = Trim(Upper(name.c_str()));
        if (upper.compare(0, prefix.size(), prefix) != 0) {
            continue;
        }
        DWORD b = 0;
        if (!BuildOf(upper, &b) || b <= dwBest || b > dwBuild) {
            continue;
        }
        // A section of another architecture never serves this one: the platform part (up to the
        // version's dot) must be ".NT" with the running architecture, or ".NT" alone.
        std::string decoration = upper.substr(prefix.size() - 1);
        // With base "Models", "MODELS.NTAMD64.10.0...17763" leaves ".NTAMD64.10.0...17763". The
        // search starts at 1 to step over the leading dot, so the platform part is ".NTAMD64".
        size_t versionDot = decoration.find('.', 1);
        std::string platform = decoration.substr(0, versionDot);
        if (platform != ownPlatform && platform != ".NT") {
            continue;
        }
        // The name is handed out as the file writes it; the upper-case copy serves the comparisons
        // only.
        CopyBounded(pszSection, name.c_str(), INF_NAME_SIZE);
        CopyBounded(pszDecoration, name.substr(prefix.size() - 1).c_str(), INF_NAME_SIZE);
        dwBest = b;
    }
    return dwBest != 0;
}

// Tries names without a build, from the running version downwards, and stops at the first section
// that has lines. At each step the form with ".NT" and the architecture goes before the bare
// version number.
BOOL CInf::ChooseByVersionWalk(LPCSTR pszBase, LPCSTR pszArch, DWORD dwMajor, DWORD dwMinor,
                               LPSTR pszSection, LPSTR pszDecoration)
{
    auto tryName = [&](const std::string& section, const std::string& decoration) {
        if (!HasLines(section.c_str())) {
            return false;
        }
        CopyBounded(pszSection, section.c_str(), INF_NAME_SIZE);
        CopyBounded(pszDecoration, decoration.c_str(), INF_NAME_SIZE);
        return true;
    };
    // The starting minor is used again for each major version. Windows 10 starts at 5 rather than
    // its own minor 0, so that sections such as 6.3 and 6.1 are still reached after the major
    // falls to 6.
    int nStartMinor = dwMajor == 10 ? 5 : static_cast<int>(dwMinor);
    // The step from 10 goes straight to 6, because there is no Windows version 7, 8 or 9 by this
    // number. Version 6.1 tries 6.1, 6.0, 6, then 5.1, 5.0, 5.
    for (int v = static_cast<int>(dwMajor); v >= 5; v = (v - 1 == 9) ? 6 : v - 1) {
        // The extra round at -1 stands for a name with no minor version, such as ".NTamd64.6" or
        // ".6".
        for (int n = nStartMinor; n >= -1; --n) {
            if (n >= 0) {
                if (tryName(Format("%s.NT%s.%d.%d", pszBase, pszArch, v, n), Format(".NT%s.%d.%d", pszArch, v, n)) ||
                    tryName(Format("%s.%d.%d", pszBase, v, n), Format(".%d.%d", v, n))) {
                    return TRUE;
                }
            } else if (tryName(Format("%s.NT%s.%d", pszBase, pszArch, v), Format(".NT%s.%d", pszArch, v)) ||
                       tryName(Format("%s.%d", pszBase, v), Format(".%d", v))) {
                return TRUE;
            }
        }
    }
    return FALSE;
}

// Runs the searches from the most specific to the least: builds on Windows 10 and later, then the
// version walk, then the platform alone. Both output buffers must hold INF_NAME_SIZE bytes.
BOOL CInf::SetupForDecorationA(const CStringList& cslDecorations, LPCSTR pszBase, LPSTR pszSection,
                               LPSTR pszDecoration)
{
    LOG_SCOPE("CInf::SetupForDecorationA : pszBase = %s", pszBase);
    BOOL bRetVal = FALSE;
    DWORD dwMajor = 0, dwMinor = 0, dwBuild = 0;
    char szArch[INF_NAME_SIZE] = "";
    if (IsOpen() && GetInfPlatform().pfnGetVersion(&dwMajor, &dwMinor, &dwBuild)) {
        // An unknown architecture is no failure: the empty text turns the names tried into the
        // plain ".NT" forms.
        if (!GetInfPlatform().pfnGetArchitecture(szArch)) {
            szArch[0] = '\0';
        }
        char szSection[INF_NAME_SIZE] = "";
        char szDecoration[INF_NAME_SIZE] = "";
        if (dwMajor >= 10) {
            bRetVal = ChooseByListedBuilds(cslDecorations, pszBase, szArch, dwMajor, dwMinor, dwBuild,
                                           szSection, szDecoration) ||
                      ChooseBySectionBuilds(pszBase, szArch, dwBuild, szSection, szDecoration);
        }
        if (!bRetVal && dwMajor >= 5) {
            bRetVal = ChooseByVersionWalk(pszBase, szArch, dwMajor, dwMinor, szSection, szDecoration);
        }
        // The last resort carries no version: the name with the architecture is preferred to the
        // one that ends in ".NT".
        if (!bRetVal) {
            std::string platform = Format("%s.NT%s", pszBase, szArch);
            std::string nt = Format("%s.NT", pszBase);
            if (HasLines(platform.c_str())) {
                CopyBounded(szSection, platform.c_str(), INF_NAME_SIZE);
                CopyBounded(szDecoration, Format(".NT%s", szArch).c_str(), INF_NAME_SIZE);
                bRetVal = TRUE;
            } else if (HasLines(nt.c_str())) {
                CopyBounded(szSection, nt.c_str(), INF_NAME_SIZE);
                CopyBounded(szDecoration, ".NT", INF_NAME_SIZE);
                bRetVal = TRUE;
            }
        }
        // The caller's buffers are touched only on success, so a failed search leaves its own
        // section name usable.
        if (bRetVal) {
            CopyBounded(pszSection, szSection, INF_NAME_SIZE);
            CopyBounded(pszDecoration, szDecoration, INF_NAME_SIZE);
        }
    }
    _log.Exit("CInf::SetupForDecorationA : bRetVal = %d", bRetVal);
    return bRetVal;
}

// Collects each decoration joined to its own line's models section: "%Mfg% = Models,
// NTamd64.10.0...17763" adds "MODELS.NTAMD64.10.0...17763". The base handed back is the first
// readable line's, even when all lines are read.
BOOL CInf::ReadManufacturerDecorations(BOOL bAllLines, CStringList& cslDecorations, LPSTR pszBase)
{
    BOOL bFound = FALSE;
    ForEachLine("Manufacturer", [&](INFCONTEXT& line) {
        char szBase[INF_FIELD_SIZE];
        if (!ReadField(line, 1, szBase)) {
            return false;
        }
        if (!bFound) {
            CopyBounded(pszBase, szBase, INF_NAME_SIZE);
            bFound = TRUE;
        }
        char szDecoration[INF_FIELD_SIZE];
        for (DWORD n = 2; ReadField(line, n, szDecoration); ++n) {
            cslDecorations.AddTail(CString(Upper((std::string(szBase) + "." + szDecoration).c_str()).c_str()));
        }
        // A true result ends the walk, so without bAllLines only the first line that names a
        // models section counts.
        return !bAllLines;
    });
    return bFound;
}

// Settles which models section the object works with, from the first manufacturer line alone. When
// that line cannot be read, both tags keep their earlier values.
void CInf::SetupForManufacturerDecoration()
{
    CStringList cslDecorations;
    char szBase[INF_NAME_SIZE] = "";
    if (!ReadManufacturerDecorations(FALSE, cslDecorations, szBase)) {
        return;
    }
    char szSection[INF_NAME_SIZE] = "";
    char szDecoration[INF_NAME_SIZE] = "";
    if (SetupForDecorationA(cslDecorations, szBase, szSection, szDecoration)) {
        CopyBounded(m_szInstallSectionTag, szSection, INF_NAME_SIZE);
        CopyBounded(m_szDecorationTag, szDecoration, INF_NAME_SIZE);
    } else {
        // Without a fitting decoration the undecorated models section is used, and the decoration
        // tag is left as it was.
        CopyBounded(m_szInstallSectionTag, szBase, INF_NAME_SIZE);
    }
}

// Replaces an undecorated section name in place with its best decorated form, so the buffer must
// hold INF_NAME_SIZE bytes. The result tells only that the file is open: TRUE with the name
// unchanged means no decorated section fitted.
BOOL CInf::SetupForDecorationA(LPSTR pszSectionTag)
{
    LOG_SCOPE("CInf::SetupForDecorationA : pszSectionTag = %s", pszSectionTag);
    BOOL bRetVal = IsOpen();
    if (bRetVal) {
        CStringList cslDecorations;
        char szFirstBase[INF_NAME_SIZE] = "";
        // Every manufacturer line may contribute builds here, since the section is not tied to one
        // of them. The result can be ignored: an empty list still leaves the section-name search
        // and the version walk.
        ReadManufacturerDecorations(TRUE, cslDecorations, szFirstBase);
        char szSection[INF_NAME_SIZE] = "";
        char szDecoration[INF_NAME_SIZE] = "";
        std::string base(pszSectionTag);
        if (SetupForDecorationA(cslDecorations, base.c_str(), szSection, szDecoration)) {
            CopyBounded(pszSectionTag, szSection, INF_NAME_SIZE);
        }
    }
    _log.Detail("pszSectionTag = %s", pszSectionTag);
    _log.Exit("CInf::SetupForDecorationA : bRetVal = %d", bRetVal);
    return bRetVal;
}
