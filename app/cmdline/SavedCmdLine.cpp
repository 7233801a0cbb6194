// Which part of the saved "CmdLine" value a run takes.
#include "app/cmdline/SavedCmdLine.h"

#include "foundation/log/LogScope.h"

namespace {

#define SAVED_PINI_SWITCH "PINI"
#define SAVED_PINI_TEXT "-PINI"

} // namespace

SAVED_CMDLINE_TAKEN TakeSavedCmdLine(const CCmdLineParser& parser, const CString& csSaved, BOOL bCoInstRunning)
{
    LOG_SCOPE("TakeSavedCmdLine : csSaved = %s, bCoInstRunning = %d", csSaved.GetString(), bCoInstRunning);
    SAVED_CMDLINE_TAKEN taken;
    if (csSaved.IsEmpty()) {
        return taken;
    }
    if (!bCoInstRunning) {
        taken.csMessage = "Saved CmdLine ignored, no co-installer running : " + csSaved;
        _log.Exit("TakeSavedCmdLine : %s", taken.csMessage.GetString());
        return taken;
    }
    CString csRest = csSaved;
    CString csValue;
    if (parser.GetSwitchValue(csRest, SAVED_PINI_SWITCH, SWITCH_VALUE_OPTIONAL, csValue, FALSE)) {
        // The name is joined to the setup folder: a quote in it could not be passed on intact.
        if (csValue.Find('"') >= 0) {
            csRest = csSaved;
        } else if (csValue.IsEmpty()) {
            taken.csAccepted = SAVED_PINI_TEXT;
        } else {
            taken.csAccepted = csValue.Find(' ') >= 0 ? SAVED_PINI_TEXT "=\"" + csValue + "\""
                                                      : SAVED_PINI_TEXT "=" + csValue;
        }
    }
    csRest.Trim();
    if (!csRest.IsEmpty()) {
        taken.csMessage = "Saved CmdLine : only PINI is taken, dropped : " + csRest;
    }
    _log.Exit("TakeSavedCmdLine : csAccepted = %s", taken.csAccepted.GetString());
    return taken;
}
