// Reading the program's log in tests, and pointing the process's run log at a scratch file.
#pragma once

#include <string>
#include <vector>

namespace testbed {

// The lines of a log file, split at CR LF (a line's own lone CR or LF stays in it).
std::vector<std::string> ReadLogLines(const std::string& path);

// A log line without its "<version> : hh:mm:ss.mmm : " head (indentation kept); the line itself
// when it has no such head.
std::string LogText(const std::string& line);

// TRUE when the line starts with a well-formed "<version> : hh:mm:ss.mmm : " head.
bool HasLogHead(const std::string& line);

// For its lifetime the run log writes to a fresh file in a scratch folder, with logging on (and
// detail as asked); afterwards logging is off and the run log is pointed nowhere again.
class ScopedRunLog {
public:
    explicit ScopedRunLog(bool detail = true);
    ~ScopedRunLog();
    ScopedRunLog(const ScopedRunLog&) = delete;
    ScopedRunLog& operator=(const ScopedRunLog&) = delete;

    const std::string& Path() const { return m_path; }
    // Flushes the run log and returns its lines' texts (heads removed).
    std::vector<std::string> Texts();
    // Flushes and tells whether some line's text contains needle.
    bool Contains(const std::string& needle);
    // Flushes and counts the lines whose text contains needle.
    int CountContaining(const std::string& needle);

private:
    std::string m_folder;
    std::string m_path;
};

} // namespace testbed
