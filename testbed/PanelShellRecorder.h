// A stand-in for the start of control.exe by the window refreshes (setupfile/panels/PanelWindows.h):
// each start is recorded (verb, program, parameters, show state, mask) and reported as done, so
// that no Control Panel window opens on the test display. The real start comes back when the
// object goes.
#pragma once

#include "setupfile/panels/PanelWindows.h"

#include <string>
#include <vector>

namespace testbed {

struct PanelStart {
    std::string verb;
    std::string file;
    std::string parameters;
    int nShow;
    ULONG fMask;
};

class PanelShellRecorder {
public:
    PanelShellRecorder();
    ~PanelShellRecorder();
    PanelShellRecorder(const PanelShellRecorder&) = delete;
    PanelShellRecorder& operator=(const PanelShellRecorder&) = delete;

    const std::vector<PanelStart>& Starts() const { return m_starts; }

private:
    static BOOL ShellExecuteEx(SHELLEXECUTEINFOA* pInfo);
    PANEL_SHELL_TABLE m_saved;
    std::vector<PanelStart> m_starts;
    static PanelShellRecorder* s_current;
};

} // namespace testbed
