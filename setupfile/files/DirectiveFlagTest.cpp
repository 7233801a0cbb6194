// The flag test of the flagged file directives: a line names the moments at which it runs.
#include "setupfile/engine/KINIFile.h"

#include "foundation/core/Conversions.h"
#include "foundation/log/LogScope.h"

BOOL KINIFile::IsDirectiveLineDue(const DIRECTIVE_LINE& line, DWORD dwCoinstStatus)
{
    LOG_SCOPE("KINIFile::IsDirectiveLineDue : dwCoinstStatus = %lu", dwCoinstStatus);
    BOOL bRetVal = TRUE;
    if (line.bHas[DIRECTIVE_FIELD_FLAGS]) {
        const DWORD dwFlags = ConvertStrToNum(line.szField[DIRECTIVE_FIELD_FLAGS]);
        _log.Line("dwFlags = %d", static_cast<int>(dwFlags));
        bRetVal = (dwFlags & dwCoinstStatus) != 0;
    }
    _log.Exit("KINIFile::IsDirectiveLineDue : bRetVal = %d", bRetVal);
    return bRetVal;
}
