// CInf: other lists a file gives: a device's services and software components, the application
// package an InstallApp directive installs, the source files and their audio-bus drivers,
// whether a setup file's directives name anything at all, and generic three-field lines.
#include "device/inf/CInf.h"

#include "device/inf/InfText.h"
#include "foundation/log/LogScope.h"

#include <string.h>

#include <algorithm>
#include <string>

using inftext::CopyBounded;
using inftext::Trim;
using inftext::Upper;

namespace {

// The text after the marker up to the next stop character, without double quotes, trimmed and
// without a leading dot; empty when the command does not hold the marker.
std::string PathAfter(const std::string& command, const char* pszMarker, char chStop)
{
    // The search is case-sensitive, so the command must already be in upper case like the markers
    // passed in.
    size_t at = command.find(pszMarker);
    if (at == std::string::npos) {
        return std::string();
    }
    std::string path = command.substr(at + strlen(pszMarker));
    // The stop is searched after the marker, so the marker's own slash or dash does not count:
    // "/PACKAGEPATH:C:\A.APPX /SKIPLICENSE" gives "C:\A.APPX" once trimmed.
    size_t stop = path.find(chStop);
    if (stop != std::string::npos) {
        path = path.substr(0, stop);
    }
    // Quotes go before the trim, so that blanks just inside them are trimmed as well.
    path.erase(std::remove(path.begin(), path.end(), '"'), path.end());
    path = Trim(path);
    // One dot is removed and the separator stays: ".\APP.APPX" becomes "\APP.APPX".
    if (!path.empty() && path[0] == '.') {
        path.erase(0, 1);
    }
    return path;
}

} // namespace

DWORD CInf::GetServiceNames(LPCSTR pszDeviceID, KStringList* pList)
{
    // The tail keeps its dot: "Models.NTamd64" gives ".NTamd64". A tag without a dot gives an
    // empty tail, and the third candidate below is then the same as the second.
    const char* pszDot = strrchr(m_szInstallSectionTag, '.');
    std::string tail = pszDot != NULL ? pszDot : "";
    CInfListNote note("CInf::GetServiceNames");
    ForEachModelLine(pszDeviceID, [&](LPCSTR pszInstallSection) {
        std::string base(pszInstallSection);
        // The order matters, since the first section that makes the list grow ends the search.
        // "Inst" with the tail ".NTamd64" tries "Inst.NT.Services", "Inst.Services" and then
        // "Inst.NTamd64.Services".
        const std::string candidates[] = {base + ".NT.Services", base + ".Services", base + tail + ".Services"};
        DWORD dwBefore = pList->GetCount();
        for (const std::string& section : candidates) {
            ForEachLine(section.c_str(), [&](INFCONTEXT& line) {
                char szName[INF_FIELD_SIZE];
                if (ReadField(line, 1, szName)) {
                    note.Add(pList, Upper(szName).c_str());
                }
                return false;
            });
            if (pList->GetCount() != dwBefore) {
                break;
            }
        }
        // Returning true ends the walk, so only the first matching model line with a readable
        // install section is used, even if it yields no service.
        return true;
    });
    return pList->GetCount();
}

BOOL CInf::GetComponentIDs(LPCSTR pszHardwareID, LPSTR pszOut)
{
    BOOL bFound = FALSE;
    ForEachModelLine(pszHardwareID, [&](LPCSTR pszInstallSection) {
        char szSection[INF_NAME_SIZE];
        CopyBounded(szSection, pszInstallSection, INF_NAME_SIZE);
        char szDecorated[INF_NAME_SIZE];
        // The decorated section takes the place of the plain one when it is found; otherwise the
        // plain name is the base for ".Components".
        if (FindDecoratedSection(szSection, szDecorated)) {
            strcpy(szSection, szDecorated);
        }
        std::string components = std::string(szSection) + ".Components";
        ForEachLine(components.c_str(), [&](INFCONTEXT& line) {
            char szComponentSection[INF_FIELD_SIZE];
            // Field 3 of an AddComponent line names the section that describes the component.
            if (!FieldEquals(line, 0, "AddComponent") || !ReadField(line, 3, szComponentSection)) {
                return false;
            }
            ForEachLine(szComponentSection, [&](INFCONTEXT& componentLine) {
                if (!FieldEquals(componentLine, 0, "ComponentIDs")) {
                    return false;
                }
                // The first ComponentIDs line ends the innermost walk, read or not. If it gave
                // nothing, bFound stays FALSE and the outer walks go on to the next AddComponent
                // line and the next model.
                bFound = ReadField(componentLine, 1, pszOut);
                return true;
            });
            return bFound == TRUE;
        });
        return bFound == TRUE;
    });
    return bFound;
}

BOOL CInf::GetUWPPackagePath(LPCSTR pszSection, CString& csPath)
{
    BOOL bFound = FALSE;
    ForEachNamedSection(pszSection, "InstallApp", [&](LPCSTR pszAppSection) {
        ForEachLine(pszAppSection, [&](INFCONTEXT& line) {
            char szCommand[INF_FIELD_SIZE];
            if (!FieldEquals(line, 0, "InstallApp") || !ReadField(line, 2, szCommand)) {
                return false;
            }
            // Upper case makes the searches below ignore the spelling of the command; the path
            // handed out is therefore in upper case too.
            std::string command = Upper(szCommand);
            std::string path;
            // The DISM form starts its options with a slash and the PowerShell form with a dash,
            // hence the different stop characters. The tests cannot be confused, because
            // "ADD-APPXPACKAGE" does not occur within "ADD-PROVISIONEDAPPXPACKAGE".
            if (command.find("ADD-PROVISIONEDAPPXPACKAGE") != std::string::npos &&
                command.find("/PACKAGEPATH:") != std::string::npos) {
                path = PathAfter(command, "/PACKAGEPATH:", '/');
            } else if (command.find("ADD-APPXPACKAGE") != std::string::npos &&
                       command.find("-PATH") != std::string::npos) {
                path = PathAfter(command, "-PATH", '-');
                std::replace(path.begin(), path.end(), '/', '\\');
            }
            // A command that gives no path does not end the search; later lines and later
            // InstallApp sections are still tried.
            if (path.empty()) {
                return false;
            }
            csPath = path.c_str();
            bFound = TRUE;
            return true;
        });
        return bFound == TRUE;
    });
    return bFound;
}

BOOL CInf::GetSourceDisksFilesList(CStringList& cslFiles)
{
    LOG_SCOPE("CInf::GetSourceDisksFilesList");
    BOOL bRetVal = FALSE;
    ForEachLine("SourceDisksFiles", [&](INFCONTEXT& line) {
        char szName[INF_FIELD_SIZE];
        // The file name is the key of the line, which SetupAPI gives as field 0.
        if (ReadField(line, 0, szName)) {
            cslFiles.AddTail(CString(szName));
            bRetVal = TRUE;
        }
        return false;
    });
    _log.Exit("CInf::GetSourceDisksFilesList : bRetVal = %d", bRetVal);
    return bRetVal;
}

BOOL CInf::HasIntelAudioBusFile(int eINFType)
{
    // Without this test a file that is not open would look like one without either driver, and
    // INF_AUDIO_BUS_NONE would return TRUE.
    if (!IsOpen()) {
        return FALSE;
    }
    CStringList cslFiles;
    GetSourceDisksFilesList(cslFiles);
    BOOL bBus = FALSE, bOed = FALSE;
    for (POSITION pos = cslFiles.GetHeadPosition(); pos != NULL;) {
        const CString& csName = cslFiles.GetNext(pos);
        bBus = bBus || lstrcmpiA(csName.GetString(), INF_AUDIO_BUS_FILE) == 0;
        bOed = bOed || lstrcmpiA(csName.GetString(), INF_AUDIO_OED_FILE) == 0;
    }
    switch (eINFType) {
    // The types do not exclude each other: a file listing both drivers gives TRUE for INTC and for
    // OED, and FALSE for NONE.
    case INF_AUDIO_BUS_NONE:
        return !bBus && !bOed;
    case INF_AUDIO_BUS_INTC:
        return bBus;
    case INF_AUDIO_BUS_OED:
        return bOed;
    default:
        return FALSE;
    }
}

BOOL CInf::IsEmptyINIFile(LPCSTR pszInstallSection)
{
    LOG_SCOPE("CInf::IsEmptyINIFile : pszInstallSection = %s", pszInstallSection);
    // TRUE until a value is found, so a missing section or a file that is not open counts as
    // empty.
    BOOL bRetVal = TRUE;
    ForEachLine(pszInstallSection, [&](INFCONTEXT& directive) {
        char szField[INF_FIELD_SIZE];
        if (!ReadField(directive, 0, szField) || szField[0] == '\0') {
            return false;
        }
        // Each value of a directive is taken as a section name: "AddReg=A,B" looks into A and
        // then, only if A held no line with a readable field 1, into B.
        for (DWORD n = 1; bRetVal && ReadField(directive, n, szField); ++n) {
            ForEachLine(szField, [&](INFCONTEXT& line) {
                char szValue[INF_FIELD_SIZE];
                if (ReadField(line, 1, szValue)) {
                    bRetVal = FALSE;
                }
                return bRetVal == FALSE;
            });
        }
        return bRetVal == FALSE;
    });
    _log.Exit("CInf::IsEmptyINIFile : bRetVal = %d", bRetVal);
    return bRetVal;
}

BOOL CInf::GetSectionTriples(LPCSTR pszSection, KStringTripleList* pList)
{
    BOOL bAdded = FALSE;
    CInfListNote note("CInf::GetSectionTriples");
    ForEachLine(pszSection, [&](INFCONTEXT& line) {
        char szKey[INF_FIELD_SIZE];
        char szValue[INF_FIELD_SIZE];
        // ReadField leaves its output alone on failure, so a line with two fields keeps this empty
        // text as its third.
        char szThird[INF_FIELD_SIZE] = "";
        if (!ReadField(line, 0, szKey) || !ReadField(line, 1, szValue)) {
            return false;
        }
        ReadField(line, 2, szThird);
        KStringTriple triple;
        triple.ksField0.Assign(szKey);
        triple.ksField1.Assign(szValue);
        triple.ksField2.Assign(szThird);
        // The call to Add must stand first: with bAdded on the left, the || would skip adding
        // every line after the first success.
        bAdded = note.Add(pList, triple) || bAdded;
        return false;
    });
    return bAdded;
}
