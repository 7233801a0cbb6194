// Log reading for tests: the head format is checked here independently of the writer.
#include "testbed/RunLog.h"

#include "foundation/log/Logger.h"
#include "testbed/TestBed.h"

#include <cctype>

namespace testbed {

// Reads a log file back as text and points the process's logger at a scratch file while a test
// runs. ReadLogLines cuts the file into lines, HasLogHead judges a line's head and LogText strips
// it; ScopedRunLog::Texts chains these after a flush, and Contains and CountContaining search its
// result. The logger is shared by the whole process, so a second ScopedRunLog alive at the same
// time would redirect the first one's output.
std::vector<std::string> ReadLogLines(const std::string& path)
{
    std::vector<std::string> lines;
    std::string text;
    if (!ReadTextFile(path, text))
        return lines;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find("\r\n", start);
        // Text after the last CR LF still counts as a line: "a\r\nb" gives "a" and "b", while
        // "a\r\n" gives just "a".
        if (end == std::string::npos) {
            lines.push_back(text.substr(start));
            break;
        }
        lines.push_back(text.substr(start, end - start));
        start = end + 2;
    }
    return lines;
}

static const char kVersionHead[] = "7.236.1.1 : ";

bool HasLogHead(const std::string& line)
{
    // "7.236.1.1 : 12:34:56.789 : "
    const std::string version = kVersionHead;
    if (line.compare(0, version.size(), version) != 0)
        return false;
    const std::string pattern = "dd:dd:dd.ddd : ";
    if (line.size() < version.size() + pattern.size())
        return false;
    // Just the shape is checked, so 99:99:99.999 passes.
    for (size_t i = 0; i < pattern.size(); ++i) {
        char c = line[version.size() + i];
        if (pattern[i] == 'd' ? !isdigit(static_cast<unsigned char>(c)) : c != pattern[i])
            return false;
    }
    return true;
}

std::string LogText(const std::string& line)
{
    if (!HasLogHead(line))
        return line;
    // Drops the 12 characters of the version head and 15 more for the time; the 15 must stay equal
    // to the pattern's length in HasLogHead.
    return line.substr(sizeof(kVersionHead) - 1 + 15);
}

ScopedRunLog::ScopedRunLog(bool detail)
{
    CreateDirectoryA("C:\\TestScratch", nullptr);
    m_folder = "C:\\TestScratch\\" + UniqueName("log");
    CreateDirectoryA(m_folder.c_str(), nullptr);
    m_path = m_folder + "\\run.log";
    Logger* log = GetLogger();
    // Pending lines are flushed before the path changes, so that they do not land in the scratch
    // file.
    log->Flush(TRUE);
    log->SetDetail(detail ? TRUE : FALSE);
    log->SetLogPath(m_path.c_str());
    log->CreateLogFile();
    EnableLogging();
}

ScopedRunLog::~ScopedRunLog()
{
    Logger* log = GetLogger();
    log->Flush(TRUE);
    DisableLogging();
    log->SetLogPath("");
    log->SetDetail(TRUE);
    RemoveTree(m_folder);
}

std::vector<std::string> ScopedRunLog::Texts()
{
    GetLogger()->Flush(TRUE);
    std::vector<std::string> texts;
    for (const auto& line : ReadLogLines(m_path))
        texts.push_back(LogText(line));
    return texts;
}

bool ScopedRunLog::Contains(const std::string& needle)
{
    for (const auto& text : Texts()) {
        if (text.find(needle) != std::string::npos)
            return true;
    }
    return false;
}

int ScopedRunLog::CountContaining(const std::string& needle)
{
    int nCount = 0;
    for (const auto& text : Texts()) {
        nCount += text.find(needle) != std::string::npos;
    }
    return nCount;
}

} // namespace testbed
