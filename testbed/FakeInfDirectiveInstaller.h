// A stand-in for the install engine's INF-directive install (setupfile/engine/EngineServices.h), registered
// for the object's lifetime: it records the setup-parameter fields it is handed at each call,
// answers as the test says, and, as asked per INF, drops a new "oemNN.inf" into the prefix's INF
// folder holding the directive INF's bytes or other bytes, as Windows' copy of an INF (or another
// install at the same time) would. The INF folder is machine-wide: the object holds the "InfFolder"
// lock and removes the files it dropped.
#pragma once

#include "setupfile/engine/EngineServices.h"
#include "testbed/SharedStateLock.h"

#include <map>
#include <string>
#include <vector>

namespace testbed {

// What a call drops into the INF folder.
enum class OemDrop {
    CopyOfInf,   // the directive INF's bytes
    OtherBytes,  // an INF of other content
};

class FakeInfDirectiveInstaller : public IInfDirectiveInstaller {
public:
    explicit FakeInfDirectiveInstaller(BOOL bAnswer = TRUE);
    ~FakeInfDirectiveInstaller() override;
    FakeInfDirectiveInstaller(const FakeInfDirectiveInstaller&) = delete;
    FakeInfDirectiveInstaller& operator=(const FakeInfDirectiveInstaller&) = delete;

    // The parameter fields at one call.
    struct Call {
        DWORD dwMode;
        std::string classFilter;    // csUninstallClassType ("C")
        std::string busFilter;      // csUninstallBusType ("B")
        std::string deviceIdList;   // csUninstallDeviceID ("I")
        std::string infName;        // csOEMInfList ("OI")
        std::string infPath;        // csInstallInfDirective
        DWORD dwCounter;            // nInstallInfCount
    };
    std::vector<Call> calls;

    // Answers and drops by the INF's file name (without folder, any case); others get the default
    // answer and drop nothing.
    std::map<std::string, BOOL> answers;
    std::map<std::string, std::vector<OemDrop>> drops;
    // Full paths of the files dropped, in order.
    std::vector<std::string> dropped;

    BOOL InstallInfDirective(SETUP_PARMS* pSetupParms) override;
    // Drops a file at once, as an earlier install would have left it; returns its path.
    std::string DropNow(const std::string& infPath, OemDrop drop);

private:

    SharedStateLock m_lock;
    BOOL m_bAnswer;
};

} // namespace testbed
