// The message-recording window of the window tests.
#include "testbed/RecordingWindow.h"

#include "testbed/WindowShots.h"

#include <sstream>

namespace testbed {

// Runs a renamed copy of the victim program in a scratch folder and reads back the messages it
// writes to a text file there. The constructor copies and starts it, and a failed copy means no
// start. Messages() reads the whole file afresh on each call, so WaitForMessage can simply poll
// it.
RecordingWindow::RecordingWindow(const std::string& title, const std::string& programName, bool bRecordSettings)
    : m_record(m_folder / "messages.txt")
{
    const std::string exe = m_folder / programName;
    m_started = CopyTestProgram("Victim.exe", exe) &&
                m_program.Start(exe, "-window \"" + title + "\" -record \"" + m_record + "\"" +
                                                 (bRecordSettings ? " -recordsettings" : ""));
}

std::vector<std::string> RecordingWindow::Messages() const
{
    std::vector<std::string> lines;
    std::string text;
    if (!ReadTextFile(m_record, text))
        return lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        // getline strips only the LF, so a line ending in CR LF still carries its CR here.
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        if (!line.empty())
            lines.push_back(line);
    }
    return lines;
}

bool RecordingWindow::WaitForMessage(DWORD dwTimeoutMs) const
{
    return WaitUntil([this] { return !Messages().empty(); }, dwTimeoutMs);
}

} // namespace testbed
