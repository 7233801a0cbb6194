// The walk that every file directive shares: the directive key may stand on several lines of the
// install section, each naming sections by its fields; their lines are visited in order.
#include "setupfile/engine/KINIFile.h"

#include "foundation/log/LogScope.h"

void KINIFile::WalkDirectiveSections(LPCSTR pszInstallSection, LPCSTR pszKey, DWORD dwWhileField,
                                     const std::function<void(const DIRECTIVE_LINE&)>& fnLine)
{
    LOG_SCOPE("KINIFile::WalkDirectiveSections : pszKey = %s", pszKey);
    char szSection[INF_FIELD_SIZE];
    for (DWORD dwKeyLine = 0;; ++dwKeyLine) {
        // A key line without a first field ends the walk as a missing line does.
        if (!GetLineFieldWhere(pszInstallSection, pszKey, 0, szSection, 1, dwKeyLine)) {
            break;
        }
        for (DWORD dwField = 1; GetLineFieldWhere(pszInstallSection, pszKey, 0, szSection, dwField, dwKeyLine);
             ++dwField) {
            _log.Detail("szSection = %s", szSection);
            for (DWORD dwLine = 0;; ++dwLine) {
                DIRECTIVE_LINE line = {};
                for (DWORD f = 1; f <= DIRECTIVE_FIELD_COUNT; ++f) {
                    line.bHas[f] = GetLineField(szSection, line.szField[f], f, dwLine);
                    if (!line.bHas[f]) {
                        line.szField[f][0] = '\0';
                    }
                }
                if (!line.bHas[dwWhileField]) {
                    break;
                }
                fnLine(line);
            }
        }
    }
}
