// A window that records the messages it receives: a copy of the victim under the program name a
// test needs (the window hosts of the shell, or the victim's own), showing a top-level window of
// the given title and writing each WM_COMMAND, WM_KEYDOWN and WM_CLOSE to a record file.
#pragma once

#include "testbed/TestBed.h"
#include "testbed/TestPrograms.h"

#include <string>
#include <vector>

namespace testbed {

class RecordingWindow {
public:
    // Starts the copy; Started() tells whether the window is up. With bRecordSettings the settings
    // broadcasts are recorded too ("WM_WININICHANGE").
    RecordingWindow(const std::string& title, const std::string& programName = "Victim.exe",
                    bool bRecordSettings = false);

    bool Started() const { return m_started; }
    RunningProgram& Program() { return m_program; }
    // The recorded lines ("WM_COMMAND 41504 0", "WM_KEYDOWN 116 0", "WM_CLOSE").
    std::vector<std::string> Messages() const;
    // Waits until at least one message is recorded; false when none came in time.
    bool WaitForMessage(DWORD dwTimeoutMs = 10000) const;

private:
    ScratchFolder m_folder{"recwnd"};
    std::string m_record;
    RunningProgram m_program;
    bool m_started = false;
};

} // namespace testbed
