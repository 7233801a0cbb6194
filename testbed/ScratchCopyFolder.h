// A folder of a test's own where the program makes the copies of itself that run in its place: a
// program file there can stand for such a copy (the self-deleting copy, say).
#pragma once

#include <string>

namespace testbed {

// A fresh folder directly in the Windows temporary folder, removed with what it holds when the
// object goes.
class ScratchCopyFolder {
public:
    explicit ScratchCopyFolder(const std::string& hint = "copy");
    ~ScratchCopyFolder();
    ScratchCopyFolder(const ScratchCopyFolder&) = delete;
    ScratchCopyFolder& operator=(const ScratchCopyFolder&) = delete;

    const std::string& Path() const { return m_path; }
    std::string operator/(const std::string& name) const { return m_path + "\\" + name; }

private:
    std::string m_path;
};

} // namespace testbed
