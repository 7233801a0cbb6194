// Where a directive's lines are: the sections its key names in the install section, or the
// section it falls back to, and the key lines of one such section.
#include "setupfile/engine/KINIFile.h"

#include <string>

// Finds the sections that hold a directive's lines, hands the matching lines to a callback, and
// tests relative paths for steps that lead upwards. In the callbacks given to the walks, true ends
// the walk and false goes on.
void KINIFile::ForEachDirectiveSection(LPCSTR pszInstallSection, LPCSTR pszKey, DIRECTIVE_FALLBACK eFallback,
                                       const std::function<void(LPCSTR)>& visit)
{
    BOOL bNamed = FALSE;
    ForEachNamedSection(pszInstallSection, pszKey, [&](LPCSTR pszSection) {
        // An empty name does not count as named, so a key line holding nothing else still leads to
        // the fallback.
        if (*pszSection != '\0') {
            bNamed = TRUE;
            visit(pszSection);
        }
        return false;
    });
    if (bNamed || eFallback == DIRECTIVE_FALLBACK_NONE) {
        return;
    }
    const BOOL bTasks = lstrcmpiA(pszInstallSection, DIRECTIVE_DEFAULT_INSTALL_SECTION) == 0;
    if (eFallback == DIRECTIVE_FALLBACK_TASKS_ONLY) {
        if (bTasks) {
            visit(pszKey);
        }
        return;
    }
    if (!bTasks) {
        // For the section "DEV1" and the key "UpgradeFW" this tries "DEV1.UpgradeFW" before plain
        // "UpgradeFW".
        std::string own = std::string(pszInstallSection) + "." + pszKey;
        BOOL bHasKeyLine = FALSE;
        ForEachLine(own.c_str(), [&](INFCONTEXT& line) {
            // Each line overwrites the flag, so the walk must stop at the first match.
            bHasKeyLine = FieldEquals(line, 0, pszKey);
            return bHasKeyLine != FALSE;
        });
        if (bHasKeyLine) {
            visit(own.c_str());
            return;
        }
    }
    visit(pszKey);
}

void KINIFile::ForEachDirectiveLine(LPCSTR pszSection, LPCSTR pszKey, const std::function<void(INFCONTEXT&)>& visit)
{
    ForEachLine(pszSection, [&](INFCONTEXT& line) {
        if (!FieldEquals(line, 0, pszKey)) {
            return false;
        }
        char szField[INF_FIELD_SIZE];
        if (!ReadField(line, 1, szField) || szField[0] == '\0') {
            // A key line without a value ends the section: key lines after it are not visited.
            return true;
        }
        visit(line);
        return false;
    });
}

BOOL KINIFile::HasParentStep(LPCSTR pszRelativePath)
{
    std::string step;
    for (const char* p = pszRelativePath;; ++p) {
        if (*p == '\\' || *p == '/' || *p == '\0') {
            // Windows drops trailing dots and blanks of a step: "..." and ".. " also lead up.
            size_t nEnd = step.find_last_not_of(". ");
            // ".. " holds only dots and blanks and contains "..", so it counts; "a..b" and "." do
            // not.
            if (!step.empty() && nEnd == std::string::npos && step.find("..") != std::string::npos) {
                return TRUE;
            }
            step.clear();
            if (*p == '\0') {
                return FALSE;
            }
        } else {
            step += *p;
        }
    }
}
