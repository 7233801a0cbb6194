// CTaskDefinitionRewrite: a scheduled task's XML definition copied without the start delay of its
// program's arguments ("/DELAY:..."), so the task can be run once at once; the task path (<URI>)
// comes out on the way. Reads and writes UTF-16 text with a byte-order mark, whole lines.
#pragma once

#include "framework/CString.h"

#include <windows.h>

#include <string>

// The arguments option that delays a task's program.
#define TASK_DELAY_OPTION L"/DELAY:"

class CTaskDefinitionRewrite {
public:
    // Rewrites the text line by line (line ends kept); csURI gets the task path (ANSI) when a line
    // holds one. TRUE when an arguments element was found.
    static BOOL RewriteText(const std::wstring& wsIn, std::wstring& wsOut, CString& csURI);
    // The arguments without their delay option (from "/DELAY:" to the next blank, which stays).
    static std::wstring RemoveDelay(const std::wstring& wsArguments);
    // Reads the definition (UTF-16 with or without its byte-order mark; UTF-8 with its mark) and
    // writes the rewritten one as UTF-16 with a byte-order mark to the open file. TRUE when it
    // was read and written whole and held an arguments element.
    static BOOL RewriteFile(LPCSTR pszOriginal, HANDLE hNewFile, CString& csURI);

private:
    static BOOL ReadDefinition(LPCSTR pszOriginal, std::wstring& wsText);
};
