// A text file's content as CFileUtils::IsSameTextFile compares it, for callers that compare one
// file with many: read the one file once, then each other file once, and compare in memory.
#pragma once

#include <windows.h>

#include <string>
#include <utility>
#include <vector>

class CTextPieces {
public:
    // The file's lines (pieces of long lines), decoded and trimmed at both ends, as
    // IsSameTextFile reads them; FALSE (and empty) when the file cannot be read whole (missing,
    // locked, too large). An object can be read again and again; its buffers are reused.
    BOOL Read(LPCSTR pszPath);
    bool IsEmpty() const { return m_pieces.empty(); }
    // The same text: the same trimmed pieces in the same order, and at least one.
    bool SameAs(const CTextPieces& other) const;

private:
    std::wstring m_text;
    std::vector<std::pair<size_t, size_t>> m_pieces; // start and length within m_text
};
