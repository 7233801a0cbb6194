// The maker's packaged control application as a componentized driver's install leaves it: a
// package folder under the native Program Files folder's WindowsApps holding the control program
// and its models file, registered for the current user. Folder and key carry a name no other
// test uses, and go with the object.
#pragma once

#include <string>
#include <vector>

namespace testbed {

class DchPackage {
public:
    // bProgram: the control program is in the folder; bRegistered: the package is registered for
    // the user; modelIds: the hardware IDs its models file declares.
    DchPackage(bool bProgram, bool bRegistered, const std::vector<std::string>& modelIds);
    ~DchPackage();
    DchPackage(const DchPackage&) = delete;
    DchPackage& operator=(const DchPackage&) = delete;

    const std::string& Name() const { return m_name; }
    // The package folder, which holds the control program when the package has it.
    const std::string& Folder() const { return m_folder; }

    // The key under HKCU that registers a package, without the package's name.
    static const char kPackageKey[];

private:
    std::string m_name;
    std::string m_folder;
};

} // namespace testbed
