// A text file's content as CFileUtils::IsSameTextFile compares it, for callers that compare one
// file with many: read the one file once, then each other file once, and compare in memory.
#pragma once

#include <windows.h>

#include <string>
#include <utility>
#include <vector>

class CComparableText {
public:
    // The file's lines (long lines cut into chunks), decoded and trimmed at both ends; FALSE (and
    // empty) when the file cannot be read whole (missing, locked, too large). An object can be
    // read again and again; its buffers are reused.
    BOOL Read(LPCSTR pszPath);
    bool IsEmpty() const { return m_lines.empty(); }
    // The same text: the same trimmed lines in the same order, and at least one.
    bool SameAs(const CComparableText& other) const;

private:
    std::wstring m_text;
    std::vector<std::pair<size_t, size_t>> m_lines; // start and length within m_text
};
