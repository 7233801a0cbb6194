// The uninstall device list's test bed: INFs of ours in the Windows INF folder (as OEM copies and
// plain INFs), in the driver store and in a program folder, present devices from the device
// fixture, and a CPrepareUninstall bound to parameters of the test's own. Hardware IDs carry the
// bed's tag in place of "@", so that no other test's devices or INFs match. Everything the bed put
// in the machine-wide folders goes with it; it holds their lock meanwhile.
#pragma once

#include "testbed/DeviceFixture.h"
#include "testbed/SharedStateLock.h"
#include "testbed/TestBed.h"
#include "uninstall/devicelist/CPrepareUninstall.h"

#include <map>
#include <string>
#include <utility>
#include <vector>

namespace uninstalltest {

struct Model {
    std::string desc;
    std::string id; // "@" becomes the bed's tag
};

// An INF of our own: class (empty: no Class line), models, and extra text (sections) after them.
struct InfSpec {
    InfSpec(std::string cls, std::vector<Model> modelLines, std::string extraText = std::string())
        : className(std::move(cls)), models(std::move(modelLines)), extra(std::move(extraText))
    {
    }
    std::string className;
    std::vector<Model> models;
    std::string extra;
    std::string driverVer = "01/01/2026,6.0.1.5";
};

class UninstallBed {
    // Taken before the devices' lock, as the other tests that hold both take them.
    testbed::SharedStateLock m_infLock{"InfFolder"};

public:
    UninstallBed();
    ~UninstallBed();
    UninstallBed(const UninstallBed&) = delete;
    UninstallBed& operator=(const UninstallBed&) = delete;

    const std::string& Tag() const { return m_tag; }
    std::string WithTag(const std::string& text) const;
    std::string WithoutTag(const std::string& text) const;

    // The INF text of a spec ("@" replaced).
    std::string Text(const InfSpec& spec) const;
    // Writes an OEM copy ("OEM<n>.INF") into the INF folder; its path, upper case. The alias
    // names it in Describe().
    std::string OemInf(const std::string& alias, const std::string& text);
    // A plain INF of the INF folder (not an OEM copy).
    std::string PlainInf(const std::string& alias, const std::string& text);
    // An INF in a package folder of the native store: "<store>\<tag>_<folder>\<name>". Answers
    // the path as the program names it ("...\system32\DriverStore\..."), the key of its alias.
    std::string StoreInf(const std::string& folder, const std::string& name, const std::string& text);
    // An INF in the program folder (the parameters' setup folder).
    std::string ProgramInf(const std::string& alias, const std::string& text);
    // A unique OEM INF name of this bed for the "OI" switch ("TLV<tag>_<suffix>.INF").
    std::string InfName(const std::string& suffix) const;

    // A present device with these IDs ("@" replaced); its instance ID.
    std::string Present(const std::vector<std::string>& ids, const GUID& classGuid = testbed::TESTBED_DEVICE_CLASS,
                        const std::string& description = "Telvoric test device");

    // "<ID without tag>|<INF alias>|<order>|<flags>" of each candidate.
    std::vector<std::string> Describe(const DEVICE_INSTALL_HISTORY_LIST& list) const;
    std::string Alias(const std::string& path) const;

    SETUP_PARMS sp;
    CPrepareUninstall prepare;
    testbed::DeviceFixture devices;

private:
    std::string m_tag;
    std::vector<std::string> m_files;
    std::vector<std::string> m_folders;
    std::map<std::string, std::string> m_aliases; // upper path -> alias
    testbed::ScratchFolder m_program{"unprog"};
    int m_nextOem = 0;
};

std::string Upper(std::string text);

} // namespace uninstalltest
