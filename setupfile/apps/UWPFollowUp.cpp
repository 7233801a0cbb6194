// The follow-up of a line that installed the maker's UWP package: the support service completes
// the install and the package's services must run afterwards.
#include "setupfile/engine/KINIFile.h"

#include "foundation/log/LogScope.h"

void KINIFile::RunUWPInstallFollowUp()
{
    LOG_SCOPE("KINIFile::RunUWPInstallFollowUp");
    // Not built yet.
    _log.Failure("the UWP install follow-up is not available: nothing done");
}
