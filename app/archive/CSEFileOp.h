// The shell's file operation (copy) with its source and target lists: each list is a buffer of
// NUL-terminated paths ended by an extra NUL, as SHFileOperation takes them.
#pragma once

#include <windows.h>
#include <shellapi.h>

#include <vector>

class CSEFileOp {
public:
    CSEFileOp();
    virtual ~CSEFileOp();
    CSEFileOp(const CSEFileOp&) = delete;
    CSEFileOp& operator=(const CSEFileOp&) = delete;

    void AddSource(const char* pszPath);
    void AddTarget(const char* pszPath);
    void SetFlags(FILEOP_FLAGS fFlags) { m_fFlags = fFlags; }

    // Copies the sources to the targets (FO_COPY, no window); 0 on success. An operation the shell
    // reports as aborted is a failure even when its result is 0.
    int Copy();

private:
    static void Append(std::vector<char>& list, const char* pszPath);

    std::vector<char> m_source;
    std::vector<char> m_target;
    FILEOP_FLAGS m_fFlags;
};
