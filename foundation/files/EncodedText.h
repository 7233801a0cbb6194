// Text files handled in their own encoding, ANSI bytes or UTF-16LE after its byte-order mark, so
// that a copy or a rewrite keeps every line whole whatever its length and its own line end; nothing
// goes through text-mode I/O, which cuts Unicode files and stops at a 0x1A byte.
#pragma once

#include "foundation/core/OwnedHandles.h"
#include "framework/CString.h"

#include <windows.h>

#include <string>
#include <vector>

// Files larger than this (bytes) are not read.
constexpr DWORD ENCODED_TEXT_MAX_SIZE = 16 * 1024 * 1024;

// The whole file's bytes; FALSE, with dwError set, when it cannot be opened or read or is larger
// than dwMaxSize (ERROR_FILE_TOO_LARGE).
BOOL ReadWholeFileBytes(LPCSTR pszPath, std::string& bytes, DWORD dwMaxSize, DWORD& dwError);
// The same for a file already open to read, from its start.
BOOL ReadWholeOpenFileBytes(HANDLE hFile, std::string& bytes, DWORD dwMaxSize, DWORD& dwError);

// TRUE when the bytes start with the UTF-16LE byte-order mark.
BOOL HasUnicodeMark(const std::string& bytes);

// A text file read whole and split into lines, each with its own end ("\n", "\r\n" or none for
// the last).
class CEncodedTextFile {
public:
    CEncodedTextFile() : m_bUnicode(FALSE) {}

    // FALSE, with the last error set, when the file cannot be read whole.
    BOOL Read(LPCSTR pszPath);
    BOOL IsUnicode() const { return m_bUnicode; }
    int GetLineCount() const { return static_cast<int>(m_lines.size()); }
    // The line's bytes in the file's encoding, its end included (the mark is not part of a line).
    const std::string& GetLineBytes(int nLine) const { return m_lines[nLine]; }
    // The line's text without its end, one character per character: those outside ASCII read '?'.
    CString GetLineText(int nLine) const;

private:
    BOOL m_bUnicode;
    std::vector<std::string> m_lines;
};

// Writes a text file in the encoding chosen: texts given in ASCII are widened for a Unicode file.
class CEncodedTextWriter {
public:
    CEncodedTextWriter() : m_bUnicode(FALSE), m_bFailed(FALSE) {}

    // Creates a new file, never one that exists nor through a link planted at its name; a Unicode
    // file starts with its byte-order mark. FALSE with the last error.
    BOOL Create(LPCSTR pszPath, BOOL bUnicode);
    // Opens a file that exists (not a link, a single name) to append to its end.
    BOOL OpenToAppend(LPCSTR pszPath, BOOL bUnicode);
    void WriteText(LPCSTR pszText);
    // The text and "\r\n".
    void WriteLine(LPCSTR pszText);
    // Bytes already in the file's encoding.
    void WriteBytes(const std::string& bytes);
    // Flushes and closes; FALSE when a write failed on the way.
    BOOL Close();

private:
    CKernelHandle m_file;
    BOOL m_bUnicode;
    BOOL m_bFailed;
};
