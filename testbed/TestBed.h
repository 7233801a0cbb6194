// Helpers for tests that run under Wine: scratch folders and registry keys that clean up after
// themselves, starting programs, and reading files such as the run log.
#pragma once

#include "testbed/SystemFolders.h"

#include <windows.h>
#include <set>
#include <string>

namespace testbed {

// A fresh folder under C:\TestScratch, removed with everything in it when the object goes.
class ScratchFolder {
public:
    explicit ScratchFolder(const std::string& hint = "t");
    // The same directly in another folder (given with or without its trailing backslash): where
    // the program makes copies of itself, say.
    ScratchFolder(const std::string& hint, const std::string& parent);
    ~ScratchFolder();
    ScratchFolder(const ScratchFolder&) = delete;
    ScratchFolder& operator=(const ScratchFolder&) = delete;

    const std::string& Path() const { return m_path; }
    // Full path of a name inside the folder.
    std::string operator/(const std::string& name) const { return m_path + "\\" + name; }

private:
    std::string m_path;
};

// A fresh key under HKLM\SOFTWARE\TelvoricTest (or another root) in the chosen registry view
// (0, KEY_WOW64_64KEY or KEY_WOW64_32KEY), deleted with its whole tree when the object goes.
class ScratchRegKey {
public:
    explicit ScratchRegKey(REGSAM view = 0, HKEY root = HKEY_LOCAL_MACHINE,
                           const std::string& parent = "SOFTWARE\\TelvoricTest");
    ~ScratchRegKey();
    ScratchRegKey(const ScratchRegKey&) = delete;
    ScratchRegKey& operator=(const ScratchRegKey&) = delete;

    HKEY Root() const { return m_root; }
    REGSAM View() const { return m_view; }
    // Path below the root, e.g. "SOFTWARE\TelvoricTest\k1a2b".
    const std::string& SubKey() const { return m_subKey; }
    // The same as "HKLM\..." for reg.exe.
    std::string RegExePath() const;

private:
    HKEY m_root;
    REGSAM m_view;
    std::string m_subKey;
};

// Deletes a whole folder tree; true when it is gone afterwards.
bool RemoveTree(const std::string& path);
// RemoveTree, tried again while something still holds a file in the tree: a program that has just
// ended (Wine lets go of its file a moment after the process ends), or a finder reading its version.
bool RemoveTreeWhenFree(const std::string& path, DWORD timeoutMs = 5000);

// A name that no other test of this run uses ("<hint>-<pid>-<counter>-<ticks>").
std::string UniqueName(const std::string& hint);

// The names of the files (not the folders) directly in a folder.
std::set<std::string> FilesIn(const std::string& folder);

// Starts a command line and waits up to timeoutMs; returns the exit code, or -1 when it could not
// be started, or -2 when it did not end in time (it is then terminated).
long RunProgram(const std::string& commandLine, DWORD timeoutMs = 60000,
                const std::string& currentDir = std::string());

// Like RunProgram, and collects what the program writes to stdout and stderr.
long RunCapture(const std::string& commandLine, std::string& output, DWORD timeoutMs = 60000);

// "reg query ..." of the system's reg.exe, in the given view ("64", "32" or "" for the default).
// Returns reg.exe's exit code; output gets its text.
long RegQuery(const std::string& args, const std::string& view, std::string& output);

bool ReadTextFile(const std::string& path, std::string& text);
bool WriteTextFile(const std::string& path, const std::string& text);
bool FileExists(const std::string& path);
bool FolderExists(const std::string& path);

// The folder of the running test executable, without a trailing backslash.
std::string ExeFolder();

// Counts the lines of text that contain needle.
int CountLinesContaining(const std::string& text, const std::string& needle);

} // namespace testbed
